#pragma once

// Parsing of the two path forms the stand-in accepts. Kept apart from the
// model so that it can be exercised on arbitrary input on its own: every
// function here reads only inside the given text and reports a malformed path
// by returning false, never by raising.

#include <string>
#include <string_view>
#include <vector>

#include "persisttypes/PersistTypes.h"

namespace zel::ctlrsvc::persistlib::detail {

// One step of a resource path: "RES_RESOURCE" or "RES_RESOURCE[@ATTR_ID_STRING=printer]",
// and where positions are allowed "RES_TRAY[2]" (the second child of that type).
struct PathStep {
  RemResourceTypeID type{};
  bool hasPredicate = false;
  RemAttributeIDEnum attribute{};
  std::string value;
  int position = 0;  // from 1; 0: none
};

// "/RES_MODULAR_RESOURCE_MODEL/step/..." (absolute: the first step names the
// root) or "step/step/..." (relative: the first step names a child of the root).
struct ResourcePath {
  bool absolute = false;
  std::vector<PathStep> steps;
};

// The target of a batch item: zero or more child types, then an attribute
// ("RES_SHEET/ATTR_WEIGHT", "ATTR_IN_USE").
struct AttributePath {
  std::vector<RemResourceTypeID> types;
  RemAttributeIDEnum attribute{};
};

// Where a path is malformed: the character (from 0) and what was expected there.
struct PathFault {
  std::size_t offset = 0;
  std::string expected;
};

bool parseResourcePath(std::string_view text, ResourcePath& path);
// The same grammar, saying where a path is malformed; with positions, a step
// may be narrowed by "[n]" instead of a predicate. One narrowing a step.
bool parseResourcePath(std::string_view text, ResourcePath& path, PathFault& fault, bool positions);
bool parseAttributePath(std::string_view text, AttributePath& path);

// A type name of the table or a decimal type number.
bool parseTypeName(std::string_view text, RemResourceTypeID& type);
// An "ATTR_" name the interfaces know, or "ATTR_<id>" / "<id>" with an id in 0..kLastAttributeId.
bool parseAttributeName(std::string_view text, RemAttributeIDEnum& id);

}  // namespace zel::ctlrsvc::persistlib::detail
