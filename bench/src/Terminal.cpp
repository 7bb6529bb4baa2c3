// Colour in the console output, only when it goes to a terminal.
#include "Terminal.h"

#include <unistd.h>

namespace vm::bench {

std::string painted(const std::string& text, Colour colour) {
  // Asked once, at the first call; redirecting standard output later changes nothing.
  static const bool terminal = isatty(STDOUT_FILENO) != 0;
  if (!terminal) {
    return text;
  }
  return (colour == Colour::Red ? "\033[31m" : "\033[32m") + text + "\033[0m";
}

}  // namespace vm::bench
