#pragma once

// A parsed scenario: its steps, validated and bound, ready to run.

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "World.h"

namespace vm::host {

// The step of a concurrently step's branch that checked an expectation or
// raised: a report names it, its line and its time rather than the enclosing
// step's.
struct CaseOrigin {
  std::string branch;
  int line = 0;
  std::string summary;
  double seconds = 0;
};

// One expectation as checked: what was expected, what was found, and, when
// both sides are structured, the fields where they differ.
struct Check {
  bool met = true;
  std::string expected;
  std::string actual;
  std::vector<std::string> differences;
  std::optional<CaseOrigin> origin;  // empty: the step itself
};

// What a step raised where it did not expect to, or a wait of it that ran out.
struct Fault {
  std::string text;
  std::optional<CaseOrigin> origin;  // empty: the step itself
};

// What one step did: whether it passed, the expectations it checked, what it
// raised unexpectedly, what it observed (a call's result), and the lines that
// explain a failure (expected beside actual).
struct StepOutcome {
  bool passed = true;
  int expectationsPassed = 0;
  int expectationsFailed = 0;
  std::vector<Check> checks;
  std::vector<Fault> raised;
  bool threw = false;  // the action raised, whether or not the step expected it
  std::vector<std::string> observed;
  std::vector<std::string> details;
  // The step as a recording writes it back, with what was observed as its
  // expectations; not a map: the step as written.
  YAML::Node recorded;

  void expectation(bool met, const std::string& expected, const std::string& actual,
                   const std::vector<std::string>& differences = {});
  void fail(const std::string& detail);
  void observe(const std::string& line);
};

// One step, validated and bound to its decoded arguments.
struct Step {
  std::string kind;
  int line = 0;
  std::string summary;
  YAML::Node source;  // the step as written, for recordings
  std::function<void(IWorld&, StepOutcome&)> run;
};

struct Scenario {
  std::string fileName;
  std::string name;
  // The runner drives the framework's start-up before the steps and its
  // shut-down after them, unless the scenario drives the life cycle itself.
  bool autoLifeCycle = true;
  std::vector<Step> setup;  // before start-up
  std::vector<Step> steps;
  YAML::Node source;  // the document as written, for recordings
};

// The longest scenario file read: a larger one is refused before it is read
// whole.
constexpr std::size_t kMaxScenarioFileBytes = std::size_t{64} << 20;

// Parses and validates a whole scenario, its only document, before anything
// runs. Raises ScenarioError "file:line: expected ..." at the first fault,
// and "file: expected a scenario the memory can hold: out of memory" where
// the memory runs out.
Scenario parseScenario(const std::string& text, const std::string& fileName);

// Reads the file first; a directory, an unreadable file or one longer than
// kMaxScenarioFileBytes raises ScenarioError too.
Scenario loadScenarioFile(const std::string& path);
// The same for a scenario read from a stream (standard input), named fileName.
Scenario loadScenarioStream(std::istream& in, const std::string& fileName);

// The step kinds the parser knows, for messages and the reference.
std::vector<std::string> stepKinds();

}  // namespace vm::host
