// The firmware-upgrade policy: the marker created and removed with the policy,
// its reports, and the engine configuration's change refreshing the DFD flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ModuleTest.h"
#include "ScratchDirectory.h"
#include "SharedNames.h"
#include "activeobject_control/ActiveObjectControl.h"
#include "connector_control/ConnectorControl.h"
#include "connector_control/RecordingSinks.h"
#include "fixedcodes.h"
#include "kesh2_control/FrameworkControl.h"
#include "persist_control/ModelControl.h"
#include "remlin.h"
#include "sysconfig_control/SystemConfigControl.h"
#include "vosk_morvek/FatalError.h"

namespace vm::test {
namespace {

namespace fs = boost::filesystem;
using dml::dus::control::Record;
using dml::dus::control::RecordKind;
using zel::dvcprx::vosk_morvek::FatalError;
namespace fixed = zel::dvcprx::vosk_morvek::fixed;

// Checks how the module ties the upgrade policy to a marker directory on disk and to reported
// events, and how configuration notifications reach it. Tests set a value in the fake system
// configuration, fire a numbered notification and then compare three traces of the reaction: the
// log of configuration calls, the records written and the state of the marker path. A notification
// has its effect only on a registered module, and registering itself overwrites the policy value
// from the marker, so tests of a change register first and set the value afterwards. The remaining
// tests cover the lock, the order of registration and its undoing.
constexpr const char* kRemLinSource = "dvcprx/morvek/dvcstatus/vosk_morvek/remaccess/src/remlin";
constexpr const char* kChangeFunction = "zel::dvcprx::vosk_morvek::RemLin::upgradingAllowedChanged";
// Number of the controller notification that leads to upgradingAllowedChanged; the sweep over 1 to
// 3 further down shows that 1 and 3 do nothing.
constexpr int kUpgradingPolicyChanged = 2;

using Calls = std::vector<std::string>;

// The module in a working directory of its own, where its marker lands.
class UpgradePolicyTest : public ModuleInScratchDirectoryTest {
 protected:
  // Clears what registration logged, so that later exact comparisons see just the notification's
  // own calls and records. Tests of registration itself call mModule->registerModule() directly,
  // since this helper would wipe their evidence.
  void registerModule() {
    mModule->registerModule();
    sysconfig::clearCalls();
    dml::dus::control::clearRecords();
  }

  fs::path marker() const { return markerPathIn(mScratch.path()); }
};

std::vector<Record> events() { return recordsOf(RecordKind::Event); }

// Records whether the module's lock was held at each DFD send.
class LockObservingDfdSink : public connector::RecordingDFDSettingsSink {
 public:
  // Samples the lock before forwarding, so the sample describes the moment the module made the
  // call. The inner scope releases mMutex before the base class runs, so the two never nest.
  bool setDFDSetting(int setting, int value) override {
    {
      std::lock_guard<std::mutex> guard(mMutex);
      mLockHeld.push_back(zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName));
    }
    return RecordingDFDSettingsSink::setDFDSetting(setting, value);
  }

  // Returns a copy made under the mutex, so the caller can compare it without holding anything.
  std::vector<bool> lockHeldAtEachSend() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mLockHeld;
  }

 private:
  mutable std::mutex mMutex;
  std::vector<bool> mLockHeld;
};

