// Running a scenario's steps: the timeline, the tally and the recording.
#include "Runner.h"

#include <chrono>
#include <map>
#include <optional>
#include <ostream>

#include "dmldus_control/DusControl.h"
#include "steps/StepKit.h"

namespace vm::host {

namespace dcontrol = dml::dus::control;

namespace {

// Runs one scenario against a simulated controller and tells what happened in three forms: printed
// lines, a report and, on request, a recording. runScenario sends set-up steps, start-up, the
// scenario's own steps and shut-down through one lambda, which runs the step, lets the controller
// settle, takes the crossings and then feeds timeline, report, tally and recording in that order.
// A step that fails or raises a standard exception does not end the run. The timeline keeps the
// current file name between calls, so beginScenario has to come before step and endScenario.
constexpr const char* kRed = "\033[31m";
constexpr const char* kGreen = "\033[32m";

}  // namespace

// The stream and the options are held by reference and must outlive the timeline.
Timeline::Timeline(std::ostream& out, const RunOptions& options) : mOut(out), mOptions(options) {}

std::string Timeline::painted(const std::string& text, const char* colour) const {
  return mOptions.colour ? colour + text + "\033[0m" : text;
}

void Timeline::beginScenario(const Scenario& scenario) {
  // Kept even in a quiet run, because failed steps and a failed scenario's closing line still
  // print it.
  mFileName = scenario.fileName;
  if (!mOptions.quiet) {
    mOut << "scenario " << scenario.name << " (" << scenario.fileName << ")\n";
  }
}

void Timeline::step(int index, const Step& step, const StepOutcome& outcome,
                    const Crossings& crossings) {
  // A quiet run drops a passed step with all its crossings. The caller counts the index, so the
  // steps still shown keep their true numbers.
  if (mOptions.quiet && outcome.passed) {
    return;
  }
  mOut << "  " << index << ". ";
  if (!outcome.passed) {
    mOut << "[" << mFileName << (step.line > 0 ? ":" + std::to_string(step.line) : "") << "] ";
  } else if (step.line > 0) {
    mOut << "[line " << step.line << "] ";
  }
  mOut << step.summary << (outcome.passed ? "" : "  " + painted("FAILED", kRed)) << '\n';
  for (const auto& line : outcome.observed) {
    mOut << "       " << line << '\n';
  }
  crossingsOf(crossings);
  for (const auto& detail : outcome.details) {
    mOut << "       " << detail << '\n';
  }
}

void Timeline::crossingsOf(const Crossings& crossings) {
  // Crossings are grouped by boundary, so the printed order says nothing about which of two calls
  // in different groups came first.
  for (const auto& step : crossings.framework) {
    mOut << "       framework   <- confirm " << step << '\n';
  }
  for (const auto& call : crossings.connector) {
    mOut << "       connector   -> " << call << '\n';
  }
  for (const auto& call : crossings.engine) {
    mOut << "       engine      <- " << zel::dvcprx::vosk_morvek::control::describe(call) << '\n';
  }
  for (const auto& write : crossings.modelWrites) {
    mOut << "       model       <- " << write << '\n';
  }
  for (const auto& record : crossings.diagnostics) {
    // The level filter holds for trace records alone; other kinds are shown whatever their level.
    // With the default set {2}, a trace record of level 3 is left out.
    const bool shown =
        record.kind != dcontrol::RecordKind::Trace || mOptions.traceLevels.count(record.level) > 0;
    if (shown) {
      mOut << "       diagnostics -> " << dcontrol::describe(record) << '\n';
    }
  }
}

void Timeline::endScenario(const Tally& tally) {
  if (mOptions.quiet && !tally.failed()) {
    return;
  }
  mOut << "  " << (tally.failed() ? painted("FAILED", kRed) : painted("passed", kGreen)) << ": "
       << mFileName << ": " << tally.stepsPassed << " steps passed, " << tally.stepsFailed
       << " failed\n";
}

void Timeline::summary(int scenariosPassed, int scenariosFailed, const Tally& tally) {
  // The verdict rests on the number of failed scenarios; the tally only supplies the figures.
  const bool failed = scenariosFailed > 0;
  mOut << (failed ? painted("FAILED", kRed) : painted("passed", kGreen)) << ": " << scenariosPassed
       << " scenarios passed, " << scenariosFailed << " failed; " << tally.stepsPassed
       << " steps passed, " << tally.stepsFailed << " failed; " << tally.expectationsPassed
       << " expectations passed, " << tally.expectationsFailed << " failed\n";
}

namespace {

Step lifeCycleStep(const std::string& name) {
  Step step;
  step.kind = "lifecycle";
  step.summary = "framework runs " + name;
  // The name is captured by value, so the step can still run once the argument is gone. No source
  // is set, which is what keeps this step out of a recording.
  step.run = [name](IWorld& world, StepOutcome& outcome) {
    try {
      world.runLifeCycleStep(name);
    } catch (const std::exception& error) {
      outcome.fail(std::string("raised: ") + error.what());
    }
  };
  return step;
}

std::string caseName(int line, const std::string& summary) {
  return (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + summary;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  // A steady clock, so that a change of the system time cannot distort a duration.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string failureText(const Check& check) {
  // The "expected" line comes first because the JUnit report takes the first line of a failure as
  // its message.
  std::string text = "expected: " + check.expected + "\nactual:   " + check.actual;
  for (const auto& difference : check.differences) {
    text += "\n  " + difference;
  }
  return text;
}

// Each expectation of the step is a case, and so is each fault it raised;
// one checked inside a concurrently step's branch is named by that branch's
// step, its line and its time. Several cases of one step are numbered.
void reportStep(const Step& step, const StepOutcome& outcome, double seconds,
                ScenarioReport& report) {
  // Collected before any goes into the report, since numbering needs to know how often each name
  // occurs.
  std::vector<CaseReport> cases;
  const auto caseOf = [&](const std::optional<CaseOrigin>& origin, bool passed,
                          const std::string& failure, bool error) {
    if (!origin) {
      cases.push_back(
          {caseName(step.line, step.summary), step.line, passed, failure, error, seconds});
      return;
    }
    cases.push_back({caseName(origin->line, "[" + origin->branch + "] " + origin->summary),
                     origin->line, passed, failure, error, origin->seconds});
  };
  // A step that checked nothing and raised nothing adds no case; it shows only in the step tally.
  for (const auto& check : outcome.checks) {
    caseOf(check.origin, check.met, check.met ? std::string() : failureText(check), false);
  }
  for (const auto& raised : outcome.raised) {
    caseOf(raised.origin, false, raised.text, true);
  }
  std::map<std::string, int> named;
  for (const auto& test : cases) {
    ++named[test.name];
  }
  std::map<std::string, int> numbered;
  for (auto& test : cases) {
    if (named[test.name] > 1) {
      test.name += " (" + std::to_string(++numbered[test.name]) + ")";
    }
    report.cases.push_back(std::move(test));
  }
}

// The engine calls of a step, as the expectation a recording adds after it.
YAML::Node sinkCallCheck(const std::vector<SinkCall>& calls) {
  YAML::Node step(YAML::NodeType::Map);
  step["expect-sink-calls"] = encodeSinkCalls(calls);
  return step;
}

}  // namespace

ScenarioRun runScenario(const Scenario& scenario, const RunOptions& options, Timeline& timeline) {
  const auto started = std::chrono::steady_clock::now();
  timeline.beginScenario(scenario);
  ScenarioRun result;
  auto& report = result.report;
  report.fileName = scenario.fileName;
  report.name = scenario.name;
  Tally& tally = report.tally;
  SimulatedController controller(options.libraryPath, options.connectorPath);
  int index = 0;
  const auto run = [&](const Step& step, YAML::Node* recording) {
    StepOutcome outcome;
    const auto stepStarted = std::chrono::steady_clock::now();
    try {
      step.run(controller, outcome);
    } catch (const std::exception& error) {
      // Marked apart from an ordinary failure, because only a step that threw can have cut off its
      // last model write. The call to fail also makes the report hold an error case.
      outcome.threw = true;
      outcome.fail(std::string("raised: ") + error.what());
    }
    // Settling comes before the clock is read and the crossings are taken, so its time counts
    // towards this step, and what crosses meanwhile is listed under it.
    controller.settle();
    const double seconds = secondsSince(stepStarted);
    auto crossings = controller.takeCrossings();
    // The module stopped at the write that raised: it was not done.
    if (outcome.threw && crossings.endedWithWrite) {
      crossings.modelWrites.back() += "  (raised, not done)";
    }
    // One count runs through all phases: after two set-up steps, an automatic start-up is number 3
    // and the scenario's first step number 4.
    timeline.step(++index, step, outcome, crossings);
    reportStep(step, outcome, seconds, report);
    ++(outcome.passed ? tally.stepsPassed : tally.stepsFailed);
    tally.expectationsPassed += outcome.expectationsPassed;
    tally.expectationsFailed += outcome.expectationsFailed;
    if (recording == nullptr) {
      return;
    }
    // The recording checks every engine call right after the step that made
    // it, so the scenario's own checks of the shared log give way to those.
    // The runner's own start-up is not written back, its engine calls are (a
    // connector of a team's own may make them).
    const bool written = step.source.IsMap();
    // An expect-sink-calls step that holds a list is dropped here, while one that holds a map is
    // kept.
    if (written && (step.kind != "expect-sink-calls" || step.source["expect-sink-calls"].IsMap())) {
      recording->push_back(outcome.recorded.IsMap() ? outcome.recorded : step.source);
    }
    // Done for steps that are not written back as well, so engine calls made during start-up
    // become the first check in the recorded steps.
    if (!crossings.engine.empty()) {
      recording->push_back(sinkCallCheck(crossings.engine));
    }
  };
  YAML::Node setup(YAML::NodeType::Sequence);
  YAML::Node steps(YAML::NodeType::Sequence);
  for (const auto& step : scenario.setup) {
    run(step, options.record ? &setup : nullptr);
  }
  if (scenario.autoLifeCycle) {
    run(lifeCycleStep("startup"), options.record ? &steps : nullptr);
  }
  for (const auto& step : scenario.steps) {
    run(step, options.record ? &steps : nullptr);
  }
  if (scenario.autoLifeCycle) {
    // Passing no recording keeps the shut-down and its engine calls out of the written steps.
    run(lifeCycleStep("shutdown"), nullptr);
  }
  timeline.endScenario(tally);
  report.seconds = secondsSince(started);
  if (options.record) {
    // YAML nodes share their data when copied, so without the clone the assignments below would
    // change the scenario's own source.
    result.recording = YAML::Clone(scenario.source);
    if (setup.size() > 0) {
      result.recording["setup"] = setup;
    }
    result.recording["steps"] = steps;
  }
  return result;
}

}  // namespace vm::host
