// Setting up and tearing down the module of the unit and reliability fixtures.
#include "ModuleTest.h"

#include "connector_control/ConnectorControl.h"
#include "persist_control/ModelControl.h"

namespace vm::test {

void ModuleTest::SetUp() {
  StandInTest::SetUp();
  mModule = std::make_shared<zel::dvcprx::vosk_morvek::RemLin>();
}

void ModuleTest::TearDown() {
  zel::dvcprx::vosk_morvek::control::reset();
  mModule->disconnectModule();
  mModule.reset();
  StandInTest::TearDown();
}

void ModuleInScratchDirectoryTest::SetUp() {
  ModuleTest::SetUp();
  mWorkingDirectory.emplace(mScratch.path());
}

void ModuleInScratchDirectoryTest::TearDown() {
  // The module is torn down while the scratch directory is still current; leaving it comes second,
  // before mScratch removes it.
  ModuleTest::TearDown();
  mWorkingDirectory.reset();
}

void ModuleTest::loadModel(const std::string& fixture) {
  zel::ctlrsvc::persistlib::control::loadModelFile(fixturePath(fixture));
}

}  // namespace vm::test
