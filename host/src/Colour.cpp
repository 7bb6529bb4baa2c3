// When the timeline is coloured: the --color choice, NO_COLOR and the terminal.

#include "Colour.h"

namespace vm::host {

const std::vector<std::string>& colourChoices() {
  static const std::vector<std::string> choices{"auto", "always", "never"};
  return choices;
}

bool colourWanted(const std::string& choice, const char* noColour, bool terminal) {
  if (choice != "auto") {
    return choice == "always";
  }
  const bool noColourSet = noColour != nullptr && noColour[0] != '\0';
  return terminal && !noColourSet;
}

}  // namespace vm::host
