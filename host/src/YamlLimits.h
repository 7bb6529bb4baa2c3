#pragma once

// The bounds a scenario's YAML is checked against before its tree is built:
// the steps and decoders that walk the tree recurse over it, and aliases let
// a small text stand for a large or endless tree.

#include <string>

namespace vm::host {

// Collections nested deeper than this are refused; an inline model at the
// persistence model's own depth limit stays well inside it.
constexpr int kMaxYamlNesting = 256;
// The nodes aliases may bring in, counted as the tree they stand for.
constexpr long long kMaxAliasedNodes = 100000;

// Reads the first document's events (the parser's own recursion is bounded by
// yaml-cpp) and raises NodeError at the node that nests past kMaxYamlNesting,
// at an alias inside the node it names (a cycle), and at the alias that
// brings the aliased nodes past kMaxAliasedNodes. Malformed YAML raises
// YAML::Exception, as YAML::Load does.
void checkYamlLimits(const std::string& text);

}  // namespace vm::host
