#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ReliabilityTest.h"
#include "connector_control/RecordingSinks.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"
#include "sysconfig_control/SystemConfigControl.h"
#include "tepi/TrayInfo.h"
#include "vosk_morvek/FatalError.h"

namespace vm::test {
namespace {

namespace fs = boost::filesystem;
namespace persist = zel::ctlrsvc::persistlib::control;
namespace sysconfig = zel::iface::sysconfig::control;
using dml::dus::control::RecordKind;
using zel::ctlrsvc::persistlib::Resource;
using zel::dvcprx::vosk_morvek::FatalError;
using zel::dvcprx::vosk_morvek::IRemAccess;
using zel::dvcprx::vosk_morvek::RemLin;
using namespace zel::iface::tepi;
namespace vm = zel::dvcprx::vosk_morvek;

constexpr const char* kRefusedItem =
    "Refused engine information item name: it holds a path delimiter or a control character";
constexpr const char* kRefusedOutput =
    "Refused paper output identifier: it holds a path delimiter or a control character";

// One bad input: how the model or module is brought into it, the connector's
// call, and the one fatal error report it must give.
struct BadInput {
  std::string name;
  std::function<void(RemLin&)> prepare;
  std::function<void(IRemAccess&)> call;
  std::string report;
};

void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

void asIs(RemLin&) {}

Resource engineSettings() { return Resource::getRoot().getResource(RemResourceTypeID{165}, false); }

Resource tonerLevels() { return engineSettings().getResource(RemResourceTypeID{297}, false); }

Resource deathMensSwitch() { return engineSettings().getResource(RemResourceTypeID{166}, false); }

std::function<void(RemLin&)> storeInteger(Resource (*resource)(), RemAttributeIDEnum id,
                                          int value) {
  return [resource, id, value](RemLin&) {
    Resource target = resource();
    persist::putAttribute(target, id, persist::integerValue(value));
  };
}

std::function<void(RemLin&)> removeAttribute(Resource (*resource)(), RemAttributeIDEnum id) {
  return [resource, id](RemLin&) {
    Resource target = resource();
    persist::removeAttribute(target, id);
  };
}

std::function<void(IRemAccess&)> setItem(const std::wstring& name) {
  return [name](IRemAccess& a) { a.setEngineInformationValue(name, 1); };
}

std::vector<BadInput> badInputs() {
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
         a.setPaperOutputEngineInformationValue(L"stacker1]", L"sheets_delivered", 1);
       },
       kRefusedOutput},
      {"OutputIdReadWithControlCharacter", asIs,
       [](IRemAccess& a) {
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
       [](IRemAccess& a) { a.setReplacementLevel(CONSUMABLE_WASTE_TONER, vm::TONER_LEVEL_LOW); },
       "Unsupported toner: CONSUMABLE_WASTE_TONER"},
      {"WriteLevelOfANegativeConsumable", asIs,
       [](IRemAccess& a) {
         a.setReplacementLevel(static_cast<Consumable>(-1), vm::TONER_LEVEL_LOW);
       },
       "Unsupported toner: CONSUMABLE_-1"},
      // The toner is checked first: of two bad arguments, it is the one reported.
      {"WriteLevelOutOfRangeOfAConsumableOutOfRange", asIs,
       [](IRemAccess& a) {
         a.setReplacementLevel(static_cast<Consumable>(99), static_cast<vm::TonerLevel>(4));
       },
       "Unsupported toner: CONSUMABLE_99"},
      {"WriteLevelOfTheLowestNumber", asIs,
       [](IRemAccess& a) {
         a.setReplacementLevel(CONSUMABLE_TONER_CYAN,
                               static_cast<vm::TonerLevel>(std::numeric_limits<int>::min()));
       },
       "Unsupported level: -2147483648"},
      {"WriteLevelOfAConsumableOutOfRange", asIs,
       [](IRemAccess& a) {
         a.setReplacementLevel(static_cast<Consumable>(99), vm::TONER_LEVEL_LOW);
       },
       "Unsupported toner: CONSUMABLE_99"},
      {"WriteLevelAboveTheRange", asIs,
       [](IRemAccess& a) {
         a.setReplacementLevel(CONSUMABLE_TONER_CYAN, static_cast<vm::TonerLevel>(4));
       },
       "Unsupported level: 4"},
      {"WriteLevelBelowTheRange", asIs,
       [](IRemAccess& a) {
         a.setReplacementLevel(CONSUMABLE_TONER_CYAN, static_cast<vm::TonerLevel>(-1));
       },
       "Unsupported level: -1"},
      {"StoredLevelOutOfRange", storeInteger(tonerLevels, ATTR_TONER_REPLACEMENT_LEVEL_C, 7),
       [](IRemAccess& a) { a.getReplacementLevel(CONSUMABLE_TONER_CYAN); }, "Cannot convert 7"},
      {"ReadLevelThatIsMissing", removeAttribute(tonerLevels, ATTR_TONER_REPLACEMENT_LEVEL_K),
       [](IRemAccess& a) { a.getReplacementLevel(CONSUMABLE_TONER_BLACK); },
       "No toner replacement level defined for CONSUMABLE_TONER_BLACK"},
      {"WriteLevelThatIsMissing", removeAttribute(tonerLevels, ATTR_TONER_REPLACEMENT_LEVEL_K),
       [](IRemAccess& a) { a.setReplacementLevel(CONSUMABLE_TONER_BLACK, vm::TONER_LEVEL_EMPTY); },
       "No toner replacement level defined for ATTR_TONER_REPLACEMENT_LEVEL_K"},
      {"WriteDeathMensSwitchOutOfRange", asIs,
       [](IRemAccess& a) { a.setDeathMensSwitchState(static_cast<vm::DeathMensSwitchState>(3)); },
       "Unsupported deathMensSwitch: 3"},
      {"WriteDeathMensSwitchBelowTheRange", asIs,
       [](IRemAccess& a) { a.setDeathMensSwitchState(static_cast<vm::DeathMensSwitchState>(-1)); },
       "Unsupported deathMensSwitch: -1"},
      {"WriteDeathMensSwitchOfTheHighestNumber", asIs,
       [](IRemAccess& a) {
         a.setDeathMensSwitchState(
             static_cast<vm::DeathMensSwitchState>(std::numeric_limits<int>::max()));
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
         a.setDFDSettingsSink(std::make_shared<vm::control::RecordingDFDSettingsSink>());
       },
       "mSystemConfigAccess not set"},
  };
}

