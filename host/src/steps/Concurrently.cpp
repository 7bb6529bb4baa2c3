// concurrently: named branches, each a list of steps run in order on a thread
// of its own, all started together; the step ends when every branch has.
// Branches meet only where their steps wait for each other (await-hold,
// await-step, release), so a scenario decides the interleaving, not timing.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <thread>
#include <utility>

#include "steps/StepKit.h"

namespace vm::host {

namespace {

struct Branch {
  std::string name;
  std::vector<Step> steps;
};

struct BranchRun {
  std::vector<StepOutcome> outcomes;
  std::vector<double> seconds;  // how long each step took
  std::promise<void> done;
};

void runBranch(const Branch& branch, IWorld& world, BranchRun& run) {
  int index = 0;
  for (const auto& step : branch.steps) {
    world.branches().started(branch.name, ++index);
    StepOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    try {
      step.run(world, outcome);
    } catch (const std::exception& error) {
      outcome.fail(std::string("raised: ") + error.what());
    }
    run.outcomes.push_back(std::move(outcome));
    run.seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  run.done.set_value();
}

std::string stepPlace(const CaseOrigin& origin) {
  return "[" + origin.branch + "]" +
         (origin.line > 0 ? " line " + std::to_string(origin.line) : "");
}

// A branch's step shows in the concurrently step's outcome under its branch
// and line; its expectations and faults keep where they come from.
void absorb(const CaseOrigin& origin, const StepOutcome& part, StepOutcome& whole) {
  const auto place = stepPlace(origin);
  whole.passed = whole.passed && part.passed;
  whole.expectationsPassed += part.expectationsPassed;
  whole.expectationsFailed += part.expectationsFailed;
  for (auto check : part.checks) {
    check.expected = place + ": " + check.expected;
    check.origin = check.origin.value_or(origin);
    whole.checks.push_back(std::move(check));
  }
  for (const auto& raised : part.raised) {
    whole.raised.push_back({place + ": ", raised.origin.value_or(origin)});
    whole.raised.back().text += raised.text;
  }
  whole.observed.push_back(place + ": " + origin.summary + (part.passed ? "" : "  FAILED"));
  for (const auto& line : part.observed) {
    whole.observed.push_back("  " + line);
  }
  for (const auto& detail : part.details) {
    whole.details.push_back(place + ": ");
    whole.details.back() += detail;
  }
}

// Waits for every branch. One that is stuck is let go of its held sink calls
// and waited for once more; a branch that still does not end leaves the
// simulator no safe way on, so the run ends there, saying why.
void awaitBranches(const std::vector<Branch>& branches, std::vector<BranchRun>& runs,
                   IWorld& world) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    auto finished = runs[i].done.get_future();
    if (finished.wait_for(kStepWatchdog) == std::future_status::ready) {
      continue;
    }
    world.releaseSinks();
    if (finished.wait_for(kStepWatchdog) != std::future_status::ready) {
      std::cout.flush();
      std::cerr << "remaccess-host: the branch \"" << branches[i].name << "\" did not end within "
                << 2 * kStepWatchdog.count() << " s; the run stops\n";
      std::cerr.flush();
      std::_Exit(1);
    }
  }
}

Built buildConcurrently(const YAML::Node& step, const YAML::Node& body,
                        const StepContext& context) {
  if (!body.IsMap() || body.size() < 2) {
    throw NodeError(body, "expected a map of two or more named branches, each a list of steps");
  }
  std::vector<Branch> branches;
  std::string names;
  for (const auto& entry : body) {
    const auto name = Codec<std::string>::decode(entry.first);
    branches.push_back({name, parseSteps(entry.second, context)});
    names += (names.empty() ? "" : ", ") + name;
  }
  return {"concurrently (" + names + ")",
          [branches, source = step](IWorld& world, StepOutcome& outcome) {
            std::vector<BranchRun> runs(branches.size());
            std::vector<std::thread> threads;
            for (std::size_t i = 0; i < branches.size(); ++i) {
              threads.emplace_back(runBranch, std::cref(branches[i]), std::ref(world),
                                   std::ref(runs[i]));
            }
            awaitBranches(branches, runs, world);
            for (auto& thread : threads) {
              thread.join();
            }
            outcome.recorded = YAML::Clone(source);
            for (std::size_t i = 0; i < branches.size(); ++i) {
              YAML::Node recorded(YAML::NodeType::Sequence);
              for (std::size_t k = 0; k < branches[i].steps.size(); ++k) {
                const auto& part = runs[i].outcomes[k];
                const auto& branchStep = branches[i].steps[k];
                absorb({branches[i].name, branchStep.line, branchStep.summary, runs[i].seconds[k]},
                       part, outcome);
                recorded.push_back(part.recorded.IsMap() ? part.recorded : branchStep.source);
              }
              outcome.recorded["concurrently"][branches[i].name] = recorded;
            }
          }};
}

}  // namespace

StepKind concurrentlyStep() { return {"concurrently", {}, buildConcurrently}; }

}  // namespace vm::host
