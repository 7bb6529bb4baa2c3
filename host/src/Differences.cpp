/*
 * Finds where two YAML values differ by turning both into JSON, taking the JSON Patch from
 * expected to actual, and looking up each patched place in both documents. Only the paths of the
 * patch are used; the values come from the two trees.
 */
#include "Differences.h"

#include <map>

namespace vm::host {

nlohmann::json textTree(const YAML::Node& node) {
  if (node.IsMap()) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& entry : node) {
      object[entry.first.Scalar()] = textTree(entry.second);
    }
    return object;
  }
  if (node.IsSequence()) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& item : node) {
      array.push_back(textTree(item));
    }
    return array;
  }
  if (node.IsScalar()) {
    return node.Scalar();
  }
  // A null or undefined node becomes JSON null, which differs from an empty text.
  return nullptr;
}

std::string oneLine(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

bool structured(const nlohmann::json& value) { return value.is_object() || value.is_array(); }

// An added field is absent from the expected side and a removed one from the actual side, so at()
// must be guarded.
std::string sideAt(const nlohmann::json& document, const nlohmann::json::json_pointer& place) {
  return document.contains(place) ? oneLine(document.at(place)) : std::string("missing");
}

}  // namespace

std::vector<std::string> differences(const YAML::Node& expected, const YAML::Node& actual) {
  const auto before = textTree(expected);
  const auto after = textTree(actual);
  if (!structured(before) || !structured(after)) {
    return {};
  }
  std::vector<std::string> lines;
  std::map<std::string, std::size_t> appended;  // elements added at the end of each list
  for (const auto& operation : nlohmann::json::diff(before, after)) {
    auto path = operation.at("path").get<std::string>();
    // An element added at the end of a list is named by its index.
    if (path.size() >= 2 && path.compare(path.size() - 2, 2, "/-") == 0) {
      const auto list = path.substr(0, path.size() - 2);
      const auto& expectedList = before.at(nlohmann::json::json_pointer(list));
      // The patch writes each append as "/-", which names no element. With two expected elements,
      // two appends under /1 become /1/2 and /1/3.
      path = list + "/" + std::to_string(expectedList.size() + appended[list]++);
    }
    const nlohmann::json::json_pointer place(path);
    lines.push_back((path.empty() ? std::string("/") : path) + ": expected " +
                    sideAt(before, place) + ", actual " + sideAt(after, place));
  }
  return lines;
}

}  // namespace vm::host
