// The DFD settings object: the table's items observed, the full send in name
// order, and an item's change forwarded to the sink.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "SharedNames.h"
#include "StandIns.h"
#include "connector_control/RecordingSinks.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "remdfdsettings.h"

namespace vm::test {
namespace {

namespace ei = com_zel::si::EngineInformation;
using zel::dvcprx::vosk_morvek::RemDFDSettings;
using zel::dvcprx::vosk_morvek::control::dfdSetting;
using zel::dvcprx::vosk_morvek::control::RecordingDFDSettingsSink;
using zel::dvcprx::vosk_morvek::control::SinkCall;

constexpr const char* kUpdate = "zel::dvcprx::vosk_morvek::RemDFDSettings::update";

// Every DFD setting the engine knows, by the name of its item. Written out
// here from the table as the engine gives it, not taken from the module's
// table in library.cpp: it is an independent check that the module's copy
// names every setting with its number.
const std::map<std::string, int> kDfdNumbers = {
    {"dfd_stop_type_after_full", 1},
    {"dfd_c0_sheet_exit_usage", 2},
    {"dfd_c1_end_of_set_usage", 3},
    {"dfd_c2_cycle_up_usage", 4},
    {"dfd_c3_end_of_job_usage", 5},
    {"dfd_c4_large_paper_format_usage", 6},
    {"dfd_c6_finish_application_usage", 7},
    {"dfd_c7_finish_application_usage", 8},
    {"dfd_s0_off_line_usage", 9},
    {"dfd_s1_faulted_usage", 10},
    {"dfd_s2_full_usage", 11},
    {"dfd_s3_sheet_delivered_usage", 12},
    {"dfd_s4_set_delivered_usage", 13},
    {"dfd_s5_req_opt_sheet_interval_usage", 14},
    {"dfd_s6_req_opt_set_interval_usage", 15},
    {"dfd_s7_req_opt_set_delay_usage", 16},
    {"dfd_c0_sheet_exit_pulse", 17},
    {"dfd_c1_end_of_set_pulse", 18},
    {"dfd_c3_end_of_job_pulse", 19},
    {"dfd_c0_sheet_exit_delay", 20},
    {"dfd_c1_end_of_set_delay", 21},
    {"dfd_c3_end_of_job_delay", 22},
    {"dfd_c2_cycle_up_time", 23},
    {"dfd_c2_cycle_down_time", 24},
    {"dfd_c4_threshold_size", 25},
    {"dfd_c4_switch_delay", 26},
    {"dfd_c0_min_sheet_interval", 27},
    {"dfd_c0_opt_sheet_interval", 28},
    {"dfd_c1_min_set_interval", 29},
    {"dfd_c1_opt_set_interval", 30},
    {"dfd_c1_min_set_gap", 31},
    {"dfd_c1_opt_set_gap", 32},
    {"dfd_c3_min_job_gap", 33},
    {"dfd_edge_paperpath_sensor", 34},
    {"dfd_timeout_s3", 35},
    {"dfd_timeout_s4", 36},
    {"dfd_c5_c6_bypass_delay", 37},
    {"dfd_c5_c6_job_destination_usage", 38},
    {"dfd_c5_c6_job_destination_switch_delay", 39},
    {"dfd_nof_sets_after_full", 40},
    {"dfd_in_velocity", 44},
    {"dfd_in_pinch_position", 45},
};

class RemDFDSettingsTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    mSink = std::make_shared<RecordingDFDSettingsSink>();
  }

  void TearDown() override {
    // The settings object goes first, because its destructor still detaches from the items and
    // disconnects, and that has to happen before the TearDown of the base class runs.
    mSettings.reset();
    StandInTest::TearDown();
  }

  // Two DFD items, one DFD-like item the table does not name and one other.
  void addSomeItems() {
    eictl::addItem("dfd_in_velocity", 120);
    eictl::addItem("dfd_stop_type_after_full", 3);
    eictl::addItem("dfd_unknown_preset", 9);
    eictl::addItem("engine_speed", 80);
  }

