#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vm::host {

struct Tally {
  int stepsPassed = 0;
  int stepsFailed = 0;
  int expectationsPassed = 0;
  int expectationsFailed = 0;

  Tally& operator+=(const Tally& other);
  bool failed() const { return stepsFailed > 0 || expectationsFailed > 0; }
};

// One test case of a report: an expectation, or a step that raised where
// nothing was expected to.
struct CaseReport {
  std::string name;  // "line 12: call getTrays" and, for a step of several, "(2)"
  int line = 0;
  bool passed = true;
  std::string failure;  // expected beside actual, or what was raised
};

struct ScenarioReport {
  std::string fileName;
  std::string name;
  Tally tally;
  std::vector<CaseReport> cases;
};

// JUnit XML: one test suite a scenario file, one test case an expectation or
// a step that raised.
void writeJUnit(std::ostream& out, const std::vector<ScenarioReport>& scenarios);

// The same as JSON: {"scenarios": [{"file", "name", "steps": {...},
// "expectations": {...}, "cases": [{"name", "line", "passed", "failure"}]}]}.
nlohmann::json reportJson(const std::vector<ScenarioReport>& scenarios);

}  // namespace vm::host
