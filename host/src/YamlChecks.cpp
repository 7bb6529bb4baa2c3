// Checks a scenario's YAML events for depth, size, alias cycles and
// expansion and keys written twice, in one pass with memory linear in the
// text.
#include "YamlChecks.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include <yaml-cpp/eventhandler.h>

#include "ScenarioError.h"

namespace vm::host {

namespace {

// Follows the parser's events with one frame a collection open at the time.
// In a map, nodes alternate between key and value; a key that is a scalar,
// or an alias to one, is looked up among the keys the map has had so far.
// Each anchored node leaves what its aliases stand for: its size in nodes,
// its height in collections and, for a scalar, its text.
class EventChecker : public YAML::EventHandler {
 public:
  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override { leaf(mark, anchor, "~"); }
  void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                const std::string& value) override {
    leaf(mark, anchor, value);
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    for (const auto& open : mOpen) {
      if (open.anchor == anchor) {
        throw NodeError(mark,
                        "expected an alias to a node outside it, found one inside the "
                        "node it names (the tree would never end)");
      }
    }
    const Named named = anchor < mNamed.size() ? mNamed[anchor] : Named{};
    if (depth() + named.height > kMaxYamlNesting) {
      throw NodeError(mark,
                      nestingRefusal() + " (an alias nests as deep as the node it stands for)");
    }
    mAliased += named.size;
    if (mAliased > kMaxAliasedNodes) {
      throw NodeError(mark, "expected aliases to stand for at most " +
                                std::to_string(kMaxAliasedNodes) + " nodes in all");
    }
    node(mark, named.size, named.height, named.scalar);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(mark, anchor, false);
  }
  void OnSequenceEnd() override { close(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(mark, anchor, true);
  }
  void OnMapEnd() override { close(); }

 private:
  // What an anchored node stands for.
  struct Named {
    long long size = 1;
    int height = 0;
    std::optional<std::string> scalar;
  };

  struct Open {
    YAML::anchor_t anchor;
    long long countBefore;
    int childHeight = 0;  // the highest child's height so far
    bool map;
    bool atKey = true;                       // the next node of the map is a key
    std::map<std::string, YAML::Mark> keys;  // the keys so far, and where
  };

  int depth() const { return static_cast<int>(mOpen.size()); }

  static std::string nestingRefusal() {
    return "expected collections nested at most " + std::to_string(kMaxYamlNesting) + " deep";
  }

  void leaf(const YAML::Mark& mark, YAML::anchor_t anchor, const std::string& text) {
    node(mark, 1, 0, text);
    remember(anchor, {1, 0, text});
  }

  // A node of the given size and height in the innermost collection, a key
  // when the collection is a map and its turn is a key.
  void node(const YAML::Mark& mark, long long size, int height,
            const std::optional<std::string>& scalar) {
    mCount += size;
    if (mCount > kMaxYamlNodes) {
      throw NodeError(mark, "expected a scenario of at most " + std::to_string(kMaxYamlNodes) +
                                " nodes (an alias counting as the nodes it stands for)");
    }
    if (mOpen.empty()) {
      return;
    }
    auto& parent = mOpen.back();
    parent.childHeight = std::max(parent.childHeight, height);
    if (!parent.map) {
      return;
    }
    const bool isKey = parent.atKey;
    parent.atKey = !parent.atKey;
    if (isKey && scalar) {
      refuseRepeatedKey(parent, mark, *scalar);
    }
  }

  static void refuseRepeatedKey(Open& map, const YAML::Mark& mark, const std::string& key) {
    const auto [first, inserted] = map.keys.emplace(key, mark);
    if (!inserted) {
      throw NodeError(mark, "expected each key once in a map, found \"" + key +
                                "\" again (first at line " +
                                std::to_string(first->second.line + 1) + ")");
    }
  }

  void open(const YAML::Mark& mark, YAML::anchor_t anchor, bool map) {
    if (depth() >= kMaxYamlNesting) {
      throw NodeError(mark, nestingRefusal());
    }
    // Counted (and placed in its parent) as one node; its own nodes follow.
    node(mark, 1, 0, std::nullopt);
    mOpen.push_back({anchor, mCount - 1, 0, map, true, {}});
  }

  void close() {
    const auto done = std::move(mOpen.back());
    mOpen.pop_back();
    const int height = done.childHeight + 1;
    if (!mOpen.empty()) {
      mOpen.back().childHeight = std::max(mOpen.back().childHeight, height);
    }
    remember(done.anchor, {mCount - done.countBefore, height, std::nullopt});
  }

  void remember(YAML::anchor_t anchor, Named named) {
    if (anchor == YAML::NullAnchor) {
      return;
    }
    if (anchor >= mNamed.size()) {
      mNamed.resize(anchor + 1);
    }
    mNamed[anchor] = std::move(named);
  }

  std::vector<Open> mOpen;
  std::vector<Named> mNamed;  // by anchor
  long long mCount = 0;
  long long mAliased = 0;
};

// Stops at the first event of a further document.
class FurtherDocument : public YAML::EventHandler {
 public:
  void OnDocumentStart(const YAML::Mark& mark) override {
    throw NodeError(mark,
                    "expected one document in a scenario, found a second (only the first would "
                    "be read)");
  }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

}  // namespace

YamlChecks::YamlChecks(const std::string& text) : mText(text), mParser(mText) {}

void YamlChecks::checkFirstDocument() {
  EventChecker checker;
  mParser.HandleNextDocument(checker);
}

void YamlChecks::refuseFurtherDocuments() {
  FurtherDocument further;
  mParser.HandleNextDocument(further);
}

}  // namespace vm::host