  void create(bool dfdConfigFlag = false) {
    mSettings = std::make_unique<RemDFDSettings>(mSink, dfdConfigFlag);
  }

  // The wait means that the change has been dealt with when this returns, so a test can also prove
  // that nothing was sent. The method defaults to the operator's, the one that update forwards.
  void changeAndWait(const std::string& name, int value,
                     ei::SetValueMethodEnum method = ei::SET_VALUE_METHOD_OPERATOR) {
    eictl::changeValue(name, value, method);
    eictl::waitForDeliveries();
  }

  // Takes the calls out of the log, so each result holds only what came since the last take. Tests
  // also call it without using the result, to throw away the calls of their set-up.
  std::vector<SinkCall> sent() { return mSink->log().take(); }

  // Shared with the settings object but kept here as well, so the log can still be read after that
  // object is destroyed.
  std::shared_ptr<RecordingDFDSettingsSink> mSink;
  std::unique_ptr<RemDFDSettings> mSettings;
};

TEST_F(RemDFDSettingsTest, ConstructionObservesTableItemsOnlyAndSendsNothing) {
  addSomeItems();

  create();

  // The table decides, not the dfd_ prefix: dfd_unknown_preset looks like a DFD item and still
  // gets no observer.
  EXPECT_EQ(eictl::observerCount("dfd_in_velocity"), 1U);
  EXPECT_EQ(eictl::observerCount("dfd_stop_type_after_full"), 1U);
  EXPECT_EQ(eictl::observerCount("dfd_unknown_preset"), 0U);
  EXPECT_EQ(eictl::observerCount("engine_speed"), 0U);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(
      messagesOf(dus::RecordKind::Trace, 2),
      (std::vector<std::string>{"", "Attaching to update events for DFD setting [dfd_in_velocity]",
                                "Attaching to update events for DFD setting "
                                "[dfd_stop_type_after_full]"}));
}

struct FlagCase {
  const char* label;
  bool dfdConfigFlag;
  // Value expected for setting 0: the flag negated, so false gives 1 and true gives 0.
  int settingZero;
};

void PrintTo(const FlagCase& testCase, std::ostream* out) { *out << testCase.label; }

class RemDFDSettingsFullSendTest : public RemDFDSettingsTest,
                                   public ::testing::WithParamInterface<FlagCase> {};

TEST_P(RemDFDSettingsFullSendTest, SendsTableItemsInNameOrderThenTheNegatedFlag) {
  addSomeItems();
  create(GetParam().dfdConfigFlag);
  dus::clearRecords();

  mSettings->sendAllDFDSettings();

  // The order does not follow the setting numbers: dfd_in_velocity is number 44 and goes before
  // dfd_stop_type_after_full, number 1. Setting 0 belongs to no item and closes the list.
  EXPECT_EQ(sent(), (std::vector<SinkCall>{dfdSetting(44, 120), dfdSetting(1, 3),
                                           dfdSetting(0, GetParam().settingZero)}));
  EXPECT_EQ(messagesOf(dus::RecordKind::Trace, 2),
            (std::vector<std::string>{"",
                                      "Sending initial DFD setting value to engine "
                                      "[dfd_in_velocity = 120]",
                                      "Sending initial DFD setting value to engine "
                                      "[dfd_stop_type_after_full = 3]"}));
}

INSTANTIATE_TEST_SUITE_P(Flags, RemDFDSettingsFullSendTest,
                         ::testing::Values(FlagCase{"FlagFalse", false, 1},
                                           FlagCase{"FlagTrue", true, 0}),
                         [](const ::testing::TestParamInfo<FlagCase>& param) {
                           return param.param.label;
                         });

