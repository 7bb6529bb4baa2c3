#include "PathParser.h"

#include "persist_control/ModelControl.h"

namespace zel::ctlrsvc::persistlib::detail {
namespace {

constexpr std::string_view kAttributePrefix = "ATTR_";
// More digits than this cannot be a type number or an attribute id, and
// stopping here keeps the conversion free of overflow.
constexpr std::size_t kMaxDigits = 9;

bool parseDecimal(std::string_view text, int& value) {
  if (text.empty() || text.size() > kMaxDigits) {
    return false;
  }
  int result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    result = result * 10 + (c - '0');
  }
  value = result;
  return true;
}

// Parses one step starting at text[position]; on success position is just past it.
bool parseStep(std::string_view text, std::size_t& position, PathStep& step) {
  const std::size_t nameEnd = text.find_first_of("[/", position);
  const std::size_t stop = nameEnd == std::string_view::npos ? text.size() : nameEnd;
  if (!parseTypeName(text.substr(position, stop - position), step.type)) {
    return false;
  }
  position = stop;
  if (position == text.size() || text[position] == '/') {
    return true;
  }
  // A predicate: "[@" name "=" value "]", the value running to the first "]".
  if (text.substr(position, 2) != "[@") {
    return false;
  }
  const std::size_t nameStart = position + 2;
  const std::size_t equals = text.find('=', nameStart);
  if (equals == std::string_view::npos ||
      !parseAttributeName(text.substr(nameStart, equals - nameStart), step.attribute)) {
    return false;
  }
  const std::size_t close = text.find(']', equals + 1);
  if (close == std::string_view::npos) {
    return false;
  }
  step.hasPredicate = true;
  step.value = std::string(text.substr(equals + 1, close - equals - 1));
  position = close + 1;
  return position == text.size() || text[position] == '/';
}

}  // namespace

bool parseTypeName(std::string_view text, RemResourceTypeID& type) {
  int number = 0;
  if (parseDecimal(text, number)) {
    type = static_cast<RemResourceTypeID>(number);
    return true;
  }
  return control::resourceTypeFromName(std::string(text), type);
}

bool parseAttributeName(std::string_view text, RemAttributeIDEnum& id) {
  if (attributeIdFromName(std::string(text), id)) {
    return true;
  }
  if (text.substr(0, kAttributePrefix.size()) == kAttributePrefix) {
    text.remove_prefix(kAttributePrefix.size());
  }
  int number = 0;
  if (!parseDecimal(text, number) || number > kLastAttributeId) {
    return false;
  }
  id = static_cast<RemAttributeIDEnum>(number);
  return true;
}

bool parseResourcePath(std::string_view text, ResourcePath& path) {
  ResourcePath result;
  std::size_t position = 0;
  if (!text.empty() && text.front() == '/') {
    result.absolute = true;
    position = 1;
  }
  while (true) {
    PathStep step;
    if (!parseStep(text, position, step)) {
      return false;
    }
    result.steps.push_back(std::move(step));
    if (position == text.size()) {
      break;
    }
    ++position;  // past the "/" parseStep stopped at
  }
  path = std::move(result);
  return true;
}

bool parseAttributePath(std::string_view text, AttributePath& path) {
  AttributePath result;
  std::size_t start = 0;
  std::size_t slash = text.find('/');
  while (slash != std::string_view::npos) {
    RemResourceTypeID type{};
    if (!parseTypeName(text.substr(start, slash - start), type)) {
      return false;
    }
    result.types.push_back(type);
    start = slash + 1;
    slash = text.find('/', start);
  }
  if (!parseAttributeName(text.substr(start), result.attribute)) {
    return false;
  }
  path = std::move(result);
  return true;
}

}  // namespace zel::ctlrsvc::persistlib::detail
