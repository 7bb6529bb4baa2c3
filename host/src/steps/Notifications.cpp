// notify-engine-config and notify-controller-config: a configuration
// change notification, as the configuration service sends it.

#include <stdexcept>

#include "steps/StepKit.h"

namespace vm::host {

namespace {

// One builder serves both step kinds: the captured flag picks the allowed range, the name in the
// summary and the world's call.
Builder buildNotification(bool engine) {
  return [engine](const YAML::Node&, const YAML::Node& body, const StepContext&) {
    int number = 0;
    std::int32_t argument = 0;
    if (body.IsMap()) {
      allowOnly(body, {"number", "argument"}, "a configuration notification");
      number = Codec<int>::decode(require(body, "number", "a configuration notification"));
      argument = body["argument"] ? Codec<int>::decode(body["argument"]) : 0;
    } else {
      // A bare number is the short form: 3 means the same as {number: 3}, with the argument left
      // at 0.
      number = Codec<int>::decode(body);
    }
    // Both ranges start at 1, so 4 is accepted for the engine but refused for the controller.
    const int last = engine ? 12 : 3;
    if (number < 1 || number > last) {
      throw NodeError(body, "expected a notification number from 1 to " + std::to_string(last));
    }
    const std::string who = engine ? "engine" : "controller";
    return Built{"notify-" + who + "-config " + std::to_string(number),
                 [engine, number, argument](IWorld& world, StepOutcome&) {
                   const auto raised = engine ? world.fireEngineNotification(number, argument)
                                              : world.fireControllerNotification(number, argument);
                   // The world hands back a raised error as text, empty when there was none.
                   // Throwing it makes it an ordinary raised error, which withErrorExpectation can
                   // compare with the step's "error" text.
                   if (!raised.empty()) {
                     throw std::runtime_error(raised);
                   }
                 }};
  };
}

}  // namespace

StepKind notifyEngineConfigStep() {
  return {"notify-engine-config", {}, buildNotification(true), StepRole::IsAction};
}

StepKind notifyControllerConfigStep() {
  return {"notify-controller-config", {}, buildNotification(false), StepRole::IsAction};
}

}  // namespace vm::host
