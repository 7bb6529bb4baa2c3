// Checks the reference page of the numbers a sink receives
// (docs/sink-numbers.md) against the module's own tables and behaviour, so
// that the page cannot drift from what the module sends.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ModuleTest.h"
#include "PageTables.h"
#include "Resources.h"
#include "SharedNames.h"
#include "connector_control/RecordingSinks.h"
#include "dynamicdevicesettings.h"
#include "persist_control/ModelControl.h"
#include "remdfdsettings.h"
#include "sysconfig_control/SystemConfigControl.h"

namespace vm::test {
namespace {

using zel::dvcprx::vosk_morvek::DfdSettingTable;
using zel::dvcprx::vosk_morvek::DynamicDeviceSettings;
using zel::dvcprx::vosk_morvek::DynamicSettingTable;
using zel::dvcprx::vosk_morvek::control::RecordingDynamicDeviceSettingsSink;
using zel::dvcprx::vosk_morvek::control::SinkCall;

using Row = PageRow;
using Numbers = std::set<int>;

// Compares numbers parsed from the page's tables, which are found by the names below, with two
// sources: the module's static setting tables, and the calls that reach a recording sink. The
// plain tests match page and table entries and then require the tables of one kind to cover every
// number from 0 to the last without overlap. The fixture tests run the module's code on a loaded
// model and compare the settings that arrive with the page's derived list and its withheld marks.
constexpr const char* kTableSettings = "Dynamic device settings from the persisted attributes";
constexpr const char* kDerivedSettings = "Dynamic device settings the module derives";
constexpr const char* kSettingsNeverSent = "Dynamic device setting numbers never sent";
constexpr const char* kDfdSettings = "DFD settings";
constexpr const char* kDfdSettingsNeverSent = "DFD setting numbers never sent";
// Inclusive upper end: the partition is checked against 0 to 63, so a setting numbered 64 fails
// the test until this constant is raised too.
constexpr int kLastSetting = 63;
constexpr int kLastDfdSetting = 45;

// std::stoi throws on a cell that does not start with a number, and at(0) throws on an empty row,
// so a malformed page ends the test instead of being skipped.
Numbers firstColumn(const std::vector<Row>& rows) {
  Numbers numbers;
  for (const Row& row : rows) {
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A repeated number is reported and the set keeps one copy.
    EXPECT_TRUE(numbers.insert(std::stoi(row.at(0))).second) << row.at(0) << " listed twice";
  }
  return numbers;
}

Numbers range(int first, int last) {
  Numbers numbers;
  for (int number = first; number <= last; ++number) {
    numbers.insert(number);
  }
  return numbers;
}

// Every number from 0 to the last is in exactly one of the parts.
void expectPartition(const std::vector<Numbers>& parts, int last) {
  Numbers all;
  // The sum of the sizes reveals overlaps that the union hides: {0,1} and {1,2} with last 2 give
  // the full union {0,1,2}, but a count of 4 against 3.
  std::size_t count = 0;
  for (const Numbers& part : parts) {
    all.insert(part.begin(), part.end());
    count += part.size();
  }
  EXPECT_EQ(all, range(0, last));
  EXPECT_EQ(count, all.size()) << "a number is listed in two tables";
}

TEST(SinkNumbersPageTest, ListsTheDynamicSettingTableEntryForEntry) {
  std::vector<std::tuple<int, std::string, int>> listed;
  for (const Row& row : tableUnder(VM_SINK_NUMBERS_PAGE, kTableSettings)) {
    // operator[] does not check bounds, so the row width must be settled first.
    ASSERT_EQ(row.size(), 4U);
    listed.emplace_back(std::stoi(row[0]), row[1], std::stoi(row[2]));
  }
  std::vector<std::tuple<int, std::string, int>> table;
  for (const auto& [attribute, setting] : DynamicSettingTable) {
    table.emplace_back(setting, ToString(attribute), static_cast<int>(attribute));
  }
  // Sorting both sides makes the page's row order irrelevant, while vectors, unlike sets, still
  // expose an entry listed twice.
  std::sort(listed.begin(), listed.end());
  std::sort(table.begin(), table.end());
  EXPECT_EQ(listed, table);
}

TEST(SinkNumbersPageTest, PlacesEveryDynamicSettingNumberInOneTable) {
  Numbers tableSettings;
  for (const auto& entry : DynamicSettingTable) {
    tableSettings.insert(entry.second);
  }
  expectPartition({tableSettings, firstColumn(tableUnder(VM_SINK_NUMBERS_PAGE, kDerivedSettings)),
                   firstColumn(tableUnder(VM_SINK_NUMBERS_PAGE, kSettingsNeverSent))},
                  kLastSetting);
}

TEST(SinkNumbersPageTest, ListsTheDfdSettingTableAndSettingZero) {
  std::vector<std::pair<std::string, int>> listed;
  Numbers others;
  for (const Row& row : tableUnder(VM_SINK_NUMBERS_PAGE, kDfdSettings)) {
    ASSERT_EQ(row.size(), 2U);
    // True only when the name starts with "dfd_", since rfind from position 0 can match nowhere
    // later.
    if (row[1].rfind("dfd_", 0) == 0) {
      listed.emplace_back(row[1], std::stoi(row[0]));
    } else {
      others.insert(std::stoi(row[0]));
    }
  }
  std::sort(listed.begin(), listed.end());
  // Taken in the table's own iteration order, so the comparison needs that order to ascend by
  // name, as the sorted page rows do.
  const std::vector<std::pair<std::string, int>> table(DfdSettingTable.begin(),
                                                       DfdSettingTable.end());
  EXPECT_EQ(listed, table);
  EXPECT_EQ(others, Numbers{0});

  Numbers tableSettings;
  for (const auto& entry : DfdSettingTable) {
    tableSettings.insert(entry.second);
  }
  expectPartition(
      {tableSettings, others, firstColumn(tableUnder(VM_SINK_NUMBERS_PAGE, kDfdSettingsNeverSent))},
      kLastDfdSetting);
}

// The model holds none of the table's attributes, so a full send with
// shredding on carries the derived settings alone.
class SinkNumbersBehaviourTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    loadModel("dynamic_device_settings_model.json");
    sysconfig::setShreddingAllowed(true);
    mModule->registerModule();
    // The alias Resource is declared further down; member function bodies see the whole class.
    Resource shredding = shreddingSettings();
    persist::putAttribute(shredding, ATTR_ENABLED, persist::integerValue(1));
    mSink = std::make_shared<RecordingDynamicDeviceSettingsSink>();
  }

