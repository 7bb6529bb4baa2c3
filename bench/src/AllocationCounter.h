#pragma once

#include <cstdint>

// Counts the heap allocations of the calling thread: the binary replaces the
// global operator new, so every allocation of the module, the stand-ins and
// the standard library is seen.
namespace vm::bench {

std::uint64_t allocationsOnThisThread();

}  // namespace vm::bench
