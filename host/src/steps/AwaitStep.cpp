// await-step: in a concurrently step, waits until another branch has begun
// its n-th step.

#include "steps/StepKit.h"

namespace vm::host {

namespace {

// Checks the branch name and step number at reading time, then blocks at run time on the progress
// that each branch thread reports through world.branches().
Built buildAwaitStep(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const std::string what = "await-step (branch, step)";
  requireMap(body, "a map: " + what);
  allowOnly(body, {"branch", "step"}, "await-step");
  const auto branch = Codec<std::string>::decode(require(body, "branch", what));
  const auto step = Codec<int>::decode(require(body, "step", what));
  // Steps count from 1, because a branch raises its index before reporting it: its first step is
  // 1, so 0 is refused.
  if (step < 1) {
    throw NodeError(body["step"], "expected a step number from 1");
  }
  return {"await-step " + branch + " " + std::to_string(step),
          [branch, step](IWorld& world, StepOutcome& outcome) {
            // A branch reports a step just before running it, so the awaited step may still be
            // under way when this returns.
            if (!world.branches().awaitStarted(branch, step, kStepWatchdog)) {
              outcome.fail("the branch \"" + branch + "\" did not begin its step " +
                           std::to_string(step) + " within " +
                           std::to_string(kStepWatchdog.count()) + " s");
            }
          }};
}

}  // namespace

StepKind awaitStepStep() { return {"await-step", {}, buildAwaitStep}; }

}  // namespace vm::host
