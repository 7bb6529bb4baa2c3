// The recording sinks: each call that reaches them kept in arrival order, with
// its text form.
#include "connector_control/RecordingSinks.h"

#include <ostream>
#include <sstream>
#include <utility>

namespace zel::dvcprx::vosk_morvek::control {

// Turns the calls made on the recording sinks into comparable SinkCall values, keeps them in a
// mutex-guarded log and writes them as text. Each sink method builds its value with the same
// helper a test can use for the expected one, then appends it to the sink's own log. The two sinks
// share no log, so no order between their calls is kept.
SinkCall dynamicSetting(int setting, int value) {
  return {SinkCall::Kind::DynamicDeviceSetting, setting, value};
}

SinkCall gradation(int value) { return {SinkCall::Kind::GradationAdjustment, 0, value}; }

SinkCall dfdSetting(int setting, int value) { return {SinkCall::Kind::DFDSetting, setting, value}; }

std::string describe(const SinkCall& call) {
  std::ostringstream out;
  switch (call.kind) {
    case SinkCall::Kind::DynamicDeviceSetting:
      out << "setDynamicDeviceSetting(" << call.setting << ", " << call.value << ")";
      break;
    case SinkCall::Kind::GradationAdjustment:
      out << "setGradationAdjustmentDuringPrinting(" << call.value << ")";
      break;
    case SinkCall::Kind::DFDSetting:
      out << "setDFDSetting(" << call.setting << ", " << call.value << ")";
      break;
  }
  // A kind outside the enumeration matches no case and gives an empty string.
  return out.str();
}

void PrintTo(const SinkCall& call, std::ostream* out) { *out << describe(call); }

void SinkLog::append(const SinkCall& call) {
  std::lock_guard<std::mutex> lock(mMutex);
  mCalls.push_back(call);
}

std::vector<SinkCall> SinkLog::calls() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mCalls;
}

std::vector<SinkCall> SinkLog::callsFrom(std::size_t first) const {
  std::lock_guard<std::mutex> lock(mMutex);
  // This check keeps the iterator below within the vector: with three calls kept, first = 1 gives
  // the last two, and first = 3 or more gives none.
  if (first >= mCalls.size()) {
    return {};
  }
  return {mCalls.begin() + static_cast<std::ptrdiff_t>(first), mCalls.end()};
}

std::vector<SinkCall> SinkLog::take() {
  std::lock_guard<std::mutex> lock(mMutex);
  // Reading and emptying happen under one lock, so a call appended by another thread lands either
  // in this result or in the next, which calls() followed by clear() could not ensure.
  return std::exchange(mCalls, {});
}

std::size_t SinkLog::size() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mCalls.size();
}

void SinkLog::clear() {
  std::lock_guard<std::mutex> lock(mMutex);
  mCalls.clear();
}

bool RecordingDynamicDeviceSettingsSink::setDynamicDeviceSetting(int setting, int value) {
  mLog.append(dynamicSetting(setting, value));
  return true;
}

bool RecordingDynamicDeviceSettingsSink::setGradationAdjustmentDuringPrinting(int value) {
  mLog.append(gradation(value));
  return true;
}

bool RecordingDFDSettingsSink::setDFDSetting(int setting, int value) {
  mLog.append(dfdSetting(setting, value));
  return true;
}

}  // namespace zel::dvcprx::vosk_morvek::control
