// The module against bad input from the model or the connector: each gives its
// fatal error report or its documented value, and writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ReliabilityTest.h"
#include "Resources.h"
#include "SharedNames.h"
#include "connector_control/RecordingSinks.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"
#include "sysconfig_control/SystemConfigControl.h"
#include "tepi/TrayInfo.h"
#include "vosk_morvek/FatalError.h"

namespace vm::test {
namespace {

namespace fs = boost::filesystem;
using dml::dus::control::RecordKind;
using zel::ctlrsvc::persistlib::Resource;
using zel::dvcprx::vosk_morvek::FatalError;
using zel::dvcprx::vosk_morvek::IRemAccess;
using zel::dvcprx::vosk_morvek::RemLin;
using namespace zel::iface::tepi;

// Drives the module through three tables of inputs and some single tests, sorted by who answers:
// the module with a fatal error report, the module with a fixed value, or the platform with an
// error passed on unchanged. A table entry first brings the model or module into its state with
// prepare, after the fixture has registered the module, and then acts through the connector. The
// tests clear the records after that step, and where nothing may be written they also dump the
// model then, so that they judge the call and not its preparation. The single tests cover the sink
// setters, links in the marker directory, stored codes and dates, and the integer value of texts.
constexpr const char* kRefusedItem =
    "Refused engine information item name: it holds a path delimiter or a control character";
constexpr const char* kRefusedOutput =
    "Refused paper output identifier: it holds a path delimiter or a control character";

// One bad input: how the model or module is brought into it, the connector's
// call, and the one fatal error report it must give.
struct BadInput {
  // Becomes part of the test's name, so it must be unique in its table and hold just letters,
  // digits or underscores.
  std::string name;
  std::function<void(RemLin&)> prepare;
  std::function<void(IRemAccess&)> call;
  // Compared as a whole, both with the error's text and with the record's message.
  std::string report;
};

// GoogleTest finds this by the argument's type and prints the name where it would otherwise print
// the bytes of the structure.
void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

// For entries whose bad input lies in the argument alone. It gives prepare something to call,
// since an empty std::function would throw.
void asIs(RemLin&) {}

// Takes a function that finds the resource, not the resource itself: the table is built before a
// test has loaded its model, so the lookup has to wait until the returned lambda runs.
std::function<void(RemLin&)> storeInteger(Resource (*resource)(), RemAttributeIDEnum id,
                                          int value) {
  return [resource, id, value](RemLin&) {
    Resource target = resource();
    persist::putAttribute(target, id, persist::integerValue(value));
  };
}

// Finds its resource late, as storeInteger does, but takes the attribute away, which sets a
// missing value apart from one out of range.
std::function<void(RemLin&)> removeAttribute(Resource (*resource)(), RemAttributeIDEnum id) {
  return [resource, id](RemLin&) {
    Resource target = resource();
    persist::removeAttribute(target, id);
  };
}

// The name is captured by value because the lambda outlives the temporary string that a table
// entry passes in.
std::function<void(IRemAccess&)> setItem(const std::wstring& name) {
  return [name](IRemAccess& a) { a.setEngineInformationValue(name, 1); };
}

// The item names hold one refused character each. U+015D looks harmless, but its low byte is 0x5D,
// the closing bracket, so it has to be refused for what it becomes when narrowed. The tray entries
// tell two cases apart: tray 9 does not exist, while tray 4 exists without a sheet.
std::vector<BadInput> badInputs() {
  // The explicit length of 7 counts the NUL and the x after it. Without it the string would end at
  // the NUL and be the acceptable name "speed".
  const std::wstring withNul(L"speed\0x", 7);
  return {
      {"ItemNameWithClosingBracket", asIs, setItem(L"engine_speed]"), kRefusedItem},
      {"ItemNameWithOpeningBracket", asIs, setItem(L"a[b"), kRefusedItem},
      {"ItemNameWithSlash", asIs, setItem(L"a/RES_VALUE"), kRefusedItem},
      {"ItemNameWithAt", asIs, setItem(L"a@b"), kRefusedItem},
      {"ItemNameWithEquals", asIs, setItem(L"a=b"), kRefusedItem},
      {"ItemNameWithNul", asIs, setItem(withNul), kRefusedItem},
      {"ItemNameWithControlCharacter", asIs, setItem(L"a\nb"), kRefusedItem},
      {"ItemNameWithDelete", asIs, setItem(L"a\x7f"), kRefusedItem},
      {"ItemNameWhoseLowByteIsABracket", asIs, setItem(L"a\u015D"), kRefusedItem},
      {"ItemNameReadWithSlash", asIs,
       [](IRemAccess& a) { a.getEngineInformationValue(L"engine_speed/x"); }, kRefusedItem},
      {"OutputIdWithBracket", asIs,
       [](IRemAccess& a) {
         // The item name is a good one, so the report can concern the output identifier alone.
         a.setPaperOutputEngineInformationValue(L"stacker1]", L"sheets_delivered", 1);
       },
       kRefusedOutput},
      {"OutputIdReadWithControlCharacter", asIs,
       [](IRemAccess& a) {
         // A tab in the middle of the identifier; the read must refuse it with the same report as
         // the write above.
         a.getPaperOutputEngineInformationValue(L"stacker\t1", L"sheets_delivered");
       },
       kRefusedOutput},
      {"OutputItemNameWithEquals", asIs,
       [](IRemAccess& a) { a.getPaperOutputEngineInformationValue(L"stacker1", L"a=b"); },
       kRefusedItem},
      {"TrayThatIsMissing", asIs, [](IRemAccess& a) { a.setTray(9, TrayInfo()); },
       "REM Tray 9 not found!"},
      {"TrayWithoutSheet", asIs, [](IRemAccess& a) { a.setTray(4, TrayInfo()); },
       "REM Tray 4 has no sheet!"},
      {"ReadLevelOfAConsumableThatIsNoToner", asIs,
       [](IRemAccess& a) { a.getReplacementLevel(CONSUMABLE_DRUM); },
       "Unsupported toner: CONSUMABLE_DRUM"},
      {"ReadLevelOfAConsumableOutOfRange", asIs,
       [](IRemAccess& a) { a.getReplacementLevel(static_cast<Consumable>(99)); },
       "Unsupported toner: CONSUMABLE_99"},
      {"ReadLevelOfANegativeConsumable", asIs,
       [](IRemAccess& a) { a.getReplacementLevel(static_cast<Consumable>(-1)); },
       "Unsupported toner: CONSUMABLE_-1"},
      {"WriteLevelOfTheConsumableJustBelowTheToners", asIs,
       [](IRemAccess& a) { a.setReplacementLevel(CONSUMABLE_WASTE_TONER, vosk::TONER_LEVEL_LOW); },
       "Unsupported toner: CONSUMABLE_WASTE_TONER"},
      {"WriteLevelOfANegativeConsumable", asIs,
       [](IRemAccess& a) {
         // A number without a name is reported as the number behind the prefix, here
         // CONSUMABLE_-1. The level is good, so the toner is what gets reported.
         a.setReplacementLevel(static_cast<Consumable>(-1), vosk::TONER_LEVEL_LOW);
       },
       "Unsupported toner: CONSUMABLE_-1"},
      // The toner is checked first: of two bad arguments, it is the one reported.
      {"WriteLevelOutOfRangeOfAConsumableOutOfRange", asIs,
       [](IRemAccess& a) {
         a.setReplacementLevel(static_cast<Consumable>(99), static_cast<vosk::TonerLevel>(4));
       },
       "Unsupported toner: CONSUMABLE_99"},
      {"WriteLevelOfTheLowestNumber", asIs,
       [](IRemAccess& a) {
         // The lowest int has no positive counterpart, so a check or a text that negated it would
         // overflow; the report must still show -2147483648.
         a.setReplacementLevel(CONSUMABLE_TONER_CYAN,
                               static_cast<vosk::TonerLevel>(std::numeric_limits<int>::min()));
       },
       "Unsupported level: -2147483648"},
      {"WriteLevelOfAConsumableOutOfRange", asIs,
       [](IRemAccess& a) {
         // Differs from the entry with two bad arguments in its good level; both must give the
         // same report.
         a.setReplacementLevel(static_cast<Consumable>(99), vosk::TONER_LEVEL_LOW);
       },
       "Unsupported toner: CONSUMABLE_99"},
      {"WriteLevelAboveTheRange", asIs,
       [](IRemAccess& a) {
         // With a good toner the check gets as far as the level, and the report gives its number.
         a.setReplacementLevel(CONSUMABLE_TONER_CYAN, static_cast<vosk::TonerLevel>(4));
       },
       "Unsupported level: 4"},
      {"WriteLevelBelowTheRange", asIs,
       [](IRemAccess& a) {
         a.setReplacementLevel(CONSUMABLE_TONER_CYAN, static_cast<vosk::TonerLevel>(-1));
       },
       "Unsupported level: -1"},
      {"StoredLevelOutOfRange", storeInteger(tonerLevels, ATTR_TONER_REPLACEMENT_LEVEL_C, 7),
       [](IRemAccess& a) { a.getReplacementLevel(CONSUMABLE_TONER_CYAN); }, "Cannot convert 7"},
      {"ReadLevelThatIsMissing", removeAttribute(tonerLevels, ATTR_TONER_REPLACEMENT_LEVEL_K),
       [](IRemAccess& a) { a.getReplacementLevel(CONSUMABLE_TONER_BLACK); },
       "No toner replacement level defined for CONSUMABLE_TONER_BLACK"},
      {"WriteLevelThatIsMissing", removeAttribute(tonerLevels, ATTR_TONER_REPLACEMENT_LEVEL_K),
       [](IRemAccess& a) {
         // The write names the missing attribute in its report, whereas the read of the same
         // missing level names the consumable.
         a.setReplacementLevel(CONSUMABLE_TONER_BLACK, vosk::TONER_LEVEL_EMPTY);
       },
       "No toner replacement level defined for ATTR_TONER_REPLACEMENT_LEVEL_K"},
      {"WriteDeathMensSwitchOutOfRange", asIs,
       [](IRemAccess& a) { a.setDeathMensSwitchState(static_cast<vosk::DeathMensSwitchState>(3)); },
       "Unsupported deathMensSwitch: 3"},
      {"WriteDeathMensSwitchBelowTheRange", asIs,
       [](IRemAccess& a) {
         a.setDeathMensSwitchState(static_cast<vosk::DeathMensSwitchState>(-1));
       },
       "Unsupported deathMensSwitch: -1"},
      {"WriteDeathMensSwitchOfTheHighestNumber", asIs,
       [](IRemAccess& a) {
         // The other end of the int range from the negative case above, to show that the upper
         // check holds far from the last valid value too.
         a.setDeathMensSwitchState(
             static_cast<vosk::DeathMensSwitchState>(std::numeric_limits<int>::max()));
       },
       "Unsupported deathMensSwitch: 2147483647"},
      {"StoredDeathMensSwitchOutOfRange", storeInteger(deathMensSwitch, ATTR_DEATH_MENS_SWITCH, -2),
       [](IRemAccess& a) { a.getDeathMensSwitchState(); }, "Cannot convert -2"},
      {"FullSendWithoutDynamicSettings", asIs,
       [](IRemAccess& a) { a.sendAllDynamicDeviceSettings(); }, "mDynamicDeviceSettings not set"},
      {"ScannerSwitchWithoutDynamicSettings", asIs,
       [](IRemAccess& a) { a.disableEngineScannerSettings(); }, "mDynamicDeviceSettings not set"},
      {"ShiftingOffsetWithoutDynamicSettings", asIs, [](IRemAccess& a) { a.setShiftingOffset(-3); },
       "mDynamicDeviceSettings not set"},
      {"HighVolumeModeWithoutDynamicSettings", asIs,
       [](IRemAccess& a) { a.setHighVolumeModeEnabled(true); }, "mDynamicDeviceSettings not set"},
      {"DfdSinkAfterDisconnection", [](RemLin& module) { module.disconnectModule(); },
       [](IRemAccess& a) {
         // The sink has to be a real one, since an empty one is taken without the system
         // configuration. After disconnection the report is the same as before registration.
         a.setDFDSettingsSink(std::make_shared<vosk::control::RecordingDFDSettingsSink>());
       },
       "mSystemConfigAccess not set"},
  };
}

// Also the fixture of some plain TEST_F tests below, which want a registered module on the model.
// Those must not call GetParam, which has a value in TEST_P tests alone.
class BadInputTest : public ReliabilityTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputTest, GivesItsFatalErrorReportAndWritesNothing) {
  const BadInput& input = GetParam();
  input.prepare(*mModule);
  // Taken after prepare, so that a value stored or removed there counts as the starting state.
  const std::string before = modelDump();
  // Drops whatever the set-up and prepare recorded; the count of exactly one fatal record below
  // depends on it.
  dml::dus::control::clearRecords();

