#pragma once

// Resident memory across many forwarded notifications: an operator's write of
// a table attribute, delivered through the module to the sink.

#include <cstdint>

namespace vm::bench {

struct MemoryResult {
  bool measured = false;
  std::uint64_t notifications = 0;
  std::uint64_t forwarded = 0;      // sink calls that arrived
  std::int64_t residentBefore = 0;  // bytes
  std::int64_t residentAfter = 0;
};

MemoryResult measureNotificationMemory(std::uint64_t notifications);

}  // namespace vm::bench
