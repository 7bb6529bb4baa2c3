// Every persistence, configuration and platform call of each operation failing in
// turn: the error reaches the caller and nothing is left half-done.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ReliabilityTest.h"
#include "Resources.h"
#include "SharedNames.h"
#include "activeobject_control/ActiveObjectControl.h"
#include "connector_control/ConnectorControl.h"
#include "connector_control/RecordingSinks.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "fileutils.h"
#include "kesh2_control/FrameworkControl.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"
#include "sysconfig_control/SystemConfigControl.h"
#include "vosk_morvek/FatalError.h"

namespace vm::test {
namespace {

using connector::dfdSetting;
using connector::dynamicSetting;
using connector::RecordingDFDSettingsSink;
using connector::RecordingDynamicDeviceSettingsSink;
using connector::SinkCall;
using zel::ctlrsvc::persistlib::PersistError;
using zel::ctlrsvc::persistlib::Resource;
using zel::dvcprx::vosk_morvek::FatalError;
using zel::dvcprx::vosk_morvek::IRemAccess;
using zel::dvcprx::vosk_morvek::RemLin;

// The operator writes an engine setting that feeds dynamic setting 0, and
// every sink subscribed has heard of it once this returns.
void operatorChangesBlack(int value) {
  Resource settings = engineSettings();
  persist::writeAttribute(settings, ATTR_COLOR_CAST_CORRECTION_BLACK, persist::integerValue(value));
  persist::waitForNotifications();
}

// How many configuration calls an action makes when nothing fails.
int configurationCallsOf(const std::function<void()>& action) {
  sysconfig::clearCalls();
  action();
  return static_cast<int>(sysconfig::calls().size());
}

// Each operation runs once cleanly to learn how many persistence calls it
// makes and what it leaves; then once per call, with that call failing.
class PersistenceFaultTest : public ReliabilityTest,
                             public ::testing::WithParamInterface<ConnectorCall> {};

TEST_P(PersistenceFaultTest, EachFailingCallReachesTheCallerAndLeavesTheModelWholeAndTheLockFree) {
  const ConnectorCall& operation = GetParam();
  const auto state = [&operation, this] {
    return operation.observe ? operation.observe(access()) : modelDump();
  };
  const std::string before = state();
  const std::uint64_t start = persist::callCount();
  operation.call(access());
  const std::uint64_t calls = persist::callCount() - start;
  const std::string after = state();
  ASSERT_GT(calls, 0U);

  for (std::uint64_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing call " + std::to_string(k) + " of " + std::to_string(calls));
    loadModel();
    persist::failAtCall(k);
    EXPECT_THROW(operation.call(access()), PersistError);
    persist::failAtCall(0);

    const std::string now = state();
    EXPECT_TRUE(now == before || now == after) << "a partial write:\n" << now;
    expectLockFree();
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, PersistenceFaultTest,
                         ::testing::ValuesIn(persistenceCalls()),
                         [](const auto& testCase) { return testCase.param.name; });

class DynamicSettingsFaultTest : public ReliabilityTest,
                                 public ::testing::WithParamInterface<ConnectorCall> {
 protected:
  // A fresh object subscribed to the model loaded last.
  void installSink() {
    mModule->setDynamicDeviceSettingsSink(std::make_shared<RecordingDynamicDeviceSettingsSink>());
  }

  // Notifications of the module's own writes reach the object on the delivery
  // thread; they must have been handled before the calls are counted.
  static std::uint64_t settledCallCount() {
    persist::waitForNotifications();
    return persist::callCount();
  }
};

TEST_P(DynamicSettingsFaultTest,
       EachFailingCallReachesTheCallerAndLeavesTheModelWholeAndTheLockFree) {
  const ConnectorCall& operation = GetParam();
  installSink();
  const std::string before = modelDump();
  const std::uint64_t start = settledCallCount();
  operation.call(access());
  const std::uint64_t calls = settledCallCount() - start;
  const std::string after = modelDump();

  if (calls == 0) {
    // An operation that never reaches the persistence client leaves a fault
    // armed for the next call to it.
    persist::failAtCall(1);
    EXPECT_NO_THROW(operation.call(access()));
    EXPECT_THROW(Resource::getRoot(), PersistError);
    EXPECT_EQ(modelDump(), after);
    expectLockFree();
    return;
  }
  for (std::uint64_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing call " + std::to_string(k) + " of " + std::to_string(calls));
    loadModel();
    installSink();
    persist::waitForNotifications();
    persist::failAtCall(k);
    EXPECT_THROW(operation.call(access()), PersistError);
    persist::failAtCall(0);
    persist::waitForNotifications();

    const std::string now = modelDump();
    EXPECT_TRUE(now == before || now == after) << "a partial write:\n" << now;
    expectLockFree();
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, DynamicSettingsFaultTest,
                         ::testing::ValuesIn(dynamicSettingsCalls()),
                         [](const auto& testCase) { return testCase.param.name; });

// The two writes that send to the engine before they store: when the store
// fails, the engine has been sent the new value, the model still holds the
// old one, and the caller has the persistence error of the failing call.
struct SendThenStore {
  std::string name;
  std::function<void(IRemAccess&)> call;
  std::vector<SinkCall> sent;
  std::function<int(IRemAccess&)> stored;
  int before;
};

void PrintTo(const SendThenStore& write, std::ostream* out) { *out << write.name; }

class SendThenStoreFaultTest : public ReliabilityTest,
                               public ::testing::WithParamInterface<SendThenStore> {};

TEST_P(SendThenStoreFaultTest, AFailedStoreLeavesTheEngineSentTheModelAsItWasAndTheCallerTheError) {
  const SendThenStore& write = GetParam();
  ASSERT_EQ(write.stored(access()), write.before);
  auto sink = std::make_shared<RecordingDynamicDeviceSettingsSink>();
  mModule->setDynamicDeviceSettingsSink(sink);
  persist::waitForNotifications();
  persist::setCallLogging(true);
  persist::clearCallLog();
  write.call(access());
  const std::vector<std::string> calls = persist::callLog();
  persist::setCallLogging(false);
  persist::waitForNotifications();
  // A clean write also notifies the module of its own store; a failed one must not.
  const std::vector<SinkCall> clean = sink->log().take();
  ASSERT_GE(clean.size(), write.sent.size());
  ASSERT_TRUE(std::equal(write.sent.begin(), write.sent.end(), clean.begin()));
  ASSERT_FALSE(calls.empty());

  for (std::size_t k = 1; k <= calls.size(); ++k) {
    SCOPED_TRACE("failing persistence call " + calls[k - 1]);
    loadModel();
    mModule->setDynamicDeviceSettingsSink(sink);
    persist::waitForNotifications();
    sink->log().clear();
    persist::failAtCall(k);
    std::string error;
    try {
      write.call(access());
    } catch (const PersistError& raised) {
      error = raised.what();
    }
    persist::failAtCall(0);
    persist::waitForNotifications();

    EXPECT_EQ(error, "persistence fault injected at " + calls[k - 1]);
    EXPECT_EQ(sink->log().take(), write.sent);
    EXPECT_EQ(write.stored(access()), write.before);
    expectLockFree();
  }
}

INSTANTIATE_TEST_SUITE_P(
    BothWrites, SendThenStoreFaultTest,
    ::testing::Values(SendThenStore{"setShiftingOffset",
                                    [](IRemAccess& a) { a.setShiftingOffset(-7); },
                                    {dynamicSetting(29, -7), dynamicSetting(30, -7)},
                                    [](IRemAccess& a) { return a.getShiftingOffset(); },
                                    4},
                      SendThenStore{
                          "setHighVolumeModeEnabled",
                          [](IRemAccess& a) { a.setHighVolumeModeEnabled(true); },
                          {dynamicSetting(54, 1)},
                          [](IRemAccess& a) { return a.getHighVolumeModeEnabled() ? 1 : 0; },
                          0}),
    [](const auto& testCase) { return testCase.param.name; });

// The DFD sink setter reads the configuration under the lock; a failing read
// must leave the previous object forwarding to its sink, or none at all.
class SinkSetterFaultTest : public ReliabilityTest {
 protected:
  void SetUp() override {
    ReliabilityTest::SetUp();
    eictl::addItem("dfd_in_velocity", 120);
  }

  // How many configuration calls a successful replacement makes.
  int configurationCallsOfASetter() {
    sysconfig::clearCalls();
    mModule->setDFDSettingsSink(std::make_shared<RecordingDFDSettingsSink>());
    const auto calls = static_cast<int>(sysconfig::calls().size());
    mModule->setDFDSettingsSink(nullptr);
    return calls;
  }
};

TEST_F(SinkSetterFaultTest, FailingReplacementKeepsTheOldObjectForwardingToTheOldSink) {
  const int calls = configurationCallsOfASetter();
  ASSERT_GT(calls, 0);

  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing configuration call " + std::to_string(k));
    auto installed = std::make_shared<RecordingDFDSettingsSink>();
    mModule->setDFDSettingsSink(installed);
    mModule->sendAllDFDSettings();
    installed->log().clear();

    auto rejected = std::make_shared<RecordingDFDSettingsSink>();
    sysconfig::failAtCall(k);
    EXPECT_THROW(mModule->setDFDSettingsSink(rejected), std::runtime_error);
    sysconfig::failAtCall(0);

    eictl::changeValue("dfd_in_velocity", 200 + k);
    eictl::waitForDeliveries();
    EXPECT_EQ(installed->log().calls(), std::vector<SinkCall>{dfdSetting(44, 200 + k)});
    EXPECT_EQ(rejected->log().size(), 0U);
    EXPECT_EQ(eictl::connectedCount(), 1U);
    expectLockFree();
  }
}

TEST_F(SinkSetterFaultTest, FailingFirstInstallationLeavesNoObject) {
  const int calls = configurationCallsOfASetter();

  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing configuration call " + std::to_string(k));
    auto rejected = std::make_shared<RecordingDFDSettingsSink>();
    sysconfig::failAtCall(k);
    EXPECT_THROW(mModule->setDFDSettingsSink(rejected), std::runtime_error);
    sysconfig::failAtCall(0);

    mModule->sendAllDFDSettings();
    eictl::changeValue("dfd_in_velocity", 300 + k);
    eictl::waitForDeliveries();
    EXPECT_EQ(rejected->log().size(), 0U);
    EXPECT_EQ(eictl::connectedCount(), 0U);
    expectLockFree();
  }
}

// The dynamic-settings sink setter subscribes the new object and unsubscribes
// the old one. A fault at any of those calls must leave exactly one whole
// object: an operator change reaches one sink once, and removing the object
// leaves no subscription behind.
class DynamicSinkFaultTest : public ReliabilityTest {};

TEST_F(DynamicSinkFaultTest, FailingReplacementLeavesOneWholeObjectAndNoStraySubscription) {
  mModule->setDynamicDeviceSettingsSink(std::make_shared<RecordingDynamicDeviceSettingsSink>());
  const std::uint64_t start = persist::callCount();
  mModule->setDynamicDeviceSettingsSink(std::make_shared<RecordingDynamicDeviceSettingsSink>());
  const std::uint64_t calls = persist::callCount() - start;
  mModule->setDynamicDeviceSettingsSink(nullptr);
  ASSERT_GT(calls, 0U);

  for (std::uint64_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing persistence call " + std::to_string(k) + " of " + std::to_string(calls));
    auto installed = std::make_shared<RecordingDynamicDeviceSettingsSink>();
    mModule->setDynamicDeviceSettingsSink(installed);
    auto candidate = std::make_shared<RecordingDynamicDeviceSettingsSink>();
    persist::failAtCall(k);
    EXPECT_THROW(mModule->setDynamicDeviceSettingsSink(candidate), PersistError);
    persist::failAtCall(0);

    const int value = 40 + static_cast<int>(k);
    operatorChangesBlack(value);
    auto reached = installed->log().take();
    const auto alsoReached = candidate->log().take();
    reached.insert(reached.end(), alsoReached.begin(), alsoReached.end());
    EXPECT_EQ(reached, std::vector<SinkCall>{dynamicSetting(0, value)});
    expectLockFree();

    mModule->setDynamicDeviceSettingsSink(nullptr);
    EXPECT_EQ(persist::subscriptionCount(), 0U);
  }
}

// Faults of the system configuration in the operations and notifications
// that read it after registration: the error reaches whoever called (the
// connector, or the configuration for its notifications, which hands back
// what the client raised), the lock is free afterwards and nothing the read
// would have decided has changed.
class ConfigurationFaultTest : public ReliabilityTest {
 protected:
  void SetUp() override {
    ReliabilityTest::SetUp();
    eictl::addItem("dfd_in_velocity", 120);
  }
};

TEST_F(ConfigurationFaultTest, FailingPolicyReadReachesTheConnector) {
  const int calls = configurationCallsOf([this] { mModule->isUpgradingPolicyManual(); });
  ASSERT_GT(calls, 0);

  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing configuration call " + std::to_string(k));
    sysconfig::failAtCall(k);
    EXPECT_THROW(mModule->isUpgradingPolicyManual(), std::runtime_error);
    sysconfig::failAtCall(0);
    expectLockFree();
  }
}

// Both ways: the marker is neither made nor removed by a notification whose
// policy read failed, and the next notification brings it in line.
TEST_F(ConfigurationFaultTest, FailingPolicyNotificationLeavesTheMarkerAsItWas) {
  sysconfig::setUpgradingAllowed(false);
  const int calls =
      configurationCallsOf([] { ASSERT_EQ(sysconfig::fireControllerNotification(2), ""); });
  ASSERT_TRUE(vosk::existsDir(kMarker));
  ASSERT_GT(calls, 0);

  for (const bool allowed : {true, false}) {
    for (int k = 1; k <= calls; ++k) {
      SCOPED_TRACE(std::string(allowed ? "to automatic" : "to manual") +
                   ", failing configuration call " + std::to_string(k));
      const bool markerBefore = vosk::existsDir(kMarker);
      sysconfig::setUpgradingAllowed(allowed);
      sysconfig::failAtCall(k);
      const std::string error = sysconfig::fireControllerNotification(2);
      sysconfig::failAtCall(0);

      EXPECT_NE(error.find("fault injected"), std::string::npos) << error;
      EXPECT_EQ(vosk::existsDir(kMarker), markerBefore);
      expectLockFree();
      // Back to where the next round starts from.
      sysconfig::setUpgradingAllowed(!allowed);
      ASSERT_EQ(sysconfig::fireControllerNotification(2), "");
    }
    ASSERT_EQ(sysconfig::fireControllerNotification(2), "");
    sysconfig::setUpgradingAllowed(allowed);
    ASSERT_EQ(sysconfig::fireControllerNotification(2), "");
    EXPECT_EQ(vosk::existsDir(kMarker), !allowed);
  }
}

// A failed refresh keeps the flag the object had (the next clean refresh
// still sends the change) and the object forwarding item changes.
TEST_F(ConfigurationFaultTest, FailingDfdRefreshKeepsTheFlagAndTheForwarding) {
  auto sink = std::make_shared<RecordingDFDSettingsSink>();
  mModule->setDFDSettingsSink(sink);
  mModule->sendAllDFDSettings();
  sysconfig::setDfdConfigurationValue(1);
  const int calls =
      configurationCallsOf([] { ASSERT_EQ(sysconfig::fireEngineNotification(11), ""); });
  sysconfig::setDfdConfigurationValue(0);
  ASSERT_EQ(sysconfig::fireEngineNotification(11), "");
  sink->log().clear();
  ASSERT_GT(calls, 0);

  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing configuration call " + std::to_string(k));
    sysconfig::setDfdConfigurationValue(1);
    sysconfig::failAtCall(k);
    const std::string error = sysconfig::fireEngineNotification(11);
    sysconfig::failAtCall(0);

    EXPECT_NE(error.find("fault injected"), std::string::npos) << error;
    EXPECT_EQ(sink->log().take(), std::vector<SinkCall>());
    expectLockFree();
    eictl::changeValue("dfd_in_velocity", 400 + k);
    eictl::waitForDeliveries();
    EXPECT_EQ(sink->log().take(), std::vector<SinkCall>{dfdSetting(44, 400 + k)});
    ASSERT_EQ(sysconfig::fireEngineNotification(11), "");
    EXPECT_EQ(sink->log().take(), std::vector<SinkCall>{dfdSetting(0, 0)});

    sysconfig::setDfdConfigurationValue(0);
    ASSERT_EQ(sysconfig::fireEngineNotification(11), "");
    sink->log().clear();
  }
}

