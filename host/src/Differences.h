#pragma once

// Field-by-field differences between expected and actual values.

#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>
#include <nlohmann/json.hpp>

namespace vm::host {

// A scenario node as JSON, scalars as their text: the form results are told
// apart by, field by field.
nlohmann::json textTree(const YAML::Node& node);

// Where two structured values (maps and lists) differ, one line a field:
// "/1/media/name: expected \"Plain\", actual \"Insert\"". Empty when either
// side is a plain value, whose two lines say it all.
std::vector<std::string> differences(const YAML::Node& expected, const YAML::Node& actual);

// A JSON value in one line; bytes that are not UTF-8 show as U+FFFD.
std::string oneLine(const nlohmann::json& value);

}  // namespace vm::host
