// The module object's DFD sink: refused before registration, and the settings
// object made, replaced and removed with the sink under the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ModuleTest.h"
#include "SharedNames.h"
#include "activeobject_control/ActiveObjectControl.h"
#include "connector_control/ConnectorControl.h"
#include "connector_control/RecordingSinks.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "remlin.h"
#include "sysconfig_control/SystemConfigControl.h"
#include "vosk_morvek/FatalError.h"

namespace vm::test {
namespace {

using zel::dvcprx::vosk_morvek::FatalError;
using zel::dvcprx::vosk_morvek::control::dfdSetting;
using zel::dvcprx::vosk_morvek::control::RecordingDFDSettingsSink;
using zel::dvcprx::vosk_morvek::control::SinkCall;

class RemLinDfdTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    eictl::addItem("dfd_in_velocity", 120);
    eictl::addItem("dfd_timeout_s3", 7);
    eictl::addItem("dfd_c1_min_set_gap", 4);
  }
};

TEST_F(RemLinDfdTest, SinkBeforeRegistrationIsRefusedAndLeavesNoObject) {
  auto sink = std::make_shared<RecordingDFDSettingsSink>();

  EXPECT_THROW(mModule->setDFDSettingsSink(sink), FatalError);
  mModule->sendAllDFDSettings();

  const auto fatals = recordsOf(dus::RecordKind::Fatal);
  ASSERT_EQ(fatals.size(), 1U);
  EXPECT_EQ(fatals[0].message, "mSystemConfigAccess not set");
  EXPECT_EQ(fatals[0].function, "zel::dvcprx::vosk_morvek::RemLin::setDFDSettingsSink");
  EXPECT_FALSE(zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName));
  EXPECT_EQ(sink->log().size(), 0U);
  EXPECT_EQ(eictl::connectedCount(), 0U);
}

struct ConfigurationCase {
  const char* label;
  int configurationValue;
  // Expected value of setting 0. Configuration value 1 gives 0, while 0 and 2 both give 1, so the
  // case 2 tells a comparison with 1 from a test for non-zero.
  int settingZero;
};

void PrintTo(const ConfigurationCase& testCase, std::ostream* out) { *out << testCase.label; }

class RemLinDfdConfigurationTest : public RemLinDfdTest,
                                   public ::testing::WithParamInterface<ConfigurationCase> {};

TEST_P(RemLinDfdConfigurationTest, SinkTakesTheFlagFromTheConfigurationUnderTheLock) {
  mModule->registerModule();
  sysconfig::setDfdConfigurationValue(GetParam().configurationValue);
  sysconfig::clearCalls();
  auto sink = std::make_shared<RecordingDFDSettingsSink>();
  const auto locksBefore = zel::iface::ao::control::lockCount(kActiveObjectName);

  mModule->setDFDSettingsSink(sink);
  mModule->sendAllDFDSettings();

  EXPECT_EQ(sysconfig::calls(),
            (std::vector<std::string>{"getDfdConfiguration", "getDfdConfigurationValue"}));
  // Once for the configuration read, once for the swap; the object is built between them.
  EXPECT_EQ(zel::iface::ao::control::lockCount(kActiveObjectName), locksBefore + 2);
  EXPECT_FALSE(zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName));
  EXPECT_EQ(sink->log().calls(),
            (std::vector<SinkCall>{dfdSetting(31, 4), dfdSetting(44, 120), dfdSetting(35, 7),
                                   dfdSetting(0, GetParam().settingZero)}));
}

INSTANTIATE_TEST_SUITE_P(Values, RemLinDfdConfigurationTest,
                         ::testing::Values(ConfigurationCase{"One", 1, 0},
                                           ConfigurationCase{"Zero", 0, 1},
                                           ConfigurationCase{"Two", 2, 1}),
                         [](const ::testing::TestParamInfo<ConfigurationCase>& param) {
                           return param.param.label;
                         });

TEST_F(RemLinDfdTest, FullSendWithoutAnObjectDoesNothingSilently) {
  mModule->registerModule();
  // Drops what registration recorded, so that a record found below would have to come from the
  // send.
  dus::clearRecords();

  mModule->sendAllDFDSettings();

  EXPECT_TRUE(dus::records().empty());
}

TEST_F(RemLinDfdTest, NullSinkRemovesTheObjectWithoutTheLock) {
  mModule->registerModule();
  auto sink = std::make_shared<RecordingDFDSettingsSink>();
  mModule->setDFDSettingsSink(sink);
  mModule->sendAllDFDSettings();
  sink->log().clear();
  const auto locksBefore = zel::iface::ao::control::lockCount(kActiveObjectName);

  mModule->setDFDSettingsSink(nullptr);
  mModule->sendAllDFDSettings();
  eictl::changeValue("dfd_in_velocity", 250);
  eictl::waitForDeliveries();

  EXPECT_EQ(zel::iface::ao::control::lockCount(kActiveObjectName), locksBefore);
  EXPECT_EQ(sink->log().size(), 0U);
  EXPECT_EQ(eictl::observerCount("dfd_in_velocity"), 0U);
  EXPECT_EQ(eictl::connectedCount(), 0U);
  EXPECT_EQ(eictl::disconnectCount(), 1U);
}

