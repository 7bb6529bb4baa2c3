// expect-attribute: an attribute of the model.

#include <optional>

#include "persist_control/ModelControl.h"
#include "steps/StepKit.h"

namespace vm::host {

namespace pcontrol = zel::ctlrsvc::persistlib::control;

namespace {

// Reduces the body to a missing flag and three optional expectations, then reads the attribute at
// run time and compares only what was set. The closure captures copies, since it runs after this
// function has returned.
Built buildExpectAttribute(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const std::string what =
      "expect-attribute (resource, attribute, and value, kind, int, text "
      "or missing)";
  requireMap(body, "a map: " + what);
  allowOnly(body, {"resource", "attribute", "value", "kind", "int", "text", "missing"},
            "expect-attribute");
  const auto address = decodeAddress(body, what);
  const bool missing = body["missing"] && Codec<bool>::decode(body["missing"]);
  std::optional<int> kind;
  std::optional<int> integer;
  std::optional<std::string> text;
  // Shorthand for text or int, depending on the decoded kind. The kind itself is not checked
  // unless the kind key asks for it.
  if (body["value"]) {
    const auto value = decodeStoredValue(body["value"]);
    if (value.kind == pcontrol::kKindString) {
      text = value.text;
    } else {
      integer = value.intValue;
    }
  }
  // These come after value, so an explicit key wins: a value decoded to the integer 5 beside "int:
  // 7" checks for 7.
  if (body["kind"]) kind = Codec<int>::decode(body["kind"]);
  if (body["int"]) integer = Codec<int>::decode(body["int"]);
  if (body["text"]) text = Codec<std::string>::decode(body["text"]);
  // Refuses a step that would check nothing; "missing: false" on its own counts as nothing.
  if (!missing && !kind && !integer && !text) {
    throw NodeError(body, "expected value, kind, int, text or missing in " + what);
  }
  std::string expected = missing ? "missing" : "";
  if (kind) expected += "kind " + std::to_string(*kind) + " ";
  if (integer) expected += "int " + std::to_string(*integer) + " ";
  if (text) expected += "text \"" + *text + "\"";
  return {"expect-attribute " + describeAddress(address), [=](IWorld& world, StepOutcome& outcome) {
            const auto actual = world.readAttribute(address);
            // An absent attribute meets only a missing expectation. Its presence is tested before
            // the fields, so an empty optional is never dereferenced.
            const bool met = missing ? !actual
                                     : actual && (!kind || *kind == actual->kind) &&
                                           (!integer || *integer == actual->intValue) &&
                                           (!text || *text == actual->text);
            outcome.expectation(met, expected, actual ? describeValue(*actual) : "missing");
          }};
}

}  // namespace

StepKind expectAttributeStep() { return {"expect-attribute", {}, buildExpectAttribute}; }

}  // namespace vm::host
