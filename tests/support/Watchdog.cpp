#include "Watchdog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace vm::test {

Watchdog::Watchdog(std::string what, std::chrono::seconds bound)
    : mThread([this, what = std::move(what), bound] {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mDismissed.wait_for(lock, bound, [this] { return mDone; })) {
          return;
        }
        std::fprintf(stderr, "FAILED: %s still running after %lld s; ending the test process\n",
                     what.c_str(), static_cast<long long>(bound.count()));
        std::fflush(stderr);
        std::abort();
      }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mDone = true;
  }
  mDismissed.notify_one();
  mThread.join();
}

namespace {

// One watchdog per test, from its start to its end (set-up and tear-down included).
class TestWatchdog : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& test) override {
    mWatchdog = std::make_unique<Watchdog>(
        std::string("test ") + test.test_suite_name() + "." + test.name(), kTestBound);
  }
  void OnTestEnd(const ::testing::TestInfo&) override { mWatchdog.reset(); }

  std::unique_ptr<Watchdog> mWatchdog;
};

// Google Test takes ownership of the listener. This unit is compiled into
// every test program (not taken from a library, where nothing would refer to it).
[[maybe_unused]] const bool gTestWatchdogInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestWatchdog);
  return true;
}();

}  // namespace

}  // namespace vm::test
