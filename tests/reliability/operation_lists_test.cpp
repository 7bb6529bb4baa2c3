// The lists of the interface's operations kept outside IRemAccess.h (the
// fault-injection lists and the rows of docs/reliability.md) against the
// header's declarations: none may leave an operation out or reorder them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "InterfaceOperations.h"
#include "PageTables.h"
#include "ReliabilityTest.h"

namespace vm::test {
namespace {

// The operations whose faults other suites of this program inject, as the
// page names those suites. Kept by hand: a new operation that is in neither
// fault list must be added here with the suite that covers it.
struct FaultedElsewhere {
  const char* operation;
  const char* pageName;  // as the page's fault-injection column names the suite
  const char* suite;     // the suite of this program
};
constexpr FaultedElsewhere kFaultedElsewhere[] = {
    {"setDynamicDeviceSettingsSink", "DynamicSinkFault.", "DynamicSinkFaultTest"},
    {"setDFDSettingsSink", "EngineInformationFault.", "EngineInformationFaultTest"},
    {"sendAllDFDSettings", "EngineInformationFault.", "EngineInformationFaultTest"},
    {"isUpgradingPolicyManual", "ConfigurationFault.", "ConfigurationFaultTest"},
};

// The page's short name of each list's parameterised suite.
constexpr const char* kPersistenceFault = "PersistenceFault/";
constexpr const char* kDynamicSettingsFault = "DynamicSettingsFault/";

std::vector<std::string> namesOf(const std::vector<ConnectorCall>& calls) {
  std::vector<std::string> names;
  names.reserve(calls.size());
  for (const ConnectorCall& call : calls) {
    names.push_back(call.name);
  }
  return names;
}

// The interface's operations that are in names, in the interface's order.
std::vector<std::string> inInterfaceOrder(const std::vector<std::string>& names) {
  std::vector<std::string> ordered;
  for (const std::string& operation : interfaceOperations()) {
    if (std::find(names.begin(), names.end(), operation) != names.end()) {
      ordered.push_back(operation);
    }
  }
  return ordered;
}

bool hasSuite(const std::string& name) {
  const ::testing::UnitTest& program = *::testing::UnitTest::GetInstance();
  for (int index = 0; index < program.total_test_suite_count(); ++index) {
    if (program.GetTestSuite(index)->name() == name) {
      return true;
    }
  }
  return false;
}

TEST(OperationListsTest, EveryOperationHasItsFaultsInjectedAndTheListsKeepTheInterfaceOrder) {
  const std::vector<std::string> persistence = namesOf(persistenceCalls());
  const std::vector<std::string> dynamicSettings = namesOf(dynamicSettingsCalls());
  EXPECT_EQ(persistence, inInterfaceOrder(persistence)) << "out of order or not an operation";
  EXPECT_EQ(dynamicSettings, inInterfaceOrder(dynamicSettings))
      << "out of order or not an operation";

  for (const std::string& operation : interfaceOperations()) {
    SCOPED_TRACE(operation);
    int lists =
        static_cast<int>(std::count(persistence.begin(), persistence.end(), operation) +
                         std::count(dynamicSettings.begin(), dynamicSettings.end(), operation));
    for (const FaultedElsewhere& elsewhere : kFaultedElsewhere) {
      if (elsewhere.operation == operation) {
        ++lists;
        EXPECT_TRUE(hasSuite(elsewhere.suite)) << elsewhere.suite;
      }
    }
    EXPECT_EQ(lists, 1) << "each operation is in exactly one fault list";
  }
}

// The page's table of the interface: its operations in the rows' order, and
// each operation's fault-injection cell.
struct PageRows {
  std::vector<std::string> operations;
  std::map<std::string, std::string> faultInjection;
};

PageRows interfaceRows() {
  PageRows rows;
  int number = 0;
  for (const PageRow& row : tableUnder(VM_RELIABILITY_PAGE, "IRemAccess")) {
    if (row.size() < 3) {
      ADD_FAILURE() << "a row without a fault-injection cell";
      continue;
    }
    EXPECT_EQ(row[0], std::to_string(++number)) << row[1];
    rows.operations.push_back(row[1]);
    rows.faultInjection[row[1]] = row[2];
  }
  return rows;
}

// The operations a cell names after the given short name ("PersistenceFault/<op>").
std::set<std::string> namedAfter(const std::string& cell, const std::string& shortName) {
  std::set<std::string> named;
  for (auto at = cell.find(shortName); at != std::string::npos;
       at = cell.find(shortName, at + shortName.size())) {
    const auto first = at + shortName.size();
    auto last = first;
    while (last < cell.size() &&
           (std::isalnum(static_cast<unsigned char>(cell[last])) != 0 || cell[last] == '_')) {
      ++last;
    }
    named.insert(cell.substr(first, last - first));
  }
  return named;
}

// The operation alone when the list holds it, else nothing.
std::set<std::string> listedIn(const std::vector<std::string>& names,
                               const std::string& operation) {
  if (std::find(names.begin(), names.end(), operation) == names.end()) {
    return {};
  }
  return {operation};
}

TEST(OperationListsTest, TheReliabilityPageHasARowForEachOperationInOrderNamingItsFaultSuite) {
  const PageRows rows = interfaceRows();
  EXPECT_EQ(rows.operations, interfaceOperations());

  const std::vector<std::string> persistence = namesOf(persistenceCalls());
  const std::vector<std::string> dynamicSettings = namesOf(dynamicSettingsCalls());
  for (const auto& [operation, cell] : rows.faultInjection) {
    SCOPED_TRACE(operation);
    EXPECT_EQ(namedAfter(cell, kPersistenceFault), listedIn(persistence, operation));
    EXPECT_EQ(namedAfter(cell, kDynamicSettingsFault), listedIn(dynamicSettings, operation));
    for (const FaultedElsewhere& elsewhere : kFaultedElsewhere) {
      if (elsewhere.operation == operation) {
        EXPECT_NE(cell.find(elsewhere.pageName), std::string::npos) << cell;
      }
    }
  }
}

}  // namespace
}  // namespace vm::test
