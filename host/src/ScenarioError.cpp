#include "ScenarioError.h"

namespace vm::host {

ScenarioError::ScenarioError(const std::string& fileName, int line, const std::string& what)
    : std::runtime_error(fileName + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " +
                         what),
      mLine(line) {}

NodeError::NodeError(const YAML::Node& node, const std::string& expected)
    : NodeError(lineOf(node), expected) {}

NodeError::NodeError(int line, const std::string& expected)
    : std::runtime_error(expected), mLine(line) {}

int lineOf(const YAML::Node& node) { return node.Mark().line + 1; }

}  // namespace vm::host