TEST_F(UpgradePolicyTest, RegistrationWritesThePolicyKeptByTheMarkerIntoTheConfiguration) {
  // RegularFile separates "something exists at the path" from "a directory exists there": only a
  // directory means a manual policy, and a plain file counts like a missing marker.
  enum class Marker { Directory, Missing, RegularFile };
  struct Case {
    Marker marker;
    // Holds the opposite of the expected result in each case, so the final value can be right only
    // if registration really wrote it.
    bool allowedBefore;
    const char* expectedCall;
    bool expectedAllowed;
  } const cases[] = {
      {Marker::Directory, true, "setUpgradingAllowed(false)", false},
      {Marker::Missing, false, "setUpgradingAllowed(true)", true},
      {Marker::RegularFile, false, "setUpgradingAllowed(true)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectedCall);
    // The previous round left the module registered, so it is disconnected before the fakes are
    // reset; in the first round it was not registered yet.
    mModule->disconnectModule();
    resetStandIns();
    // Removes a file or an empty directory and accepts a missing path, which covers what the
    // rounds leave behind.
    fs::remove(marker());
    if (c.marker == Marker::Directory) {
      makeDirectory(marker());
    } else if (c.marker == Marker::RegularFile) {
      writeFile(marker());
    }
    sysconfig::setUpgradingAllowed(c.allowedBefore);

    mModule->registerModule();

    EXPECT_EQ(sysconfig::upgradingAllowed(), c.expectedAllowed);
    const Calls calls = sysconfig::calls();
    // Counts one entry instead of comparing the whole log, because registration also logs its
    // connecting and client calls.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), c.expectedCall), 1);
    // Registration reads the marker and leaves it as found: a plain file is neither deleted nor
    // replaced by a directory. It reports no policy event either, as events belong to changes.
    EXPECT_EQ(fs::is_directory(marker()), c.marker == Marker::Directory);
    EXPECT_EQ(fs::is_regular_file(marker()), c.marker == Marker::RegularFile);
    EXPECT_TRUE(events().empty());
  }
}

TEST_F(UpgradePolicyTest, AChangeToManualCreatesTheMarkerAndASecondOnlyReportsAgain) {
  registerModule();
  // Must follow registration: without a marker, registration writes true and would overwrite a
  // false set earlier.
  sysconfig::setUpgradingAllowed(false);

  EXPECT_EQ(sysconfig::fireControllerNotification(kUpgradingPolicyChanged), "");
  EXPECT_TRUE(fs::is_directory(marker()));
  // The directory now exists, so this change adds a second event but no second creation trace; the
  // single trace expected below depends on that.
  EXPECT_EQ(sysconfig::fireControllerNotification(kUpgradingPolicyChanged), "");
  EXPECT_TRUE(fs::is_directory(marker()));

  const auto reports = events();
  ASSERT_EQ(reports.size(), 2U);
  for (const Record& report : reports) {
    EXPECT_EQ(report.message, fixed::kManualPolicyEvent);
    EXPECT_EQ(report.code, 23);
    EXPECT_EQ(report.line, fixed::kManualPolicyEventLine);
    EXPECT_EQ(report.source, kRemLinSource);
    EXPECT_EQ(report.function, kChangeFunction);
    EXPECT_EQ(report.component, kComponent);
  }
  EXPECT_EQ(messagesOf(RecordKind::Trace, 3),
            std::vector<std::string>{std::string("Path: [") + kMarker + "] being created"});
  // Each change only reads the policy; the configuration is left as it is.
  EXPECT_EQ(sysconfig::calls(), (Calls{"getControllerConfiguration", "isUpgradingAllowed",
                                       "getControllerConfiguration", "isUpgradingAllowed"}));
  EXPECT_FALSE(sysconfig::upgradingAllowed());
}

TEST_F(UpgradePolicyTest, AChangeToAutomaticRemovesTheMarkerWithEverythingInItAndReports) {
  makeDirectory(marker());
  writeFile(marker() / "read-only", 0444);
  makeDirectory(marker() / "firmware");
  writeFile(marker() / "firmware" / "bundle", 0400);
  // Set last, because no file can be created in a directory without write permission. For an
  // ordinary POSIX user the same permission is needed to delete "bundle", so removal has to cope
  // with the protected directory and not just with read-only files.
  setPermissions(marker() / "firmware", 0555);
  sysconfig::setUpgradingAllowed(false);
  registerModule();
  sysconfig::setUpgradingAllowed(true);

  EXPECT_EQ(sysconfig::fireControllerNotification(kUpgradingPolicyChanged), "");
  // Looks at the path itself without following a link, so even a dangling link left there would
  // fail the check.
  EXPECT_FALSE(fs::exists(fs::symlink_status(marker())));
  // The marker is already gone: removing nothing is no error, and the event is reported again.
  EXPECT_EQ(sysconfig::fireControllerNotification(kUpgradingPolicyChanged), "");

  const auto reports = events();
  ASSERT_EQ(reports.size(), 2U);
  for (const Record& report : reports) {
    EXPECT_EQ(report.message, fixed::kAutomaticPolicyEvent);
    EXPECT_EQ(report.code, 23);
    EXPECT_EQ(report.line, fixed::kAutomaticPolicyEventLine);
    EXPECT_EQ(report.source, kRemLinSource);
    EXPECT_EQ(report.function, kChangeFunction);
  }
  EXPECT_TRUE(messagesOf(RecordKind::Trace).empty());
  EXPECT_TRUE(sysconfig::upgradingAllowed());
}

TEST_F(UpgradePolicyTest, TheChangeReadsUnderTheLockAndWorksOnTheDirectoryWithoutIt) {
  registerModule();
  sysconfig::setUpgradingAllowed(false);
  std::vector<std::string> heldAt;
  std::vector<std::string> freeAt;
  // Runs as each record is written and sorts its message by the lock's state at that moment, which
  // shows whether the module was still holding the lock while reporting and creating the
  // directory.
  dml::dus::control::setListener([&](const Record& record) {
    const bool held = zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName);
    (held ? heldAt : freeAt).push_back(record.message);
  });
  // Registration has taken the lock already, so the check below uses the difference: exactly one
  // more hold, the one for reading the policy.
  const auto locksBefore = zel::iface::ao::control::lockCount(kActiveObjectName);

  sysconfig::fireControllerNotification(kUpgradingPolicyChanged);
  // The listener refers to local vectors, so it is taken out before they go out of scope.
  dml::dus::control::setListener(nullptr);

  EXPECT_EQ(zel::iface::ao::control::lockCount(kActiveObjectName), locksBefore + 1);
  EXPECT_TRUE(heldAt.empty());
  // The order matters too: the event comes before the work on the directory, so a directory
  // failure cannot suppress the report.
  EXPECT_EQ(freeAt,
            (std::vector<std::string>{fixed::kManualPolicyEvent,
                                      std::string("Path: [") + kMarker + "] being created"}));
}

