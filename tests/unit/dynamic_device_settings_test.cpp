// The dynamic device settings: each change and full send reaching the sink as the
// table and the resource say, the permission, and the sink replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ModuleTest.h"
#include "Resources.h"
#include "SharedNames.h"
#include "activeobject_control/ActiveObjectControl.h"
#include "connector_control/ConnectorControl.h"
#include "connector_control/RecordingSinks.h"
#include "dynamicdevicesettings.h"
#include "persist_control/ModelControl.h"
#include "remlin.h"
#include "sysconfig_control/SystemConfigControl.h"
#include "vosk_morvek/FatalError.h"

namespace vm::test {
namespace {

using dml::dus::control::RecordKind;
using zel::ctlrsvc::persistlib::PersistError;
using zel::ctlrsvc::persistlib::Resource;
using zel::dvcprx::vosk_morvek::DynamicDeviceSettings;
using zel::dvcprx::vosk_morvek::DynamicSettingTable;
using zel::dvcprx::vosk_morvek::FatalError;
using zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink;
using zel::dvcprx::vosk_morvek::RemLin;
using zel::dvcprx::vosk_morvek::control::dynamicSetting;
using zel::dvcprx::vosk_morvek::control::gradation;
using zel::dvcprx::vosk_morvek::control::RecordingDynamicDeviceSettingsSink;
using zel::dvcprx::vosk_morvek::control::SinkCall;
using zel::iface::persisti::NotifyAttributeData;

using Calls = std::vector<SinkCall>;

// Expected for both a full send and a single change, wherever the printer-only state holds a
// setting back.
constexpr const char* kRconWithheld =
    "Setting for RCON cannot be sent to the engine when it is a printer-only.";

// The level-2 traces of the dynamic device settings, in order.
std::vector<std::string> settingTraces() {
  // The class name is searched with the colons on both sides, so that
  // RemLin::setDynamicDeviceSettingsSink, whose name merely contains the same words, is left out.
  std::vector<std::string> traces;
  for (const auto& record : recordsOf(RecordKind::Trace)) {
    if (record.level == 2 &&
        record.function.find("::DynamicDeviceSettings::") != std::string::npos) {
      traces.push_back(record.message);
    }
  }
  return traces;
}

// A registered module whose model holds the three settings resources and none
// of the table's attributes: only what the derived settings must read.
class DynamicDeviceSettingsTest : public ModuleTest {
 protected:
  // The order matters: the module must be registered before a sink is installed, since without
  // configuration access setDynamicDeviceSettingsSink ends in a fatal error.
  void SetUp() override {
    ModuleTest::SetUp();
    loadModel("dynamic_device_settings_model.json");
    mModule->registerModule();
    mEngineSettings = engineSettings();
    mSecondarySettings = secondarySettings();
    mShredding = shreddingSettings();
    installSink();
  }

  // A new sink; the new object reads the shredding permission afresh.
  void installSink() {
    // The fixture shares ownership with the module, so the log can still be read after the module
    // has dropped the sink.
    mSink = std::make_shared<RecordingDynamicDeviceSettingsSink>();
    mModule->setDynamicDeviceSettingsSink(mSink);
  }

  // What an operator's change of one attribute makes reach the sink.
  Calls afterChange(Resource& resource, RemAttributeIDEnum attribute, int value) {
    // Earlier calls and records are dropped first, so that the result and settingTraces tell of
    // this change alone. The change arrives through a notification, hence the wait before the log
    // is taken; an error raised during delivery would not reach the writer and is looked for
    // separately.
    mSink->log().clear();
    dml::dus::control::clearRecords();
    persist::writeAttribute(resource, attribute, persist::integerValue(value));
    persist::waitForNotifications();
    EXPECT_TRUE(persist::notificationErrors().empty());
    return mSink->log().take();
  }

  // Needs no wait, unlike afterChange: the sends have to be finished when
  // sendAllDynamicDeviceSettings returns.
  Calls afterFullSend() {
    mSink->log().clear();
    dml::dus::control::clearRecords();
    mModule->sendAllDynamicDeviceSettings();
    return mSink->log().take();
  }

  // Lets a table of cases name a resource that exists only in the running fixture. Any role other
  // than "engine" and "secondary" means the shredding resource.
  Resource& resourceNamed(const std::string& role) {
    if (role == "engine") {
      return mEngineSettings;
    }
    return role == "secondary" ? mSecondarySettings : mShredding;
  }

