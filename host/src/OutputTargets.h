#pragma once

#include <string>

namespace vm::host {

// Checks, before anything runs, that a report or recording can be written at
// path: not a directory, and either a file that exists and is not a regular
// one (a device, written directly) and may be written, or a place in a
// directory that exists and may be written. Raises OutputError naming the
// path and the system's reason.
void checkOutputTarget(const std::string& path);

}  // namespace vm::host
