// The module object's life cycle: found by name, registered and the access handed
// to the connector, confirmation, disconnection and a failing registration.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ModuleTest.h"
#include "ScratchDirectory.h"
#include "SharedNames.h"
#include "activeobject_control/ActiveObjectControl.h"
#include "connector_control/ConnectorControl.h"
#include "kesh2_control/FrameworkControl.h"
#include "library.h"
#include "persist_control/ModelControl.h"
#include "remlin.h"
#include "sysconfig_control/SystemConfigControl.h"

// Runs the module object through its framework steps and checks what each one does to the
// controllable system configuration, persistence, connector and active-object lock. Those controls
// log or count the calls they get, so a test runs a step and then compares whole lists, order
// included. The confirmations reported to the framework show which steps completed.
extern "C" kesh2::IModule* GetKesh2Module(const std::string& name);

namespace vm::test {
namespace {

std::vector<std::string> confirmedSteps() {
  std::vector<std::string> steps;
  for (const auto& confirmation : kesh2::control::confirmations()) {
    steps.push_back(confirmation.step);
  }
  return steps;
}

class RemLinLifeCycleTest : public ModuleInScratchDirectoryTest {};

TEST_F(RemLinLifeCycleTest, GetKesh2ModuleFindsTheLibraryModuleByNameOnly) {
  EXPECT_EQ(GetKesh2Module("VOSK_REMACCESS Module"),
            static_cast<kesh2::IModule*>(zel::dvcprx::vosk_morvek::moduleSingleton().get()));
  // The lookup needs the full name: the same text without " Module" gives null, as the empty name
  // does.
  EXPECT_EQ(GetKesh2Module("VOSK_REMACCESS"), nullptr);
  EXPECT_EQ(GetKesh2Module(""), nullptr);
}

TEST_F(RemLinLifeCycleTest, RegistrationConnectsRegistersAndHandsOverTheAccessAfterTheLock) {
  // Both starting values are ones the checks below reject, so the test also fails if the connector
  // callback never runs.
  struct Seen {
    bool lockHeld = true;
    std::size_t confirmations = 99;
  } seen;
  // Installed before registration because the callback fires inside registerModule. The lambda
  // captures nothing, so seen reaches it through the context pointer and must outlive that call.
  connector::setOnSetRemAccess(
      [](void* context) {
        auto* s = static_cast<Seen*>(context);
        s->lockHeld = zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName);
        s->confirmations = kesh2::control::confirmations().size();
      },
      &seen);

  mModule->registerModule();

  EXPECT_EQ(sysconfig::calls(),
            (std::vector<std::string>{"Connect", "openAccess(RemLin)", "addControllerConfigClient",
                                      "getControllerConfiguration", "setUpgradingAllowed(true)",
                                      "addEngineConfigClient"}));
  EXPECT_EQ(persist::registeredClients(), std::vector<std::string>{"RemLin"});
  EXPECT_EQ(connector::setRemAccessCount(), 1);
  // The cast picks the module's IRemAccess base, so both sides compare as the same interface
  // pointer.
  EXPECT_EQ(connector::remAccess().get(),
            static_cast<zel::dvcprx::vosk_morvek::IRemAccess*>(mModule.get()));
  EXPECT_FALSE(seen.lockHeld);
  // No confirmation at the hand-over and one afterwards proves that "register" is confirmed only
  // once the connector has the access.
  EXPECT_EQ(seen.confirmations, 0U);
  EXPECT_EQ(confirmedSteps(), std::vector<std::string>{"register"});
}

TEST_F(RemLinLifeCycleTest, ConfirmOnlyStepsChangeNothing) {
  mModule->connectModule();
  mModule->stopModule();
  mModule->terminateModule();

  EXPECT_EQ(confirmedSteps(), (std::vector<std::string>{"connect", "stop", "terminate"}));
  EXPECT_TRUE(sysconfig::calls().empty());
  EXPECT_EQ(persist::callCount(), 0U);
  EXPECT_EQ(connector::setRemAccessCount(), 0);
}

TEST_F(RemLinLifeCycleTest, DisconnectionClosesTheAccessAndUnregisters) {
  mModule->registerModule();
  // Drops the calls logged by registration, so the list below holds only what disconnection did.
  sysconfig::clearCalls();

  mModule->disconnectModule();

  EXPECT_EQ(sysconfig::calls(), std::vector<std::string>{"closeAccess"});
  EXPECT_EQ(sysconfig::counts().openAccesses, 0);
  EXPECT_TRUE(persist::registeredClients().empty());
  EXPECT_EQ(confirmedSteps(), (std::vector<std::string>{"register", "disconnect"}));
  // Still the one call from registration: disconnecting hands nothing further to the connector.
  EXPECT_EQ(connector::setRemAccessCount(), 1);
}

TEST_F(RemLinLifeCycleTest, PlatformErrorDuringRegistrationLeavesLockFreeAndSendsNoConfirmation) {
  // Registration calls Connect first and openAccess second, so failing call 2 stops it with the
  // connection made but no access opened.
  sysconfig::failAtCall(2);  // openAccess

  EXPECT_THROW(mModule->registerModule(), std::runtime_error);

  EXPECT_FALSE(zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName));
  EXPECT_TRUE(confirmedSteps().empty());
  EXPECT_EQ(connector::setRemAccessCount(), 0);
}

}  // namespace
}  // namespace vm::test
