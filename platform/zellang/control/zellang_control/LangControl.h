#pragma once

// Test control of the language library stand-in.

#include <cstdint>

namespace zel::lang::control {

// How many times Assertion::fatal has been called since the last reset.
std::uint64_t fatalAssertionCount();
void reset();

}  // namespace zel::lang::control
