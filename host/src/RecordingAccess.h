#pragma once

// The access a bench connector is handed: every call it makes is recorded,
// then forwarded to the module.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connector_control/RecordingSinks.h"
#include "vosk_morvek/IRemAccess.h"

namespace vm::host {

// The calls a connector made on its access, in the order they began, each as
// "name(arguments)" in the form scenarios write values. Any thread may append
// and read.
class ConnectorCallLog {
 public:
  void append(std::string call);
  // The calls from the first-th on (counted from 0).
  std::vector<std::string> callsFrom(std::size_t first) const;

 private:
  mutable std::mutex mMutex;
  std::vector<std::string> mCalls;
};

// What the recording access does with the sinks the connector hands over:
// passes them on as they are (the simulator's own sinks record themselves),
// or wraps each in a sink that logs every call into the shared log first.
enum class SinkRecording { PassOn, Wrap };

// An IRemAccess that records each call in the log, then makes it on the
// module's access; results and errors come back unchanged. The logs are
// shared, so that a connector that keeps the access longer than the bench
// does still finds them.
class RecordingAccess : public zel::dvcprx::vosk_morvek::IRemAccess {
 public:
  RecordingAccess(std::shared_ptr<zel::dvcprx::vosk_morvek::IRemAccess> module,
                  std::shared_ptr<ConnectorCallLog> calls,
                  std::shared_ptr<zel::dvcprx::vosk_morvek::control::SinkLog> sinkCalls,
                  SinkRecording sinks);

  void setEngineInformationValue(const std::wstring& name, int value) override;
  int getEngineInformationValue(const std::wstring& name) override;
  void setPaperOutputEngineInformationValue(const std::wstring& outputId, const std::wstring& name,
                                            int value) override;
  int getPaperOutputEngineInformationValue(const std::wstring& outputId,
                                           const std::wstring& name) override;
  bool getEngineLoggingEnabled() override;
  void setDynamicDeviceSettingsSink(
      std::shared_ptr<zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink> sink) override;
  void sendAllDynamicDeviceSettings() override;
  void disableEngineScannerSettings() override;
  int getDFDErrorLocation() override;
  void setDFDSettingsSink(
      std::shared_ptr<zel::dvcprx::vosk_morvek::IDFDSettingsSink> sink) override;
  void sendAllDFDSettings() override;
  bool getEnvelopeKitInstalled() override;
  std::string getAutoFirmwareUpgradeBundleName() override;
  std::list<std::string> getEngineSettingsItemIds() override;
  bool isUpgradingPolicyManual() override;
  void setMaxFillHeight(int height) override;
  int getMaxFillHeight() override;
  void setMinFillLevelPercentage(int percentage) override;
  int getMinFillLevelPercentage() override;
  int getShiftingOffset() override;
  void setShiftingOffset(int offset) override;
  void setDateTimeLastShadingCorrection(boost::posix_time::ptime time) override;
  boost::posix_time::ptime getDateTimeLastShadingCorrection() override;
  void setDateTimeLastAutoGradationAdjustment(boost::posix_time::ptime time) override;
  boost::posix_time::ptime getDateTimeLastAutoGradationAdjustment() override;
  std::map<int, zel::dvcprx::vosk_morvek::TrayInfo> getTrays() override;
  void setTray(int trayNumber, zel::dvcprx::vosk_morvek::TrayInfo tray) override;
  zel::dvcprx::vosk_morvek::TonerLevel getReplacementLevel(
      zel::dvcprx::vosk_morvek::Consumable toner) override;
  void setReplacementLevel(zel::dvcprx::vosk_morvek::Consumable toner,
                           zel::dvcprx::vosk_morvek::TonerLevel level) override;
  zel::dvcprx::vosk_morvek::DeathMensSwitchState getDeathMensSwitchState() override;
  void setDeathMensSwitchState(zel::dvcprx::vosk_morvek::DeathMensSwitchState state) override;
  bool getHighVolumeModeEnabled() override;
  void setHighVolumeModeEnabled(bool enabled) override;
  bool getLongSheetsSupported() override;
  void setLongSheetsSupported(bool supported) override;
  zel::dvcprx::vosk_morvek::KoltraDieConfiguration getKoltraDieConfiguration() override;

 private:
  template <class... A>
  void record(const char* name, const A&... arguments);

  std::shared_ptr<zel::dvcprx::vosk_morvek::IRemAccess> mModule;
  std::shared_ptr<ConnectorCallLog> mCalls;
  std::shared_ptr<zel::dvcprx::vosk_morvek::control::SinkLog> mSinkCalls;
  SinkRecording mSinks;
};

}  // namespace vm::host