  // Replaced by installSink; tests that hand the module another sink directly leave this one
  // pointing to the former.
  std::shared_ptr<RecordingDynamicDeviceSettingsSink> mSink;
  Resource mEngineSettings;
  Resource mSecondarySettings;
  Resource mShredding;
};

// Runs one change after another on the same object. The cases cover one attribute feeding several
// settings, two attributes feeding the same setting 8, and attributes whose effect depends on the
// resource they were changed on.
TEST_F(DynamicDeviceSettingsTest, EachChangeReachesTheSinkAsTheTableAndTheResourceSay) {
  struct Case {
    const char* resource;
    RemAttributeIDEnum attribute;
    int value;
    Calls calls;
    std::vector<std::string> traces;
  };
  // A change of the shifting offset is ignored with a trace, although a full send does pass that
  // attribute on as settings 29 and 30. Gradation counts only on the engine settings; the same
  // attribute on the secondary ones is ignored.
  const Case cases[] = {
      {"engine",
       ATTR_TRIM_WIDTH_ADJUST,
       7,
       {dynamicSetting(46, 7), dynamicSetting(47, 7), dynamicSetting(48, 7), dynamicSetting(49, 7),
        dynamicSetting(50, 7), dynamicSetting(51, 7)},
       {}},
      {"engine", ATTR_FIXING_TEMPERATURE_MODE_SWITCH, 2, {dynamicSetting(8, 2)}, {}},
      {"secondary", ATTR_FIXING_TEMPERATURE_MODE_SWITCH2, 5, {dynamicSetting(8, 5)}, {}},
      {"secondary", ATTR_COLOR_CAST_CORRECTION_BLACK, -2, {dynamicSetting(0, -2)}, {}},
      {"engine", ATTR_2SHEET_SADDLE_IMPROVEMENT, 1, {dynamicSetting(63, 1)}, {}},
      {"engine", ATTR_SET_SHIFTING_OFFSET, 9, {}, {"Ignored setting 974"}},
      {"engine", ATTR_GRADATION_ADJ_DURING_PRINTING, 6, {gradation(6)}, {}},
      {"secondary", ATTR_GRADATION_ADJ_DURING_PRINTING, 6, {}, {"Ignored setting 1124"}},
      // Anything on the shredding resource re-sends shredding, which is off here.
      {"shredding", ATTR_NAME, 3, {dynamicSetting(13, 0)}, {"Engine Shredding set to [false]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.resource) + " " + ToString(c.attribute));

    // Must come before the look at the traces, because afterChange clears the records and then
    // produces those of this case.
    EXPECT_EQ(afterChange(resourceNamed(c.resource), c.attribute, c.value), c.calls);
    EXPECT_EQ(settingTraces(), c.traces);
  }
}

// Every attribute number outside the table, from below its first to well past
// its last, is ignored with its trace and sends nothing; the look-up of an
// attribute's entries reads nothing outside the table (which the build with
// the standard library's assertions checks).
TEST_F(DynamicDeviceSettingsTest, EveryAttributeOutsideTheTableIsIgnored) {
  // The greatest attribute number in the table, given its ascending order. The sweep runs to twice
  // that number and so takes in the gaps between entries as well as the range beyond them.
  const int last = static_cast<int>(DynamicSettingTable.rbegin()->first);
  // The two extremes of int are added by hand, as a sweep that far would take too long.
  std::vector<int> swept = {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
  for (int number = -1; number <= 2 * last; ++number) {
    if (DynamicSettingTable.count(static_cast<RemAttributeIDEnum>(number)) == 0) {
      swept.push_back(number);
    }
  }
  // A separate object on the same sink, so that sendOne can be called directly without a change in
  // the model. The log is cleared after construction, so only the sends below count.
  DynamicDeviceSettings settings(mSink, true);
  mSink->log().clear();
  dml::dus::control::clearRecords();

  // Collected and compared once at the end, so that a failure lists every number wrongly taken
  // instead of reporting thousands of single checks.
  std::vector<int> taken;
  std::vector<std::string> expectedTraces;
  for (const int number : swept) {
    if (settings.sendOne(static_cast<RemAttributeIDEnum>(number), 1)) {
      taken.push_back(number);
    }
    // Built in the order of the calls, since the traces are compared in order too: the smallest
    // int first, then the largest, then -1 and upwards.
    expectedTraces.push_back("Ignored setting " + std::to_string(number));
  }

  EXPECT_EQ(taken, std::vector<int>{});
  EXPECT_EQ(mSink->log().take(), Calls{});
  EXPECT_EQ(settingTraces(), expectedTraces);
}

// The handler is called with 99 while the model still holds 4, a mismatch a real write would not
// give. That the sink gets 4 shows the notification serves only as a signal to read the model.
TEST_F(DynamicDeviceSettingsTest, GradationIsReadBackFromTheModelNotTakenFromTheNotification) {
  DynamicDeviceSettings settings(mSink, true);
  mSink->log().clear();

  settings.onEngineSettingsChanged(
      NotifyAttributeData(RemResourceTypeID{165}, ATTR_GRADATION_ADJ_DURING_PRINTING, 99, "99"));

  EXPECT_EQ(mSink->log().take(), Calls{gradation(4)});
}

TEST_F(DynamicDeviceSettingsTest, PrinterOnlyWithholdsRconSettingsExceptFromTheEngineSettings) {
  // The two settings are put on different resources on purpose: left, setting 11, on the engine
  // settings and right, setting 12, on the secondary ones.
  persist::putAttribute(mEngineSettings, ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_LEFT,
                        persist::integerValue(1));
  persist::putAttribute(mSecondarySettings, ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_RIGHT,
                        persist::integerValue(2));
  // What every full send in this test ends with: shredding off, the stored gradation 4, and the
  // shifting offset -3 under both its settings.
  const Calls derived = {dynamicSetting(13, 0), gradation(4), dynamicSetting(29, -3),
                         dynamicSetting(30, -3)};
  Calls allSent = {dynamicSetting(11, 1), dynamicSetting(12, 2)};
  allSent.insert(allSent.end(), derived.begin(), derived.end());
  // In a full send the left value still goes out, because it is found on the engine settings; the
  // right one, found on the secondary settings, is withheld.
  Calls rightWithheld = {dynamicSetting(11, 1)};
  rightWithheld.insert(rightWithheld.end(), derived.begin(), derived.end());

  EXPECT_EQ(afterFullSend(), allSent);
  EXPECT_EQ(afterChange(mSecondarySettings, ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_LEFT, 3),
            Calls{dynamicSetting(11, 3)});

  mModule->disableEngineScannerSettings();

  // The secondary settings now hold 3 for the left attribute, from the change above, yet 1 is
  // sent: the engine settings are preferred. The single withheld setting leaves a single trace.
  EXPECT_EQ(afterFullSend(), rightWithheld);
  EXPECT_EQ(settingTraces(),
            (std::vector<std::string>{kRconWithheld, "Engine Shredding set to [false]"}));
  // For a single change the origin makes no difference: the right attribute is held back from the
  // engine settings just as from the secondary ones.
  for (const auto* role : {"engine", "secondary"}) {
    SCOPED_TRACE(role);
    EXPECT_EQ(afterChange(resourceNamed(role), ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_RIGHT, 4),
              Calls{});
    EXPECT_EQ(settingTraces(), std::vector<std::string>{kRconWithheld});
  }
  // Settings that do not belong to RCON keep flowing after the scanner settings are disabled.
  EXPECT_EQ(afterChange(mEngineSettings, ATTR_COLOR_CAST_CORRECTION_CYAN, 5),
            Calls{dynamicSetting(1, 5)});

  installSink();  // a new object starts with the scanner settings enabled again

  EXPECT_EQ(afterChange(mSecondarySettings, ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_LEFT, 6),
            Calls{dynamicSetting(11, 6)});
}

// Setting 13 carries on or off and setting 15 the number of passes, which is sent only when
// shredding is on. The passes are clamped, so 0 and -4 become 1 and 9 becomes 3; an enabled value
// of 2 counts as off, since only 1 means on.
TEST_F(DynamicDeviceSettingsTest,
       ShreddingIsOnOnlyWhenEnabledAndAllowedWithPassesClampedToOneToThree) {
  struct Case {
    bool allowed;
    int enabled;
    int passes;
    Calls calls;
    const char* trace;
  };
  const Case cases[] = {
      {true,
       1,
       0,
       {dynamicSetting(13, 1), dynamicSetting(15, 1)},
       "Engine Shredding set to [true]"},
      {true,
       1,
       1,
       {dynamicSetting(13, 1), dynamicSetting(15, 1)},
       "Engine Shredding set to [true]"},
      {true,
       1,
       2,
       {dynamicSetting(13, 1), dynamicSetting(15, 2)},
       "Engine Shredding set to [true]"},
      {true,
       1,
       3,
       {dynamicSetting(13, 1), dynamicSetting(15, 3)},
       "Engine Shredding set to [true]"},
      {true,
       1,
       9,
       {dynamicSetting(13, 1), dynamicSetting(15, 3)},
       "Engine Shredding set to [true]"},
      {true,
       1,
       -4,
       {dynamicSetting(13, 1), dynamicSetting(15, 1)},
       "Engine Shredding set to [true]"},
      {false, 1, 3, {dynamicSetting(13, 0)}, "Engine Shredding set to [false]"},
      {true, 0, 3, {dynamicSetting(13, 0)}, "Engine Shredding set to [false]"},
      {true, 2, 3, {dynamicSetting(13, 0)}, "Engine Shredding set to [false]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.allowed) + " " + std::to_string(c.enabled) + " " +
                 std::to_string(c.passes));
    // The permission has to be set before the sink, because the new object reads it while being
    // made. The passes are stored before the enabling change, whose notification then sends both
    // together.
    sysconfig::setShreddingAllowed(c.allowed);
    installSink();
    persist::putAttribute(mShredding, ATTR_SHRED_NB_PASSES, persist::integerValue(c.passes));

    EXPECT_EQ(afterChange(mShredding, ATTR_ENABLED, c.enabled), c.calls);
    EXPECT_EQ(settingTraces(), std::vector<std::string>{c.trace});
  }
}

// The object from SetUp was made while shredding was allowed and keeps to that after the
// permission is withdrawn; only a new object sees the refusal. Writing 1 a second time still
// brings a notification, though the stored value stays the same.
TEST_F(DynamicDeviceSettingsTest, ThePermissionIsReadWhenTheSinkIsSetAndNotAfter) {
  persist::putAttribute(mShredding, ATTR_SHRED_NB_PASSES, persist::integerValue(2));

  sysconfig::setShreddingAllowed(false);

  EXPECT_EQ(afterChange(mShredding, ATTR_ENABLED, 1),
            (Calls{dynamicSetting(13, 1), dynamicSetting(15, 2)}));

  installSink();

  EXPECT_EQ(afterChange(mShredding, ATTR_ENABLED, 1), Calls{dynamicSetting(13, 0)});
}

TEST_F(DynamicDeviceSettingsTest,
       AFullSendGoesInTableOrderThenShreddingGradationAndShiftingOffset) {
  // The attributes are put in a different order from the table's and spread over both resources,
  // so that neither the order of writing nor a walk through one resource after the other could
  // give the expected sequence.
  persist::putAttribute(mEngineSettings, ATTR_COLOR_CAST_CORRECTION_BLACK,
                        persist::integerValue(10));
  persist::putAttribute(mEngineSettings, ATTR_FIXING_TEMPERATURE_MODE_SWITCH2,
                        persist::integerValue(2));
  persist::putAttribute(mEngineSettings, ATTR_TRIM_WIDTH_ADJUST, persist::integerValue(5));
  persist::putAttribute(mEngineSettings, ATTR_CHANGE_ENERGY_SAVER_MODE, persist::integerValue(7));
  persist::putAttribute(mSecondarySettings, ATTR_FIXING_TEMPERATURE_MODE_SWITCH,
                        persist::integerValue(1));
  persist::putAttribute(mSecondarySettings, ATTR_COLOR_CAST_CORRECTION_CYAN,
                        persist::integerValue(11));
  // The engine settings win over the secondary ones.
  persist::putAttribute(mSecondarySettings, ATTR_COLOR_CAST_CORRECTION_BLACK,
                        persist::integerValue(99));
  persist::putAttribute(mShredding, ATTR_ENABLED, persist::integerValue(1));
  persist::putAttribute(mShredding, ATTR_SHRED_NB_PASSES, persist::integerValue(2));
  persist::putAttribute(mEngineSettings, ATTR_SET_SHIFTING_OFFSET, persist::integerValue(12));

  // The trailing numbers are the attributes, in ascending order. Attributes 761 and 762 both feed
  // setting 8, so their order decides which value stands in the end: 1 from the secondary
  // settings, then 2 from the engine settings. Setting 0 gets 10 and not the secondary 99.
  EXPECT_EQ(afterFullSend(),
            (Calls{dynamicSetting(59, 7),  // 618
                   dynamicSetting(8, 1),   // 761
                   dynamicSetting(8, 2),   // 762
                   dynamicSetting(1, 11),  // 797
                   dynamicSetting(0, 10),  // 800
                   dynamicSetting(46, 5), dynamicSetting(47, 5), dynamicSetting(48, 5),
                   dynamicSetting(49, 5), dynamicSetting(50, 5), dynamicSetting(51, 5),  // 1133
                   dynamicSetting(13, 1), dynamicSetting(15, 2), gradation(4),
                   dynamicSetting(29, 12), dynamicSetting(30, 12)}));
}

// Table attributes missing from both resources are passed over silently: no call, no trace and no
// error.
TEST_F(DynamicDeviceSettingsTest, AFullSendOfAModelWithoutTableSettingsStillSendsTheDerivedOnes) {
  EXPECT_EQ(afterFullSend(), (Calls{dynamicSetting(13, 0), gradation(4), dynamicSetting(29, -3),
                                    dynamicSetting(30, -3)}));
  EXPECT_EQ(settingTraces(), std::vector<std::string>{"Engine Shredding set to [false]"});
}

// The mode becomes 1 or 0 under setting 54, while one shifting offset goes out twice, under 29 and
// 30, with its sign kept.
TEST_F(DynamicDeviceSettingsTest, HighVolumeModeAndShiftingOffsetGoToTheirSettings) {
  DynamicDeviceSettings settings(mSink, true);
  mSink->log().clear();

  settings.setHighVolumeMode(true);
  settings.setHighVolumeMode(false);
  settings.setShiftingOffset(-3);

  EXPECT_EQ(mSink->log().take(), (Calls{dynamicSetting(54, 1), dynamicSetting(54, 0),
                                        dynamicSetting(29, -3), dynamicSetting(30, -3)}));
}

TEST_F(DynamicDeviceSettingsTest, WithoutASinkTheConnectorsCallsAreRefused) {
  struct Case {
    const char* function;
    // A pointer to member, so that both operations go through the same checks; any added operation
    // must take no arguments and return nothing.
    void (RemLin::*operation)();
  };
  const Case cases[] = {
      {"zel::dvcprx::vosk_morvek::RemLin::sendAllDynamicDeviceSettings",
       &RemLin::sendAllDynamicDeviceSettings},
      {"zel::dvcprx::vosk_morvek::RemLin::disableEngineScannerSettings",
       &RemLin::disableEngineScannerSettings},
  };
  mModule->setDynamicDeviceSettingsSink(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    dml::dus::control::clearRecords();

    // The inner parentheses are needed because the call binds tighter than the member-pointer
    // operator, and the module is dereferenced first because std::shared_ptr has no such operator
    // of its own.
    EXPECT_THROW(((*mModule).*c.operation)(), FatalError);

    const auto fatal = recordsOf(RecordKind::Fatal);
    ASSERT_EQ(fatal.size(), 1U);
    EXPECT_EQ(fatal[0].message, "mDynamicDeviceSettings not set");
    EXPECT_EQ(fatal[0].function, c.function);
    EXPECT_EQ(fatal[0].source, "dvcprx/morvek/dvcstatus/vosk_morvek/remaccess/src/remlin");
    // The fixture still owns the sink that was removed, so its log can be examined here.
    EXPECT_TRUE(mSink->log().calls().empty());
  }
}

TEST_F(DynamicDeviceSettingsTest, WithoutConfigurationAccessASinkIsRefused) {
  struct Case {
    const char* state;
    bool disconnect;
  };
  for (const Case& c : {Case{"before registration", false}, Case{"after disconnection", true}}) {
    SCOPED_TRACE(c.state);
    // A fresh module, because the fixture's own is registered and connected already.
    auto module = std::make_shared<RemLin>();
    if (c.disconnect) {
      module->registerModule();
      module->disconnectModule();
    }
    dml::dus::control::clearRecords();
    // Counted after the registration and disconnection, so that only the refused call can change
    // it. The subscriptions of the fixture's module are part of the number.
    const auto subscriptionsBefore = persist::subscriptionCount();

    EXPECT_THROW(module->setDynamicDeviceSettingsSink(
                     std::make_shared<RecordingDynamicDeviceSettingsSink>()),
                 FatalError);

    const auto fatal = recordsOf(RecordKind::Fatal);
    ASSERT_EQ(fatal.size(), 1U);
    EXPECT_EQ(fatal[0].message, "mSystemConfigAccess not set");
    EXPECT_EQ(fatal[0].function, "zel::dvcprx::vosk_morvek::RemLin::setDynamicDeviceSettingsSink");
    EXPECT_EQ(persist::subscriptionCount(), subscriptionsBefore);
    // The error must not leave the active-object lock held, nor a half-made object behind: the
    // full send below is refused as well.
    EXPECT_FALSE(zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName));
    EXPECT_THROW(module->sendAllDynamicDeviceSettings(), FatalError);
  }
}

// Records whether the module's lock was held when the module let go of it.
class LockWitnessSink : public RecordingDynamicDeviceSettingsSink {
 public:
  explicit LockWitnessSink(bool& lockHeldAtRelease) : mLockHeldAtRelease(lockHeldAtRelease) {}
  // Runs when the last shared pointer goes. The test gives up its own first, so that this moment
  // is the module's release of the sink.
  ~LockWitnessSink() override {
    mLockHeldAtRelease = zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName);
  }

 private:
  // Refers to a variable of the test, which has to outlive the sink.
  bool& mLockHeldAtRelease;
};

TEST_F(DynamicDeviceSettingsTest, AReplacedOrRemovedObjectUnsubscribesAndReleasesItsSink) {
  struct Case {
    const char* step;
    bool replace;
    bool lockHeldAtRelease;
    std::size_t subscriptions;
  };
  // Either way the old object goes after the active-object lock is released:
  // its retirement may wait for calls whose sink takes the lock.
  for (const Case& c : {Case{"replaced", true, false, 3U}, Case{"removed", false, false, 0U}}) {
    SCOPED_TRACE(c.step);
    // Starts as the opposite of what is expected, so a destructor that never ran fails the check
    // too.
    bool lockHeldAtRelease = !c.lockHeldAtRelease;
    auto previous = std::make_shared<LockWitnessSink>(lockHeldAtRelease);
    mModule->setDynamicDeviceSettingsSink(previous);
    std::weak_ptr<LockWitnessSink> released = previous;
    // Leaves the module as the only owner; the weak pointer then tells whether it has let go
    // without keeping the sink alive.
    previous.reset();
    auto next = std::make_shared<RecordingDynamicDeviceSettingsSink>();

    mModule->setDynamicDeviceSettingsSink(c.replace ? next : nullptr);

    EXPECT_TRUE(released.expired());
    EXPECT_EQ(lockHeldAtRelease, c.lockHeldAtRelease);
    // One live object accounts for three subscriptions. More than three after a replacement would
    // mean the old object had stayed subscribed.
    EXPECT_EQ(persist::subscriptionCount(), c.subscriptions);
    persist::writeAttribute(mEngineSettings, ATTR_COLOR_CAST_CORRECTION_BLACK,
                            persist::integerValue(1));
    persist::waitForNotifications();
    // When the sink was removed, the new one was never handed to the module and must stay empty.
    EXPECT_EQ(next->log().take(), c.replace ? Calls{dynamicSetting(0, 1)} : Calls{});
  }
}

TEST_F(DynamicDeviceSettingsTest,
       AFailedConstructionLeavesNoSubscriptionAndKeepsThePreviousObject) {
  Resource root = Resource::getRoot();
  Resource secondaryParent = root.getResource(RemResourceTypeID{38}, false);
  // Takes away a resource the new object needs, so that its construction fails with PersistError
  // while the previous object is still in place.
  persist::removeChild(root, secondaryParent);
  auto failed = std::make_shared<RecordingDynamicDeviceSettingsSink>();

  EXPECT_THROW(mModule->setDynamicDeviceSettingsSink(failed), PersistError);

  // The three belong to the previous object; any that the failed one had already made would raise
  // the count.
  EXPECT_EQ(persist::subscriptionCount(), 3U);
  EXPECT_FALSE(zel::iface::ao::control::isHeldByAnyThread(kActiveObjectName));
  EXPECT_EQ(afterChange(mEngineSettings, ATTR_COLOR_CAST_CORRECTION_BLACK, 1),
            Calls{dynamicSetting(0, 1)});
  EXPECT_TRUE(failed->log().calls().empty());
}

// A sink that notes every call that reaches it after the module let go of it.
class RetirableSink : public IDynamicDeviceSettingsSink {
 public:
  explicit RetirableSink(std::atomic<int>& lateCalls) : mLateCalls(lateCalls) {}

  bool isEngineConnected() const override { return true; }
  bool setDynamicDeviceSetting(int, int) override { return arrive(); }
  bool setGradationAdjustmentDuringPrinting(int) override { return arrive(); }

  void retire() { mRetired.store(true); }
  int calls() const { return mCalls.load(); }

 private:
  // A call that comes after retire is counted as late and also as an ordinary call. The counters
  // are atomic because notifications, the connector and the test may run on different threads.
  bool arrive() {
    if (mRetired.load()) {
      ++mLateCalls;
    }
    ++mCalls;
    return true;
  }

  std::atomic<int>& mLateCalls;
  std::atomic<bool> mRetired{false};
  std::atomic<int> mCalls{0};
};

// Writes, connector calls and sink replacements run against each other. A late call is counted,
// not a crash, because the test keeps every sink alive until the end.
TEST_F(DynamicDeviceSettingsTest, ReplacingTheSinkDuringAnOperatorStormNeverReachesAReleasedSink) {
  constexpr int kWrites = 3000;
  constexpr int kMinReplacements = 300;
  constexpr int kMaxReplacements = 3000;
  constexpr int kConnectorCalls = 2000;
  std::atomic<int> lateCalls{0};
  std::atomic<bool> stormOver{false};
  std::thread operatorThread([&] {
    // The remainders by 3 and by 2 together reach all six pairs of resource and attribute in six
    // steps: 0 is engine with trim width, 1 secondary with exposure, 2 shredding with trim width,
    // 3 engine with exposure.
    for (int i = 0; i < kWrites; ++i) {
      Resource& target =
          i % 3 == 0 ? mEngineSettings : (i % 3 == 1 ? mSecondarySettings : mShredding);
      const auto attribute =
          i % 2 == 0 ? ATTR_TRIM_WIDTH_ADJUST : ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_LEFT;
      persist::writeAttribute(target, attribute, persist::integerValue(i));
    }
    stormOver.store(true);
  });
  // The connector switches the scanner settings off meanwhile; without an
  // object that is refused, which is fine here.
  std::thread connectorThread([&] {
    for (int i = 0; i < kConnectorCalls; ++i) {
      // The refusal has to be caught inside the thread, since an exception leaving a thread
      // function ends the process.
      try {
        mModule->disableEngineScannerSettings();
      } catch (const FatalError&) {
      }
    }
  });

  // Every tenth step removes the sink instead of replacing it.
  std::vector<std::shared_ptr<RetirableSink>> sinks;
  // The order is the point: the old sink is retired only after the module has returned from the
  // replacement, when no call may reach it any more. The last entry can be null after a removal
  // step.
  auto replaceSink = [&](std::shared_ptr<RetirableSink> sink) {
    mModule->setDynamicDeviceSettingsSink(sink);
    if (!sinks.empty() && sinks.back()) {
      sinks.back()->retire();
    }
    sinks.push_back(std::move(sink));
  };
  // Makes at least 300 replacements, then goes on while the operator still writes, up to 3000.
  // Steps 9, 19, 29 and so on leave the module without a sink.
  for (int i = 0; i < kMaxReplacements && (i < kMinReplacements || !stormOver.load()); ++i) {
    replaceSink(i % 10 == 9 ? nullptr : std::make_shared<RetirableSink>(lateCalls));
  }
  // Both threads must end before the wait, so that no further write can follow the notifications
  // waited for.
  operatorThread.join();
  connectorThread.join();
  persist::waitForNotifications();

  // The loop may have ended on a removal, so a new sink is installed; the single write after it
  // must give exactly one call, which shows that the module still works after the storm.
  replaceSink(std::make_shared<RetirableSink>(lateCalls));
  persist::writeAttribute(mEngineSettings, ATTR_COLOR_CAST_CORRECTION_BLACK,
                          persist::integerValue(1));
  persist::waitForNotifications();

  EXPECT_EQ(lateCalls.load(), 0);
  EXPECT_EQ(sinks.back()->calls(), 1);
  // Subscriptions left behind by any of the replaced objects would show here as more than three.
  EXPECT_EQ(persist::subscriptionCount(), 3U);
  EXPECT_TRUE(persist::notificationErrors().empty());
}

}  // namespace
}  // namespace vm::test