  // EXPECT_THROW checks the type but gives no access to the error, so an inner handler looks at
  // the text and payload first.
  EXPECT_THROW(
      {
        try {
          input.call(access());
        } catch (const FatalError& error) {
          EXPECT_EQ(error.what(), input.report);
          EXPECT_EQ(error.payload(), 0);
          // Passes the error on to EXPECT_THROW, which would otherwise see a block that raised
          // nothing and fail.
          throw;
        }
      },
      FatalError);

  const auto fatals = recordsOf(RecordKind::Fatal);
  // An ASSERT, because the lines below index the first record.
  ASSERT_EQ(fatals.size(), 1U);
  EXPECT_EQ(fatals[0].message, input.report);
  EXPECT_EQ(fatals[0].component, kComponent);
  EXPECT_EQ(modelDump(), before);
}

// The table is expanded into tests before the first of them runs, so building an entry must not
// touch the model or a module. The last argument names each test after its entry instead of its
// index.
INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(badInputs()),
                         [](const auto& testCase) { return testCase.param.name; });

// ---- inputs the module takes as they come, each with the value it documents

Resource trayOne() { return trayList().getResource(ATTR_ID, RemAttributeValue(1), false); }

// The list must hold at least one item, since its first is dereferenced. The reliability model
// holds two, as the "7;b;" expected further down shows once the first has been overwritten.
Resource firstEngineSettingsItem() {
  Resource items = engineSettings().getResource(RemResourceTypeID{193}, false);
  return *items.begin();
}

