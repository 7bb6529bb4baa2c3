// A bench test of the installed module: loaded by path, fed a model and an
// engine-information item, started through the framework stand-in; the
// access taken from the connector stand-in gets recording sinks, and what the
// module sends on an operator's change and in a full send is checked.
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "connector_control/ConnectorControl.h"
#include "connector_control/RecordingSinks.h"
#include "dmldus_control/DusControl.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "kesh2/Module.h"
#include "kesh2_control/FrameworkControl.h"
#include "persist_control/ModelControl.h"
#include "sysconfig_control/SystemConfigControl.h"
#include "vosk_morvek/IRemAccess.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

namespace vosk = zel::dvcprx::vosk_morvek;
namespace persist = zel::ctlrsvc::persistlib::control;

using Entry = kesh2::IModule* (*)(const std::string&);

// The library handle is dropped and the library is never unloaded, because the returned reference
// points into it and must stay valid until the program ends.
kesh2::IModule& loadModule(const std::string& path) {
#if defined(_WIN32)
  HMODULE library = LoadLibraryA(path.c_str());
  const auto entry = library == nullptr ? nullptr
                                        : reinterpret_cast<Entry>(reinterpret_cast<void*>(
                                              GetProcAddress(library, "GetKesh2Module")));
#else
  // RTLD_NOW resolves the library's undefined symbols at load, so a missing one makes this call
  // fail instead of a later one; RTLD_LOCAL keeps the module's symbols from being used to resolve
  // other libraries.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto entry =
      library == nullptr ? nullptr : reinterpret_cast<Entry>(dlsym(library, "GetKesh2Module"));
#endif
  // A failed load, a missing entry point and a name for which the entry returns null all end up as
  // null here and share one error message.
  kesh2::IModule* module = entry == nullptr ? nullptr : entry("VOSK_REMACCESS Module");
  if (module == nullptr) {
    throw std::runtime_error("no module \"VOSK_REMACCESS Module\" in " + path);
  }
  return *module;
}

int failures = 0;

// Both values must have the same type T or deduction fails, which is why callers write
// std::size_t{2} and not 2. A mismatch is counted and the run goes on, so one run can report
// several.
template <typename T>
void expectEqual(const T& actual, const T& expected, const std::string& what) {
  if (!(actual == expected)) {
    ++failures;
    std::cerr << "FAILED: " << what << '\n';
  }
}

void runSteps(kesh2::IModule& module, const std::vector<std::string>& steps) {
  for (const auto& step : steps) {
    kesh2::control::runStep(module, step);
  }
}

void benchTest(kesh2::IModule& module) {
  persist::loadModelFile(BENCH_TEST_MODEL);
  com_zel::si::EngineInformation::control::addItem("dfd_in_velocity", 200);
  runSteps(module, kesh2::control::startupSteps());
  expectEqual(kesh2::control::confirmations().size(), kesh2::control::startupSteps().size(),
              "every start-up step confirmed");
  expectEqual(vosk::control::setRemAccessCount(), 1, "the access handed to the connector once");
  expectEqual(persist::registeredClients(), std::vector<std::string>{"RemLin"},
              "the module registered with the persistence service");

  std::shared_ptr<vosk::IRemAccess> access = vosk::control::remAccess();
  const auto dynamicSink = std::make_shared<vosk::control::RecordingDynamicDeviceSettingsSink>();
  const auto dfdSink = std::make_shared<vosk::control::RecordingDFDSettingsSink>();
  access->setDynamicDeviceSettingsSink(dynamicSink);
  access->setDFDSettingsSink(dfdSink);

  // The operator changes the colour-cast correction for black: setting 0.
  zel::ctlrsvc::persistlib::Resource settings = persist::resolveControlPath("RES_ENGINE_SETTINGS");
  persist::writeAttribute(settings, ATTR_COLOR_CAST_CORRECTION_BLACK, persist::integerValue(5));
  // Waits until the change has been passed on; reading the log straight after the write could come
  // too early.
  persist::waitForNotifications();
  // take() also empties the log, which the later check for size 0 depends on.
  expectEqual(dynamicSink->log().take(),
              std::vector<vosk::control::SinkCall>{vosk::control::dynamicSetting(0, 5)},
              "the changed setting sent to the engine");

  // The DFD full send: the item, then setting 0.
  access->sendAllDFDSettings();
  const auto dfdCalls = dfdSink->log().take();
  expectEqual(dfdCalls.size(), std::size_t{2}, "the DFD item and setting 0 in the full send");
  // back() on an empty vector is undefined, so an empty send gives -1, which can't match the
  // expected 0.
  expectEqual(dfdCalls.empty() ? -1 : dfdCalls.back().setting, 0, "setting 0 sent last");

  access->setDynamicDeviceSettingsSink(nullptr);
  access->setDFDSettingsSink(nullptr);
  // 6 differs from the 5 written before, so this is a real change, and an empty log shows that the
  // sink was detached, not that nothing happened.
  persist::writeAttribute(settings, ATTR_COLOR_CAST_CORRECTION_BLACK, persist::integerValue(6));
  persist::waitForNotifications();
  expectEqual(dynamicSink->log().size(), std::size_t{0}, "nothing sent to a sink taken back");

  // The bench gives up its own share of the access before shut-down, so that it doesn't keep the
  // object alive past it.
  access.reset();
  runSteps(module, kesh2::control::shutdownSteps());
  vosk::control::reset();
  expectEqual(persist::registeredClients(), std::vector<std::string>{},
              "the module unregistered at shut-down");
  expectEqual(zel::iface::sysconfig::control::counts().openAccesses, 0,
              "the configuration access closed at shut-down");
}

}  // namespace

int main() {
  try {
    // Exceptions end the test at once, while failed checks are only counted; both give exit code
    // 1.
    benchTest(loadModule(VOSK_REMACCESS_MODULE_FILE));
  } catch (const std::exception& error) {
    std::cerr << "bench_test: " << error.what() << '\n';
    return 1;
  }
  std::cout << (failures == 0 ? "bench test passed\n" : "bench test FAILED\n");
  return failures == 0 ? 0 : 1;
}
