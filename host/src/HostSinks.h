#pragma once

// The recording sinks the simulator hands over: shared log, named, held.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Operations.h"
#include "connector_control/RecordingSinks.h"

namespace vm::host {

using SinkCall = zel::dvcprx::vosk_morvek::control::SinkCall;

// One named recording sink's state: the calls it saw and, when asked to, the
// call at which it holds the caller until a scenario step lets it go.
class SinkRecorder {
 public:
  SinkRecorder(std::string name, int holdAt);

  // A call arrives: logged, and at the hold call the caller waits for the
  // release (at most the watchdog's time, after which the call goes on and
  // the hold counts as failed).
  void arrive(const SinkCall& call);

  // Waits until a call is held; false when none is by the watchdog's time.
  bool awaitHold(std::chrono::milliseconds watchdog);
  // Waits for the hold, then lets the held call go on; false when nothing
  // was held by the watchdog's time.
  bool release(std::chrono::milliseconds watchdog);
  // Lets any held call go and every later one pass, so no thread stays held.
  void releaseAll();

  bool holding() const;
  int callCount() const;
  bool holdTimedOut() const;
  std::vector<SinkCall> takeCalls();
  const std::string& name() const { return mName; }

 private:
  const std::string mName;
  mutable std::mutex mMutex;
  std::condition_variable mChanged;
  int mHoldAt;
  int mCalls = 0;
  bool mHolding = false;
  bool mReleased = false;
  bool mTimedOut = false;
  std::vector<SinkCall> mLog;
  std::size_t mTaken = 0;
};

// The sinks the host hands to the module as the connector would: every call of
// either kind lands in one log, in arrival order, so the timeline shows how
// the two kinds interleave. A named sink also keeps its own log, and may hold
// its k-th call.
class HostSinks : public ISinkFactory {
 public:
  HostSinks();
  ~HostSinks() override;
  HostSinks(const HostSinks&) = delete;
  HostSinks& operator=(const HostSinks&) = delete;

  std::shared_ptr<zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink> dynamicDeviceSettingsSink(
      const SinkRequest& request) override;
  std::shared_ptr<zel::dvcprx::vosk_morvek::IDFDSettingsSink> dfdSettingsSink(
      const SinkRequest& request) override;

  zel::dvcprx::vosk_morvek::control::SinkLog& log() { return *mLog; }
  // The shared log, for sinks of a connector's own that log into it too.
  const std::shared_ptr<zel::dvcprx::vosk_morvek::control::SinkLog>& logShared() { return mLog; }
  // The named sink; raises when no sink of that name was handed over.
  SinkRecorder& recorder(const std::string& name);
  void releaseAll();

 private:
  std::shared_ptr<SinkRecorder> recorderFor(const SinkRequest& request);

  std::shared_ptr<zel::dvcprx::vosk_morvek::control::SinkLog> mLog;
  std::mutex mMutex;
  std::map<std::string, std::shared_ptr<SinkRecorder>> mRecorders;
};

}  // namespace vm::host
