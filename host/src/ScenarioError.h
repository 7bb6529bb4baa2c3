#pragma once

#include <stdexcept>
#include <string>

#include <yaml-cpp/yaml.h>

namespace vm::host {

// A scenario that cannot be run, named by its file, line and column:
// "file:line:column: expected ..." (only "file: ..." when the fault is the
// file itself).
class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(const std::string& fileName, int line, int column, const std::string& what);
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

// The one-based line and column of a node (yaml-cpp counts from zero).
int lineOf(const YAML::Node& node);
int columnOf(const YAML::Node& node);

}  // namespace vm::host
