#pragma once

// Output paths checked before a run.

#include <string>

namespace vm::host {

// Checks, before anything runs, that a report or recording can be written at
// path: not a directory nor a link that leads nowhere, and either a device
// or a link (written directly) that may be written, or a place in a
// directory that exists and may be written. Raises OutputError naming the
// path and the system's reason.
void checkOutputTarget(const std::string& path);

}  // namespace vm::host
