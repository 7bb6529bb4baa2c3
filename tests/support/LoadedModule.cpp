// Loading the module library, running its life-cycle steps, and unloading it safely.
#include "LoadedModule.h"

#include <gtest/gtest.h>

#include <exception>

#include "connector_control/ConnectorControl.h"
#include "kesh2_control/FrameworkControl.h"

namespace vm::test {

// Loads the module library from beside the executable, finds the module in it by name and runs its
// life-cycle steps. Each step passes through step(), whose flag tells the destructor whether the
// shut-down steps must still run before the library goes.
LoadedModule::LoadedModule()
    : mLibrary(std::make_unique<host::ModuleLibrary>(host::besideExecutable(VM_MODULE_FILE_NAME))),
      mModule(mLibrary->getModule("VOSK_REMACCESS Module")) {}

LoadedModule::~LoadedModule() {
  if (mModule != nullptr && !mShutDown) {
    // An exception leaving a destructor would end the process, so it becomes a test failure and
    // the unloading below still happens.
    try {
      shutDown();
    } catch (const std::exception& error) {
      ADD_FAILURE() << "shutting the module down before unloading it: " << error.what();
    }
  }
  zel::dvcprx::vosk_morvek::control::reset();  // the access points into the library
  mLibrary.reset();
}

void LoadedModule::step(const std::string& name) {
  // Set before the step runs, so a last shut-down step that throws is not repeated by the
  // destructor.
  mShutDown = name == kesh2::control::shutdownSteps().back();
  kesh2::control::runStep(*mModule, name);
}

void LoadedModule::startUp() {
  for (const auto& name : kesh2::control::startupSteps()) {
    step(name);
  }
}

void LoadedModule::shutDown() {
  for (const auto& name : kesh2::control::shutdownSteps()) {
    step(name);
  }
}

}  // namespace vm::test