TEST_F(UpgradePolicyTest, AMarkerThatCannotBeCreatedIsTracedAndTheChangeStillReports) {
  registerModule();
  writeFile(marker());  // a file where the directory should go
  sysconfig::setUpgradingAllowed(false);

  EXPECT_EQ(sysconfig::fireControllerNotification(kUpgradingPolicyChanged), "");

  EXPECT_EQ(events().size(), 1U);
  const auto errors = recordsOf(RecordKind::Trace, "::createDir");
  // The first record announces the path being created and the second, at level 2, carries the
  // failure.
  ASSERT_EQ(errors.size(), 2U);
  EXPECT_EQ(errors[1].level, 2);
  // Searching backwards from position 0 makes this a prefix test; the rest of the text describes
  // the system's error and is left open.
  EXPECT_EQ(errors[1].message.rfind("ERROR: [", 0), 0U) << errors[1].message;
  EXPECT_TRUE(fs::is_regular_file(marker()));
}

TEST_F(UpgradePolicyTest, IsUpgradingPolicyManualIsTheNegationOfUpgradingAllowed) {
  registerModule();
  for (const bool allowed : {true, false}) {
    sysconfig::setUpgradingAllowed(allowed);
    // Cleared in each round, so the exact log below proves that every question reads the
    // configuration afresh instead of using a remembered answer.
    sysconfig::clearCalls();

    EXPECT_EQ(mModule->isUpgradingPolicyManual(), !allowed);

    EXPECT_EQ(sysconfig::calls(), (Calls{"getControllerConfiguration", "isUpgradingAllowed"}));
    EXPECT_FALSE(zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName));
  }
}

TEST_F(UpgradePolicyTest, PolicyOperationsOfAnUnregisteredModuleAreRefused) {
  EXPECT_THROW(mModule->isUpgradingPolicyManual(), FatalError);
  EXPECT_THROW(mModule->upgradingAllowedChanged(), FatalError);

  const auto fatal = recordsOf(RecordKind::Fatal);
  // Records appear in the order of the two calls above: index 0 is the query, index 1 the change.
  ASSERT_EQ(fatal.size(), 2U);
  EXPECT_EQ(fatal[0].message, "mSystemConfigAccess not set");
  EXPECT_EQ(fatal[0].function, "zel::dvcprx::vosk_morvek::RemLin::isUpgradingPolicyManual");
  EXPECT_EQ(fatal[1].function, kChangeFunction);
  // The refusal comes before any effect: no configuration read, no event and no marker, and the
  // lock is free after the exceptions.
  EXPECT_TRUE(sysconfig::calls().empty());
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(marker())));
  EXPECT_FALSE(zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName));
}

