#pragma once

// Colour in the console output only when it goes to a terminal.

#include <string>

namespace vm::bench {

enum class Colour { Red, Green };

std::string painted(const std::string& text, Colour colour);

}  // namespace vm::bench
