// The fixtures of the tests that link the module's units: a module on reset
// stand-ins, and the same in a scratch working directory.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ScratchDirectory.h"
#include "StandIns.h"
#include "remlin.h"

namespace vm::test {

// A module of the library's class on freshly reset stand-ins, not yet
// registered. The tear-down undoes whatever the test did to it: the
// connector's hooks and access are dropped, the module is disconnected
// (closing the configuration access lets the configuration clients release
// the module, which would outlive the test otherwise) and released.
class ModuleTest : public StandInTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The module as the connector reaches it.
  zel::dvcprx::vosk_morvek::IRemAccess& access() { return *mModule; }

  // Loads the model from the named file of the test fixtures.
  static void loadModel(const std::string& fixture);

  std::shared_ptr<zel::dvcprx::vosk_morvek::RemLin> mModule;
};

// The module run in a scratch directory of its own, where its upgrade-policy
// marker lands; the working directory is back where it was after the test.
class ModuleInScratchDirectoryTest : public ModuleTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  ScratchDirectory mScratch;

 private:
  std::optional<WorkingDirectory> mWorkingDirectory;
};

}  // namespace vm::test
