// marker: creates or removes the upgrade-policy marker directory.

#include "steps/StepKit.h"

namespace vm::host {

namespace {

// The word is settled while the scenario is read, so each action captures nothing and makes a
// single call on the world. Any other body, scalar or not, ends in the error below.
Built buildMarker(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const auto action = body.IsScalar() ? body.Scalar() : std::string();
  if (action == "create") {
    return {"marker create", [](IWorld& world, StepOutcome&) { world.createMarker(); }};
  }
  if (action == "remove") {
    return {"marker remove", [](IWorld& world, StepOutcome&) { world.removeMarker(); }};
  }
  throw NodeError(body, "expected create or remove");
}

}  // namespace

StepKind markerStep() { return {"marker", {}, buildMarker}; }

}  // namespace vm::host
