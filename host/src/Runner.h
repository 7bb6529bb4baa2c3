#pragma once

#include <iosfwd>
#include <set>
#include <string>

#include "Scenario.h"
#include "SimulatedController.h"

namespace vm::host {

struct RunOptions {
  std::string libraryPath;
  std::set<int> traceLevels{2};  // trace levels the timeline shows
  bool quiet = false;
};

struct Tally {
  int stepsPassed = 0;
  int stepsFailed = 0;
  int expectationsPassed = 0;
  int expectationsFailed = 0;

  Tally& operator+=(const Tally& other);
  bool failed() const { return stepsFailed > 0 || expectationsFailed > 0; }
};

// Prints the run: each step, what crossed each boundary under it, and the
// expected and actual values of a failed expectation.
class Timeline {
 public:
  Timeline(std::ostream& out, const RunOptions& options);

  void beginScenario(const Scenario& scenario);
  void step(int index, const Step& step, const StepOutcome& outcome, const Crossings& crossings);
  void endScenario(const Tally& tally);
  void summary(const Tally& tally);

 private:
  void crossingsOf(const Crossings& crossings);

  std::ostream& mOut;
  const RunOptions& mOptions;
};

// Runs one scenario against a freshly loaded module: its set-up steps, the
// framework's start-up (unless the scenario drives the life cycle), its
// steps, and the shut-down.
Tally runScenario(const Scenario& scenario, const RunOptions& options, Timeline& timeline);

}  // namespace vm::host