// Reaches the resource whose ATTR_ID the DFD error location is read from, as the entries that
// overwrite or remove that attribute show.
Resource oemErrorLocation() {
  bool found = false;
  return Resource::getResourceByPath(
      "RES_PRINT_ENGINE/RES_ENGINE_SETTINGS/RES_LIST_OEM_ERROR_LOCATIONS/RES_VALUE", found);
}

// Like storeInteger, but for a value of any kind, so that an attribute can be stored as text,
// integer or Boolean against what its getter asks for.
std::function<void(RemLin&)> store(Resource (*resource)(), RemAttributeIDEnum id,
                                   const persist::StoredValue& value) {
  return [resource, id, value](RemLin&) {
    Resource target = resource();
    persist::putAttribute(target, id, value);
  };
}

std::string text(const boost::posix_time::ptime& time) {
  return boost::posix_time::to_simple_string(time);
}

// Reads the attribute past the module's getters. A missing one gives "(none)", so that it shows up
// as a plain difference between texts.
std::string storedText(RemAttributeIDEnum id) {
  const auto stored = persist::readAttribute(engineSettings(), id);
  return stored ? stored->text : "(none)";
}

// Takes the logged calls out of the sink and joins them, with a blank after each; the expected
// texts therefore run straight on into "stored". No calls give an empty text.
std::string sinkCalls(
    const std::shared_ptr<vosk::control::RecordingDynamicDeviceSettingsSink>& sink) {
  std::string calls;
  for (const auto& call : sink->log().take()) {
    calls += vosk::control::describe(call) + " ";
  }
  return calls;
}

// One input the module takes without a report: how the model or module is
// brought into it, and what the connector then sees (the answer of the call,
// or what reads back after it) as one text.
struct DocumentedValue {
  std::string name;
  // Runs after registration, which entries that install a sink rely on.
  std::function<void(RemLin&)> prepare;
  std::function<std::string(IRemAccess&)> observe;
  std::string expected;
};

void PrintTo(const DocumentedValue& input, std::ostream* out) { *out << input.name; }

// The answer shows both sides of the date: the stored text before the arrow, what the getter makes
// of it after. For positive infinity this gives "+infinity -> +infinity".
std::function<std::string(IRemAccess&)> writeShadingDate(const boost::posix_time::ptime& time) {
  return [time](IRemAccess& a) {
    a.setDateTimeLastShadingCorrection(time);
    // The two reads may run in either order, which does no harm, as both follow the write and
    // neither changes the model.
    return storedText(ATTR_DATE_TIME_LAST_SHADING_CORRECTION) + " -> " +
           text(a.getDateTimeLastShadingCorrection());
  };
}

// Unlike the shading date, this attribute is not in the model at first, so the stored half also
// shows that the setter added it.
std::function<std::string(IRemAccess&)> writeGradationDate(const boost::posix_time::ptime& time) {
  return [time](IRemAccess& a) {
    a.setDateTimeLastAutoGradationAdjustment(time);
    return storedText(ATTR_DATE_TIME_LAST_AUTO_GRADATION_ADJUSTMENT) + " -> " +
           text(a.getDateTimeLastAutoGradationAdjustment());
  };
}

// A tray whose enumeration fields all lie outside their enumerations.
TrayInfo trayOutOfRange() {
  MediaInfo media;
  // Neither a known insert type nor none, so it is stored as an insert.
  media.setInsertType(static_cast<InsertType>(42));
  TrayInfo tray;
  tray.setAssignState(static_cast<AssignState>(99));
  tray.setDirection(static_cast<FeedDirection>(-5));
  tray.setLiftState(static_cast<TrayLiftState>(77));
  tray.setDrawerState(static_cast<TrayDrawerState>(-1));
  tray.setMedia(media);
  return tray;
}

