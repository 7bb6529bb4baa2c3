// A connector's round trip with the installed module on the bench: the module
// loaded by path and started as the controller's framework does it, the access
// received through the connector stand-in, both sinks handed over, the full
// sends, the trays read, the sinks taken back, the module shut down.
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineSinks.h"
#include "connector_control/ConnectorControl.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "kesh2/Module.h"
#include "kesh2_control/FrameworkControl.h"
#include "persist_control/ModelControl.h"
#include "vosk_morvek/IRemAccess.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

namespace vosk = zel::dvcprx::vosk_morvek;
namespace persist = zel::ctlrsvc::persistlib::control;
namespace engineinfo = com_zel::si::EngineInformation::control;

using Entry = kesh2::IModule* (*)(const std::string&);

// The module the framework finds by name in the library at path. The library
// stays loaded until the process ends, as under the framework: the platform
// libraries it brings along keep their state for the process's lifetime.
kesh2::IModule& loadModule(const std::string& path) {
#if defined(_WIN32)
  HMODULE library = LoadLibraryA(path.c_str());
  if (library == nullptr) {
    throw std::runtime_error("cannot load " + path + ": Windows error " +
                             std::to_string(GetLastError()));
  }
  const auto entry =
      reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "GetKesh2Module")));
#else
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    throw std::runtime_error("cannot load " + path + ": " + dlerror());
  }
  const auto entry = reinterpret_cast<Entry>(dlsym(library, "GetKesh2Module"));
#endif
  if (entry == nullptr) {
    throw std::runtime_error(path + " has no GetKesh2Module");
  }
  kesh2::IModule* module = entry("VOSK_REMACCESS Module");
  if (module == nullptr) {
    throw std::runtime_error(path + " has no module \"VOSK_REMACCESS Module\"");
  }
  return *module;
}

void runSteps(kesh2::IModule& module, const std::vector<std::string>& steps) {
  for (const auto& step : steps) {
    kesh2::control::runStep(module, step);
  }
}

void require(bool condition, const std::string& what) {
  if (!condition) {
    throw std::runtime_error("expected " + what);
  }
}

void roundTrip(kesh2::IModule& module) {
  // What the controller holds before the module starts: the resource model
  // and one DFD finisher item of the engine information.
  persist::loadModelFile(CONNECTOR_EXAMPLE_MODEL);
  engineinfo::addItem("dfd_in_velocity", 200);
  runSteps(module, kesh2::control::startupSteps());

  // The module hands its access to the connector while it registers.
  std::shared_ptr<vosk::IRemAccess> access = vosk::control::remAccess();
  require(access != nullptr, "the access from the module's registration");

  const auto dynamicSettings = std::make_shared<connector_example::DynamicSettingsToEngine>();
  const auto dfdSettings = std::make_shared<connector_example::DFDSettingsToEngine>();
  access->setDynamicDeviceSettingsSink(dynamicSettings);
  access->setDFDSettingsSink(dfdSettings);
  access->sendAllDynamicDeviceSettings();
  access->sendAllDFDSettings();
  std::cout << "full send: " << dynamicSettings->queued() << " dynamic device settings, "
            << dfdSettings->queued() << " DFD settings\n";
  require(dynamicSettings->queued() > 0, "dynamic device settings in the full send");
  require(dfdSettings->queued() > 0, "DFD settings in the full send");

  const std::map<int, vosk::TrayInfo> trays = access->getTrays();
  for (const auto& [number, tray] : trays) {
    std::cout << "tray " << number << ": medium \"" << tray.getMedia().getName() << "\"\n";
  }
  require(!trays.empty(), "the model's trays");

  // Taken back, the sinks receive nothing more; then the framework shuts the
  // module down, and the connector lets go of the access first.
  access->setDynamicDeviceSettingsSink(nullptr);
  access->setDFDSettingsSink(nullptr);
  access.reset();
  runSteps(module, kesh2::control::shutdownSteps());
  vosk::control::reset();
}

}  // namespace

int main() {
  try {
    roundTrip(loadModule(VOSK_REMACCESS_MODULE_FILE));
  } catch (const std::exception& error) {
    std::cerr << "connector_example: " << error.what() << '\n';
    return 1;
  }
  std::cout << "round trip done\n";
  return 0;
}
