// The simulator's recording sinks: one shared log, named sinks and held calls.
#include "HostSinks.h"

#include <stdexcept>

namespace vm::host {

namespace vosk = zel::dvcprx::vosk_morvek;
namespace ccontrol = zel::dvcprx::vosk_morvek::control;

SinkRecorder::SinkRecorder(std::string name, int holdAt)
    : mName(std::move(name)), mHoldAt(holdAt) {}

void SinkRecorder::arrive(const SinkCall& call) {
  // Far longer than any held call needs; it only keeps a broken scenario
  // from holding the module's thread for ever.
  constexpr std::chrono::seconds kHoldWatchdog{60};
  std::unique_lock<std::mutex> lock(mMutex);
  mLog.push_back(call);
  if (++mCalls != mHoldAt || mReleased) {
    return;
  }
  mHolding = true;
  mChanged.notify_all();
  mTimedOut = !mChanged.wait_for(lock, kHoldWatchdog, [this] { return mReleased; });
  mHolding = false;
  mChanged.notify_all();
}

bool SinkRecorder::awaitHold(std::chrono::milliseconds watchdog) {
  std::unique_lock<std::mutex> lock(mMutex);
  return mChanged.wait_for(lock, watchdog, [this] { return mHolding; });
}

bool SinkRecorder::release(std::chrono::milliseconds watchdog) {
  std::unique_lock<std::mutex> lock(mMutex);
  if (!mChanged.wait_for(lock, watchdog, [this] { return mHolding; })) {
    return false;
  }
  mReleased = true;
  mChanged.notify_all();
  return true;
}

void SinkRecorder::releaseAll() {
  const std::lock_guard<std::mutex> lock(mMutex);
  mReleased = true;
  mChanged.notify_all();
}

bool SinkRecorder::holding() const {
  const std::lock_guard<std::mutex> lock(mMutex);
  return mHolding;
}

int SinkRecorder::callCount() const {
  const std::lock_guard<std::mutex> lock(mMutex);
  return mCalls;
}

bool SinkRecorder::holdTimedOut() const {
  const std::lock_guard<std::mutex> lock(mMutex);
  return mTimedOut;
}

std::vector<SinkCall> SinkRecorder::takeCalls() {
  const std::lock_guard<std::mutex> lock(mMutex);
  std::vector<SinkCall> fresh(mLog.begin() + static_cast<std::ptrdiff_t>(mTaken), mLog.end());
  mTaken = mLog.size();
  return fresh;
}

namespace {

// Each sink shares the logs, so a sink the module still holds after the run
// never writes into freed memory.
class DynamicSink : public vosk::IDynamicDeviceSettingsSink {
 public:
  DynamicSink(std::shared_ptr<ccontrol::SinkLog> log, std::shared_ptr<SinkRecorder> recorder)
      : mLog(std::move(log)), mRecorder(std::move(recorder)) {}
  bool isEngineConnected() const override { return true; }
  bool setDynamicDeviceSetting(int setting, int value) override {
    arrive(ccontrol::dynamicSetting(setting, value));
    return true;
  }
  bool setGradationAdjustmentDuringPrinting(int value) override {
    arrive(ccontrol::gradation(value));
    return true;
  }

 private:
  void arrive(const SinkCall& call) {
    mLog->append(call);
    if (mRecorder) {
      mRecorder->arrive(call);
    }
  }

  std::shared_ptr<ccontrol::SinkLog> mLog;
  std::shared_ptr<SinkRecorder> mRecorder;
};

class DfdSink : public vosk::IDFDSettingsSink {
 public:
  DfdSink(std::shared_ptr<ccontrol::SinkLog> log, std::shared_ptr<SinkRecorder> recorder)
      : mLog(std::move(log)), mRecorder(std::move(recorder)) {}
  bool isEngineConnected() const override { return true; }
  bool setDFDSetting(int setting, int value) override {
    const auto call = ccontrol::dfdSetting(setting, value);
    mLog->append(call);
    if (mRecorder) {
      mRecorder->arrive(call);
    }
    return true;
  }

 private:
  std::shared_ptr<ccontrol::SinkLog> mLog;
  std::shared_ptr<SinkRecorder> mRecorder;
};

}  // namespace

HostSinks::HostSinks() : mLog(std::make_shared<ccontrol::SinkLog>()) {}

// A sink the module still holds must not keep a thread waiting.
HostSinks::~HostSinks() { releaseAll(); }

std::shared_ptr<SinkRecorder> HostSinks::recorderFor(const SinkRequest& request) {
  if (request.name.empty()) {
    return nullptr;
  }
  const std::lock_guard<std::mutex> lock(mMutex);
  auto& recorder = mRecorders[request.name];
  if (!recorder) {
    recorder = std::make_shared<SinkRecorder>(request.name, request.holdAt);
  }
  return recorder;
}

std::shared_ptr<vosk::IDynamicDeviceSettingsSink> HostSinks::dynamicDeviceSettingsSink(
    const SinkRequest& request) {
  return std::make_shared<DynamicSink>(mLog, recorderFor(request));
}

std::shared_ptr<vosk::IDFDSettingsSink> HostSinks::dfdSettingsSink(const SinkRequest& request) {
  return std::make_shared<DfdSink>(mLog, recorderFor(request));
}

SinkRecorder& HostSinks::recorder(const std::string& name) {
  const std::lock_guard<std::mutex> lock(mMutex);
  const auto found = mRecorders.find(name);
  if (found == mRecorders.end()) {
    throw std::runtime_error("no sink named \"" + name + "\" was handed over");
  }
  return *found->second;
}

void HostSinks::releaseAll() {
  const std::lock_guard<std::mutex> lock(mMutex);
  for (auto& [name, recorder] : mRecorders) {
    recorder->releaseAll();
  }
}

}  // namespace vm::host
