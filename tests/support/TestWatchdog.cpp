#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

// Every test of a program that compiles this unit in runs under a time limit
// from its start to its end (set-up and tear-down included): a test that
// would hang ends the process with a report naming it instead. The limit is
// generous, since the ThreadSanitizer build and Wine run many times slower,
// and below CTest's time-out under Wine, so that the report names the test.
// This unit is compiled into each test program rather than taken from a
// library, where nothing would refer to it and the linker would leave it out.
namespace vm::test {
namespace {

constexpr std::chrono::seconds kTestBound{240};

class TimeLimit {
 public:
  explicit TimeLimit(std::string test)
      : mThread([this, test = std::move(test)] {
          std::unique_lock<std::mutex> lock(mMutex);
          if (mEnded.wait_for(lock, kTestBound, [this] { return mDone; })) {
            return;
          }
          std::fprintf(stderr,
                       "FAILED: test %s still running after %lld s; ending the test process\n",
                       test.c_str(), static_cast<long long>(kTestBound.count()));
          std::fflush(stderr);
          std::_Exit(EXIT_FAILURE);
        }) {}

  ~TimeLimit() {
    {
      const std::lock_guard<std::mutex> lock(mMutex);
      mDone = true;
    }
    mEnded.notify_one();
    mThread.join();
  }

  TimeLimit(const TimeLimit&) = delete;
  TimeLimit& operator=(const TimeLimit&) = delete;

 private:
  std::mutex mMutex;
  std::condition_variable mEnded;
  bool mDone = false;
  std::thread mThread;
};

class TestTimeLimits : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& test) override {
    mLimit = std::make_unique<TimeLimit>(std::string(test.test_suite_name()) + "." + test.name());
  }
  void OnTestEnd(const ::testing::TestInfo&) override { mLimit.reset(); }

  std::unique_ptr<TimeLimit> mLimit;
};

// Google Test takes ownership of the listener.
[[maybe_unused]] const bool gTestTimeLimitsInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestTimeLimits);
  return true;
}();

}  // namespace
}  // namespace vm::test