TEST_F(RemLinDfdTest, NewSinkReplacesTheObjectAndTheOldOneGoesAfterTheLockIsReleased) {
  mModule->registerModule();
  auto first = std::make_shared<RecordingDFDSettingsSink>();
  auto second = std::make_shared<RecordingDFDSettingsSink>();
  mModule->setDFDSettingsSink(first);
  mModule->sendAllDFDSettings();
  first->log().clear();
  std::atomic<int> detachesUnderTheLock{0};
  dus::setListener([&](const dus::Record& record) {
    if (record.message.rfind("Detaching", 0) == 0 &&
        zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName)) {
      ++detachesUnderTheLock;
    }
  });

  mModule->setDFDSettingsSink(second);
  dus::setListener(nullptr);
  mModule->sendAllDFDSettings();
  eictl::changeValue("dfd_in_velocity", 250);
  eictl::waitForDeliveries();

  EXPECT_EQ(detachesUnderTheLock, 0);
  EXPECT_EQ(first->log().size(), 0U);
  EXPECT_EQ(second->log().calls().back(), dfdSetting(44, 250));
  EXPECT_EQ(eictl::connectedCount(), 1U);
}

// The sink is replaced again and again while the items keep changing: every
// replaced object must be gone, and its sink silent, once the replacing call
// has returned. The sanitizer builds check that no update touches a
// destroyed object.
TEST_F(RemLinDfdTest, ReplacingTheSinkDuringAStormOfChangesNeverReachesAReplacedObject) {
  constexpr int kReplacements = 100;
  constexpr int kChanges = 3000;
  const std::vector<std::string> names = {"dfd_in_velocity", "dfd_timeout_s3",
                                          "dfd_c1_min_set_gap"};
  mModule->registerModule();
  dus::setRecording(false);

  // The items are changed in turn, 1000 times each. The thread refers to names, so it must be
  // joined before that vector is destroyed.
  std::thread storm([&names] {
    for (int change = 0; change < kChanges; ++change) {
      eictl::changeValue(names[static_cast<std::size_t>(change) % names.size()], change);
    }
  });
  std::vector<std::shared_ptr<RecordingDFDSettingsSink>> sinks;
  std::vector<std::size_t> callsWhenReplaced;
  for (int replacement = 0; replacement < kReplacements; ++replacement) {
    auto sink = std::make_shared<RecordingDFDSettingsSink>();
    mModule->setDFDSettingsSink(sink);
    // The log size is taken as soon as the replacing call returns; a later delivery to the old
    // sink would make the final size differ. The first round has no predecessor, so entry N
    // belongs to sink N although it is added one round later.
    if (!sinks.empty()) {
      callsWhenReplaced.push_back(sinks.back()->log().size());
    }
    // Keeping the sinks alive lets their logs be read after the module has let go of them.
    sinks.push_back(sink);
    mModule->sendAllDFDSettings();
  }
  storm.join();
  eictl::waitForDeliveries();
  mModule->setDFDSettingsSink(nullptr);
  callsWhenReplaced.push_back(sinks.back()->log().size());
  // The storm uses 0 to 2999, so -1 is a real change, made when no sink is left to receive it.
  eictl::changeValue("dfd_in_velocity", -1);
  eictl::waitForDeliveries();

  for (std::size_t index = 0; index < sinks.size(); ++index) {
    EXPECT_EQ(sinks[index]->log().size(), callsWhenReplaced[index]) << "sink " << index;
  }
  EXPECT_TRUE(eictl::deliveryErrors().empty());
  EXPECT_EQ(eictl::connectedCount(), 0U);
  for (const std::string& name : names) {
    EXPECT_EQ(eictl::observerCount(name), 0U) << name;
  }
}

// Full sends from a connector thread hold the object they started with; a
// replacement meanwhile must neither break them nor leave an object behind.
TEST_F(RemLinDfdTest, FullSendsOnAnotherThreadSurviveReplacements) {
  constexpr int kReplacements = 100;
  mModule->registerModule();
  dus::setRecording(false);
  std::atomic<bool> done{false};

  std::thread sender([&] {
    while (!done) {
      mModule->sendAllDFDSettings();
    }
  });
  std::thread storm([&] {
    // Stops early once the replacements are finished, so the test need not wait for 5000 changes.
    for (int change = 0; change < 5000 && !done; ++change) {
      eictl::changeValue("dfd_in_velocity", change);
    }
  });
  for (int replacement = 0; replacement < kReplacements; ++replacement) {
    mModule->setDFDSettingsSink(std::make_shared<RecordingDFDSettingsSink>());
  }
  mModule->setDFDSettingsSink(nullptr);
  // Must be set before the joins, since the sender loops until it sees the flag.
  done = true;
  sender.join();
  storm.join();
  eictl::waitForDeliveries();

  EXPECT_TRUE(eictl::deliveryErrors().empty());
  EXPECT_EQ(eictl::connectedCount(), 0U);
  EXPECT_EQ(eictl::observerCount("dfd_in_velocity"), 0U);
}

}  // namespace
}  // namespace vm::test