class BadInputTest : public ReliabilityTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputTest, GivesItsFatalErrorReportAndWritesNothing) {
  const BadInput& input = GetParam();
  input.prepare(*mModule);
  const std::string before = modelDump();
  dml::dus::control::clearRecords();

  EXPECT_THROW(
      {
        try {
          input.call(access());
        } catch (const FatalError& error) {
          EXPECT_EQ(error.what(), input.report);
          EXPECT_EQ(error.payload(), 0);
          throw;
        }
      },
      FatalError);

  const auto fatals = recordsOf(RecordKind::Fatal);
  ASSERT_EQ(fatals.size(), 1U);
  EXPECT_EQ(fatals[0].message, input.report);
  EXPECT_EQ(fatals[0].component, "VOSK_MORVEK");
  EXPECT_EQ(modelDump(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(badInputs()),
                         [](const auto& testCase) { return testCase.param.name; });

// Every entry below a directory with what identifies its state: its kind,
// permission bits, and a file's text or a link's target.
std::vector<std::string> treeOf(const fs::path& root) {
  std::vector<std::string> entries;
  for (fs::recursive_directory_iterator entry(root), end; entry != end; ++entry) {
    const fs::path& path = entry->path();
    const fs::file_status status = fs::symlink_status(path);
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
  sysconfig::setUpgradingAllowed(false);
  ASSERT_EQ(sysconfig::fireControllerNotification(2), "");
  ASSERT_TRUE(fs::is_directory(fs::symlink_status(marker)));

  const fs::path outside = mScratch.path() / "outside";
  makeDirectory(outside);
  writeFile(outside / "notes");
  makeDirectory(outside / "nested");
  writeFile(outside / "nested" / "read-only", 0444);
  makeDirectory(outside / "locked", 0555);
  fs::create_directory_symlink(outside, marker / "link-to-directory");
  fs::create_symlink(outside / "notes", marker / "link-to-file");
  writeFile(marker / "own");
  const std::vector<std::string> outsideBefore = treeOf(outside);
  // Everything of the working directory but the marker and what it holds.
  std::vector<std::string> elsewhere = treeOf(mScratch.path());
  elsewhere.erase(std::remove_if(elsewhere.begin(), elsewhere.end(),
                                 [&marker](const std::string& entry) {
                                   return entry.rfind(marker.filename().string(), 0) == 0;
                                 }),
                  elsewhere.end());
  ASSERT_EQ(elsewhere.size(), outsideBefore.size() + 1);
  const std::string modelBefore = modelDump();
  dml::dus::control::clearRecords();

  sysconfig::setUpgradingAllowed(true);
  EXPECT_EQ(sysconfig::fireControllerNotification(2), "");

  EXPECT_FALSE(fs::exists(fs::symlink_status(marker)));
  EXPECT_EQ(treeOf(outside), outsideBefore);
  EXPECT_EQ(treeOf(mScratch.path()), elsewhere);
  EXPECT_EQ(modelDump(), modelBefore);
  EXPECT_TRUE(recordsOf(RecordKind::Fatal).empty());
  EXPECT_TRUE(recordsOf(RecordKind::Trace).empty());
  EXPECT_FALSE(mModule->isUpgradingPolicyManual());
}

// Stored values that have no name on the connector's side but a fixed answer.
TEST_F(BadInputTest, StoredDieConfigurationOutOfRangeReadsAsPunchWithoutAReport) {
  Resource settings = engineSettings();
  persist::putAttribute(settings, ATTR_KOLTRA_DIE_CONFIGURATION, persist::integerValue(5));
  const std::string before = modelDump();

  EXPECT_EQ(access().getKoltraDieConfiguration(), vm::KOLTRA_DIE_CONFIGURATION_PUNCH);

  EXPECT_TRUE(recordsOf(RecordKind::Fatal).empty());
  EXPECT_EQ(modelDump(), before);
}

// A stored date text that does not read: the getter raises the date
// library's error to the connector, reports nothing and writes nothing.
TEST_F(BadInputTest, UnreadableDateTextsRaiseTheParseErrorAndWriteNothing) {
  for (const char* text : {"20191331T101500", "20190131", "2019-01-31T10:15:00", "garbage", "T",
                           "2019013xT101500", "not-a-date"}) {
    SCOPED_TRACE(text);
    Resource settings = engineSettings();
    persist::putAttribute(settings, ATTR_DATE_TIME_LAST_SHADING_CORRECTION,
                          persist::textValue(text));
    const std::string before = modelDump();
    dml::dus::control::clearRecords();

    EXPECT_THROW(access().getDateTimeLastShadingCorrection(), std::exception);

    EXPECT_TRUE(recordsOf(RecordKind::Fatal).empty());
    EXPECT_EQ(modelDump(), before);
  }
}

// Attribute texts from outside: atoi's result is undefined when the number
// does not fit an int, so such a text saturates instead of wrapping around.
struct AttributeText {
  const char* text;
  int integer;
};

TEST(AttributeValueTextTest, IntegerOfATextIsAtoisWhereDefinedAndSaturatesBeyond) {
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
    EXPECT_EQ(value.getText(), testCase.text);
    EXPECT_EQ(value.getKind(), RemAttributeValue::kKindString);
  }
}

}  // namespace
}  // namespace vm::test
