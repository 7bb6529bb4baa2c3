// The check that no map of a scenario holds a key twice.

#include "DuplicateKeys.h"

#include <map>
#include <sstream>
#include <vector>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include "ScenarioError.h"

namespace vm::host {

namespace {

// Follows the parser's events with one frame a collection open at the time.
// In a map, nodes alternate between key and value; a scalar key is looked up
// among the keys the map has had so far.
class KeyWatcher : public YAML::EventHandler {
 public:
  explicit KeyWatcher(std::string fileName) : mFileName(std::move(fileName)) {}

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark& mark, YAML::anchor_t) override { node(mark, "~", true); }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t) override { node(mark, "", false); }
  void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                const std::string& value) override {
    node(mark, value, true);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {
    node(mark, "", false);
    mFrames.push_back({false, true, {}});
  }
  void OnSequenceEnd() override { mFrames.pop_back(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {
    node(mark, "", false);
    mFrames.push_back({true, true, {}});
  }
  void OnMapEnd() override { mFrames.pop_back(); }

 private:
  struct Frame {
    bool map;
    bool atKey;                              // the next node of the map is a key
    std::map<std::string, YAML::Mark> keys;  // the scalar keys so far, and where
  };

  void node(const YAML::Mark& mark, const std::string& scalar, bool isScalar) {
    if (mFrames.empty() || !mFrames.back().map) {
      return;
    }
    auto& frame = mFrames.back();
    const bool isKey = frame.atKey;
    frame.atKey = !frame.atKey;
    if (!isKey || !isScalar) {
      return;
    }
    const auto [first, inserted] = frame.keys.emplace(scalar, mark);
    if (!inserted) {
      throw ScenarioError(mFileName, mark.line + 1, mark.column + 1,
                          "expected each key once in a map, found \"" + scalar +
                              "\" again (first at line " + std::to_string(first->second.line + 1) +
                              ")");
    }
  }

  std::string mFileName;
  std::vector<Frame> mFrames;
};

}  // namespace

void refuseDuplicateKeys(const std::string& text, const std::string& fileName) {
  std::istringstream in(text);
  YAML::Parser parser(in);
  KeyWatcher watcher(fileName);
  // The first document only, as the loader reads it: on some malformed
  // texts yaml-cpp goes on handing out empty documents without end.
  try {
    parser.HandleNextDocument(watcher);
  } catch (const YAML::Exception&) {
    // The loader refuses the text with its own place and reason.
  }
}

}  // namespace vm::host
