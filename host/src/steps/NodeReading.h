#pragma once

// Reading the nodes that several step kinds share; each raises NodeError at
// the node that is wrong.

#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "World.h"

namespace vm::host {

std::string keysText(const std::vector<std::string>& keys);
void requireMap(const YAML::Node& node, const std::string& what);
void allowOnly(const YAML::Node& map, const std::vector<std::string>& keys,
               const std::string& what);
YAML::Node require(const YAML::Node& map, const std::string& key, const std::string& what);
RemAttributeIDEnum decodeAttribute(const YAML::Node& node);
RemResourceTypeID decodeResourceType(const YAML::Node& node);
bool isQuoted(const YAML::Node& node);
// A plain scalar is an integer, a Boolean or a text, in that order of trial;
// a quoted one is always a text; {kind, int, text} states everything.
StoredValue decodeStoredValue(const YAML::Node& node);
std::string describeValue(const StoredValue& value);
// A resource path, checked (the grammar in ModelPaths.h); whether it names a
// resource is known only when the step runs.
std::string decodeResourcePath(const YAML::Node& node);
AttributeAddress decodeAddress(const YAML::Node& body, const std::string& what);
std::string describeAddress(const AttributeAddress& address);

}  // namespace vm::host
