#pragma once

// Where load-model looks for a fixture that is not beside its scenario.

#include <string>

namespace vm::host {

// The sample models of an installed simulator
// (../share/vosk_remaccess/fixtures from the program's folder) when that
// folder exists, else the repository's tests/fixtures the build was made from.
std::string fixtureFolder();

}  // namespace vm::host
