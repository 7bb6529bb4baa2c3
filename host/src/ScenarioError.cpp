// The errors of a refused scenario, named by file, line and column.
#include "ScenarioError.h"

#include <cerrno>
#include <system_error>

namespace vm::host {

namespace {

std::string placed(const std::string& fileName, int line, int column) {
  if (line <= 0) {
    return fileName;
  }
  return fileName + ":" + std::to_string(line) + (column > 0 ? ":" + std::to_string(column) : "");
}

}  // namespace

ScenarioError::ScenarioError(const std::string& fileName, int line, int column,
                             const std::string& what)
    : std::runtime_error(placed(fileName, line, column) + ": " + what), mLine(line) {}

ScenarioError::ScenarioError(const std::string& message) : std::runtime_error(message), mLine(0) {}

NodeError::NodeError(const YAML::Node& node, const std::string& expected)
    : std::runtime_error(expected), mLine(lineOf(node)), mColumn(columnOf(node)) {}

std::string systemReason(int error) {
  // Error 0 would read as a success, so EIO stands in for it.
  return std::generic_category().message(error != 0 ? error : EIO);
}

NodeError::NodeError(const YAML::Mark& mark, const std::string& expected)
    : std::runtime_error(expected), mLine(mark.line + 1), mColumn(mark.column + 1) {}

// A node without a place has yaml-cpp's null mark, line -1, which becomes 0 here: no line.
int lineOf(const YAML::Node& node) { return node.Mark().line + 1; }
int columnOf(const YAML::Node& node) { return node.Mark().column + 1; }

}  // namespace vm::host