TEST_F(UpgradePolicyTest, AnEngineConfigurationChangeWithoutDfdSettingsReadsNothing) {
  registerModule();
  // A value of 1 would turn the flag on if it were read; with no sink set, the notification ends
  // before reading it.
  sysconfig::setDfdConfigurationValue(1);

  EXPECT_EQ(sysconfig::fireEngineNotification(11), "");

  EXPECT_TRUE(sysconfig::calls().empty());
  EXPECT_TRUE(dml::dus::control::records().empty());
}

TEST_F(UpgradePolicyTest, AnEngineConfigurationChangeRefreshesTheDfdFlagOfTheDfdSettings) {
  registerModule();
  const auto sink = std::make_shared<LockObservingDfdSink>();
  mModule->setDFDSettingsSink(sink);  // DFD configuration value 0: flag false
  sysconfig::clearCalls();
  // Traces the flag from its initial false. Value 1 makes it true and sends (0, 0); 1 again
  // changes nothing and sends nothing; 2 makes it false and sends (0, 1); 0 keeps it false and is
  // silent. So 1 alone of these values turns the flag on, and a send happens only when the flag
  // changes.
  struct Step {
    int value;
    std::vector<connector::SinkCall> sent;
  } const steps[] = {
      {1, {connector::dfdSetting(0, 0)}},
      {1, {}},
      {2, {connector::dfdSetting(0, 1)}},
      {0, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.value);
    sysconfig::setDfdConfigurationValue(step.value);

    EXPECT_EQ(sysconfig::fireEngineNotification(11), "");

    // Taking the log also empties it, so each step is compared with its own sends. The
    // configuration is read in every step, even when nothing is sent.
    EXPECT_EQ(sink->log().take(), step.sent);
    EXPECT_EQ(sysconfig::calls(), (Calls{"getDfdConfiguration", "getDfdConfigurationValue"}));
    sysconfig::clearCalls();
  }
  // The configuration is read under the lock and the sink called after it is
  // released, so a sink may call back into the module whatever other threads do.
  EXPECT_EQ(sink->lockHeldAtEachSend(), (std::vector<bool>{false, false}));
  EXPECT_FALSE(zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName));
}

TEST_F(UpgradePolicyTest, OnlyThePolicyAndTheDfdConfigurationNotificationsHaveAnEffect) {
  registerModule();
  const auto sink = std::make_shared<connector::RecordingDFDSettingsSink>();
  mModule->setDFDSettingsSink(sink);
  // Every effect would show: the policy is manual without its marker, and a
  // refresh of the DFD flag reads the configuration.
  sysconfig::setUpgradingAllowed(false);
  sysconfig::setDfdConfigurationValue(1);
  struct Case {
    bool controller;
    int number;
  };
  std::vector<Case> cases;
  for (int number = 1; number <= 3; ++number) {
    cases.push_back({true, number});
  }
  for (int number = 1; number <= 12; ++number) {
    cases.push_back({false, number});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE((c.controller ? "controller notification " : "engine notification ") +
                 std::to_string(c.number));
    sysconfig::clearCalls();
    dml::dus::control::clearRecords();
    sink->log().clear();
    // Takes away the empty directory that controller notification 2 created, so later rounds
    // cannot mistake it for an effect of their own.
    fs::remove(marker());

    const std::string failure = c.controller ? sysconfig::fireControllerNotification(c.number, 5)
                                             : sysconfig::fireEngineNotification(c.number, 5);

    EXPECT_EQ(failure, "");
    const bool policyFollowed = fs::is_directory(marker()) && events().size() == 1U;
    // Compares the complete log, so a round that also read the controller configuration would not
    // count as a DFD refresh.
    const bool dfdRefreshed =
        sysconfig::calls() == Calls{"getDfdConfiguration", "getDfdConfigurationValue"};
    EXPECT_EQ(policyFollowed, c.controller && c.number == 2);
    EXPECT_EQ(dfdRefreshed, !c.controller && c.number == 11);
    if (!policyFollowed && !dfdRefreshed) {
      EXPECT_TRUE(sysconfig::calls().empty());
      EXPECT_TRUE(dml::dus::control::records().empty());
      EXPECT_FALSE(fs::exists(fs::symlink_status(marker())));
    }
  }
  EXPECT_EQ(sink->log().size(), 0U);  // the flag was already true
  EXPECT_EQ(sysconfig::counts().controllerClients, 1);
  EXPECT_EQ(sysconfig::counts().engineClients, 1);
}

