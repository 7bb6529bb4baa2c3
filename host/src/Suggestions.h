#pragma once

// Nearest known names, for refusals of unknown ones.

#include <string>
#include <vector>

namespace vm::host {

// "; did you mean \"NAME\"?" for the known name nearest to an unknown one
// (by edit distance, case aside), or "" when none is near enough to help.
std::string suggestion(const std::string& unknown, const std::vector<std::string>& known);

// The names a scenario may write for attributes and resource types.
const std::vector<std::string>& attributeNames();
const std::vector<std::string>& resourceTypeNames();

}  // namespace vm::host
