// Reading the nodes steps share: maps and their keys, attributes, resource
// types and paths, stored values.
#include "steps/NodeReading.h"

#include <algorithm>

#include "Codecs.h"
#include "ModelPaths.h"
#include "ScenarioError.h"
#include "Suggestions.h"
#include "persist_control/ModelControl.h"

namespace vm::host {

namespace pcontrol = zel::ctlrsvc::persistlib::control;

// Decodes and checks the YAML nodes that step bodies are made of, and turns keys, values and
// addresses back into text for messages. Decoders throw NodeError at the node at fault, so an
// error points into the scenario. The larger ones build on the smaller: decodeAddress fetches its
// keys through require and hands them to the path and attribute decoders. Nothing is kept between
// calls.
std::string keysText(const std::vector<std::string>& keys) {
  std::string text;
  for (const auto& key : keys) {
    text += text.empty() ? "" : ", ";
    text += key;
  }
  return text;
}

void requireMap(const YAML::Node& node, const std::string& what) {
  if (!node.IsMap()) {
    throw NodeError(node, "expected " + what);
  }
}

// Refuses unknown keys only; a missing key is left to require or to the caller's default. The
// first unknown key ends the check, and the error is placed at that key rather than at the map.
void allowOnly(const YAML::Node& map, const std::vector<std::string>& keys,
               const std::string& what) {
  for (const auto& entry : map) {
    const auto key = entry.first.Scalar();
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      std::string message = "expected a key of " + what;
      message += " (" + keysText(keys) + "), found \"" + key + "\"" + suggestion(key, keys);
      throw NodeError(entry.first, message);
    }
  }
}

// A key whose value is null counts as there and is returned, so the caller's decoder has to judge
// it. The error is placed at the map, since a missing key has no node of its own.
YAML::Node require(const YAML::Node& map, const std::string& key, const std::string& what) {
  const YAML::Node value = map[key];
  if (!value.IsDefined()) {
    throw NodeError(map, "expected \"" + key + "\" in " + what);
  }
  return value;
}

RemAttributeIDEnum decodeAttribute(const YAML::Node& node) {
  if (!node.IsScalar()) {
    throw NodeError(node, "expected an attribute name (ATTR_...)");
  }
  RemAttributeIDEnum id{};
  if (attributeIdFromName(node.Scalar(), id)) {
    return id;
  }
  int number = 0;
  // Numbers are tried after names and have no upper check here, so an id without a known name can
  // still be used. A negative one such as -1 falls through to the error.
  if (YAML::convert<int>::decode(node, number) && number >= 0) {
    return static_cast<RemAttributeIDEnum>(number);
  }
  throw NodeError(node, "expected an attribute name (ATTR_...) or number, found \"" +
                            node.Scalar() + "\"" + suggestion(node.Scalar(), attributeNames()));
}

RemResourceTypeID decodeResourceType(const YAML::Node& node) {
  if (!node.IsScalar()) {
    throw NodeError(node, "expected a resource type name (RES_...)");
  }
  RemResourceTypeID type{};
  if (pcontrol::resourceTypeFromName(node.Scalar(), type)) {
    return type;
  }
  // As with attributes, a non-negative number is taken without checking that the type is known.
  int number = 0;
  if (YAML::convert<int>::decode(node, number) && number >= 0) {
    return RemResourceTypeID{number};
  }
  throw NodeError(node, "expected a resource type name (RES_...) or number, found \"" +
                            node.Scalar() + "\"" + suggestion(node.Scalar(), resourceTypeNames()));
}

// yaml-cpp gives the tag "!" to a quoted or block scalar that has no explicit tag, and "?" to a
// plain one. This is what keeps "5" in quotes a text while a plain 5 becomes an integer.
bool isQuoted(const YAML::Node& node) { return node.Tag() == "!"; }

// A plain scalar is an integer, a Boolean or a text, in that order of trial;
// a quoted one is always a text; {kind, int, text} states everything.
StoredValue decodeStoredValue(const YAML::Node& node) {
  if (node.IsMap()) {
    allowOnly(node, {"kind", "int", "text"}, "a stored value");
    StoredValue value;
    // Missing keys are filled in from what is there: {int: 5} becomes the integer kind with text
    // "5". The text default uses intValue, so it has to come after that is set.
    value.kind = node["kind"] ? Codec<int>::decode(node["kind"]) : pcontrol::kKindInteger;
    value.intValue = node["int"] ? Codec<int>::decode(node["int"]) : 0;
    value.text =
        node["text"] ? Codec<std::string>::decode(node["text"]) : std::to_string(value.intValue);
    return value;
  }
  if (!node.IsScalar()) {
    throw NodeError(node, "expected a value: an integer, true/false, a text or {kind, int, text}");
  }
  int number = 0;
  bool flag = false;
  if (!isQuoted(node) && YAML::convert<int>::decode(node, number)) {
    return pcontrol::integerValue(number);
  }
  // yaml-cpp also reads plain words such as yes, no, on and off as Booleans; they need quotes to
  // be stored as texts.
  if (!isQuoted(node) && YAML::convert<bool>::decode(node, flag)) {
    return pcontrol::booleanValue(flag);
  }
  return pcontrol::textValue(node.Scalar());
}

std::string describeValue(const StoredValue& value) {
  return "{kind " + std::to_string(value.kind) + ", int " + std::to_string(value.intValue) +
         ", text \"" + value.text + "\"}";
}

// The resource is decoded first, so when both keys are wrong the error names the resource.
AttributeAddress decodeAddress(const YAML::Node& body, const std::string& what) {
  AttributeAddress address;
  address.resource = decodeResourcePath(require(body, "resource", what));
  address.attribute = decodeAttribute(require(body, "attribute", what));
  return address;
}

// A path whose type name is unknown suggests the nearest known one.
std::string decodeResourcePath(const YAML::Node& node) {
  auto path = Codec<std::string>::decode(node);
  const auto fault = pathFault(path);
  if (fault.empty()) {
    return path;
  }
  std::string hint;
  // The search for a hint walks the path one segment at a time, after skipping a leading slash.
  // For "/abc[1]/12" it starts at 1 and cuts the name "abc" at the bracket, then goes on from 8
  // with "12".
  std::size_t start = path.empty() || path.front() != '/' ? 0 : 1;
  while (hint.empty() && start < path.size()) {
    const auto end = path.find_first_of("[/", start);
    const auto name =
        path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    RemResourceTypeID type{};
    if (!name.empty() && !pcontrol::resourceTypeFromName(name, type) &&
        name.find_first_not_of("0123456789") != std::string::npos) {
      // Reached only for a name that is unknown and not all digits, since a number has no near
      // name to suggest. If the hint comes back empty, the loop tries the next segment.
      hint = suggestion(name, resourceTypeNames());
    }
    const auto slash = path.find('/', start);
    start = slash == std::string::npos ? path.size() : slash + 1;
  }
  // Thrown even when no hint was found, because the fault alone already makes the path invalid.
  throw NodeError(node, fault + hint);
}

std::string describeAddress(const AttributeAddress& address) {
  return (address.resource.empty() ? std::string("<root>") : address.resource) + " " +
         ToString(address.attribute);
}

}  // namespace vm::host