// The dynamic-settings setter reads the shredding permission under the lock
// before it builds the new object.
TEST_F(ConfigurationFaultTest,
       FailingDynamicSinkReplacementKeepsTheOldObjectForwardingToTheOldSink) {
  const int calls = configurationCallsOf([this] {
    mModule->setDynamicDeviceSettingsSink(std::make_shared<RecordingDynamicDeviceSettingsSink>());
  });
  mModule->setDynamicDeviceSettingsSink(nullptr);
  ASSERT_GT(calls, 0);

  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing configuration call " + std::to_string(k));
    auto installed = std::make_shared<RecordingDynamicDeviceSettingsSink>();
    mModule->setDynamicDeviceSettingsSink(installed);
    auto rejected = std::make_shared<RecordingDynamicDeviceSettingsSink>();
    sysconfig::failAtCall(k);
    EXPECT_THROW(mModule->setDynamicDeviceSettingsSink(rejected), std::runtime_error);
    sysconfig::failAtCall(0);

    operatorChangesBlack(60 + k);
    EXPECT_EQ(installed->log().take(), std::vector<SinkCall>{dynamicSetting(0, 60 + k)});
    mModule->sendAllDynamicDeviceSettings();
    EXPECT_GT(installed->log().size(), 0U);
    EXPECT_EQ(rejected->log().size(), 0U);
    expectLockFree();

    mModule->setDynamicDeviceSettingsSink(nullptr);
    EXPECT_EQ(persist::subscriptionCount(), 0U);
  }
}