// Prints the enumeration fields as numbers, which also works for values without an enumerator. The
// tray must carry media, since the last two fields come from there.
std::string trayFields(const TrayInfo& tray) {
  return "assign " + std::to_string(tray.getAssignState()) + " direction " +
         std::to_string(tray.getDirection()) + " lift " + std::to_string(tray.getLiftState()) +
         " drawer " + std::to_string(tray.getDrawerState()) + " insert " +
         std::to_string(tray.getMedia().getInsertType()) + " tab " +
         std::to_string(tray.getMedia().getTab() ? 1 : 0);
}

// Gives the stored codes in the order of the list below, then the sheet's medium code. After a
// write with all fields out of range the text is "1 0 0 3 3 2": feed direction 1, sheet defined 0,
// disabled reason 0, position 3, status 3, medium 2. Each attribute must be present, since the
// answers are dereferenced unasked.
std::string storedTrayCodes() {
  std::string codes;
  for (const RemAttributeIDEnum id :
       {ATTR_FEED_DIRECTION, ATTR_SHEET_DEFINED, ATTR_INPUT_DISABLED_REASON, ATTR_TRAY_POSITION,
        ATTR_TRAY_STATUS}) {
    codes += std::to_string(persist::readAttribute(trayOne(), id)->intValue) + " ";
  }
  Resource sheet = trayOne().getResource(RemResourceTypeID{17}, false);
  return codes + std::to_string(persist::readAttribute(sheet, ATTR_MEDIA_TYPE_ID)->intValue);
}

