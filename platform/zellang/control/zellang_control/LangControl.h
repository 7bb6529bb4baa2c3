#pragma once

#include <cstdint>

// Test control of the language library stand-in.
namespace zel::lang::control {

// How many times Assertion::fatal has been called since the last reset.
std::uint64_t fatalAssertionCount();
void reset();

}  // namespace zel::lang::control
