#pragma once

namespace zel::dvcprx::vosk_morvek {

// Where the module sends engine dynamic device settings. Called from any thread.
class IDynamicDeviceSettingsSink {
 public:
  virtual ~IDynamicDeviceSettingsSink() = default;
  virtual bool isEngineConnected() const = 0;
  virtual bool setDynamicDeviceSetting(int setting, int value) = 0;
  virtual bool setGradationAdjustmentDuringPrinting(int value) = 0;
};

}  // namespace zel::dvcprx::vosk_morvek
