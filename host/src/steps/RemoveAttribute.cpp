// remove-attribute: takes an attribute out of the model.

#include "steps/StepKit.h"

namespace vm::host {

namespace {

Built buildRemoveAttribute(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const std::string what = "remove-attribute (resource, attribute)";
  // Comes first because the lookups that follow index the body by key.
  requireMap(body, "a map: " + what);
  allowOnly(body, {"resource", "attribute"}, "remove-attribute");
  // Checks only the form of the path and the attribute; whether the resource exists shows when the
  // action runs.
  const auto address = decodeAddress(body, what);
  return {"remove-attribute " + describeAddress(address),
          [address](IWorld& world, StepOutcome&) { world.removeAttribute(address); }};
}

}  // namespace

StepKind removeAttributeStep() { return {"remove-attribute", {}, buildRemoveAttribute}; }

}  // namespace vm::host
