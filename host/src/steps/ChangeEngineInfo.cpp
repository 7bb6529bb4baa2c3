// change-engine-info: the operator changes an engine-information item.

#include "steps/StepKit.h"

namespace vm::host {

namespace {

// Decodes the whole change while parsing; the step keeps its own copy and only hands it to the
// world. Name and value are required, the other two keys optional.
Built buildEngineInformationChange(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const std::string what = "change-engine-info (name, value, set-value-method, value-type)";
  requireMap(body, "a map: " + what);
  // Without this a misspelt optional key would go unnoticed, since the look-ups below simply skip
  // a key that is absent.
  allowOnly(body, {"name", "value", "set-value-method", "value-type"}, "change-engine-info");
  EngineInformationChange change;
  change.name = Codec<std::string>::decode(require(body, "name", what));
  change.value = Codec<int>::decode(require(body, "value", what));
  // When the key is absent, the field keeps what EngineInformationChange starts with.
  if (body["set-value-method"]) {
    change.setValueMethod = Codec<int>::decode(body["set-value-method"]);
  }
  if (body["value-type"]) {
    change.valueType = Codec<int>::decode(body["value-type"]);
  }
  return {"change-engine-info " + change.name + " = " + std::to_string(change.value),
          [change](IWorld& world, StepOutcome&) { world.changeEngineInformationValue(change); }};
}

}  // namespace

StepKind changeEngineInfoStep() {
  return {"change-engine-info", {}, buildEngineInformationChange, StepRole::IsAction};
}

}  // namespace vm::host
