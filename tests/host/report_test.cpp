/*
 * Covers what surrounds a scenario run: loading scenarios, naming the differences between expected
 * and actual values, suggesting names for misspelt ones, and writing the results as JUnit XML and
 * as JSON. The last two tests guard coverage instead of behaviour: they take the list of step
 * kinds and demand that the shipped scenarios and the fuzz seeds use each of them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Differences.h"
#include "Report.h"
#include "Scenario.h"
#include "ScenarioError.h"
#include "Suggestions.h"

namespace vm::host {
namespace {

TEST(DifferencesTest, NameEachFieldThatDiffersByItsPlace) {
  // The equal weight must not show up in the result, and tray 3, absent on the actual side, is
  // reported once as a whole and not field by field.
  const auto expected = YAML::Load("{1: {media: {name: Plain, weight: 80}}, 3: {isPresent: true}}");
  const auto actual = YAML::Load("{1: {media: {name: Glossy, weight: 80}}}");
  EXPECT_EQ(differences(expected, actual),
            (std::vector<std::string>{"/1/media/name: expected \"Plain\", actual \"Glossy\"",
                                      "/3: expected {\"isPresent\":\"true\"}, actual missing"}));
  // Elements of a sequence are named by their index from zero, so the first extra one is /1.
  EXPECT_EQ(differences(YAML::Load("[a]"), YAML::Load("[a, b, c]")),
            (std::vector<std::string>{"/1: expected missing, actual \"b\"",
                                      "/2: expected missing, actual \"c\""}));
  // Plain values say it all in their own two lines.
  EXPECT_TRUE(differences(YAML::Load("1"), YAML::Load("2")).empty());
  EXPECT_TRUE(differences(YAML::Load("{a: 1}"), YAML::Load("{a: 1}")).empty());
}

TEST(ReportTest, JUnitHasASuiteAFileAndACaseAnExpectation) {
  // One passed and one failed case, in separate files, let the totals be told apart from the
  // counts of each suite. The markup characters in the first name and the control character in the
  // second failure test the escaping.
  ScenarioReport first{"a.yaml", "first <&>", {}, {{"line 3: call x", 3, true, ""}}};
  ScenarioReport second{"b.yaml",
                        "second",
                        {},
                        {{"line 7: call y", 7, false, "expected: \"1\"\nactual:   \"2\x01\""}}};
  std::ostringstream out;
  writeJUnit(out, {first, second});
  const auto xml = out.str();
  EXPECT_NE(xml.find("<testsuites name=\"remaccess-host\" tests=\"2\" failures=\"1\">"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<testsuite name=\"first &lt;&amp;&gt;\" file=\"a.yaml\" tests=\"1\" "
                     "failures=\"0\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<testcase name=\"line 3: call x\" classname=\"a.yaml\" line=\"3\"/>"),
            std::string::npos)
      << xml;
  // The control character has no form in XML 1.0 and is left out.
  EXPECT_NE(xml.find(">expected: &quot;1&quot;\nactual:   &quot;2&quot;</failure>"),
            std::string::npos)
      << xml;
  const auto json = reportJson({first, second});
  // The JSON report keeps the control character that the XML has to drop.
  EXPECT_EQ(json["scenarios"][1]["cases"][0]["failure"], "expected: \"1\"\nactual:   \"2\x01\"");
  EXPECT_EQ(json["scenarios"][0]["cases"][0]["passed"], true);
}

TEST(SuggestionsTest, NameTheNearestKnownNameOnly) {
  // Both getTrays and setTray are one edit away from getTray; the test pins that getTrays, which
  // stands first in the list, is the one offered.
  EXPECT_EQ(suggestion("getTray", {"getTrays", "setTray", "getMaxFillHeight"}),
            "; did you mean \"getTrays\"?");
  EXPECT_EQ(suggestion("expect-atribute", {"expect-attribute", "expect-marker"}),
            "; did you mean \"expect-attribute\"?");
  // With no name close enough, no suggestion is made.
  EXPECT_EQ(suggestion("colour", {"getTrays", "setTray"}), "");
}

TEST(ScenarioStreamTest, AScenarioFromStandardInputIsNamedAsGiven) {
  std::istringstream in("name: piped\nsteps:\n  - expect-marker: absent\n");
  const auto scenario = loadScenarioStream(in, "<stdin>");
  EXPECT_EQ(scenario.name, "piped");
  EXPECT_EQ(scenario.fileName, "<stdin>");
  ASSERT_EQ(scenario.steps.size(), 1u);
  // Lines are counted from one: the step stands on the third line of the text.
  EXPECT_EQ(scenario.steps[0].line, 3);
}

TEST(ScenarioParserTest, EveryStepKindIsUsedByAShippedScenario) {
  std::string all;
  for (const char* name : {"sample", "lifecycle", "policy", "engine-information", "dfd-settings",
                           "dynamic-device-settings", "engine-settings", "trays", "consumables",
                           "model-edits", "model-dump", "held-send", "sink-replaced-during-send"}) {
    // A scenario that does not load is not caught here and fails the test, unlike a refused seed
    // in the next one.
    const auto scenario =
        loadScenarioFile(std::string(VM_HOST_TEST_DIR) + "/../../host/scenarios/" + name + ".yaml");
    // The setup is optional. Only setup and steps are collected, so a step kind mentioned in a
    // scenario's name does not count as used.
    all += scenario.source["setup"] ? YAML::Dump(scenario.source["setup"]) : "";
    all += YAML::Dump(scenario.source["steps"]);
  }
  for (const auto& kind : stepKinds()) {
    // The colon makes the match end where the key ends, so a longer kind that begins with the same
    // text does not stand in for this one. A new step kind fails here until a listed scenario uses
    // it.
    EXPECT_NE(all.find(kind + ":"), std::string::npos) << kind;
  }
}

// The fuzzer starts from its seeds: every step kind is in one that parses, so
// mutations reach each kind's parser.
TEST(ScenarioParserTest, EveryStepKindIsInAFuzzSeedThatParses) {
  std::string all;
  const auto seeds = std::filesystem::path(VM_HOST_TEST_DIR) / "../../fuzz/corpus/scenario";
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    // Binary mode hands the loader the seed's bytes unchanged on every platform.
    std::ifstream in(entry.path(), std::ios::binary);
    try {
      const auto scenario = loadScenarioStream(in, entry.path().string());
      // Reached only when the seed has loaded, so a kind that occurs just in refused seeds still
      // counts as missing.
      all += YAML::Dump(scenario.source);
    } catch (const ScenarioError&) {
      // a seed of a refusal
    }
  }
  for (const auto& kind : stepKinds()) {
    EXPECT_NE(all.find(kind + ":"), std::string::npos) << kind;
  }
}

}  // namespace
}  // namespace vm::host
