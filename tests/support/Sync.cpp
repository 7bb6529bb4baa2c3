// Bounded signals and joins that end the process with a report instead of
// hanging.
#include "Sync.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vm::test {
namespace {

// Bounds the waits between threads: a signal that stays unset for kThreadBound ends the whole
// process, without running destructors that could block on the stuck thread.
[[noreturn]] void giveUp(const std::string& what) {
  std::fprintf(stderr, "FAILED: %s did not happen within %lld s; ending the test process\n",
               what.c_str(), static_cast<long long>(kThreadBound.count()));
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

void Signal::set() {
  const std::lock_guard<std::mutex> guard(mMutex);
  mSet = true;
  mChanged.notify_all();
}

bool Signal::isSet() const {
  const std::lock_guard<std::mutex> guard(mMutex);
  return mSet;
}

void Signal::wait(const std::string& what) const {
  std::unique_lock<std::mutex> lock(mMutex);
  // The predicate covers spurious wake-ups and a signal set before the wait began, which returns
  // at once.
  if (!mChanged.wait_for(lock, kThreadBound, [this] { return mSet; })) {
    giveUp(what);
  }
}

Watchdog::Watchdog(std::string what)
    : mWhat(std::move(what)), mThread([this] { mDisarmed.wait(mWhat); }) {}

Watchdog::~Watchdog() {
  // Disarming first lets the thread's wait return, so the join is short.
  mDisarmed.set();
  mThread.join();
}

Background::~Background() {
  // An explicit join() leaves the thread no longer joinable, and a second join would throw.
  if (mThread.joinable()) {
    join("a background call");
  }
}

void Background::join(const std::string& what) {
  // std::thread::join has no time limit, so the bounded wait comes first.
  mDone.wait(what);
  mThread.join();
}

}  // namespace vm::test
