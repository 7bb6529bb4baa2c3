#pragma once

// A key written twice in one map of a scenario, refused.

#include <string>

namespace vm::host {

// Refuses a YAML text in which one map holds a key twice (yaml-cpp keeps
// both, and a look-up finds the first), as the model JSON refuses a key
// written twice in one object. Reads the text once, as the parser's events,
// so aliases are not followed and the walk is linear in the text. Raises
// ScenarioError "file:line:column: ..." at the second key; leaves faults of
// the YAML itself to the loader.
void refuseDuplicateKeys(const std::string& text, const std::string& fileName);

}  // namespace vm::host
