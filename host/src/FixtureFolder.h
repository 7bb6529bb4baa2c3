#pragma once

// Where load-model looks for a fixture that is not beside its scenario.

#include <string>

namespace vm::host {

// The fixtures folder of the shipped scenarios, with the sample models:
// ../share/vosk_remaccess/scenarios/fixtures from the program's folder, in
// an installed package as in a build tree.
std::string fixtureFolder();

}  // namespace vm::host