TEST_F(RemDFDSettingsTest, EveryTableItemGoesToItsNumberAndNumbers41To43NeverGo) {
  int value = 1000;
  for (const auto& entry : kDfdNumbers) {
    // The map iterates in name order each time, so the nth entry gets 1000 + n now and 2000 + n
    // with the later change. dfd_c0_min_sheet_interval comes first: its number 27 has to receive
    // 1001, then 2001.
    eictl::addItem(entry.first, ++value);
  }
  create();

  mSettings->sendAllDFDSettings();
  value = 2000;
  for (const auto& entry : kDfdNumbers) {
    changeAndWait(entry.first, ++value);
  }

  std::map<int, std::vector<int>> valuesByNumber;
  for (const SinkCall& call : sent()) {
    valuesByNumber[call.setting].push_back(call.value);
  }
  value = 0;
  for (const auto& entry : kDfdNumbers) {
    ++value;
    EXPECT_EQ(valuesByNumber[entry.second], (std::vector<int>{1000 + value, 2000 + value}))
        << entry.first;
  }
  // The flag goes out once, with the full send, as 1 for the default false; the changes of single
  // items do not repeat it.
  EXPECT_EQ(valuesByNumber[0], std::vector<int>{1});
  // The 42 table numbers plus setting 0 make 43 entries, so a call to any other number would show
  // here. The loop below uses count because operator[] would insert the very numbers that must be
  // absent.
  EXPECT_EQ(valuesByNumber.size(), kDfdNumbers.size() + 1);
  for (const int unused : {41, 42, 43}) {
    EXPECT_EQ(valuesByNumber.count(unused), 0U) << unused;
  }
}

TEST_F(RemDFDSettingsTest, ChangeAfterTheFullSendIsForwarded) {
  addSomeItems();
  create();
  mSettings->sendAllDFDSettings();
  sent();
  dus::clearRecords();

  changeAndWait("dfd_in_velocity", 250);

  EXPECT_EQ(sent(), std::vector<SinkCall>{dfdSetting(44, 250)});
  EXPECT_EQ(messagesOf(dus::RecordKind::Trace, 2),
            std::vector<std::string>{
                "Received REM update, sending update to engine [dfd_in_velocity = 250]"});
}

TEST_F(RemDFDSettingsTest, ChangeBeforeTheFullSendIsOnlyTracedAsIgnored) {
  addSomeItems();
  create();
  dus::clearRecords();

  changeAndWait("dfd_in_velocity", 250);

  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(messagesOf(dus::RecordKind::Trace, 2),
            std::vector<std::string>{"Ignoring REM update [mInitialized=0, SetValueMethod=1, "
                                     "name=dfd_in_velocity, value=250]"});
  const auto traces = recordsOf(dus::RecordKind::Trace, "RemDFDSettings::update");
  ASSERT_EQ(traces.size(), 1U);
  EXPECT_EQ(traces[0].function, kUpdate);
  EXPECT_EQ(traces[0].source, "dvcprx/morvek/dvcstatus/vosk_morvek/remaccess/src/remdfdsettings");
  EXPECT_EQ(traces[0].component, kComponent);
}

// Only the engine's own changes (method 2) go back unsent; every other
// method, the unknown one and those above 2 included, is forwarded.
TEST_F(RemDFDSettingsTest, AfterTheFullSendOnlyChangesBySetValueMethod2AreIgnored) {
  struct Case {
    ei::SetValueMethodEnum method;
    std::vector<SinkCall> sent;
    const char* trace;
  };
  const Case cases[] = {
      {ei::SET_VALUE_METHOD_UNKNOWN,
       {dfdSetting(44, 250)},
       "Received REM update, sending update to engine [dfd_in_velocity = 250]"},
      {ei::SET_VALUE_METHOD_OPERATOR,
       {dfdSetting(44, 251)},
       "Received REM update, sending update to engine [dfd_in_velocity = 251]"},
      {ei::SET_VALUE_METHOD_ENGINE,
       {},
       "Ignoring REM update [mInitialized=1, SetValueMethod=2, name=dfd_in_velocity, value=252]"},
      {ei::SET_VALUE_METHOD_DEFAULT,
       {dfdSetting(44, 253)},
       "Received REM update, sending update to engine [dfd_in_velocity = 253]"},
  };
  addSomeItems();
  create();
  mSettings->sendAllDFDSettings();
  sent();
  for (const Case& c : cases) {
    SCOPED_TRACE("SetValueMethod " + std::to_string(c.method));
    dus::clearRecords();

    changeAndWait("dfd_in_velocity", 250 + c.method, c.method);

    EXPECT_EQ(sent(), c.sent);
    EXPECT_EQ(messagesOf(dus::RecordKind::Trace, 2), std::vector<std::string>{c.trace});
  }
}