TEST_F(ConfigurationFaultTest, FailingFirstDynamicSinkInstallationLeavesNoObject) {
  const int calls = configurationCallsOf([this] {
    mModule->setDynamicDeviceSettingsSink(std::make_shared<RecordingDynamicDeviceSettingsSink>());
  });
  mModule->setDynamicDeviceSettingsSink(nullptr);

  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing configuration call " + std::to_string(k));
    auto rejected = std::make_shared<RecordingDynamicDeviceSettingsSink>();
    sysconfig::failAtCall(k);
    EXPECT_THROW(mModule->setDynamicDeviceSettingsSink(rejected), std::runtime_error);
    sysconfig::failAtCall(0);

    EXPECT_EQ(persist::subscriptionCount(), 0U);
    operatorChangesBlack(70 + k);
    EXPECT_THROW(mModule->sendAllDynamicDeviceSettings(), FatalError);
    EXPECT_EQ(rejected->log().size(), 0U);
    expectLockFree();
  }
}

// Registration makes calls to both stand-ins and the connector; a fault at
// any of them reaches the framework as raised, leaves the lock free, confirms
// nothing, hands nothing to the connector and leaves nothing behind: no open
// access, no client holding the module, no persistence registration. So a
// second registration makes exactly one of each.
class RegistrationFaultTest : public StandInTest {
 protected:
  void TearDown() override {
    connector::setOnSetRemAccess(nullptr, nullptr);
    StandInTest::TearDown();
  }