// Three groups: extreme numbers and dates that are stored as given, values stored as another kind,
// and tray codes out of range. For another kind, the conversion rules decide: the text "true" has
// the integer 0 and so reads as a disabled flag, the text "twelve" reads as location 0, and the
// Boolean true as location 1.
std::vector<DocumentedValue> documentedValues() {
  using boost::posix_time::ptime;
  constexpr int kLowest = std::numeric_limits<int>::min();
  constexpr int kHighest = std::numeric_limits<int>::max();
  // One sink serves several entries and is kept alive by the lambdas that hold it. Each of these
  // entries takes the log when it is done, so the next one finds it empty.
  auto sink = std::make_shared<vosk::control::RecordingDynamicDeviceSettingsSink>();
  const auto withSink = [sink](RemLin& module) { module.setDynamicDeviceSettingsSink(sink); };
  // Makes the observer for one offset. A single offset goes out as two settings, 29 and 30, both
  // with the same value, before the stored one is read back.
  const auto shiftingOffset = [sink](int offset) {
    return [sink, offset](IRemAccess& a) {
      a.setShiftingOffset(offset);
      // Lets outstanding notifications finish before the log is taken; otherwise a late call could
      // be missed here and turn up in the next entry.
      persist::waitForNotifications();
      return sinkCalls(sink) + "stored " + std::to_string(a.getShiftingOffset());
    };
  };
  // Writes and reads back through the connector, so a limit cut to some range on either way would
  // show as a different number.
  const auto maxFillHeight = [](int height) {
    return [height](IRemAccess& a) {
      a.setMaxFillHeight(height);
      return std::to_string(a.getMaxFillHeight());
    };
  };
  const auto minFillLevel = [](int percentage) {
    return [percentage](IRemAccess& a) {
      a.setMinFillLevelPercentage(percentage);
      return std::to_string(a.getMinFillLevelPercentage());
    };
  };
  return {
      // No range is the module's: the fill limits and the offset are stored as given.
      {"MaxFillHeightLowest", asIs, maxFillHeight(kLowest), "-2147483648"},
      {"MaxFillHeightHighest", asIs, maxFillHeight(kHighest), "2147483647"},
      {"MinFillLevelPercentageNegative", asIs, minFillLevel(-1), "-1"},
      {"MinFillLevelPercentageAboveAHundred", asIs, minFillLevel(1000), "1000"},
      {"MinFillLevelPercentageLowest", asIs, minFillLevel(kLowest), "-2147483648"},
      {"ShiftingOffsetLowest", withSink, shiftingOffset(kLowest),
       "setDynamicDeviceSetting(29, -2147483648) setDynamicDeviceSetting(30, -2147483648) "
       "stored -2147483648"},
      {"ShiftingOffsetHighest", withSink, shiftingOffset(kHighest),
       "setDynamicDeviceSetting(29, 2147483647) setDynamicDeviceSetting(30, 2147483647) "
       "stored 2147483647"},
      // The module's own store is notified back and sent once more.
      {"HighVolumeModeOnThenOff", withSink,
       [sink](IRemAccess& a) {
         a.setHighVolumeModeEnabled(true);
         // Waiting between the two writes fixes the order 1, 1, 0, 0. Without it the echo of the
         // first store could arrive after the second write.
         persist::waitForNotifications();
         a.setHighVolumeModeEnabled(false);
         persist::waitForNotifications();
         return sinkCalls(sink) + "stored " + std::to_string(a.getHighVolumeModeEnabled());
       },
       "setDynamicDeviceSetting(54, 1) setDynamicDeviceSetting(54, 1) "
       "setDynamicDeviceSetting(54, 0) setDynamicDeviceSetting(54, 0) stored 0"},
      // The special values of a date are stored by name and read back as themselves.
      {"ShadingDateNotADateTime", asIs, writeShadingDate(ptime(boost::posix_time::not_a_date_time)),
       "not-a-date-time -> not-a-date-time"},
      {"ShadingDatePositiveInfinity", asIs, writeShadingDate(ptime(boost::posix_time::pos_infin)),
       "+infinity -> +infinity"},
      {"ShadingDateNegativeInfinity", asIs, writeShadingDate(ptime(boost::posix_time::neg_infin)),
       "-infinity -> -infinity"},
      {"ShadingDateEarliest", asIs, writeShadingDate(ptime(boost::posix_time::min_date_time)),
       "14000101T000000 -> 1400-Jan-01 00:00:00"},
      {"ShadingDateLatest", asIs, writeShadingDate(ptime(boost::posix_time::max_date_time)),
       "99991231T235959.999999 -> 9999-Dec-31 23:59:59.999999"},
      {"GradationDateNotADateTime", asIs,
       writeGradationDate(ptime(boost::posix_time::not_a_date_time)),
       "not-a-date-time -> not-a-date-time"},
      {"GradationDatePositiveInfinity", asIs,
       writeGradationDate(ptime(boost::posix_time::pos_infin)), "+infinity -> +infinity"},
      {"GradationDateNegativeInfinity", asIs,
       writeGradationDate(ptime(boost::posix_time::neg_infin)), "-infinity -> -infinity"},
      // Stored values of another kind: the module reads what the persistence
      // client answers for the kind it asks for (a Boolean is the integer
      // being non-zero; a text's integer is its atoi; an integer's text its
      // decimal form).
      {"EngineLoggingStoredAsTextTrue",
       store(engineSettings, ATTR_ENGINE_LOGGING_ENABLED, persist::textValue("true")),
       [](IRemAccess& a) { return std::to_string(a.getEngineLoggingEnabled()); }, "0"},
      {"EnvelopeKitStoredAsIntegerTwo",
       store(engineSettings, ATTR_QUARLINE_ENVELOPEKIT_INSTALLED, persist::integerValue(2)),
       [](IRemAccess& a) { return std::to_string(a.getEnvelopeKitInstalled()); }, "1"},
      {"LongSheetsStoredAsNegativeInteger",
       store(engineSettings, ATTR_LONG_SHEETS_SUPPORTED, persist::integerValue(-1)),
       [](IRemAccess& a) { return std::to_string(a.getLongSheetsSupported()); }, "1"},
      {"HighVolumeModeStoredAsTextOne",
       store(engineSettings, ATTR_HIGH_VOLUME_MODE_ENABLED, persist::textValue("1")),
       [](IRemAccess& a) { return std::to_string(a.getHighVolumeModeEnabled()); }, "1"},
      {"BundleNameStoredAsInteger",
       store(engineSettings, ATTR_AUTO_FW_UPGRADE_BUNDLE_NAME, persist::integerValue(7)),
       [](IRemAccess& a) { return a.getAutoFirmwareUpgradeBundleName(); }, "7"},
      {"BundleNameStoredAsBoolean",
       store(engineSettings, ATTR_AUTO_FW_UPGRADE_BUNDLE_NAME, persist::booleanValue(true)),
       [](IRemAccess& a) { return a.getAutoFirmwareUpgradeBundleName(); }, "true"},
      {"EngineSettingsItemIdStoredAsInteger",
       store(firstEngineSettingsItem, ATTR_ID_STRING, persist::integerValue(7)),
       [](IRemAccess& a) {
         // Joins the identifiers with a semicolon after each, so number, order and content are
         // compared at once.
         std::string ids;
         for (const auto& id : a.getEngineSettingsItemIds()) {
           ids += id + ";";
         }
         return ids;
       },
       "7;b;"},
      {"DfdErrorLocationStoredAsText",
       store(oemErrorLocation, ATTR_ID, persist::textValue("twelve")),
       [](IRemAccess& a) { return std::to_string(a.getDFDErrorLocation()); }, "0"},
      {"DfdErrorLocationStoredAsBoolean",
       store(oemErrorLocation, ATTR_ID, persist::booleanValue(true)),
       [](IRemAccess& a) { return std::to_string(a.getDFDErrorLocation()); }, "1"},
      {"MaxFillHeightStoredAsText",
       store(fillLevel, ATTR_MAX_FILL_HEIGHT_VALUE, persist::textValue("385")),
       [](IRemAccess& a) { return std::to_string(a.getMaxFillHeight()); }, "385"},
      // Stored tray codes outside their ranges read as unknown (lift, drawer) or
      // as the default (long edge; a plain medium).
      {"TrayWithCodesOutOfRange",
       [](RemLin&) {
         // Sets 7, 99 and -1 on the tray and 99 on its sheet. They read back as direction 0, lift
         // 3, drawer 0 and insert 0 without a tab, while the assignment, which is not touched,
         // stays 0.
         Resource tray = trayOne();
         persist::putAttribute(tray, ATTR_FEED_DIRECTION, persist::integerValue(7));
         persist::putAttribute(tray, ATTR_TRAY_POSITION, persist::integerValue(99));
         persist::putAttribute(tray, ATTR_TRAY_STATUS, persist::integerValue(-1));
         // The medium code belongs to the sheet below the tray, not to the tray itself.
         Resource sheet = tray.getResource(RemResourceTypeID{17}, false);
         persist::putAttribute(sheet, ATTR_MEDIA_TYPE_ID, persist::integerValue(99));
       },
       [](IRemAccess& a) { return trayFields(a.getTrays().at(1)); },
       "assign 0 direction 0 lift 3 drawer 0 insert 0 tab 0"},
      {"TrayPresentStoredAsText", store(trayOne, ATTR_PRESENT, persist::textValue("yes")),
       [](IRemAccess& a) { return std::to_string(a.getTrays().count(1)); }, "0"},
      {"TrayNumberStoredAsText", store(trayOne, ATTR_ID, persist::textValue("one")),
       [](IRemAccess& a) {
         // The text "one" has the integer 0, so the tray is listed under 0 and no longer under 1:
         // the counts 1 and 0 make "10".
         const auto trays = a.getTrays();
         return std::to_string(trays.count(0)) + std::to_string(trays.count(1));
       },
       "10"},
      // A tray's enumeration fields out of range are stored as the codes of
      // the field's default (long edge, no sheet, lift and drawer unknown; any
      // insert type but none is an insert), and read back as such.
      {"TrayWrittenWithFieldsOutOfRange", asIs,
       [](IRemAccess& a) {
         // Overwrites tray 1; the next line shows the codes this left in the model and what the
         // getter turns them into.
         a.setTray(1, trayOutOfRange());
         return storedTrayCodes() + " -> " + trayFields(a.getTrays().at(1));
       },
       "1 0 0 3 3 2 -> assign 1 direction 0 lift 3 drawer 0 insert 0 tab 0"},
      // A name is narrowed to the low byte of each character, so a name that
      // differs from another only above the low byte names the same item.
      {"ItemNameCollidingAfterNarrowing", asIs,
       [](IRemAccess& a) {
         // U+0165 has the low byte 0x65, the letter e, so the name narrows to engine_speed and the
         // value 77 is found under the plain name.
         a.setEngineInformationValue(L"engine_sp\u0165ed", 77);
         return std::to_string(a.getEngineInformationValue(L"engine_speed"));
       },
       "77"},
  };
}

