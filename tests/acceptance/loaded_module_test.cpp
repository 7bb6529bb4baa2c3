// The shipped module library loaded by file name as the framework loads it: its
// life cycle, the connector's one access, and the upgrade policy across a restart.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LoadedModule.h"
#include "ScratchDirectory.h"
#include "SharedNames.h"
#include "StandIns.h"
#include "connector_control/ConnectorControl.h"
#include "kesh2_control/FrameworkControl.h"
#include "persist_control/ModelControl.h"
#include "sysconfig_control/SystemConfigControl.h"
#include "vosk_morvek/IRemAccess.h"

namespace vm::test {
namespace {

// The module as the controller and the connector see it: the library loaded
// by file name, the module found by name, the access received by the connector.
class LoadedModuleTest : public StandInTest {
 protected:
  // The working directory must change before the library is loaded and any step runs, or the
  // marker would land outside the scratch directory.
  void SetUp() override {
    StandInTest::SetUp();
    mWorkingDirectory.emplace(mScratch.path());  // where the upgrade-policy marker lands
    mLoaded.emplace();
  }

  void TearDown() override {
    mLoaded.reset();
    mWorkingDirectory.reset();
    StandInTest::TearDown();
  }

  ScratchDirectory mScratch;
  std::optional<WorkingDirectory> mWorkingDirectory;
  std::optional<LoadedModule> mLoaded;
};

TEST_F(LoadedModuleTest, FrameworkDrivesTheWholeLifeCycleAndTheConnectorGetsOneAccess) {
  ASSERT_NE(mLoaded->module(), nullptr);
  // The library answers only to the module's own name; another name gives null.
  EXPECT_EQ(mLoaded->library().getModule("some other module"), nullptr);

  mLoaded->startUp();
  EXPECT_EQ(connector::setRemAccessCount(), 1);
  EXPECT_NE(connector::remAccess(), nullptr);
  EXPECT_EQ(zel::ctlrsvc::persistlib::control::registeredClients(),
            std::vector<std::string>{"RemLin"});
  mLoaded->shutDown();

  std::vector<std::string> confirmed;
  for (const auto& confirmation : kesh2::control::confirmations()) {
    EXPECT_EQ(confirmation.module, "VOSK_REMACCESS Module");
    confirmed.push_back(confirmation.step);
  }
  // Startup steps followed by shutdown steps: the comparison fails on a step that is missing,
  // repeated or out of order.
  std::vector<std::string> expected = kesh2::control::startupSteps();
  expected.insert(expected.end(), kesh2::control::shutdownSteps().begin(),
                  kesh2::control::shutdownSteps().end());
  EXPECT_EQ(confirmed, expected);
  // After the shutdown no configuration access may stay open and no persistence client registered.
  EXPECT_EQ(zel::iface::sysconfig::control::counts().openAccesses, 0);
  EXPECT_TRUE(zel::ctlrsvc::persistlib::control::registeredClients().empty());
}

TEST_F(LoadedModuleTest, TheUpgradePolicyFollowsTheConfigurationAndSurvivesARestartInTheMarker) {
  const auto marker = markerPathIn(mScratch.path());
  ASSERT_NE(mLoaded->module(), nullptr);
  mLoaded->step("register");
  const auto access = connector::remAccess();
  ASSERT_NE(access, nullptr);
  EXPECT_FALSE(access->isUpgradingPolicyManual());

  sysconfig::setUpgradingAllowed(false);
  EXPECT_EQ(sysconfig::fireControllerNotification(2), "");
  EXPECT_TRUE(boost::filesystem::is_directory(marker));
  EXPECT_TRUE(access->isUpgradingPolicyManual());
  mLoaded->step("disconnect");

  // After a restart the marker brings the manual policy back.
  sysconfig::setUpgradingAllowed(true);
  mLoaded->step("register");
  EXPECT_FALSE(sysconfig::upgradingAllowed());
  EXPECT_TRUE(access->isUpgradingPolicyManual());

  sysconfig::setUpgradingAllowed(true);
  EXPECT_EQ(sysconfig::fireControllerNotification(2), "");
  EXPECT_FALSE(boost::filesystem::exists(marker));
  mLoaded->step("disconnect");
  EXPECT_EQ(
      messagesOf(dml::dus::control::RecordKind::Event),
      (std::vector<std::string>{"Upgrading policy is manual", "Upgrading policy is automatic"}));
}

}  // namespace
}  // namespace vm::test