  // Fails the test unless the failed registration left nothing, then
  // registers again and checks there is one of everything.
  static void expectNothingLeftAndARetryWhole(const std::shared_ptr<RemLin>& module) {
    EXPECT_FALSE(zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName));
    EXPECT_TRUE(kesh2::control::confirmations().empty());
    EXPECT_EQ(connector::setRemAccessCount(), 0);
    const sysconfig::Counts left = sysconfig::counts();
    EXPECT_EQ(left.openAccesses, 0);
    EXPECT_EQ(left.controllerClients, 0);
    EXPECT_EQ(left.engineClients, 0);
    EXPECT_TRUE(persist::registeredClients().empty());
    EXPECT_EQ(module.use_count(), 1) << "a client still holds the module";

    connector::setOnSetRemAccess(nullptr, nullptr);
    module->registerModule();
    const sysconfig::Counts again = sysconfig::counts();
    EXPECT_EQ(again.openAccesses, 1);
    EXPECT_EQ(again.controllerClients, 1);
    EXPECT_EQ(again.engineClients, 1);
    EXPECT_EQ(persist::registeredClients(), std::vector<std::string>{"RemLin"});
    EXPECT_EQ(connector::setRemAccessCount(), 1);
    module->disconnectModule();
    connector::reset();
  }
};

