// Builds against the installed interface alone and loads the installed module
// library by the path the package gives, as the controller's framework does.
#include <boost/date_time/posix_time/posix_time.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "EngineSinks.h"
#include "vosk_morvek/IRemAccess.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using zel::dvcprx::vosk_morvek::IDFDSettingsSink;
using zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink;

// True when the library at path loads and offers the framework's entry. The
// library stays loaded until the process ends, as under the framework: the
// platform libraries it brings along keep their state for the process's
// lifetime.
bool moduleOffersItsEntry(const std::string& path) {
#if defined(_WIN32)
  HMODULE library = LoadLibraryA(path.c_str());
  if (library == nullptr) {
    std::cerr << "cannot load " << path << ": Windows error " << GetLastError() << '\n';
    return false;
  }
  const bool found = GetProcAddress(library, "GetKesh2Module") != nullptr;
#else
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::cerr << "cannot load " << path << ": " << dlerror() << '\n';
    return false;
  }
  const bool found = dlsym(library, "GetKesh2Module") != nullptr;
#endif
  if (!found) {
    std::cerr << path << " has no GetKesh2Module\n";
  }
  return found;
}

}  // namespace

int main() {
  // What the connector hands over in setRemAccess: the two sinks, by
  // shared pointer through their interfaces.
  const std::shared_ptr<IDynamicDeviceSettingsSink> dynamicSettings =
      std::make_shared<connector_example::DynamicSettingsToEngine>();
  const std::shared_ptr<IDFDSettingsSink> dfdSettings =
      std::make_shared<connector_example::DFDSettingsToEngine>();
  std::cout << "sinks ready: engine connected " << dynamicSettings->isEngineConnected() << ' '
            << dfdSettings->isEngineConnected() << '\n';

  // The calibration dates cross the interface as Boost.DateTime values.
  const boost::posix_time::ptime shading =
      boost::posix_time::time_from_string("2026-12-24 10:30:00");
  std::cout << "a shading correction date: " << boost::posix_time::to_iso_extended_string(shading)
            << '\n';

  if (!moduleOffersItsEntry(CONNECTOR_EXAMPLE_MODULE_PATH)) {
    return 1;
  }
  std::cout << "module " << CONNECTOR_EXAMPLE_MODULE_PATH << " offers GetKesh2Module\n";
  return 0;
}
