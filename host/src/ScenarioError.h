#pragma once

// Why a scenario is refused, and where.

#include <stdexcept>
#include <string>

#include <yaml-cpp/yaml.h>

namespace vm::host {

// The one-based line and column of a node (yaml-cpp counts from zero).
int lineOf(const YAML::Node& node);
int columnOf(const YAML::Node& node);

// A scenario that cannot be run, named by its file, line and column:
// "file:line:column: expected ..." (only "file: ..." when the fault is the
// file itself).
class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(const std::string& fileName, int line, int column, const std::string& what);
  // A message that already names its place (a fault inside a fixture file).
  explicit ScenarioError(const std::string& message);
  int line() const noexcept { return mLine; }

 private:
  int mLine;
};

// The same fault found while decoding a node, before the file name is known;
// the parser turns it into a ScenarioError.
class NodeError : public std::runtime_error {
 public:
  NodeError(const YAML::Node& node, const std::string& expected);
  // At a place of the text, for faults found before the tree is built.
  NodeError(const YAML::Mark& mark, const std::string& expected);
  int line() const noexcept { return mLine; }
  int column() const noexcept { return mColumn; }

 private:
  int mLine;
  int mColumn;
};

// The system's reason for a failed file operation (the text of errno); one
// that set no errno reads as an input/output error.
std::string systemReason(int error);

// A fault inside a file a scenario names (a model fixture), checked when the
// scenario is read; the message names that file, line and column, and the
// parser adds the step that names it.
class FixtureError : public std::runtime_error {
 public:
  FixtureError(const YAML::Node& namedAt, const std::string& fault)
      : std::runtime_error(fault), mLine(lineOf(namedAt)) {}
  int line() const noexcept { return mLine; }

 private:
  int mLine;
};

}  // namespace vm::host
