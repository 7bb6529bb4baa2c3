#pragma once

#include <memory>
#include <string>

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

}  // namespace vm::test
