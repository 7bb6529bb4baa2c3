#pragma once

// JUnit XML and JSON reports of a run.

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
  // "line 12: call getTrays", "line 14: [send] call x" for a branch's step,
  // and "(2)" for the further cases of one step
  std::string name;
  int line = 0;
  bool passed = true;
  std::string failure;  // expected beside actual, or what was raised
  bool error = false;   // raised (or a wait ran out), rather than an expectation not met
  double seconds = 0;   // how long the step that holds it took
};

struct ScenarioReport {
  std::string fileName;
  std::string name;
  Tally tally;
  std::vector<CaseReport> cases;
  double seconds = 0;
};

// The run as a whole: the tool's version, when it began (ISO 8601, UTC) and
// how long it took.
struct RunInfo {
  std::string version;
  std::string startedAt;
  double seconds = 0;
};

// JUnit XML in the dialect CI servers read: one test suite a scenario file,
// one test case an expectation (a failed one holds a <failure>) or a step
// that raised (an <error>); time on every case and suite, file and line on
// every case, and a class name without a dot (the file's name without its
// extension).
void writeJUnit(std::ostream& out, const std::vector<ScenarioReport>& scenarios,
                const RunInfo& run);

// The same as JSON: {"tool": {"name", "version"}, "startedAt", "seconds",
// "totals": {...}, "scenarios": [{"file", "name", "passed", "seconds",
// "steps": {...}, "expectations": {...}, "cases": [{"name", "line",
// "passed", "outcome", "seconds", "failure"}]}]}.
nlohmann::json reportJson(const std::vector<ScenarioReport>& scenarios, const RunInfo& run);

// The class name of a scenario's cases: its file's name without directory
// and extension, any further dot made "_" (a dot would split it into a
// package and a class).
std::string className(const std::string& fileName);

}  // namespace vm::host