class DocumentedValueTest : public ReliabilityTest,
                            public ::testing::WithParamInterface<DocumentedValue> {};

// Does not compare model dumps, since many of these entries write on purpose. What must stay away
// is a fatal record and a failed notification.
TEST_P(DocumentedValueTest, GivesItsDocumentedValueWithoutAReport) {
  const DocumentedValue& input = GetParam();
  input.prepare(*mModule);
  dml::dus::control::clearRecords();

  // Calls observe once, as some entries write before they read.
  EXPECT_EQ(input.observe(access()), input.expected);

  EXPECT_TRUE(recordsOf(RecordKind::Fatal).empty());
  // An error raised while a notification is handled would not show in the answer, so the collected
  // ones are checked as well.
  EXPECT_EQ(persist::notificationErrors(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Table, DocumentedValueTest, ::testing::ValuesIn(documentedValues()),
                         [](const auto& testCase) { return testCase.param.name; });

// ---- inputs the platform refuses: its error reaches the connector unchanged

struct PlatformRefusal {
  std::string name;
  std::function<void(RemLin&)> prepare;
  // The answer of a getter is dropped, since what counts is the error raised on the way to it.
  std::function<void(IRemAccess&)> call;
  std::string error;  // a part of the error's text
};

void PrintTo(const PlatformRefusal& input, std::ostream* out) { *out << input.name; }

// A name that names no item (empty, or too long for any) reaches a handle
// that names no resource, which the persistence client refuses.
std::vector<PlatformRefusal> platformRefusals() {
  // The long names consist of a harmless letter repeated, so they pass the check for delimiters
  // and get as far as the persistence client. The start of the error tells a write (setAttribute)
  // from a read (getAttribute). The later entries take away an attribute that a getter needs and
  // expect the client's complaint to name it.
  return {
      {"ItemNameEmpty", asIs, setItem(L""), "setAttribute: the handle names no resource"},
      {"ItemNameVeryLong", asIs, setItem(std::wstring(100000, L'a')),
       "setAttribute: the handle names no resource"},
      {"ItemNameEmptyRead", asIs, [](IRemAccess& a) { a.getEngineInformationValue(L""); },
       "getAttribute: the handle names no resource"},
      {"OutputIdEmpty", asIs,
       [](IRemAccess& a) { a.setPaperOutputEngineInformationValue(L"", L"sheets_delivered", 1); },
       "setAttribute: the handle names no resource"},
      {"OutputIdVeryLong", asIs,
       [](IRemAccess& a) {
         a.getPaperOutputEngineInformationValue(std::wstring(100000, L's'), L"sheets_delivered");
       },
       "getAttribute: the handle names no resource"},
      {"TrayWithSheetDefinedButNoSheet",
       [](RemLin&) {
         // Tray 4 has no sheet. Marking it as having one makes getTrays look for a child that is
         // not there.
         Resource tray = trayList().getResource(ATTR_ID, RemAttributeValue(4), false);
         persist::putAttribute(tray, ATTR_SHEET_DEFINED, persist::booleanValue(true));
       },
       [](IRemAccess& a) { a.getTrays(); }, "has no child of RES_SHEET"},
      {"TrayWithoutASlider", removeAttribute(trayOne, ATTR_SLIDER_MIN_X),
       [](IRemAccess& a) { a.getTrays(); }, "has no attribute ATTR_SLIDER_MIN_X"},
      {"EngineSettingsItemWithoutId", removeAttribute(firstEngineSettingsItem, ATTR_ID_STRING),
       [](IRemAccess& a) { a.getEngineSettingsItemIds(); }, "has no attribute ATTR_ID_STRING"},
      {"DfdErrorLocationWithoutId", removeAttribute(oemErrorLocation, ATTR_ID),
       [](IRemAccess& a) { a.getDFDErrorLocation(); }, "RES_VALUE (7) has no attribute ATTR_ID"},
      {"EngineLoggingMissing", removeAttribute(engineSettings, ATTR_ENGINE_LOGGING_ENABLED),
       [](IRemAccess& a) { a.getEngineLoggingEnabled(); },
       "has no attribute ATTR_ENGINE_LOGGING_ENABLED"},
      {"MaxFillHeightMissing", removeAttribute(fillLevel, ATTR_MAX_FILL_HEIGHT_VALUE),
       [](IRemAccess& a) { a.getMaxFillHeight(); }, "has no attribute ATTR_MAX_FILL_HEIGHT_VALUE"},
      {"MinFillLevelPercentageMissing", removeAttribute(fillLevel, ATTR_MIN_FILL_LEVEL_PERCENTAGE),
       [](IRemAccess& a) { a.getMinFillLevelPercentage(); },
       "has no attribute ATTR_MIN_FILL_LEVEL_PERCENTAGE"},
      {"ShiftingOffsetMissing", removeAttribute(engineSettings, ATTR_SET_SHIFTING_OFFSET),
       [](IRemAccess& a) { a.getShiftingOffset(); }, "has no attribute ATTR_SET_SHIFTING_OFFSET"},
  };
}

class PlatformRefusalTest : public ReliabilityTest,
                            public ::testing::WithParamInterface<PlatformRefusal> {};

TEST_P(PlatformRefusalTest, PassesThePlatformErrorOnAndWritesNothing) {
  const PlatformRefusal& input = GetParam();
  input.prepare(*mModule);
  const std::string before = modelDump();
  dml::dus::control::clearRecords();

  // A marker that stays if the call raises nothing, so that the failure says so.
  std::string error = "nothing raised";
  // Catches the persistence client's error type alone. A FatalError or another exception would
  // leave the test body and fail the test, which is how a translated error would show.
  try {
    input.call(access());
  } catch (const zel::ctlrsvc::persistlib::PersistError& raised) {
    error = raised.what();
  }

  EXPECT_NE(error, "nothing raised");
  // Looks for a part of the text and prints the whole error when it is not found.
  EXPECT_NE(error.find(input.error), std::string::npos) << error;
  // The module must not add a report of its own to an error it merely passes on.
  EXPECT_TRUE(recordsOf(RecordKind::Fatal).empty());
  EXPECT_EQ(modelDump(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, PlatformRefusalTest, ::testing::ValuesIn(platformRefusals()),
                         [](const auto& testCase) { return testCase.param.name; });

// The sink setters need the system configuration: before registration they
// are refused with their report and build nothing; an empty sink is taken.
TEST(SinkSettersBeforeRegistrationTest, AreRefusedAndBuildNothing) {
  resetStandIns();
  eictl::addItem("dfd_in_velocity", 120);
  persist::loadModelFile(fixturePath("reliability_model.json"));
  // Deliberately left unregistered: registration would supply the system configuration whose
  // absence is tested.
  auto module = std::make_shared<RemLin>();

  // The first of each pair is used twice, as the trace of a failure and as the end of the function
  // name expected in the record, so it must match the method exactly. The lambdas refer to module,
  // which outlives the loop.
  for (const auto& [name, call] : std::vector<std::pair<std::string, std::function<void()>>>{
           {"setDFDSettingsSink",
            [&] {
              module->setDFDSettingsSink(
                  std::make_shared<vosk::control::RecordingDFDSettingsSink>());
            }},
           {"setDynamicDeviceSettingsSink", [&] {
              module->setDynamicDeviceSettingsSink(
                  std::make_shared<vosk::control::RecordingDynamicDeviceSettingsSink>());
            }}}) {
    SCOPED_TRACE(name);
    dml::dus::control::clearRecords();
    // Stays empty if the setter raises nothing, and then fails the comparison below.
    std::string report;
    try {
      call();
    } catch (const FatalError& error) {
      report = error.what();
    }
    EXPECT_EQ(report, "mSystemConfigAccess not set");
    ASSERT_EQ(recordsOf(RecordKind::Fatal).size(), 1U);
    EXPECT_EQ(recordsOf(RecordKind::Fatal)[0].function,
              "zel::dvcprx::vosk_morvek::RemLin::" + name);
  }
  // A setter that built its object before checking would leave a subscription or a connection
  // behind.
  EXPECT_EQ(persist::subscriptionCount(), 0U);
  EXPECT_EQ(eictl::connectedCount(), 0U);
  EXPECT_NO_THROW(module->setDFDSettingsSink(nullptr));
  EXPECT_NO_THROW(module->setDynamicDeviceSettingsSink(nullptr));
  // An empty sink is taken but brings no dynamic settings into being, so sending them still fails.
  EXPECT_THROW(module->sendAllDynamicDeviceSettings(), FatalError);
  module.reset();
  resetStandIns();
}

// Every entry below a directory with what identifies its state: its kind,
// permission bits, and a file's text or a link's target.
std::vector<std::string> treeOf(const fs::path& root) {
  std::vector<std::string> entries;
  // The iterator lists a link to a directory but does not go into it, so what lies behind the link
  // is not counted a second time.
  for (fs::recursive_directory_iterator entry(root), end; entry != end; ++entry) {
    const fs::path& path = entry->path();
    // Describes the link itself; the plain status would follow it and report the target's kind.
    const fs::file_status status = fs::symlink_status(path);
    // Paths are relative to the root, so each line starts with the name of a top-level entry. The
    // filter for the marker in the test below relies on that.
    std::string line = path.lexically_relative(root).string() + " " +
                       std::to_string(permissionsOf(path)) + " " +
                       std::to_string(static_cast<int>(status.type()));
    if (fs::is_symlink(status)) {
      line += " -> " + fs::read_symlink(path).string();
    } else if (fs::is_regular_file(status)) {
      std::ifstream file(path.string());
      line += " " + std::string(std::istreambuf_iterator<char>(file), {});
    }
    entries.push_back(line);
  }
  // Directory order is not defined, so sorting is what makes two listings of the same tree equal.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The marker directory holds links to a directory and to a file elsewhere
// when the policy turns automatic: the links go as links, and what they point
// to (read-only entries included) stays as it was.
TEST_F(BadInputTest, LinksInsideTheMarkerDirectoryAreRemovedAsLinksWhenThePolicyTurnsAutomatic) {
  if (!canMakeSymbolicLinks()) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  const fs::path marker = markerPathIn(mScratch.path());
  // Brings the module to the manual policy first, since the notification that follows is what
  // creates the marker directory.
  sysconfig::setUpgradingAllowed(false);
  ASSERT_EQ(sysconfig::fireControllerNotification(2), "");
  // Must be a directory in its own right and not a link to one, because the test goes on to put
  // its links inside.
  ASSERT_TRUE(fs::is_directory(fs::symlink_status(marker)));

  const fs::path outside = mScratch.path() / "outside";
  makeDirectory(outside);
  writeFile(outside / "notes");
  makeDirectory(outside / "nested");
  // A read-only file, followed by a directory without write permission: a removal that went
  // through the link and loosened permissions on its way would show in the bits, even if it
  // deleted nothing.
  writeFile(outside / "nested" / "read-only", 0444);
  makeDirectory(outside / "locked", 0555);
  fs::create_directory_symlink(outside, marker / "link-to-directory");
  fs::create_symlink(outside / "notes", marker / "link-to-file");
  // An ordinary file beside the links, so that the directory also has content of its own to be
  // removed.
  writeFile(marker / "own");
  // Taken once the links exist and before the policy changes.
  const std::vector<std::string> outsideBefore = treeOf(outside);
  // Everything of the working directory but the marker and what it holds.
  std::vector<std::string> elsewhere = treeOf(mScratch.path());
  elsewhere.erase(std::remove_if(elsewhere.begin(), elsewhere.end(),
                                 [&marker](const std::string& entry) {
                                   // True for an entry that starts with the marker's name, which
                                   // covers the marker itself and all paths below it.
                                   return entry.rfind(marker.filename().string(), 0) == 0;
                                 }),
                  elsewhere.end());
  // Besides what it holds, the outside directory is itself an entry: 4 entries within it and 1 for
  // it make 5. A different number would mean the filter took too much or too little.
  ASSERT_EQ(elsewhere.size(), outsideBefore.size() + 1);
  const std::string modelBefore = modelDump();
  dml::dus::control::clearRecords();

  sysconfig::setUpgradingAllowed(true);
  EXPECT_EQ(sysconfig::fireControllerNotification(2), "");

  // Asks for the status without following links, so that even a dangling link in the marker's
  // place would count as still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(marker)));
  EXPECT_EQ(treeOf(outside), outsideBefore);
  // Compares with the listing that left the marker out, so the marker must be gone whole and
  // nothing new may have appeared beside it.
  EXPECT_EQ(treeOf(mScratch.path()), elsewhere);
  EXPECT_EQ(modelDump(), modelBefore);
  EXPECT_TRUE(recordsOf(RecordKind::Fatal).empty());
  EXPECT_TRUE(recordsOf(RecordKind::Trace).empty());
  EXPECT_FALSE(mModule->isUpgradingPolicyManual());
}

// Stored values that have no name on the connector's side but a fixed answer.
TEST_F(BadInputTest, StoredDieConfigurationOutOfRangeReadsAsPunchWithoutAReport) {
  // The value 5 is written past the module, straight into the model, to get a code that stands
  // outside the named configurations.
  Resource settings = engineSettings();
  persist::putAttribute(settings, ATTR_KOLTRA_DIE_CONFIGURATION, persist::integerValue(5));
  const std::string before = modelDump();

  EXPECT_EQ(access().getKoltraDieConfiguration(), vosk::KOLTRA_DIE_CONFIGURATION_PUNCH);

  EXPECT_TRUE(recordsOf(RecordKind::Fatal).empty());
  // The getter must not put the stored 5 right while reading it.
  EXPECT_EQ(modelDump(), before);
}

// A stored date text that does not read: either date getter raises the date
// library's error to the connector, reports nothing and writes nothing.
TEST_F(BadInputTest, UnreadableDateTextsRaiseTheParseErrorAndWriteNothing) {
  struct Getter {
    const char* name;
    RemAttributeIDEnum attribute;
    // A pointer to the interface's method, so the one loop below runs both getters through the
    // connector.
    boost::posix_time::ptime (IRemAccess::*read)();
  } const getters[] = {
      {"getDateTimeLastShadingCorrection", ATTR_DATE_TIME_LAST_SHADING_CORRECTION,
       &IRemAccess::getDateTimeLastShadingCorrection},
      {"getDateTimeLastAutoGradationAdjustment", ATTR_DATE_TIME_LAST_AUTO_GRADATION_ADJUSTMENT,
       &IRemAccess::getDateTimeLastAutoGradationAdjustment},
  };
  for (const Getter& getter : getters) {
    // Each text fails in its own way: a month of 13, a date without a time, separators where the
    // compact form has none, plain words, a lone T, a letter among the digits, and a beginning of
    // the special name not-a-date-time.
    for (const char* text : {"20191331T101500", "20190131", "2019-01-31T10:15:00", "garbage", "T",
                             "2019013xT101500", "not-a-date"}) {
      SCOPED_TRACE(std::string(getter.name) + " of " + text);
      Resource settings = engineSettings();
      // Overwrites the text of the round before. For the gradation date, which the model does not
      // hold, the first round adds the attribute.
      persist::putAttribute(settings, getter.attribute, persist::textValue(text));
      // Taken anew in each round, since the stored text has just changed.
      const std::string before = modelDump();
      dml::dus::control::clearRecords();

      // Asks for no more than std::exception, so it holds whichever error a text leads to.
      EXPECT_THROW((access().*getter.read)(), std::exception);

      EXPECT_TRUE(recordsOf(RecordKind::Fatal).empty());
      EXPECT_EQ(modelDump(), before);
    }
  }
}

// Attribute texts from outside: atoi's result is undefined when the number
// does not fit an int, so such a text saturates instead of wrapping around.
struct AttributeText {
  const char* text;
  // What getIntValue must give for the text.
  int integer;
};

TEST(AttributeValueTextTest, IntegerOfATextIsAtoisWhereDefinedAndSaturatesBeyond) {
  // In "  +12abc" the blanks and the sign are passed over and reading stops at the a, which gives
  // 12. 4294967297 is 2 to the 32nd plus 1 and would wrap to 1, so it tells saturating from
  // wrapping. The lowest int is written as a subtraction because 2147483648 alone does not fit an
  // int.
  const std::vector<AttributeText> cases = {
      {"-5", -5},
      {"  +12abc", 12},
      {"", 0},
      {"abc", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"4294967297", 2147483647},
      {"99999999999999999999", 2147483647},
      {"-99999999999999999999", -2147483647 - 1},
  };
  for (const auto& testCase : cases) {
    const RemAttributeValue value(testCase.text);
    EXPECT_EQ(value.getIntValue(), testCase.integer) << '"' << testCase.text << '"';
    // Asking for the integer must leave the text as it was given, even where the number saturates,
    // and must not change the kind.
    EXPECT_EQ(value.getText(), testCase.text);
    EXPECT_EQ(value.getKind(), RemAttributeValue::kKindString);
  }
}

}  // namespace
}  // namespace vm::test
