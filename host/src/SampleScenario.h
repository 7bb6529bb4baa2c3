#pragma once

// The built-in sample scenario, run when none is named.

namespace vm::host {

// The scenario run when none is named.
extern const char* const kSampleScenario;

}  // namespace vm::host
