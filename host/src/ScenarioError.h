#pragma once

#include <stdexcept>
#include <string>

#include <yaml-cpp/yaml.h>

namespace vm::host {

// A scenario that cannot be run, named by its file and line:
// "file:line: expected ...".
class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(const std::string& fileName, int line, const std::string& what);
  int line() const noexcept { return mLine; }

 private:
  int mLine;
};

// The same fault found while decoding a node, before the file name is known;
// the parser turns it into a ScenarioError.
class NodeError : public std::runtime_error {
 public:
  NodeError(const YAML::Node& node, const std::string& expected);
  NodeError(int line, const std::string& expected);
  int line() const noexcept { return mLine; }

 private:
  int mLine;
};

// The one-based line of a node (yaml-cpp counts from zero).
int lineOf(const YAML::Node& node);

}  // namespace vm::host
