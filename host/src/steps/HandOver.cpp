// hand-over: the connector hands the module its sinks.

#include <utility>

#include "Operations.h"
#include "steps/StepKit.h"

namespace vm::host {

namespace {

// Binds each sink given in the body to its setter operation when the step is built, then makes
// those calls on the world's access when it runs. Dynamic goes before dfd, whatever the order of
// the keys.
Built buildHandOver(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  requireMap(body, "a map: hand-over (dynamic, dfd), each recording or null");
  allowOnly(body, {"dynamic", "dfd"}, "hand-over");
  std::vector<BoundCall> calls;
  for (const auto& [key, operationName] :
       {std::pair<std::string, std::string>{"dynamic", "setDynamicDeviceSettingsSink"},
        std::pair<std::string, std::string>{"dfd", "setDFDSettingsSink"}}) {
    // A key with a null value is still defined and gets its call; a missing key gets none.
    if (body[key]) {
      calls.push_back(findOperation(operationName)->bind(body[key], body));
    }
  }
  return {"hand-over " + canonicalText(body), [calls](IWorld& world, StepOutcome&) {
            for (const auto& call : calls) {
              call(world.remAccess(), world.sinks());
            }
          }};
}

}  // namespace

StepKind handOverStep() { return {"hand-over", {}, buildHandOver, StepRole::IsAction}; }

}  // namespace vm::host