// The text the fault carries reaches the framework as the platform raised it.
template <typename Error>
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return error.what();
  }
  return "nothing raised";
}

TEST_F(RegistrationFaultTest, EachFailingPlatformCallReachesTheFrameworkAndLeavesNothingBehind) {
  std::vector<std::string> configurationCalls;
  std::vector<std::string> persistenceCalls;
  {
    auto module = std::make_shared<RemLin>();
    persist::setCallLogging(true);
    module->registerModule();
    configurationCalls = sysconfig::calls();
    persistenceCalls = persist::callLog();
    module->disconnectModule();
    connector::reset();
  }
  ASSERT_FALSE(configurationCalls.empty());
  ASSERT_FALSE(persistenceCalls.empty());

  for (std::size_t k = 1; k <= configurationCalls.size(); ++k) {
    SCOPED_TRACE("failing configuration call " + configurationCalls[k - 1]);
    resetStandIns();
    auto module = std::make_shared<RemLin>();
    sysconfig::failAtCall(static_cast<int>(k));
    EXPECT_EQ(errorOf<std::runtime_error>([&] { module->registerModule(); }),
              "system configuration fault injected at " + configurationCalls[k - 1]);
    expectNothingLeftAndARetryWhole(module);
  }
  for (std::size_t k = 1; k <= persistenceCalls.size(); ++k) {
    SCOPED_TRACE("failing persistence call " + persistenceCalls[k - 1]);
    resetStandIns();
    auto module = std::make_shared<RemLin>();
    persist::failAtCall(k);
    EXPECT_EQ(errorOf<PersistError>([&] { module->registerModule(); }),
              "persistence fault injected at " + persistenceCalls[k - 1]);
    expectNothingLeftAndARetryWhole(module);
  }
}

