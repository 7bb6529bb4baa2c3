// The benchmarks' copies of the setting tables (bench/src/Tables.h, plain
// arrays their baselines walk) against the module's own tables, row for row
// in the module's iteration order, so that a benchmark never measures a
// table the module does not have.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Tables.h"
#include "dynamicdevicesettings.h"
#include "remdfdsettings.h"

namespace vm::test {
namespace {

using zel::dvcprx::vosk_morvek::DfdSettingTable;
using zel::dvcprx::vosk_morvek::DynamicSettingTable;

TEST(BenchTablesTest, TheBenchmarksTablesAreTheModulesRowForRow) {
  std::vector<std::pair<int, int>> benchDynamic;
  benchDynamic.reserve(vm::bench::kDynamicSettingEntries.size());
  for (const auto& entry : vm::bench::kDynamicSettingEntries) {
    benchDynamic.emplace_back(entry.attribute, entry.setting);
  }
  std::vector<std::pair<int, int>> moduleDynamic;
  for (const auto& [attribute, setting] : DynamicSettingTable) {
    moduleDynamic.emplace_back(attribute, setting);
  }
  EXPECT_EQ(benchDynamic, moduleDynamic);

  std::vector<std::pair<std::string, int>> benchDfd;
  benchDfd.reserve(vm::bench::kDfdEntries.size());
  for (const auto& entry : vm::bench::kDfdEntries) {
    benchDfd.emplace_back(entry.name, entry.number);
  }
  EXPECT_EQ(benchDfd, (std::vector<std::pair<std::string, int>>(DfdSettingTable.begin(),
                                                                DfdSettingTable.end())));
  for (const char* name : vm::bench::kItemsOutsideTheTable) {
    EXPECT_EQ(DfdSettingTable.count(name), 0U) << name;
  }
}

}  // namespace
}  // namespace vm::test
