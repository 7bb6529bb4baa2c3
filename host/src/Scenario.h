#pragma once

#include <functional>
#include <string>
#include <vector>

#include "World.h"

namespace vm::host {

// What one step did: whether it passed, how many expectations it checked, and
// the lines that explain a failure (expected beside actual).
struct StepOutcome {
  bool passed = true;
  int expectationsPassed = 0;
  int expectationsFailed = 0;
  std::vector<std::string> details;

  void expectation(bool met, const std::string& expected, const std::string& actual);
  void fail(const std::string& detail);
};

// One step, validated and bound to its decoded arguments.
struct Step {
  std::string kind;
  int line = 0;
  std::string summary;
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
};

// Parses and validates a whole scenario before anything runs. Raises
// ScenarioError "file:line: expected ..." at the first fault.
Scenario parseScenario(const std::string& text, const std::string& fileName);

// Reads the file first; an unreadable file raises ScenarioError too.
Scenario loadScenarioFile(const std::string& path);

// The step kinds the parser knows, for messages and the reference.
std::vector<std::string> stepKinds();

}  // namespace vm::host
