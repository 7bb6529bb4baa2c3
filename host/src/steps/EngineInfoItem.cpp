// engine-info-item: an engine-information item as the controller keeps it.

#include "steps/StepKit.h"

namespace vm::host {

namespace {

// Decodes a whole item while the scenario is read and passes it to the world when the step runs.
// Only the name is required.
Built buildEngineInformationItem(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const std::string what = "engine-info-item (name, value, value-type, set-value-method)";
  requireMap(body, "a map: " + what);
  allowOnly(body, {"name", "value", "value-type", "set-value-method"}, "engine-info-item");
  EngineInformationItemSetup item;
  item.name = Codec<std::string>::decode(require(body, "name", what));
  // Optional keys get fixed values here: a body with just a name gives value 0, value type 1 and
  // set-value method 1, and its summary ends in "= 0".
  item.value = body["value"] ? Codec<int>::decode(body["value"]) : 0;
  item.valueType = body["value-type"] ? Codec<int>::decode(body["value-type"]) : 1;
  item.setValueMethod = body["set-value-method"] ? Codec<int>::decode(body["set-value-method"]) : 1;
  return {"engine-info-item " + item.name + " = " + std::to_string(item.value),
          [item](IWorld& world, StepOutcome&) { world.setEngineInformationItem(item); }};
}

}  // namespace

StepKind engineInfoItemStep() { return {"engine-info-item", {}, buildEngineInformationItem}; }

}  // namespace vm::host
