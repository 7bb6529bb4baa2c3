// The library: its static objects and its one export.
//
// The static objects are all defined in this unit, because only within one
// unit does C++ fix the order in which they are built (the order of their
// definitions) and destroyed (the reverse). The setting tables come before
// the module; the converters and the marker path after it.

#include "library.h"

#include <string>

#include "kesh2/Module.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

const std::shared_ptr<RemLin> gModule = std::make_shared<RemLin>();

}  // namespace

const std::shared_ptr<RemLin>& moduleSingleton() { return gModule; }

const std::string gManualFirmwareMarkerPath = "D:\\manualfirmwareinstalled";

}  // namespace zel::dvcprx::vosk_morvek

#if defined(_WIN32)
#define VM_EXPORT __declspec(dllexport)
#else
#define VM_EXPORT __attribute__((visibility("default")))
#endif

// The framework finds the module by its name through this function.
extern "C" VM_EXPORT kesh2::IModule* GetKesh2Module(const std::string& name) {
  return kesh2::Module::GetModule(name);
}
