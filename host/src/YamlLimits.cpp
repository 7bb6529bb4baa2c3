// Checks a scenario's YAML events for depth, alias cycles and alias expansion
// in one pass with memory linear in the text.
#include "YamlLimits.h"

#include <sstream>
#include <vector>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/parser.h>

#include "ScenarioError.h"

namespace vm::host {

namespace {

// Works out tree sizes from a flat event stream, without building the tree. Each leaf and each
// collection start adds one to mCount, and a collection's size is how far mCount has moved between
// its start and its end. Sizes are kept by anchor, so an alias adds its target's whole size in one
// step. Nothing is reset at a document's start, so an instance serves one document.
class LimitChecker : public YAML::EventHandler {
 public:
  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override { leaf(anchor); }
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                const std::string&) override {
    leaf(anchor);
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    // Must come before the size look-up: a collection still open has no final size yet. In "&a [1,
    // *a]" the anchor a is still in mOpen when its alias arrives.
    for (const auto& open : mOpen) {
      if (open.anchor == anchor) {
        throw NodeError(mark,
                        "expected an alias to a node outside it, found one inside the "
                        "node it names (the tree would never end)");
      }
    }
    const auto size = anchor < mSizes.size() ? mSizes[anchor] : 1;
    mAliased += size;
    if (mAliased > kMaxAliasedNodes) {
      throw NodeError(mark, "expected aliases to stand for at most " +
                                std::to_string(kMaxAliasedNodes) + " nodes in all");
    }
    // Counting the expansion here makes enclosing sizes include it. With "&a [1, 2, 3]" of size 4,
    // "&b [*a, *a, *a]" has size 1 + 12 = 13, which each alias to b then adds.
    mCount += size;
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(mark, anchor);
  }
  void OnSequenceEnd() override { close(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(mark, anchor);
  }
  void OnMapEnd() override { close(); }

 private:
  struct Open {
    YAML::anchor_t anchor;
    long long countBefore;
  };

  void leaf(YAML::anchor_t anchor) {
    ++mCount;
    remember(anchor, 1);
  }

  void open(const YAML::Mark& mark, YAML::anchor_t anchor) {
    // Tested before the push, so 256 open collections pass and the 257th raises.
    if (static_cast<int>(mOpen.size()) >= kMaxYamlNesting) {
      throw NodeError(
          mark, "expected collections nested at most " + std::to_string(kMaxYamlNesting) + " deep");
    }
    mOpen.push_back({anchor, mCount});
    ++mCount;
  }

  void close() {
    const auto done = mOpen.back();
    mOpen.pop_back();
    // If mCount was 5 before "[x, y]", it is 8 at the end, so the size is 3: the collection itself
    // and its two leaves.
    remember(done.anchor, mCount - done.countBefore);
  }

  // The size of the tree an anchored node stands for, for the aliases to it.
  void remember(YAML::anchor_t anchor, long long size) {
    if (anchor == YAML::NullAnchor) {
      return;
    }
    // An inner anchor is finished before the one around it, so sizes do not arrive in anchor order
    // and a slot may be made before its own node closes.
    if (anchor >= mSizes.size()) {
      mSizes.resize(anchor + 1, 1);
    }
    mSizes[anchor] = size;
  }

  std::vector<Open> mOpen;
  std::vector<long long> mSizes;  // by anchor
  long long mCount = 0;
  long long mAliased = 0;
};

}  // namespace

void checkYamlLimits(const std::string& text) {
  std::istringstream in(text);
  YAML::Parser parser(in);
  LimitChecker checker;
  parser.HandleNextDocument(checker);
}

}  // namespace vm::host
