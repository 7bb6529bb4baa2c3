#include <climits>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "Model.h"
#include "PathParser.h"
#include "persist_control/ModelControl.h"

// The JSON form of the model (described in the stand-in's README). Load errors
// name the place of the fault ("children[2].attributes.ATTR_FOO: ...") so that
// a broken fixture can be found without a debugger.
namespace zel::ctlrsvc::persistlib::control {
namespace {

using Json = nlohmann::ordered_json;
using detail::Node;

constexpr RemResourceTypeID kRootType{1};
// Deeper than any real model; keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = 64;

std::string member(const std::string& place, const std::string& key) {
  return place.empty() ? key : place + "." + key;
}

[[noreturn]] void fail(const std::string& place, const std::string& message) {
  throw PersistError((place.empty() ? std::string("model") : place) + ": " + message);
}

bool intFromJson(const Json& value, int& result) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    result = static_cast<int>(number);
    return number <= static_cast<std::uint64_t>(INT_MAX);
  }
  if (!value.is_number_integer()) {
    return false;
  }
  const auto number = value.get<std::int64_t>();
  result = static_cast<int>(number);
  return number >= INT_MIN && number <= INT_MAX;
}

RemResourceTypeID typeFromJson(const Json& value, const std::string& place) {
  RemResourceTypeID type{};
  if (value.is_string()) {
    if (!resourceTypeFromName(value.get<std::string>(), type)) {
      fail(place, "unknown resource type " + value.get<std::string>());
    }
    return type;
  }
  int number = 0;
  if (!intFromJson(value, number) || number < 0) {
    fail(place, "a resource type is a RES_ name or a non-negative number");
  }
  return static_cast<RemResourceTypeID>(number);
}

RemAttributeIDEnum attributeFromKey(const std::string& key, const std::string& place) {
  RemAttributeIDEnum id{};
  if (detail::parseAttributeName(key, id)) {
    return id;
  }
  const bool numeric = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
  fail(place, numeric ? "attribute id outside 0.." + std::to_string(kLastAttributeId)
                      : std::string("unknown attribute"));
}

StoredValue explicitValue(const Json& value, const std::string& place) {
  StoredValue result;
  if (!value.contains("kind")) {
    fail(member(place, "kind"), "missing");
  }
  for (const auto& [key, field] : value.items()) {
    const std::string fieldPlace = member(place, key);
    if (key == "kind" || key == "int") {
      if (!intFromJson(field, key == "kind" ? result.kind : result.intValue)) {
        fail(fieldPlace, "an integer is expected");
      }
    } else if (key == "text") {
      if (!field.is_string()) {
        fail(fieldPlace, "a string is expected");
      }
      result.text = field.get<std::string>();
    } else {
      fail(fieldPlace, "unknown key (kind, int and text are allowed)");
    }
  }
  return result;
}

StoredValue valueFromJson(const Json& value, const std::string& place) {
  if (value.is_boolean()) {
    return booleanValue(value.get<bool>());
  }
  if (value.is_string()) {
    return textValue(value.get<std::string>());
  }
  if (value.is_object()) {
    return explicitValue(value, place);
  }
  int number = 0;
  if (!intFromJson(value, number)) {
    fail(place, "an attribute value is an integer, a boolean, a string or {kind, int, text}");
  }
  return integerValue(number);
}

void attributesFromJson(const Json& attributes, Node& node, const std::string& place) {
  if (!attributes.is_object()) {
    fail(place, "attributes are an object");
  }
  for (const auto& [key, value] : attributes.items()) {
    const std::string attributePlace = member(place, key);
    const RemAttributeIDEnum id = attributeFromKey(key, attributePlace);
    node.attributes[id] = valueFromJson(value, attributePlace);
  }
}

std::unique_ptr<Node> nodeFromJson(const Json& value, const std::string& place, int depth);

void childrenFromJson(const Json& children, Node& node, const std::string& place, int depth) {
  if (!children.is_array()) {
    fail(place, "children are an array");
  }
  for (std::size_t index = 0; index < children.size(); ++index) {
    node.children.push_back(
        nodeFromJson(children[index], place + "[" + std::to_string(index) + "]", depth + 1));
  }
}

std::unique_ptr<Node> nodeFromJson(const Json& value, const std::string& place, int depth) {
  if (depth > kMaxDepth) {
    fail(place, "resources nested deeper than " + std::to_string(kMaxDepth));
  }
  if (!value.is_object()) {
    fail(place, "a resource is an object");
  }
  if (!value.contains("type")) {
    fail(member(place, "type"), "missing");
  }
  auto node = std::make_unique<Node>(typeFromJson(value["type"], member(place, "type")));
  for (const auto& [key, field] : value.items()) {
    if (key == "attributes") {
      attributesFromJson(field, *node, member(place, key));
    } else if (key == "children") {
      childrenFromJson(field, *node, member(place, key), depth);
    } else if (key != "type") {
      fail(member(place, key), "unknown key (type, attributes and children are allowed)");
    }
  }
  return node;
}

std::unique_ptr<Node> modelFromText(const std::string& text) {
  Json document;
  try {
    document = Json::parse(text);
  } catch (const Json::parse_error& error) {
    fail("", std::string("not JSON: ") + error.what());
  }
  auto root = nodeFromJson(document, "", 0);
  if (root->type != kRootType) {
    fail("type", "the top resource must be RES_MODULAR_RESOURCE_MODEL");
  }
  return root;
}

std::string attributeKey(RemAttributeIDEnum id) {
  RemAttributeIDEnum named{};
  std::string name = ToString(id);
  if (attributeIdFromName(name, named) && named == id) {
    return name;
  }
  return std::to_string(static_cast<int>(id));
}

Json typeToJson(RemResourceTypeID type) {
  RemResourceTypeID named{};
  const std::string name = resourceTypeName(type);
  if (resourceTypeFromName(name, named)) {
    return name;
  }
  return static_cast<int>(type);
}

// The short form when loading it gives the same value back.
Json valueToJson(const StoredValue& value) {
  if (value == integerValue(value.intValue)) {
    return value.intValue;
  }
  if (value == booleanValue(value.intValue != 0)) {
    return value.intValue != 0;
  }
  if (value == textValue(value.text)) {
    return value.text;
  }
  return Json{{"kind", value.kind}, {"int", value.intValue}, {"text", value.text}};
}

Json nodeToJson(const Node& node) {
  Json result = Json::object();
  result["type"] = typeToJson(node.type);
  if (!node.attributes.empty()) {
    Json& attributes = result["attributes"] = Json::object();
    for (const auto& [id, value] : node.attributes) {
      attributes[attributeKey(static_cast<RemAttributeIDEnum>(id))] = valueToJson(value);
    }
  }
  if (!node.children.empty()) {
    Json& children = result["children"] = Json::array();
    for (const auto& child : node.children) {
      children.push_back(nodeToJson(*child));
    }
  }
  return result;
}

void installModel(std::unique_ptr<Node> root) {
  const detail::WriteLock lock = detail::writeModel();
  detail::replaceRoot(std::move(root));
}

}  // namespace

void loadModelJson(const std::string& json) { installModel(modelFromText(json)); }

void loadModelFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) {
    throw PersistError("cannot read model file " + path);
  }
  std::ostringstream text;
  text << file.rdbuf();
  try {
    installModel(modelFromText(text.str()));
  } catch (const PersistError& error) {
    throw PersistError(path + ": " + error.what());
  }
}

std::string dumpModelJson() {
  const detail::ReadLock lock = detail::readModel();
  return nodeToJson(detail::modelRoot()).dump(2);
}

}  // namespace zel::ctlrsvc::persistlib::control
