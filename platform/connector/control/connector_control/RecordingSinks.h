#pragma once

// Sinks for tests and the simulator that record every call that reaches them, in
// arrival order.

#include <cstddef>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include "connector/IDFDSettingsSink.h"
#include "connector/IDynamicDeviceSettingsSink.h"

namespace zel::dvcprx::vosk_morvek::control {

// One call that reached a sink, in arrival order.
struct SinkCall {
  enum class Kind { DynamicDeviceSetting, GradationAdjustment, DFDSetting };
  Kind kind = Kind::DynamicDeviceSetting;
  int setting = 0;  // the setting number; 0 for the gradation value
  int value = 0;

  bool operator==(const SinkCall& other) const {
    return kind == other.kind && setting == other.setting && value == other.value;
  }
};

SinkCall dynamicSetting(int setting, int value);
SinkCall gradation(int value);
SinkCall dfdSetting(int setting, int value);

std::string describe(const SinkCall& call);
// A sink call as describe() writes it: GoogleTest finds it for failure messages.
void PrintTo(const SinkCall& call, std::ostream* out);

// A log of sink calls that any thread may append to and read.
class SinkLog {
 public:
  void append(const SinkCall& call);
  std::vector<SinkCall> calls() const;
  // The calls from the first-th on (counted from 0), without copying the ones before.
  std::vector<SinkCall> callsFrom(std::size_t first) const;
  // The calls since the last take, and forgets them.
  std::vector<SinkCall> take();
  std::size_t size() const;
  void clear();

 private:
  mutable std::mutex mMutex;
  std::vector<SinkCall> mCalls;
};

class RecordingDynamicDeviceSettingsSink : public IDynamicDeviceSettingsSink {
 public:
  bool isEngineConnected() const override { return true; }
  bool setDynamicDeviceSetting(int setting, int value) override;
  bool setGradationAdjustmentDuringPrinting(int value) override;

  SinkLog& log() { return mLog; }

 private:
  SinkLog mLog;
};

class RecordingDFDSettingsSink : public IDFDSettingsSink {
 public:
  bool isEngineConnected() const override { return true; }
  bool setDFDSetting(int setting, int value) override;

  SinkLog& log() { return mLog; }

 private:
  SinkLog mLog;
};

}  // namespace zel::dvcprx::vosk_morvek::control
