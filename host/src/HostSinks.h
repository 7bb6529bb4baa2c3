#pragma once

#include <memory>

#include "Operations.h"
#include "connector_control/RecordingSinks.h"

namespace vm::host {

// The sinks the host hands to the module as the connector would: every call of
// either kind lands in one log, in arrival order, so the timeline shows how
// the two kinds interleave.
class HostSinks : public ISinkFactory {
 public:
  HostSinks();

  std::shared_ptr<zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink> dynamicDeviceSettingsSink()
      override;
  std::shared_ptr<zel::dvcprx::vosk_morvek::IDFDSettingsSink> dfdSettingsSink() override;

  zel::dvcprx::vosk_morvek::control::SinkLog& log() { return *mLog; }

 private:
  std::shared_ptr<zel::dvcprx::vosk_morvek::control::SinkLog> mLog;
};

}  // namespace vm::host
