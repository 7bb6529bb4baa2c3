#pragma once

// When the timeline is coloured.

#include <string>
#include <vector>

namespace vm::host {

// The values of --color.
const std::vector<std::string>& colourChoices();

// Whether the timeline is coloured: "always" and "never" say it; "auto"
// colours for a terminal unless NO_COLOR holds a value (an empty NO_COLOR
// counts as unset, as the convention has it). noColour is NO_COLOR's value,
// or null when it is unset.
bool colourWanted(const std::string& choice, const char* noColour, bool terminal);

}  // namespace vm::host
