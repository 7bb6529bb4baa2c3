// The reliability tests' fixture: a registered module on the reliability
// model, and the connector calls the fault-injection tests make.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ModuleTest.h"

namespace vm::test {

// One call of the connector, with fixed arguments that the reliability model
// (fixtures/reliability_model.json) serves without error.
struct ConnectorCall {
  std::string name;
  std::function<void(zel::dvcprx::vosk_morvek::IRemAccess&)> call;
  // For a write made of two steps, what a reader sees; a fault between the
  // steps may leave the model changed but must not change what reads back.
  std::function<std::string(zel::dvcprx::vosk_morvek::IRemAccess&)> observe = nullptr;
};

inline void PrintTo(const ConnectorCall& call, std::ostream* out) { *out << call.name; }

// The two lists of the fault-injection tests, each in the interface's order
// (tests/reliability/operation_lists_test.cpp checks them against
// IRemAccess.h). Every IRemAccess operation that reaches the persistence
// client on its own, each once:
std::vector<ConnectorCall> persistenceCalls();
// The operations that go to the engine through the dynamic-settings object,
// called with a sink installed; the model holds a shifting offset of 4 and
// high volume mode off.
std::vector<ConnectorCall> dynamicSettingsCalls();

// A registered module on the reliability model, as the connector sees it,
// in a working directory of its own where the marker directory lands.
class ReliabilityTest : public ModuleInScratchDirectoryTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  static void loadModel();
  // The model as JSON: two dumps are equal exactly when the models are.
  static std::string modelDump();
  // Fails unless the active-object lock is free: no thread holds it, and a
  // lock-taking operation on another thread completes.
  void expectLockFree();
};

}  // namespace vm::test
