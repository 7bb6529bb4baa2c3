// await-hold: waits until a named recording sink holds its chosen call.

#include "steps/StepKit.h"

namespace vm::host {

namespace {

// The name is decoded while the scenario is parsed, but the sink is looked up only when the step
// runs. A wait that runs out fails the step instead of raising, and the call count shows how far
// the sink got.
Built buildAwaitHold(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const auto name = Codec<std::string>::decode(body);
  return {"await-hold " + name, [name](IWorld& world, StepOutcome& outcome) {
            auto& sink = world.sinkRecorder(name);
            if (!sink.awaitHold(kStepWatchdog)) {
              outcome.fail("the sink \"" + name + "\" held no call within " +
                           std::to_string(kStepWatchdog.count()) + " s (it had " +
                           std::to_string(sink.callCount()) + " calls)");
            }
          }};
}

}  // namespace

StepKind awaitHoldStep() { return {"await-hold", {}, buildAwaitHold}; }

}  // namespace vm::host