TEST_F(UpgradePolicyTest, RegistrationRunsItsStepsInOrderAndHandsOverTheAccessLast) {
  // lockHeld and confirmations start with values that fail the checks below, so a hook that never
  // ran cannot pass unnoticed.
  struct Seen {
    int setRemAccessCalls = 0;
    sysconfig::Counts counts;
    bool lockHeld = true;
    std::size_t confirmations = 99;
  } seen;
  // The hook has no captures and gets its state through the context pointer; it photographs the
  // state at the very moment the access is handed over.
  connector::setOnSetRemAccess(
      [](void* context) {
        auto* s = static_cast<Seen*>(context);
        ++s->setRemAccessCalls;
        s->counts = sysconfig::counts();
        s->lockHeld = zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName);
        s->confirmations = kesh2::control::confirmations().size();
      },
      &seen);

  mModule->registerModule();

  EXPECT_EQ(sysconfig::calls(), (Calls{"Connect", "openAccess(RemLin)", "addControllerConfigClient",
                                       "getControllerConfiguration", "setUpgradingAllowed(true)",
                                       "addEngineConfigClient"}));
  // The stored policy is applied under a second hold of the lock.
  EXPECT_EQ(zel::iface::ao::control::lockCount(kActiveObjectName), 2U);
  EXPECT_EQ(seen.setRemAccessCalls, 1);
  // Both clients were in place before the handover, the lock was free during it, and the
  // "register" confirmation had not been given yet: it comes last.
  EXPECT_EQ(seen.counts.controllerClients, 1);
  EXPECT_EQ(seen.counts.engineClients, 1);
  EXPECT_FALSE(seen.lockHeld);
  EXPECT_EQ(seen.confirmations, 0U);
  ASSERT_EQ(kesh2::control::confirmations().size(), 1U);
  EXPECT_EQ(kesh2::control::confirmations()[0].step, "register");
  // Owners: this test, the connector and the controller client.
  EXPECT_EQ(mModule.use_count(), 3);
}

TEST_F(UpgradePolicyTest, ThePersistenceRegistrationComesBetweenTheControllerClientAndThePolicy) {
  struct Case {
    // Ordinal in the call log of a registration: Connect is 1, openAccess 2,
    // addControllerConfigClient 3 and getControllerConfiguration 4. Persistence registers between
    // 3 and 4, so a failure at 3 never reaches it and a failure at 4 comes after it. Inserting a
    // configuration call earlier in the sequence shifts these numbers.
    int failingCall;
    const char* failingName;
    bool registeredWithPersistence;
  } const cases[] = {
      {3, "addControllerConfigClient", false},
      {4, "getControllerConfiguration", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failingName);
    mModule->disconnectModule();
    resetStandIns();
    sysconfig::failAtCall(c.failingCall);
    persist::setCallLogging(true);

    EXPECT_THROW(mModule->registerModule(), std::runtime_error);

    // The failed registration is undone: the access it opened is closed again.
    const std::vector<std::string> calls = sysconfig::calls();
    ASSERT_GE(calls.size(), 2U);
    // The failing call is logged as well, so it stands directly before the closing of the access.
    EXPECT_EQ(calls[calls.size() - 2], c.failingName);
    EXPECT_EQ(calls.back(), "closeAccess");
    const std::vector<std::string> persistenceCalls = persist::callLog();
    EXPECT_EQ(std::count(persistenceCalls.begin(), persistenceCalls.end(),
                         "RegisterPersistClient(RemLin)") == 1,
              c.registeredWithPersistence);
    // Holds in both cases: where the client had been registered with persistence, the undoing
    // removed it again, and the connector never received the access.
    EXPECT_TRUE(persist::registeredClients().empty());
    EXPECT_EQ(connector::setRemAccessCount(), 0);
    EXPECT_FALSE(zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName));
  }
}

}  // namespace
}  // namespace vm::test
