// Scenario texts crafted to exhaust the parser: alias cycles, alias
// expansion, deep nesting (written or through aliases), too many nodes, keys
// written twice through an alias, further documents, files too long and
// names the file system cannot look up. Each is refused at its place, before
// anything runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Scenario.h"
#include "ScenarioError.h"
#include "ScratchDirectory.h"

namespace vm::host {
namespace {

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) {
    all += text;
  }
  return all;
}

// Each level stands for two of the level below: 2^30 steps from 30 lines;
// the thirteenth brings the aliased nodes past the bound.
std::string aliasDoubling(int levels) {
  std::string text = "description:\n  - &a0 [{expect-marker: absent}]\n";
  for (int level = 1; level <= levels; ++level) {
    const auto below = "*a" + std::to_string(level - 1);
    text += "  - &a" + std::to_string(level);
    text += " [{concurrently: {x: " + below;
    text += ", y: " + below + "}}]\n";
  }
  text += "steps: *a" + std::to_string(levels) + "\n";
  return text;
}

// Anchors each nesting `levels` deep, each but the first holding an alias to
// the one before at its bottom.
std::string aliasNesting(int anchors, int levels) {
  std::string text = "description:\n  - &a0 " + repeated("[", levels) + repeated("]", levels);
  for (int anchor = 1; anchor < anchors; ++anchor) {
    text += "\n  - &a" + std::to_string(anchor) + " " + repeated("[", levels - 1) + "*a" +
            std::to_string(anchor - 1) + repeated("]", levels - 1);
  }
  return text + "\nsteps: []\n";
}

struct HostileCase {
  const char* label;
  std::string text;
  std::string expected;  // the message's start: file, line, column and what was expected
};

class HostileScenarioTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileScenarioTest, IsRefusedAtItsPlace) {
  try {
    parseScenario(GetParam().text, "s.yaml");
    FAIL() << "accepted";
  } catch (const ScenarioError& error) {
    EXPECT_EQ(std::string(error.what()).substr(0, GetParam().expected.size()), GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HostileScenarioTest,
    ::testing::Values(
        HostileCase{"AliasCycle", "steps: &x [ {concurrently: {a: *x, b: *x}} ]\n",
                    "s.yaml:1:32: expected an alias to a node outside it"},
        HostileCase{"AliasCycleInAnInlineModel",
                    "steps:\n  - load-model: &m\n      type: RES_MODULAR_RESOURCE_MODEL\n"
                    "      children: [*m]\n",
                    "s.yaml:4:18: expected an alias to a node outside it"},
        HostileCase{"AliasExpansion", aliasDoubling(30),
                    "s.yaml:15:30: expected aliases to stand for at most 100000 nodes"},
        HostileCase{"NestedPastTheLimit",
                    "steps:\n  - call: setTray\n    args: " + repeated("[", 300) +
                        repeated("]", 300) + "\n",
                    "s.yaml:3:264: expected collections nested at most 256 deep"},
        HostileCase{"NestedFarPastTheLimit",
                    "steps: " + repeated("[", 100000) + repeated("]", 100000) + "\n",
                    "s.yaml:1:263: expected collections nested at most 256 deep"},
        // An alias nests as deep as what it names: 28 anchors of 250 levels,
        // each used inside the next, would nest 7,000 deep.
        HostileCase{"AliasesNestedPastTheLimit", aliasNesting(28, 250),
                    "s.yaml:3:258: expected collections nested at most 256 deep (an alias nests "
                    "as deep as the node it stands for)"},
        HostileCase{"AliasAtTheLimitsEdgeNestedPastIt",
                    "description:\n  - &a " + repeated("[", 200) + repeated("]", 200) + "\n  - " +
                        repeated("[", 57) + "*a" + repeated("]", 57) + "\nsteps: []\n",
                    "s.yaml:3:62: expected collections nested at most 256 deep"},
        // Every node counts, not only those aliases bring in.
        HostileCase{"TooManyNodes", "description: [" + repeated("1,", 1000000) + "1]\nsteps: []\n",
                    "s.yaml:1:2000009: expected a scenario of at most 1000000 nodes"},
        // A key written twice, the second time as an alias to the first's text.
        HostileCase{"AliasedKeyTwice", "name: &k name\n*k : other\nsteps: []\n",
                    "s.yaml:2:1: expected each key once in a map, found \"name\" again (first "
                    "at line 1)"},
        // Only the first document would be loaded: a second is refused.
        HostileCase{"SecondDocument", "steps: []\n---\nsteps: [{marker: create}]\n",
                    "s.yaml:2:1: expected one document in a scenario, found a second"},
        HostileCase{"OverLongFixtureName",
                    "steps:\n  - load-model: " + repeated("a", 5000) + ".json\n",
                    "s.yaml:2:17: expected a readable model fixture"}),
    [](const ::testing::TestParamInfo<HostileCase>& param) {
      return std::string(param.param.label);
    });

// Aliases within the bounds keep working: a list of steps written once and
// used twice.
TEST(HostileScenarioTest, AnAliasOutsideItsNodeIsAccepted) {
  const auto scenario = parseScenario(
      "setup: &twice [{expect-marker: absent}, {expect-marker: absent}]\nsteps: *twice\n",
      "s.yaml");
  EXPECT_EQ(scenario.steps.size(), 2u);
}

// A text on which yaml-cpp hands out empty documents without end (found by
// the scenario fuzzer) is read as its first document only, and refused.
TEST(HostileScenarioTest, ATextOfEndlessDocumentsIsRefusedAtOnce) {
  const std::string file = std::string(VM_HOST_TEST_DIR) + "/bad/endless-documents.yaml";
  try {
    loadScenarioFile(file);
    FAIL() << "accepted";
  } catch (const ScenarioError& error) {
    EXPECT_EQ(std::string(error.what()),
              file +
                  ":3:22: expected a key of a scenario (name, description, lifecycle, setup, "
                  "steps), found \"dynamic\"");
  }
}

// A scenario file longer than the cap is refused: one that says so before it
// is read, a stream (a device here) after one byte past the cap.
TEST(HostileScenarioTest, AScenarioFileLongerThanTheCapIsRefused) {
  const test::ScratchDirectory scratch;
  const std::string huge = scratch / "huge.yaml";
  std::ofstream(huge).put(' ');
  std::filesystem::resize_file(huge, kMaxScenarioFileBytes + 1);
  std::vector<std::string> files{huge};
#if !defined(_WIN32)
  files.emplace_back("/dev/zero");
#endif
  for (const auto& file : files) {
    try {
      loadScenarioFile(file);
      ADD_FAILURE() << file << " accepted";
    } catch (const ScenarioError& error) {
      EXPECT_EQ(std::string(error.what()),
                file + ": expected a scenario file of at most 64 MiB, found a larger one");
    }
  }
}

TEST(HostileScenarioTest, AnOverLongScenarioFileNameIsRefusedWithItsName) {
  const auto name = "/tmp/" + repeated("b", 5000) + ".yaml";
  try {
    loadScenarioFile(name);
    FAIL() << "accepted";
  } catch (const ScenarioError& error) {
    // The system's reason: too long for a name here, not found under Windows.
    const std::string text = error.what();
    const std::string prefix = name + ": expected a readable scenario file: ";
    EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
    EXPECT_GT(text.size(), prefix.size()) << "no reason given";
  }
}

}  // namespace
}  // namespace vm::host