TEST_F(RegistrationFaultTest, AConnectorThatRaisesGetsNothingKeptAndTheFrameworkGetsItsError) {
  auto module = std::make_shared<RemLin>();
  connector::setOnSetRemAccess([](void*) { throw std::runtime_error("connector refused"); },
                               nullptr);

  EXPECT_EQ(errorOf<std::runtime_error>([&] { module->registerModule(); }), "connector refused");

  expectNothingLeftAndARetryWhole(module);
}

// What the connector guide tells a connector whose setRemAccess raised after
// it had handed a sink over, the connector's own error or a sink setter's:
// the registration is undone, the kept access refuses a new sink, the null
// setter still takes the handed-over one back, and the next registration
// hands the access over again.
TEST_F(RegistrationFaultTest, ASinkHandedOverInAFailedSetRemAccessCanBeTakenBack) {
  struct Case {
    const char* name;
    bool sinkSetterRaises;
  } const cases[] = {{"the connector raises", false}, {"the second sink setter raises", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetStandIns();
    struct Connector {
      std::shared_ptr<RemLin> module;
      std::shared_ptr<RecordingDFDSettingsSink> sink;
      bool sinkSetterRaises;
    } kept{std::make_shared<RemLin>(), std::make_shared<RecordingDFDSettingsSink>(),
           c.sinkSetterRaises};
    connector::setOnSetRemAccess(
        [](void* context) {
          auto* connectorState = static_cast<Connector*>(context);
          connectorState->module->setDFDSettingsSink(connectorState->sink);
          if (!connectorState->sinkSetterRaises) {
            throw std::runtime_error("connector refused");
          }
          sysconfig::failAtCall(1);
          connectorState->module->setDFDSettingsSink(std::make_shared<RecordingDFDSettingsSink>());
        },
        &kept);

    EXPECT_THROW(kept.module->registerModule(), std::runtime_error);

    EXPECT_TRUE(persist::registeredClients().empty());
    EXPECT_EQ(sysconfig::counts().openAccesses, 0);
    EXPECT_THROW(kept.module->setDFDSettingsSink(std::make_shared<RecordingDFDSettingsSink>()),
                 FatalError);
    EXPECT_GT(kept.sink.use_count(), 1) << "the undone registration took the sink back";
    kept.module->setDFDSettingsSink(nullptr);
    EXPECT_EQ(kept.sink.use_count(), 1) << "the null setter did not take the sink back";
    dml::dus::control::clearRecords();
    expectNothingLeftAndARetryWhole(kept.module);
  }
}

// What the undoing of a failed registration calls and traces, by the step
// that failed and what failed again while undoing it. Undoing never replaces
// the error that ended the registration: a second failure is traced.
TEST_F(RegistrationFaultTest, TheUndoingOfAFailedRegistrationTracesItsOwnFailuresAndKeepsTheFirst) {
  std::uint64_t registrationCall = 0;
  {
    auto module = std::make_shared<RemLin>();
    persist::setCallLogging(true);
    module->registerModule();
    const std::vector<std::string> calls = persist::callLog();
    const auto found = std::find(calls.begin(), calls.end(), "RegisterPersistClient(RemLin)");
    ASSERT_NE(found, calls.end());
    registrationCall = static_cast<std::uint64_t>(found - calls.begin()) + 1;
    module->disconnectModule();
    connector::reset();
  }
  constexpr const char* kFunction = "zel::dvcprx::vosk_morvek::RemLin::registerModule";
  struct Case {
    const char* failing;
    void (*arm)(std::uint64_t registrationCall);
    const char* error;
    const char* trace;  // the level-2 trace of the undoing; empty: none
    bool unregistered;  // whether the undoing asked the persistence to unregister
  } const cases[] = {
      {"the persistence registration", [](std::uint64_t call) { persist::failAtCall(call); },
       "persistence fault injected at RegisterPersistClient(RemLin)", "", false},
      {"setRemAccess, then the unregistration",
       [](std::uint64_t) {
         connector::setOnSetRemAccess(
             [](void*) {
               persist::failAtCall(1);
               throw std::runtime_error("connector refused");
             },
             nullptr);
       },
       "connector refused",
       "Unregistering after a failed registration: persistence fault injected at "
       "UnregisterPersistClient",
       true},
      {"setRemAccess, then closeAccess",
       [](std::uint64_t) {
         connector::setOnSetRemAccess(
             [](void*) {
               sysconfig::failAtCall(1);
               throw std::runtime_error("connector refused");
             },
             nullptr);
       },
       "connector refused",
       "Closing the configuration access after a failed registration: system configuration "
       "fault injected at closeAccess",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("failing: ") + c.failing);
    resetStandIns();
    connector::setOnSetRemAccess(nullptr, nullptr);
    auto module = std::make_shared<RemLin>();
    persist::setCallLogging(true);
    c.arm(registrationCall);

    EXPECT_EQ(errorOf<std::runtime_error>([&] { module->registerModule(); }), c.error);

    const std::vector<std::string> calls = persist::callLog();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "UnregisterPersistClient"),
              c.unregistered ? 1 : 0);
    std::vector<std::string> traces;
    for (const auto& record : recordsOf(dml::dus::control::RecordKind::Trace)) {
      if (record.level == 2) {
        EXPECT_EQ(record.function, kFunction);
        traces.push_back(record.message);
      }
    }
    EXPECT_EQ(traces,
              *c.trace == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.trace});
    EXPECT_EQ(sysconfig::counts().openAccesses, 0);
    EXPECT_FALSE(zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName));
    connector::setOnSetRemAccess(nullptr, nullptr);
    connector::reset();
  }
}

// A change: a failing closeAccess used to leave the module holding its
// access and registered with the persistence service.
TEST_F(RegistrationFaultTest, AFailingCloseAccessStillLeavesTheModuleDisconnected) {
  auto module = std::make_shared<RemLin>();
  module->registerModule();
  kesh2::control::clearConfirmations();
  connector::reset();

  sysconfig::failAtCall(1);
  EXPECT_EQ(errorOf<std::runtime_error>([&] { module->disconnectModule(); }),
            "system configuration fault injected at closeAccess");

  EXPECT_TRUE(kesh2::control::confirmations().empty());
  EXPECT_FALSE(zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName));
  EXPECT_EQ(sysconfig::counts().openAccesses, 0);
  EXPECT_EQ(sysconfig::counts().controllerClients, 0);
  EXPECT_TRUE(persist::registeredClients().empty());
  EXPECT_EQ(module.use_count(), 1) << "a client still holds the module";
  EXPECT_THROW(module->setDFDSettingsSink(std::make_shared<RecordingDFDSettingsSink>()),
               FatalError);
  dml::dus::control::clearRecords();
  expectNothingLeftAndARetryWhole(module);
}

}  // namespace
}  // namespace vm::test
