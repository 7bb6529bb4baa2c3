#pragma once

// Counts heap allocations: the binary replaces the global operator new, so
// every allocation of the module, the stand-ins and the standard library is
// seen, on the calling thread or on all threads together (the stand-ins'
// delivery threads included).

#include <cstdint>

namespace vm::bench {

std::uint64_t allocationsOnThisThread();
std::uint64_t allocationsOnAllThreads();

}  // namespace vm::bench
