#pragma once

// Whole-file writes of the simulator's reports, recordings and model dumps.

#include <stdexcept>
#include <string>

#include <yaml-cpp/yaml.h>

namespace vm::host {

// A report or recording that cannot be written.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why a target that is a symbolic link leading nowhere is refused.
constexpr const char* kDanglingLinkReason = "a symbolic link that leads nowhere";

// Writes the whole text to a fresh file beside the target first (created
// with O_EXCL, so nothing already there is opened) and then renames it into
// place, so a reader never finds a file half-written. What is not a regular
// file is never replaced: a device or a pipe (/dev/null, a FIFO with its
// reader) is written directly, and so is a symbolic link the user named
// (/dev/stdout), through to what it leads to, truncated, without creating
// anything. A link that leads nowhere and a directory (or a link to one) are
// refused. Raises OutputError.
void writeOutputFile(const std::string& path, const std::string& text);

// A recorded scenario as YAML text, block style where the scenario used it.
std::string recordingText(const YAML::Node& recording);

}  // namespace vm::host
