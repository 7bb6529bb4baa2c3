#pragma once

// The checks a scenario's YAML passes before its tree is built: the steps
// and decoders that walk the tree recurse over it, aliases let a small text
// stand for a large or endless tree, and yaml-cpp keeps a key written twice
// in one map where a look-up finds only the first.

#include <sstream>
#include <string>

#include <yaml-cpp/parser.h>

namespace vm::host {

// Collections nested deeper than this are refused, an alias counting as the
// node it stands for; an inline model at the persistence model's own depth
// limit stays well inside it.
constexpr int kMaxYamlNesting = 256;
// The nodes of a scenario's tree, those aliases bring in counted as the tree
// they stand for: this bounds the tree's memory and every walk over it.
constexpr long long kMaxYamlNodes = 1000000;
// The nodes aliases may bring in, in all.
constexpr long long kMaxAliasedNodes = 100000;

// Reads a scenario text's events once, with memory linear in the text.
class YamlChecks {
 public:
  explicit YamlChecks(const std::string& text);

  // Reads the first document (the parser's own recursion is bounded by
  // yaml-cpp) and raises NodeError at the node that nests past
  // kMaxYamlNesting (an alias at the depth where the node it names would
  // reach), at an alias inside the node it names (a cycle), at the node that
  // brings the tree past kMaxYamlNodes or the aliased nodes past
  // kMaxAliasedNodes, and at the second of two keys of one map that are the
  // same text (an alias as a key is the text it names). Malformed YAML
  // raises YAML::Exception, as YAML::Load does.
  void checkFirstDocument();

  // After the first document: raises NodeError where a further document
  // starts, for only the first is loaded.
  void refuseFurtherDocuments();

 private:
  std::istringstream mText;
  YAML::Parser mParser;
};

}  // namespace vm::host
