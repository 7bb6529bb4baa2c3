// put-attribute and write-attribute: set an attribute quietly, or as a
// client of the model would, notifying the subscribers.

#include "steps/StepKit.h"

namespace vm::host {

namespace {

Builder buildAttributeWrite(const std::string& kind, bool notify) {
  return [kind, notify](const YAML::Node&, const YAML::Node& body, const StepContext&) {
    const std::string what = kind + " (resource, attribute, value)";
    requireMap(body, "a map: " + what);
    allowOnly(body, {"resource", "attribute", "value"}, kind);
    const auto address = decodeAddress(body, what);
    const auto value = decodeStoredValue(require(body, "value", what));
    return Built{kind + " " + describeAddress(address) + " = " + describeValue(value),
                 [address, value, notify](IWorld& world, StepOutcome&) {
                   world.putAttribute(address, value, notify);
                 }};
  };
}

}  // namespace

StepKind putAttributeStep() {
  return {"put-attribute", {}, buildAttributeWrite("put-attribute", false)};
}

StepKind writeAttributeStep() {
  return {"write-attribute", {}, buildAttributeWrite("write-attribute", true), StepRole::IsAction};
}

}  // namespace vm::host
