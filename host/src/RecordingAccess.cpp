// The recording access a bench connector is handed, and the sinks it wraps.
#include "RecordingAccess.h"

#include <utility>

#include "Codecs.h"

namespace vm::host {

namespace vosk = zel::dvcprx::vosk_morvek;
namespace control = zel::dvcprx::vosk_morvek::control;

// Passes each module operation through to a wrapped module after logging it as text. A
// RecordingAccess method first calls record, which turns the arguments into one line and appends
// it to the shared ConnectorCallLog, then forwards the same arguments and returns the module's
// answer unchanged. Sinks take a second path: with SinkRecording::Wrap they are put inside a
// logging sink, so that calls coming back to them land in a separate SinkLog. The call log guards
// its list with a mutex, so several threads may append and read at once.
void ConnectorCallLog::append(std::string call) {
  const std::lock_guard<std::mutex> lock(mMutex);
  mCalls.push_back(std::move(call));
}

// Returns a copy of the calls from index first on, taken under the lock, so later appends do not
// disturb it. With 5 calls logged, callsFrom(3) gives the entries at 3 and 4, and callsFrom(5)
// gives none.
std::vector<std::string> ConnectorCallLog::callsFrom(std::size_t first) const {
  const std::lock_guard<std::mutex> lock(mMutex);
  // Without this test a first past the end would build an iterator outside the vector, which is
  // undefined behaviour.
  if (first >= mCalls.size()) {
    return {};
  }
  return {mCalls.begin() + static_cast<std::ptrdiff_t>(first), mCalls.end()};
}

namespace {

// A connector's sink, each call logged before it is passed on.
class LoggedDynamicSink : public vosk::IDynamicDeviceSettingsSink {
 public:
  // Both pointers are dereferenced without a test, so neither may be null;
  // setDynamicDeviceSettingsSink wraps only a sink that is set.
  LoggedDynamicSink(std::shared_ptr<vosk::IDynamicDeviceSettingsSink> sink,
                    std::shared_ptr<control::SinkLog> log)
      : mSink(std::move(sink)), mLog(std::move(log)) {}

  // The one call that leaves no log entry: it is a query and changes no setting.
  bool isEngineConnected() const override { return mSink->isEngineConnected(); }
  bool setDynamicDeviceSetting(int setting, int value) override {
    // Logged first, so the entry is there even when the sink returns false, throws or blocks; the
    // result itself is not logged.
    mLog->append(control::dynamicSetting(setting, value));
    return mSink->setDynamicDeviceSetting(setting, value);
  }
  bool setGradationAdjustmentDuringPrinting(int value) override {
    mLog->append(control::gradation(value));
    return mSink->setGradationAdjustmentDuringPrinting(value);
  }

 private:
  std::shared_ptr<vosk::IDynamicDeviceSettingsSink> mSink;
  // Shared ownership keeps the log alive for as long as anyone holds this sink, even after the
  // RecordingAccess that made it is gone.
  std::shared_ptr<control::SinkLog> mLog;
};

// The counterpart of LoggedDynamicSink for the DFD interface, under the same rules: non-null
// pointers, settings logged before they are forwarded, the connection query passed on unlogged.
class LoggedDfdSink : public vosk::IDFDSettingsSink {
 public:
  LoggedDfdSink(std::shared_ptr<vosk::IDFDSettingsSink> sink, std::shared_ptr<control::SinkLog> log)
      : mSink(std::move(sink)), mLog(std::move(log)) {}

  bool isEngineConnected() const override { return mSink->isEngineConnected(); }
  bool setDFDSetting(int setting, int value) override {
    mLog->append(control::dfdSetting(setting, value));
    return mSink->setDFDSetting(setting, value);
  }

