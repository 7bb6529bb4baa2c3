// Sinks that log their calls and, inside a chosen call, hold it or call back
// into the module.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>

#include "Sync.h"
#include "connector/IDFDSettingsSink.h"
#include "connector/IDynamicDeviceSettingsSink.h"
#include "connector_control/RecordingSinks.h"

namespace vm::test {

// What a scripted sink does inside one of its calls, on the calling thread,
// after the call is logged: hold it until released, or call back into the
// module (replace the sink, take the lock).
class SinkScript {
 public:
  using Action = std::function<void()>;

  // Runs action inside call number `call` (the sink's calls counted from 1).
  void at(std::size_t call, Action action);
  // Holds call number `call`: it signals held, then waits for release.
  void holdAt(std::size_t call);
  void waitUntilHeld() const { mHeld.wait("the sink's held call"); }
  void release() { mReleased.set(); }

  zel::dvcprx::vosk_morvek::control::SinkLog& log() { return mLog; }

 protected:
  void called(const zel::dvcprx::vosk_morvek::control::SinkCall& call);

 private:
  zel::dvcprx::vosk_morvek::control::SinkLog mLog;
  std::mutex mMutex;
  std::size_t mCalls = 0;
  std::map<std::size_t, Action> mActions;
  Signal mHeld;
  Signal mReleased;
};

class ScriptedDynamicSink : public zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink,
                            public SinkScript {
 public:
  bool isEngineConnected() const override { return true; }
  bool setDynamicDeviceSetting(int setting, int value) override;
  bool setGradationAdjustmentDuringPrinting(int value) override;
};

class ScriptedDFDSink : public zel::dvcprx::vosk_morvek::IDFDSettingsSink, public SinkScript {
 public:
  bool isEngineConnected() const override { return true; }
  bool setDFDSetting(int setting, int value) override;
};

}  // namespace vm::test
