#pragma once

// The step runner, its timeline and its recording.

#include <iosfwd>
#include <set>
#include <string>

#include "Report.h"
#include "Scenario.h"
#include "SimulatedController.h"

namespace vm::host {

struct RunOptions {
  std::string libraryPath;
  std::string connectorPath;     // a team's connector library; empty: the scenario is the connector
  std::set<int> traceLevels{2};  // trace levels the timeline shows
  bool quiet = false;
  bool colour = false;
  bool record = false;  // keep each step as a recording writes it back
};

// Prints the run: each step, what it observed and what crossed each boundary
// under it, and the expected and actual values of a failed expectation. A
// failed step names its scenario file, so a run of several files stays clear.
class Timeline {
 public:
  Timeline(std::ostream& out, const RunOptions& options);

  void beginScenario(const Scenario& scenario);
  void step(int index, const Step& step, const StepOutcome& outcome, const Crossings& crossings);
  void endScenario(const Tally& tally);
  // One line for the whole run.
  void summary(int scenariosPassed, int scenariosFailed, const Tally& tally);

 private:
  void crossingsOf(const Crossings& crossings);
  std::string painted(const std::string& text, const char* colour) const;

  std::ostream& mOut;
  const RunOptions& mOptions;
  std::string mFileName;
};

// What a run of one scenario gives: the report, and with RunOptions::record
// the scenario as it would be written back.
struct ScenarioRun {
  ScenarioReport report;
  YAML::Node recording;
};

// Runs one scenario against a freshly loaded module: its set-up steps, the
// framework's start-up (unless the scenario drives the life cycle), its
// steps, and the shut-down.
ScenarioRun runScenario(const Scenario& scenario, const RunOptions& options, Timeline& timeline);

}  // namespace vm::host
