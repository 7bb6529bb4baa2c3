// marker: creates or removes the upgrade-policy marker directory.

#include "steps/StepKit.h"

namespace vm::host {

// Creates or removes the marker if the world can reach it, and otherwise only observes why not.
// This guard is shared with expect-marker, so it stands outside the unnamed namespace; on true the
// caller must leave the marker alone.
bool skippedWithoutMarker(IWorld& world, StepOutcome& outcome) {
  const auto reason = world.markerUnreachable();
  if (reason.empty()) {
    return false;
  }
  outcome.observe("skipped: " + reason);
  return true;
}

namespace {

// The action is chosen when the step is built, so a wrong word or a body that is not a scalar
// throws before the run.
Built buildMarker(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const auto action = body.IsScalar() ? body.Scalar() : std::string();
  if (action == "create") {
    return {"marker create", [](IWorld& world, StepOutcome& outcome) {
              if (!skippedWithoutMarker(world, outcome)) {
                world.createMarker();
              }
            }};
  }
  if (action == "remove") {
    return {"marker remove", [](IWorld& world, StepOutcome& outcome) {
              if (!skippedWithoutMarker(world, outcome)) {
                world.removeMarker();
              }
            }};
  }
  throw NodeError(body, "expected create or remove");
}

}  // namespace

StepKind markerStep() { return {"marker", {}, buildMarker}; }

}  // namespace vm::host
