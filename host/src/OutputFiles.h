#pragma once

#include <stdexcept>
#include <string>

#include <yaml-cpp/yaml.h>

namespace vm::host {

// A report or recording that cannot be written.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the whole text to a fresh file beside the target first (created
// with O_EXCL, so nothing already there is opened) and then renames it into
// place, so a reader never finds a file half-written. A link there is
// replaced, never written through, unless it leads to a device or a pipe: a
// device or a pipe (/dev/stdout, /dev/null, a FIFO with its reader) is
// written directly. A directory is refused. Raises OutputError.
void writeOutputFile(const std::string& path, const std::string& text);

// A recorded scenario as YAML text, block style where the scenario used it.
std::string recordingText(const YAML::Node& recording);

}  // namespace vm::host