  using Resource = zel::ctlrsvc::persistlib::Resource;

  Numbers settingsSent() const {
    Numbers settings;
    for (const SinkCall& call : mSink->log().calls()) {
      if (call.kind == SinkCall::Kind::DynamicDeviceSetting) {
        settings.insert(call.setting);
      }
    }
    return settings;
  }

  std::shared_ptr<RecordingDynamicDeviceSettingsSink> mSink;
};

TEST_F(SinkNumbersBehaviourTest, AFullSendWithoutTableAttributesSendsTheDerivedSettings) {
  access().setDynamicDeviceSettingsSink(mSink);
  access().sendAllDynamicDeviceSettings();

  EXPECT_EQ(settingsSent(), firstColumn(tableUnder(VM_SINK_NUMBERS_PAGE, kDerivedSettings)));
}

TEST_F(SinkNumbersBehaviourTest, TheSettingsMarkedWithheldAreTheOnesPrinterOnlyHoldsBack) {
  Numbers marked;
  for (const Row& row : tableUnder(VM_SINK_NUMBERS_PAGE, kTableSettings)) {
    if (row.at(3) == "withheld") {
      marked.insert(std::stoi(row[0]));
    }
  }
  auto settings = std::make_shared<DynamicDeviceSettings>(mSink, true);
  settings->disableScannerSettings();

  Numbers withheld;
  // The log is cleared before each send, so an empty log afterwards means that this one attribute
  // was held back.
  for (const auto& [attribute, setting] : DynamicSettingTable) {
    mSink->log().clear();
    settings->sendOne(attribute, 1);
    if (mSink->log().size() == 0) {
      withheld.insert(setting);
    }
  }
  EXPECT_EQ(withheld, marked);
}

}  // namespace
}  // namespace vm::test