 private:
  std::shared_ptr<vosk::IDFDSettingsSink> mSink;
  std::shared_ptr<control::SinkLog> mLog;
};

// An argument's text is the canonical form of its encoded node. A new parameter type therefore
// needs a Codec that can encode it, or record does not compile for it.
template <class T>
std::string argumentText(const T& value) {
  return canonicalText(Codec<T>::encode(value));
}

// Overload resolution prefers this more specialised template for any shared_ptr. A sink has no
// value to print, so only its presence is told.
template <class T>
std::string argumentText(const std::shared_ptr<T>& sink) {
  return sink ? "sink" : "null";
}

}  // namespace

RecordingAccess::RecordingAccess(std::shared_ptr<vosk::IRemAccess> module,
                                 std::shared_ptr<ConnectorCallLog> calls,
                                 std::shared_ptr<control::SinkLog> sinkCalls, SinkRecording sinks)
    : mModule(std::move(module)),
      mCalls(std::move(calls)),
      mSinkCalls(std::move(sinkCalls)),
      mSinks(sinks) {}

// Builds "name(a, b)" from the argument texts, converted left to right; an empty pack gives
// "getTrays()". Since callers run this before forwarding, a module call that throws is still
// logged, while an argument that fails to encode stops the call before it reaches the module.
template <class... A>
void RecordingAccess::record(const char* name, const A&... arguments) {
  const std::vector<std::string> texts{argumentText(arguments)...};
  std::string text = std::string(name) + "(";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The separator goes before each text but the first, so two arguments get one ", " and a
    // single one gets none.
    text += (i > 0 ? ", " : "") + texts[i];
  }
  mCalls->append(text + ")");
}

