// release: lets the call a named recording sink holds go on, once it is held.

#include "steps/StepKit.h"

namespace vm::host {

namespace {

Built buildRelease(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const auto name = Codec<std::string>::decode(body);
  return {"release " + name, [name](IWorld& world, StepOutcome& outcome) {
            auto& sink = world.sinkRecorder(name);
            if (!sink.release(kStepWatchdog)) {
              outcome.fail("the sink \"" + name + "\" held no call to release within " +
                           std::to_string(kStepWatchdog.count()) + " s (it had " +
                           std::to_string(sink.callCount()) + " calls)");
            }
          }};
}

}  // namespace

StepKind releaseStep() { return {"release", {}, buildRelease}; }

}  // namespace vm::host
