// Bounded waits between a test and its threads: signals, a watchdog and
// background calls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vm::test {

// How long any test waits for another thread before it gives up.
constexpr auto kThreadBound = std::chrono::seconds(30);

// A one-shot signal between threads. Waiting is bounded: a wait that runs out
// fails the test through the watchdog instead of hanging it.
class Signal {
 public:
  void set();
  bool isSet() const;
  // Waits for the signal; ends the process with a report when kThreadBound
  // passes first (a thread that never comes back cannot be joined otherwise).
  void wait(const std::string& what) const;

 private:
  mutable std::mutex mMutex;
  mutable std::condition_variable mChanged;
  bool mSet = false;
};

// Ends the process with a report unless disarmed within kThreadBound: a test
// whose threads deadlock fails instead of hanging the run.
class Watchdog {
 public:
  explicit Watchdog(std::string what);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::string mWhat;
  Signal mDisarmed;
  std::thread mThread;
};

// Runs a call on a thread of its own; the destructor joins it within kThreadBound.
class Background {
 public:
  template <class Call>
  explicit Background(Call call)
      : mThread([this, call] {
          call();
          mDone.set();
        }) {}
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  bool isDone() const { return mDone.isSet(); }
  // Waits until the call has returned.
  void join(const std::string& what);

 private:
  Signal mDone;
  std::thread mThread;
};

}  // namespace vm::test
