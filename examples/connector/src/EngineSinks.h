// The example connector's two sinks: what the module sends to the engine.
#pragma once

#include <atomic>

#include "connector/IDFDSettingsSink.h"
#include "connector/IDynamicDeviceSettingsSink.h"

namespace connector_example {

// The sinks a connector hands over through IRemAccess. The module calls them
// on its callers' threads, also side by side, so they touch nothing but
// atomics; a real connector queues each setting for the engine here.
class DynamicSettingsToEngine : public zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink {
 public:
  bool isEngineConnected() const override;
  bool setDynamicDeviceSetting(int setting, int value) override;
  bool setGradationAdjustmentDuringPrinting(int value) override;

  int queued() const { return mQueued; }

 private:
  std::atomic<int> mQueued{0};
};

class DFDSettingsToEngine : public zel::dvcprx::vosk_morvek::IDFDSettingsSink {
 public:
  bool isEngineConnected() const override;
  bool setDFDSetting(int setting, int value) override;

  int queued() const { return mQueued; }

 private:
  std::atomic<int> mQueued{0};
};

}  // namespace connector_example
