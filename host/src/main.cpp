// The controller simulator: loads the module library as the framework does,
// drives its life cycle against the platform stand-ins with a built-in sample
// model, and prints what crosses each boundary.

#include <cstddef>
#include <exception>
#include <iostream>
#include <string>

#include "ModuleLoader.h"
#include "activeobject_control/ActiveObjectControl.h"
#include "connector_control/ConnectorControl.h"
#include "dmldus_control/DusControl.h"
#include "kesh2_control/FrameworkControl.h"
#include "persist_control/ModelControl.h"
#include "sysconfig_control/SystemConfigControl.h"

namespace {

constexpr const char* kModuleName = "VOSK_REMACCESS Module";

constexpr const char* kSampleModel = R"({
  "type": "RES_MODULAR_RESOURCE_MODEL",
  "children": [
    {"type": "RES_ENGINE_SETTINGS",
     "attributes": {"ATTR_COLOR_CAST_CORRECTION_BLACK": 0, "ATTR_SET_SHIFTING_OFFSET": 0}}
  ]
})";

void printNewConfirmations(std::size_t& seen) {
  const auto confirmations = kesh2::control::confirmations();
  for (; seen < confirmations.size(); ++seen) {
    std::cout << "  framework  <- confirm " << confirmations[seen].step << " ("
              << confirmations[seen].module << ")\n";
  }
}

void runLifeCycle(kesh2::IModule& module) {
  std::size_t seen = 0;
  const auto run = [&](const std::string& step) {
    std::cout << "framework  -> " << step << '\n';
    kesh2::control::runStep(module, step);
    printNewConfirmations(seen);
    if (step == "register") {
      std::cout << "  connector  <- IRemAccess "
                << (zel::dvcprx::vosk_morvek::control::remAccess() ? "received" : "missing")
                << '\n';
    }
  };
  for (const auto& step : kesh2::control::startupSteps()) {
    run(step);
  }
  for (const auto& step : kesh2::control::shutdownSteps()) {
    run(step);
  }
}

int runSample() {
  dml::dus::control::setListener([](const dml::dus::control::Record& record) {
    std::cout << "  diagnostics: " << dml::dus::control::describe(record) << '\n';
  });
  zel::ctlrsvc::persistlib::control::loadModelJson(kSampleModel);

  const vm::host::ModuleLibrary library(vm::host::besideExecutable(VM_MODULE_FILE_NAME));
  std::cout << "loaded " << library.fileName() << '\n';
  kesh2::IModule* module = library.getModule(kModuleName);
  if (module == nullptr) {
    std::cerr << "GetKesh2Module(\"" << kModuleName << "\") found no module\n";
    return 1;
  }
  std::cout << "GetKesh2Module(\"" << kModuleName << "\") -> " << module->getModuleName() << '\n';
  runLifeCycle(*module);

  // The connector's access points into the library: drop it before unloading.
  zel::dvcprx::vosk_morvek::control::reset();
  dml::dus::control::setListener(nullptr);
  return 0;
}

}  // namespace

int main() {
  try {
    return runSample();
  } catch (const std::exception& error) {
    std::cerr << "remaccess-host: " << error.what() << '\n';
    return 1;
  }
}
