#include "HostSinks.h"

namespace vm::host {

namespace vosk = zel::dvcprx::vosk_morvek;
namespace ccontrol = zel::dvcprx::vosk_morvek::control;

namespace {

// Each sink shares the log, so a sink the module still holds after the run
// never writes into freed memory.
class DynamicSink : public vosk::IDynamicDeviceSettingsSink {
 public:
  explicit DynamicSink(std::shared_ptr<ccontrol::SinkLog> log) : mLog(std::move(log)) {}
  bool isEngineConnected() const override { return true; }
  bool setDynamicDeviceSetting(int setting, int value) override {
    mLog->append(ccontrol::dynamicSetting(setting, value));
    return true;
  }
  bool setGradationAdjustmentDuringPrinting(int value) override {
    mLog->append(ccontrol::gradation(value));
    return true;
  }

 private:
  std::shared_ptr<ccontrol::SinkLog> mLog;
};

class DfdSink : public vosk::IDFDSettingsSink {
 public:
  explicit DfdSink(std::shared_ptr<ccontrol::SinkLog> log) : mLog(std::move(log)) {}
  bool isEngineConnected() const override { return true; }
  bool setDFDSetting(int setting, int value) override {
    mLog->append(ccontrol::dfdSetting(setting, value));
    return true;
  }

 private:
  std::shared_ptr<ccontrol::SinkLog> mLog;
};

}  // namespace

HostSinks::HostSinks() : mLog(std::make_shared<ccontrol::SinkLog>()) {}

std::shared_ptr<vosk::IDynamicDeviceSettingsSink> HostSinks::dynamicDeviceSettingsSink() {
  return std::make_shared<DynamicSink>(mLog);
}

std::shared_ptr<vosk::IDFDSettingsSink> HostSinks::dfdSettingsSink() {
  return std::make_shared<DfdSink>(mLog);
}

}  // namespace vm::host