TEST_F(RemDFDSettingsTest, NonNumericItemAfterTheFullSendIsAFatalErrorAndSendsNothing) {
  addSomeItems();
  create();
  mSettings->sendAllDFDSettings();
  sent();
  // The type changes only now, so that the full send still meets a numeric item and the check that
  // fails is the one in update.
  eictl::setValueType("dfd_in_velocity", ei::EI_VALUE_TYPE_TEXT);

  changeAndWait("dfd_in_velocity", 250);

  EXPECT_TRUE(sent().empty());
  const auto fatals = recordsOf(dus::RecordKind::Fatal, "RemDFDSettings::update");
  ASSERT_EQ(fatals.size(), 1U);
  EXPECT_EQ(fatals[0].message, "Only numeric values are supported for DFD presets");
  EXPECT_EQ(fatals[0].code, 11504);
  // The report ends the update; the delivery thread gets no error, only the trace.
  EXPECT_EQ(eictl::deliveryErrors(), std::vector<std::string>());
  EXPECT_EQ(messagesOf(dus::RecordKind::Trace, 2).back(),
            "REM update not forwarded to the engine: Only numeric values are supported for DFD "
            "presets");
}

TEST_F(RemDFDSettingsTest, UpdateForAnItemOutsideTheTableIsAFatalError) {
  addSomeItems();
  create();
  mSettings->sendAllDFDSettings();
  sent();
  // update is called directly because this item has no observer, so a change through eictl would
  // never reach it. Nothing may be thrown to the caller: the fatal error is reported, traced and
  // ended inside update.
  const ei::EngineInformationItem stranger("dfd_unknown_preset", 9, ei::EI_VALUE_TYPE_NUMERIC,
                                           ei::SET_VALUE_METHOD_OPERATOR);

  EXPECT_NO_THROW(mSettings->update(stranger));

  EXPECT_TRUE(sent().empty());
  const auto fatals = recordsOf(dus::RecordKind::Fatal, "RemDFDSettings::update");
  ASSERT_EQ(fatals.size(), 1U);
  EXPECT_EQ(fatals[0].message, "Received an update for an unknown EngineInformationItem");
  EXPECT_EQ(messagesOf(dus::RecordKind::Trace, 2).back(),
            "REM update not forwarded to the engine: Received an update for an unknown "
            "EngineInformationItem");
}

// Each item is observed through an observer that knows its setting; one
// handed another item's update (which the platform does not do) sends that
// item's setting, not its own.
TEST_F(RemDFDSettingsTest, AnItemObserverHandedAnotherItemSendsThatItemsSetting) {
  addSomeItems();
  create();
  mSettings->sendAllDFDSettings();
  sent();
  const std::vector<ei::IEngineInformationObserver*> observers =
      eictl::observersOf("dfd_in_velocity");
  ASSERT_EQ(observers.size(), 1U);
  const ei::EngineInformationItem other("dfd_stop_type_after_full", 6, ei::EI_VALUE_TYPE_NUMERIC,
                                        ei::SET_VALUE_METHOD_OPERATOR);

  observers.front()->update(other);

  EXPECT_EQ(sent(), std::vector<SinkCall>{dfdSetting(1, 6)});
}

