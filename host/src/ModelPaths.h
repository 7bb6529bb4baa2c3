#pragma once

// Resource paths of scenarios in the persistence stand-in's grammar.

#include <string>

#include "persistlib/Resource.h"

namespace vm::host {

// The resource a scenario names by a path: the persistence stand-in's own
// path grammar (resource type names separated by "/", each optionally
// narrowed by "[@ATTR_NAME=value]", a leading "/RES_MODULAR_RESOURCE_MODEL"
// for the absolute form), where a step may also be "[n]" (the n-th child of
// that type, from 1); "" is the root. Raises std::runtime_error naming the
// step that fails.
zel::ctlrsvc::persistlib::Resource resolveResource(const std::string& path);

// "" for a well-formed path, else what is wrong and where.
std::string pathFault(const std::string& path);

}  // namespace vm::host
