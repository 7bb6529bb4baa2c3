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

// Writes the whole text beside the file first and then puts it in place, so a
// reader never finds a file half-written. Raises OutputError.
void writeOutputFile(const std::string& path, const std::string& text);

// A recorded scenario as YAML text, block style where the scenario used it.
std::string recordingText(const YAML::Node& recording);

}  // namespace vm::host
