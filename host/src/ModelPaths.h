#pragma once

#include <string>

#include "persistlib/Resource.h"

namespace vm::host {

// The resource a scenario names by a path from the root: resource type names
// separated by "/" (a leading "/" and "RES_MODULAR_RESOURCE_MODEL" may be
// written), each step optionally narrowed by "[@ATTR_NAME=value]" (the child
// of that type whose attribute has that text) or by "[n]" (the n-th child of
// that type, from 1). Raises std::runtime_error naming the step that fails.
zel::ctlrsvc::persistlib::Resource resolveResource(const std::string& path);

}  // namespace vm::host
