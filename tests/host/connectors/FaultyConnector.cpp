// A connector library that fails at start-up in the way VM_CONNECTOR_FAULT
// names: "raise" (it hands over a sink, takes it back and raises, as the
// connector guide says), "crash" or "hang". It tells what it does on
// standard error first, as a connector's own log would.

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "connector/IDynamicDeviceSettingsSink.h"
#include "connector/IVoskMorvekConnector.h"
#include "vosk_morvek/IRemAccess.h"

namespace faulty {

namespace vosk = zel::dvcprx::vosk_morvek;

class Sink : public vosk::IDynamicDeviceSettingsSink {
 public:
  bool isEngineConnected() const override { return true; }
  bool setDynamicDeviceSetting(int, int) override { return true; }
  bool setGradationAdjustmentDuringPrinting(int) override { return true; }
};

void tell(const char* what) {
  std::fprintf(stderr, "faulty connector: %s\n", what);
  std::fflush(stderr);
}

class Connector : public vosk::IVoskMorvekConnector {
 public:
  void setRemAccess(std::shared_ptr<vosk::IRemAccess> remAccess) override {
    const char* fault = std::getenv("VM_CONNECTOR_FAULT");
    const std::string kind = fault != nullptr ? fault : "";
    if (kind == "raise") {
      remAccess->setDynamicDeviceSettingsSink(std::make_shared<Sink>());
      remAccess->setDynamicDeviceSettingsSink(nullptr);
      tell("refusing the access");
      throw std::runtime_error("the connector refuses the access");
    }
    if (kind == "crash") {
      tell("crashing");
      crash();
    }
    if (kind == "hang") {
      tell("hanging");
      // Waits for a value nobody ever sets: the bench's bound ends it.
      std::promise<void> never;
      never.get_future().wait();
    }
  }

 private:
  static void crash() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
};

}  // namespace faulty

std::shared_ptr<zel::dvcprx::vosk_morvek::IVoskMorvekConnector>
zel::dvcprx::vosk_morvek::IVoskMorvekConnector::getConnector() {
  static const auto connector = std::make_shared<faulty::Connector>();
  return connector;
}
