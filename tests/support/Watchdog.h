#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vm::test {

// Ends the test process with a report naming what was still running when
// the bound passed: a test that would hang fails in bounded time instead. A
// hang leaves threads blocked on locks the rest of the run needs, so there is
// nothing sound to go on with; the process ends.
class Watchdog {
 public:
  Watchdog(std::string what, std::chrono::seconds bound);
  // Dismisses the watchdog.
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mMutex;
  std::condition_variable mDismissed;
  bool mDone = false;
  std::thread mThread;
};

// Bounds for the checks of the tests; generous, since the ThreadSanitizer
// build and Wine run many times slower.
constexpr std::chrono::seconds kLockCheckBound{30};
// Every test of a binary that links the support library runs under a
// watchdog of this bound, below CTest's time-out so that the report names
// the test.
constexpr std::chrono::seconds kTestBound{240};

}  // namespace vm::test
