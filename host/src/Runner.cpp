#include "Runner.h"

#include <ostream>

#include "dmldus_control/DusControl.h"

namespace vm::host {

namespace dcontrol = dml::dus::control;

Tally& Tally::operator+=(const Tally& other) {
  stepsPassed += other.stepsPassed;
  stepsFailed += other.stepsFailed;
  expectationsPassed += other.expectationsPassed;
  expectationsFailed += other.expectationsFailed;
  return *this;
}

Timeline::Timeline(std::ostream& out, const RunOptions& options) : mOut(out), mOptions(options) {}

void Timeline::beginScenario(const Scenario& scenario) {
  if (!mOptions.quiet) {
    mOut << "scenario " << scenario.name << " (" << scenario.fileName << ")\n";
  }
}

void Timeline::step(int index, const Step& step, const StepOutcome& outcome,
                    const Crossings& crossings) {
  if (mOptions.quiet && outcome.passed) {
    return;
  }
  mOut << "  " << index << ". ";
  if (step.line > 0) {
    mOut << "[line " << step.line << "] ";
  }
  mOut << step.summary << (outcome.passed ? "" : "  FAILED") << '\n';
  crossingsOf(crossings);
  for (const auto& detail : outcome.details) {
    mOut << "       " << detail << '\n';
  }
}

void Timeline::crossingsOf(const Crossings& crossings) {
  for (const auto& step : crossings.framework) {
    mOut << "       framework   <- confirm " << step << '\n';
  }
  for (const auto& call : crossings.engine) {
    mOut << "       engine      <- " << zel::dvcprx::vosk_morvek::control::describe(call) << '\n';
  }
  for (const auto& write : crossings.modelWrites) {
    mOut << "       model       <- " << write << '\n';
  }
  for (const auto& record : crossings.diagnostics) {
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
  mOut << "  " << (tally.failed() ? "FAILED" : "passed") << ": " << tally.stepsPassed
       << " steps passed, " << tally.stepsFailed << " failed\n";
}

void Timeline::summary(const Tally& tally) {
  mOut << "expectations: " << tally.expectationsPassed << " passed, " << tally.expectationsFailed
       << " failed\n";
  mOut << tally.stepsPassed << " steps passed, " << tally.stepsFailed << " failed; "
       << tally.expectationsPassed << " expectations passed, " << tally.expectationsFailed
       << " failed\n";
}

namespace {

Step lifeCycleStep(const std::string& name) {
  Step step;
  step.kind = "lifecycle";
  step.summary = "framework runs " + name;
  step.run = [name](IWorld& world, StepOutcome& outcome) {
    try {
      world.runLifeCycleStep(name);
    } catch (const std::exception& error) {
      outcome.fail(std::string("raised: ") + error.what());
    }
  };
  return step;
}

}  // namespace

Tally runScenario(const Scenario& scenario, const RunOptions& options, Timeline& timeline) {
  timeline.beginScenario(scenario);
  Tally tally;
  SimulatedController controller(options.libraryPath);
  int index = 0;
  const auto run = [&](const Step& step) {
    StepOutcome outcome;
    try {
      step.run(controller, outcome);
    } catch (const std::exception& error) {
      outcome.fail(std::string("raised: ") + error.what());
    }
    controller.settle();
    timeline.step(++index, step, outcome, controller.takeCrossings());
    ++(outcome.passed ? tally.stepsPassed : tally.stepsFailed);
    tally.expectationsPassed += outcome.expectationsPassed;
    tally.expectationsFailed += outcome.expectationsFailed;
  };
  for (const auto& step : scenario.setup) {
    run(step);
  }
  if (scenario.autoLifeCycle) {
    run(lifeCycleStep("startup"));
  }
  for (const auto& step : scenario.steps) {
    run(step);
  }
  if (scenario.autoLifeCycle) {
    run(lifeCycleStep("shutdown"));
  }
  timeline.endScenario(tally);
  return tally;
}

}  // namespace vm::host