TEST_F(RemDFDSettingsTest, ItemsOutsideTheTableAreNeitherObservedNorSent) {
  addSomeItems();
  create();
  mSettings->sendAllDFDSettings();
  sent();

  changeAndWait("dfd_unknown_preset", 10);
  changeAndWait("engine_speed", 81);
  // The second full send repeats the same three calls, so the two foreign changes have altered
  // nothing. The absence of update traces says more than that they were ignored, since an ignored
  // update leaves a trace.
  mSettings->sendAllDFDSettings();

  EXPECT_EQ(sent(),
            (std::vector<SinkCall>{dfdSetting(44, 120), dfdSetting(1, 3), dfdSetting(0, 1)}));
  EXPECT_TRUE(recordsOf(dus::RecordKind::Trace, "RemDFDSettings::update").empty());
}

struct ConfigFlagCase {
  const char* name;
  bool initialFlag;
  bool newFlag;
  // The words Before and After in the case names refer to this. Both must behave alike: unlike an
  // item update, a new flag does not wait for the full send.
  bool afterFullSend;
  std::vector<SinkCall> expected;
};

void PrintTo(const ConfigFlagCase& testCase, std::ostream* out) { *out << testCase.name; }

class RemDFDSettingsConfigFlagTest : public RemDFDSettingsTest,
                                     public ::testing::WithParamInterface<ConfigFlagCase> {};

TEST_P(RemDFDSettingsConfigFlagTest, SendsSettingZeroAtOnceOnlyWhenTheFlagChanges) {
  addSomeItems();
  create(GetParam().initialFlag);
  if (GetParam().afterFullSend) {
    mSettings->sendAllDFDSettings();
  }
  sent();

  // A change from false to true sends setting 0 with value 0 at once, and one from true to false
  // sends it with value 1; setting the value already held sends nothing.
  mSettings->setDfdConfigFlag(GetParam().newFlag);

  EXPECT_EQ(sent(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemDFDSettingsConfigFlagTest,
    ::testing::Values(ConfigFlagCase{"HeldFalseBefore", false, false, false, {}},
                      ConfigFlagCase{"HeldTrueAfter", true, true, true, {}},
                      ConfigFlagCase{"NewTrueBefore", false, true, false, {dfdSetting(0, 0)}},
                      ConfigFlagCase{"NewFalseBefore", true, false, false, {dfdSetting(0, 1)}},
                      ConfigFlagCase{"NewTrueAfter", false, true, true, {dfdSetting(0, 0)}},
                      ConfigFlagCase{"NewFalseAfter", true, false, true, {dfdSetting(0, 1)}}),
    [](const ::testing::TestParamInfo<ConfigFlagCase>& param) { return param.param.name; });

TEST_F(RemDFDSettingsTest, NewFlagIsWhatTheNextFullSendCarries) {
  addSomeItems();
  create(false);
  mSettings->setDfdConfigFlag(true);
  // Drops the call that setDfdConfigFlag made itself. It equals the one expected below and could
  // hide that the full send carried no flag.
  sent();

  mSettings->sendAllDFDSettings();

  EXPECT_EQ(sent().back(), dfdSetting(0, 0));
}

TEST_F(RemDFDSettingsTest, DestructionDetachesFromTheTableItemsAndDisconnects) {
  addSomeItems();
  create();
  mSettings->sendAllDFDSettings();
  sent();
  dus::clearRecords();

  // Destroyed before the item changes, so the change must find no observer. The counts below show
  // one disconnect and no connection left.
  mSettings.reset();
  changeAndWait("dfd_in_velocity", 250);

  EXPECT_EQ(eictl::observerCount("dfd_in_velocity"), 0U);
  EXPECT_EQ(eictl::observerCount("dfd_stop_type_after_full"), 0U);
  EXPECT_EQ(eictl::disconnectCount(), 1U);
  EXPECT_EQ(eictl::connectedCount(), 0U);
  EXPECT_EQ(messagesOf(dus::RecordKind::Trace, 2),
            (std::vector<std::string>{
                "", "Detaching from update events for DFD setting [dfd_in_velocity]",
                "Detaching from update events for DFD setting [dfd_stop_type_after_full]"}));
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace vm::test
