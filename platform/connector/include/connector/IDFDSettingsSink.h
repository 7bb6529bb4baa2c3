#pragma once

namespace zel::dvcprx::vosk_morvek {

// Where the module sends DFD finisher settings. Called from any thread.
class IDFDSettingsSink {
 public:
  virtual ~IDFDSettingsSink() = default;
  virtual bool isEngineConnected() const = 0;
  virtual bool setDFDSetting(int setting, int value) = 0;
};

}  // namespace zel::dvcprx::vosk_morvek
