// The parsing of the persistence stand-in's two path forms.
#include "PathParser.h"

#include "persist_control/ModelControl.h"

namespace zel::ctlrsvc::persistlib::detail {
namespace {

constexpr std::string_view kAttributePrefix = "ATTR_";
// More digits than this cannot be a type number or an attribute id, and
// stopping here keeps the conversion free of overflow.
constexpr std::size_t kMaxDigits = 9;

// Accepts digits only, so signs and spaces are refused, while leading zeros pass: "007" gives 7.
// The value is written only on success, which lets callers try a number first and a name
// afterwards.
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

// Always returns false, so a parser can record the fault and fail in one return statement.
bool refuse(PathFault& fault, std::size_t offset, std::string expected) {
  fault.offset = offset;
  fault.expected = std::move(expected);
  return false;
}

// "[n]", n from 1, running to the "]" at close.
bool parsePosition(std::string_view text, std::size_t open, std::size_t close, PathStep& step,
                   PathFault& fault) {
  int number = 0;
  // In "RES_TRAY[2]" open is 8 and close is 10, so one character from index 9 is read. "[]" gives
  // an empty text and "[0]" a number below 1; both are refused at the bracket.
  if (!parseDecimal(text.substr(open + 1, close - open - 1), number) || number < 1) {
    return refuse(fault, open,
                  "a position [n] from 1 or a predicate [@ATTR_NAME=value], found \"" +
                      std::string(text.substr(open, close - open + 1)) + "\"");
  }
  step.position = number;
  return true;
}

// "[@" name "=" value "]", the value running to the first "]".
bool parsePredicate(std::string_view text, std::size_t open, std::size_t& close, PathStep& step,
                    PathFault& fault) {
  const std::size_t nameStart = open + 2;
  // The search is not limited to this step: in "A[@X]/B[@Y=1]" the name comes out as "X]/B[@Y",
  // and parseAttributeName has to turn it down.
  const std::size_t equals = text.find('=', nameStart);
  if (equals == std::string_view::npos) {
    return refuse(fault, open, "a predicate [@ATTR_NAME=value]");
  }
  if (!parseAttributeName(text.substr(nameStart, equals - nameStart), step.attribute)) {
    return refuse(fault, nameStart,
                  "an attribute name, found \"" +
                      std::string(text.substr(nameStart, equals - nameStart)) + "\"");
  }
  // The value may be empty and may hold "/" or "=", but no "]", since there is no escape for it.
  close = text.find(']', equals + 1);
  if (close == std::string_view::npos) {
    return refuse(fault, text.size(), "the closing \"]\" of the predicate");
  }
  step.hasPredicate = true;
  step.value = std::string(text.substr(equals + 1, close - equals - 1));
  return true;
}

// Parses one step starting at text[position]; on success position is just past it.
bool parseStep(std::string_view text, std::size_t& position, PathStep& step, PathFault& fault,
               bool positions) {
  const std::size_t nameEnd = text.find_first_of("[/", position);
  const std::size_t stop = nameEnd == std::string_view::npos ? text.size() : nameEnd;
  const auto name = text.substr(position, stop - position);
  // An empty name covers the empty path, a lone "/", a doubled "/" and a trailing "/". In the last
  // case position equals text.size(), which substr still accepts.
  if (name.empty()) {
    return refuse(fault, position, "a resource type name (RES_...)");
  }
  if (!parseTypeName(name, step.type)) {
    return refuse(fault, position,
                  "a resource type name (RES_...) or number, found \"" + std::string(name) + "\"");
  }
  position = stop;
  if (position == text.size() || text[position] == '/') {
    return true;
  }
  std::size_t close = 0;
  // The two characters "[@" alone decide for a predicate; any other bracket is treated as a
  // position.
  if (text.substr(position, 2) == "[@") {
    if (!parsePredicate(text, position, close, step, fault)) {
      return false;
    }
  } else {
    close = text.find(']', position);
    if (!positions) {
      return refuse(fault, position, "a predicate [@ATTR_NAME=value]");
    }
    if (close == std::string_view::npos) {
      return refuse(fault, text.size(), "the closing \"]\" of the position");
    }
    if (!parsePosition(text, position, close, step, fault)) {
      return false;
    }
  }
  position = close + 1;
  if (position == text.size() || text[position] == '/') {
    return true;
  }
  // Reached for a second bracket as well: "RES_TRAY[2][3]" is refused at offset 11.
  return refuse(fault, position, "\"/\" or the end of the path after the step's one narrowing");
}

}  // namespace

bool parseTypeName(std::string_view text, RemResourceTypeID& type) {
  int number = 0;
  // The number is not checked against the known types, so a caller can get a type that has no
  // name.
  if (parseDecimal(text, number)) {
    type = static_cast<RemResourceTypeID>(number);
    return true;
  }
  return control::resourceTypeFromName(std::string(text), type);
}

bool parseAttributeName(std::string_view text, RemAttributeIDEnum& id) {
  // Known names come first; only then is the optional prefix removed and the rest read as a
  // number, so "ATTR_12" and "12" both give 12.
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
  PathFault unused;
  return parseResourcePath(text, path, unused, false);
}

bool parseResourcePath(std::string_view text, ResourcePath& path, PathFault& fault,
                       bool positions) {
  ResourcePath result;
  std::size_t position = 0;
  if (!text.empty() && text.front() == '/') {
    result.absolute = true;
    position = 1;
  }
  // Runs at least once, so a parsed path has one step or more. For "/RES_A/RES_B" the position
  // goes 1, 6, 7, 12 and ends at the text's length.
  while (true) {
    PathStep step;
    if (!parseStep(text, position, step, fault, positions)) {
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
  // Each part before a "/" is a type and the part after the last one is the attribute:
  // "RES_SHEET/ATTR_WEIGHT" splits at 9 and the attribute starts at 10. Without a "/" the list of
  // types stays empty.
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
