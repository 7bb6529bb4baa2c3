// expect-marker: whether the upgrade-policy marker is there.

#include "steps/StepKit.h"

namespace vm::host {

namespace {

// Checks the marker against the state the scenario names, which is validated while the step is
// built so a wrong word fails before the run. A body that is not a scalar becomes an empty text
// and is refused by the same test.
Built buildExpectMarker(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const auto state = body.IsScalar() ? body.Scalar() : std::string();
  if (state != "present" && state != "absent") {
    throw NodeError(body, "expected present or absent");
  }
  const bool present = state == "present";
  return {"expect-marker " + state, [present](IWorld& world, StepOutcome& outcome) {
            // An unreachable marker ends the step with an observation and no expectation.
            if (skippedWithoutMarker(world, outcome)) {
              return;
            }
            const bool actual = world.markerPresent();
            outcome.expectation(actual == present, present ? "present" : "absent",
                                actual ? "present" : "absent");
          }};
}

}  // namespace

StepKind expectMarkerStep() { return {"expect-marker", {}, buildExpectMarker}; }

}  // namespace vm::host
