// The module library loaded by file name, for the acceptance tests.
#pragma once

#include <memory>
#include <string>

#include "ModuleLoader.h"
#include "kesh2/Module.h"

namespace vm::test {

// The module library loaded by file name, as the framework loads it, and the
// module found in it by name. The life-cycle steps go through step(), which
// keeps track of them: before the library is unloaded the module is always
// shut down (its shut-down steps run unless the last of them already did),
// and the connector lets go of the access, so that nothing the platform
// stand-ins still hold (configuration clients, the access) points into the
// unloaded library.
class LoadedModule {
 public:
  LoadedModule();
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // The module registered under "VOSK_REMACCESS Module"; null when the
  // library has none.
  kesh2::IModule* module() const { return mModule; }
  host::ModuleLibrary& library() { return *mLibrary; }

  void step(const std::string& name);
  void startUp();
  void shutDown();

 private:
  std::unique_ptr<host::ModuleLibrary> mLibrary;
  kesh2::IModule* mModule;
  bool mShutDown = true;
};

}  // namespace vm::test