void RecordingAccess::setEngineInformationValue(const std::wstring& name, int value) {
  record("setEngineInformationValue", name, value);
  mModule->setEngineInformationValue(name, value);
}
int RecordingAccess::getEngineInformationValue(const std::wstring& name) {
  record("getEngineInformationValue", name);
  return mModule->getEngineInformationValue(name);
}
// outputId and name have the same type, so swapping them would still compile; the log text and the
// forwarded call must keep the same order.
void RecordingAccess::setPaperOutputEngineInformationValue(const std::wstring& outputId,
                                                           const std::wstring& name, int value) {
  record("setPaperOutputEngineInformationValue", outputId, name, value);
  mModule->setPaperOutputEngineInformationValue(outputId, name, value);
}
int RecordingAccess::getPaperOutputEngineInformationValue(const std::wstring& outputId,
                                                          const std::wstring& name) {
  record("getPaperOutputEngineInformationValue", outputId, name);
  return mModule->getPaperOutputEngineInformationValue(outputId, name);
}
bool RecordingAccess::getEngineLoggingEnabled() {
  record("getEngineLoggingEnabled");
  return mModule->getEngineLoggingEnabled();
}
void RecordingAccess::setDynamicDeviceSettingsSink(
    std::shared_ptr<vosk::IDynamicDeviceSettingsSink> sink) {
  // Recorded before the wrapping, so the entry tells what the caller passed.
  record("setDynamicDeviceSettingsSink", sink);
  // A null sink is forwarded as null, since a wrapper around it would look like a real sink and
  // crash on its first call. Without Wrap the module gets the caller's own object.
  if (sink && mSinks == SinkRecording::Wrap) {
    // Each call makes a new wrapper, so the module sees a different pointer from the caller's,
    // even when the same sink is set twice.
    sink = std::make_shared<LoggedDynamicSink>(std::move(sink), mSinkCalls);
  }
  mModule->setDynamicDeviceSettingsSink(std::move(sink));
}
void RecordingAccess::sendAllDynamicDeviceSettings() {
  record("sendAllDynamicDeviceSettings");
  mModule->sendAllDynamicDeviceSettings();
}
void RecordingAccess::disableEngineScannerSettings() {
  record("disableEngineScannerSettings");
  mModule->disableEngineScannerSettings();
}
int RecordingAccess::getDFDErrorLocation() {
  record("getDFDErrorLocation");
  return mModule->getDFDErrorLocation();
}
void RecordingAccess::setDFDSettingsSink(std::shared_ptr<vosk::IDFDSettingsSink> sink) {
  record("setDFDSettingsSink", sink);
  // Same rule as for the dynamic sink: null stays null, and only Wrap puts the logging sink in
  // between.
  if (sink && mSinks == SinkRecording::Wrap) {
    sink = std::make_shared<LoggedDfdSink>(std::move(sink), mSinkCalls);
  }
  mModule->setDFDSettingsSink(std::move(sink));
}
void RecordingAccess::sendAllDFDSettings() {
  record("sendAllDFDSettings");
  mModule->sendAllDFDSettings();
}
bool RecordingAccess::getEnvelopeKitInstalled() {
  record("getEnvelopeKitInstalled");
  return mModule->getEnvelopeKitInstalled();
}
std::string RecordingAccess::getAutoFirmwareUpgradeBundleName() {
  record("getAutoFirmwareUpgradeBundleName");
  return mModule->getAutoFirmwareUpgradeBundleName();
}
std::list<std::string> RecordingAccess::getEngineSettingsItemIds() {
  record("getEngineSettingsItemIds");
  return mModule->getEngineSettingsItemIds();
}
bool RecordingAccess::isUpgradingPolicyManual() {
  record("isUpgradingPolicyManual");
  return mModule->isUpgradingPolicyManual();
}
void RecordingAccess::setMaxFillHeight(int height) {
  record("setMaxFillHeight", height);
  mModule->setMaxFillHeight(height);
}
int RecordingAccess::getMaxFillHeight() {
  record("getMaxFillHeight");
  return mModule->getMaxFillHeight();
}
// No range is checked here; the value is logged and forwarded as it came, and so are the fill
// height and the shifting offset.
void RecordingAccess::setMinFillLevelPercentage(int percentage) {
  record("setMinFillLevelPercentage", percentage);
  mModule->setMinFillLevelPercentage(percentage);
}
int RecordingAccess::getMinFillLevelPercentage() {
  record("getMinFillLevelPercentage");
  return mModule->getMinFillLevelPercentage();
}
int RecordingAccess::getShiftingOffset() {
  record("getShiftingOffset");
  return mModule->getShiftingOffset();
}
void RecordingAccess::setShiftingOffset(int offset) {
  record("setShiftingOffset", offset);
  mModule->setShiftingOffset(offset);
}
void RecordingAccess::setDateTimeLastShadingCorrection(boost::posix_time::ptime time) {
  record("setDateTimeLastShadingCorrection", time);
  mModule->setDateTimeLastShadingCorrection(time);
}
boost::posix_time::ptime RecordingAccess::getDateTimeLastShadingCorrection() {
  record("getDateTimeLastShadingCorrection");
  return mModule->getDateTimeLastShadingCorrection();
}
void RecordingAccess::setDateTimeLastAutoGradationAdjustment(boost::posix_time::ptime time) {
  record("setDateTimeLastAutoGradationAdjustment", time);
  mModule->setDateTimeLastAutoGradationAdjustment(time);
}
boost::posix_time::ptime RecordingAccess::getDateTimeLastAutoGradationAdjustment() {
  record("getDateTimeLastAutoGradationAdjustment");
  return mModule->getDateTimeLastAutoGradationAdjustment();
}
std::map<int, vosk::TrayInfo> RecordingAccess::getTrays() {
  record("getTrays");
  return mModule->getTrays();
}
void RecordingAccess::setTray(int trayNumber, vosk::TrayInfo tray) {
  // Must come before the move below: record reads tray by reference, and afterwards its contents
  // may be gone.
  record("setTray", trayNumber, tray);
  mModule->setTray(trayNumber, std::move(tray));
}
vosk::TonerLevel RecordingAccess::getReplacementLevel(vosk::Consumable toner) {
  record("getReplacementLevel", toner);
  return mModule->getReplacementLevel(toner);
}
void RecordingAccess::setReplacementLevel(vosk::Consumable toner, vosk::TonerLevel level) {
  record("setReplacementLevel", toner, level);
  mModule->setReplacementLevel(toner, level);
}
vosk::DeathMensSwitchState RecordingAccess::getDeathMensSwitchState() {
  record("getDeathMensSwitchState");
  return mModule->getDeathMensSwitchState();
}
void RecordingAccess::setDeathMensSwitchState(vosk::DeathMensSwitchState state) {
  record("setDeathMensSwitchState", state);
  mModule->setDeathMensSwitchState(state);
}
bool RecordingAccess::getHighVolumeModeEnabled() {
  record("getHighVolumeModeEnabled");
  return mModule->getHighVolumeModeEnabled();
}
void RecordingAccess::setHighVolumeModeEnabled(bool enabled) {
  record("setHighVolumeModeEnabled", enabled);
  mModule->setHighVolumeModeEnabled(enabled);
}
bool RecordingAccess::getLongSheetsSupported() {
  record("getLongSheetsSupported");
  return mModule->getLongSheetsSupported();
}
void RecordingAccess::setLongSheetsSupported(bool supported) {
  record("setLongSheetsSupported", supported);
  mModule->setLongSheetsSupported(supported);
}
vosk::KoltraDieConfiguration RecordingAccess::getKoltraDieConfiguration() {
  record("getKoltraDieConfiguration");
  return mModule->getKoltraDieConfiguration();
}

}  // namespace vm::host
