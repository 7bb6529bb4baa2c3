// lifecycle: framework life-cycle steps run in order.

#include <set>

#include "steps/StepKit.h"

namespace vm::host {

namespace {

// Turns one life-cycle name or a list of them into checked names when the step is built, then has
// the world run them one after another as written. A wrong name anywhere in the list is therefore
// refused before its first entry runs. The sequence itself is not checked here: "[stop, start]" is
// accepted, and so are repeats.
std::vector<std::string> lifeCycleSteps(const YAML::Node& body) {
  static const std::set<std::string> known{"startup",
                                           "shutdown",
                                           "init",
                                           "infraRegister",
                                           "register",
                                           "connect",
                                           "recoverInternal",
                                           "recoverSynchronize",
                                           "recoverCleanup",
                                           "startupExternal",
                                           "prepare",
                                           "start",
                                           "stop",
                                           "infraStop",
                                           "disconnect",
                                           "terminate"};
  std::vector<std::string> steps;
  const auto add = [&](const YAML::Node& node) {
    // A nested list or map becomes an empty name, which is not in the set, so it is refused at its
    // own node.
    const auto name = node.IsScalar() ? node.Scalar() : std::string();
    if (known.count(name) == 0) {
      throw NodeError(node,
                      "expected a life-cycle step (startup, shutdown, init, register, "
                      "connect, ..., stop, disconnect, terminate)");
    }
    steps.push_back(name);
  };
  // An empty list passes and gives a step that does nothing, while an empty body goes to the other
  // branch and is refused.
  if (body.IsSequence()) {
    for (const auto& item : body) {
      add(item);
    }
  } else {
    add(body);
  }
  return steps;
}

Built buildLifeCycle(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const auto steps = lifeCycleSteps(body);
  return {"lifecycle " + canonicalText(body), [steps](IWorld& world, StepOutcome&) {
            for (const auto& step : steps) {
              world.runLifeCycleStep(step);
            }
          }};
}

}  // namespace

StepKind lifeCycleStep() { return {"lifecycle", {}, buildLifeCycle, StepRole::IsAction}; }

}  // namespace vm::host
