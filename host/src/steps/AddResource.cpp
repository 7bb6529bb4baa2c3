// add-resource: adds a resource, with its attributes, under a parent.

#include <utility>

#include "persist_control/ModelControl.h"
#include "steps/StepKit.h"

namespace vm::host {

namespace pcontrol = zel::ctlrsvc::persistlib::control;

namespace {

// Decodes the parent, type and attributes while the scenario is being read, so a bad node is
// refused there, and returns a closure that holds the decoded values and adds the resource when
// the step runs. Only the type is required; the attributes keep the order in which they are
// walked.
Built buildAddResource(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const std::string what = "add-resource (parent, type, attributes)";
  requireMap(body, "a map: " + what);
  allowOnly(body, {"parent", "type", "attributes"}, "add-resource");
  // Without a parent the path stays empty, which the summary shows as <root>.
  const auto parent = body["parent"] ? decodeResourcePath(body["parent"]) : std::string();
  const auto type = decodeResourceType(require(body, "type", what));
  std::vector<std::pair<RemAttributeIDEnum, StoredValue>> attributes;
  // Held by name: a range-for over body["attributes"] itself would walk a
  // temporary node.
  const YAML::Node attributeNodes = body["attributes"];
  if (attributeNodes) {
    requireMap(attributeNodes, "a map of attributes");
    for (const auto& entry : attributeNodes) {
      attributes.emplace_back(decodeAttribute(entry.first), decodeStoredValue(entry.second));
    }
  }
  return {"add-resource " + pcontrol::resourceTypeName(type) + " under " +
              (parent.empty() ? std::string("<root>") : parent),
          [parent, type, attributes](IWorld& world, StepOutcome&) {
            world.addResource(parent, type, attributes);
          }};
}

}  // namespace

StepKind addResourceStep() { return {"add-resource", {}, buildAddResource}; }

}  // namespace vm::host
