// The simulator's reports: the differences an unmet expectation names, the
// choice of colour, and the JUnit and JSON reports that CI servers read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "Colour.h"
#include "Differences.h"
#include "IsolatedRun.h"
#include "Report.h"
#include "ReportStructure.h"
#include "Scenario.h"
#include "ScenarioError.h"
#include "Suggestions.h"

namespace vm::host {
namespace {

TEST(DifferencesTest, NameEachFieldThatDiffersByItsPlace) {
  const auto expected = YAML::Load("{1: {media: {name: Plain, weight: 80}}, 3: {isPresent: true}}");
  const auto actual = YAML::Load("{1: {media: {name: Glossy, weight: 80}}}");
  EXPECT_EQ(differences(expected, actual),
            (std::vector<std::string>{"/1/media/name: expected \"Plain\", actual \"Glossy\"",
                                      "/3: expected {\"isPresent\":\"true\"}, actual missing"}));
  EXPECT_EQ(differences(YAML::Load("[a]"), YAML::Load("[a, b, c]")),
            (std::vector<std::string>{"/1: expected missing, actual \"b\"",
                                      "/2: expected missing, actual \"c\""}));
  // Entries missing at the end are told in order.
  EXPECT_EQ(differences(YAML::Load("[a, b, c]"), YAML::Load("[a]")),
            (std::vector<std::string>{"/1: expected \"b\", actual missing",
                                      "/2: expected \"c\", actual missing"}));
  // Plain values say it all in their own two lines.
  EXPECT_TRUE(differences(YAML::Load("1"), YAML::Load("2")).empty());
  EXPECT_TRUE(differences(YAML::Load("{a: 1}"), YAML::Load("{a: 1}")).empty());
}

// A suite of each kind of case: passed, an expectation not met, a step that
// raised, and an expectation checked in a branch of a concurrently step. The
// first scenario passed, the second failed.
std::vector<ScenarioReport> mixedReports() {
  ScenarioReport first{
      "a.yaml", "first <&>", {1, 0, 1, 0}, {{"line 3: call x", 3, true, "", false, 0.25}}, 0.5};
  ScenarioReport second{
      "dir/tray-change.yaml",
      "second",
      {2, 1, 1, 1},
      {{"line 7: call y", 7, false, "expected: \"1\"\nactual:   \"2\x01\"", false, 0},
       {"line 9: call z", 9, false, "raised: REM Tray 9 not found!", true, 0},
       {"line 14: [send] call w", 14, true, "", false, 0.125}},
      1.5};
  return {first, second};
}

const RunInfo kRun{"1.2.3", "2027-01-02T15:00:00Z", 2.0};

// Lists are aligned on their equal entries: one entry inserted or removed
// shows as that one, not as every later entry changed.
TEST(DifferencesTest, AlignListsOnTheirEqualEntries) {
  const struct {
    const char* expected;
    const char* actual;
    std::vector<std::string> lines;
  } cases[] = {
      {"[a, b, c, d]", "[a, x, b, c, d]", {"/1: expected missing, actual \"x\""}},
      {"[a, b, c, d]", "[a, c, d]", {"/1: expected \"b\", actual missing"}},
      {"[a, b, c, d]", "[a, x, c, d]", {"/1: expected \"b\", actual \"x\""}},
      {"[a, b, c]",
       "[x, a, b, c, y]",
       {"/0: expected missing, actual \"x\"", "/4: expected missing, actual \"y\""}},
      // Entries that differ inside are told field by field.
      {"[{dynamic: [0, 5]}, {dynamic: [11, 3]}]",
       "[{dynamic: [0, 5]}, {dynamic: [11, 4]}]",
       {"/1/dynamic/1: expected \"3\", actual \"4\""}},
      {"[[a, b], c]", "[[a, x, b], c]", {"/0/1: expected missing, actual \"x\""}},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(differences(YAML::Load(testCase.expected), YAML::Load(testCase.actual)),
              testCase.lines)
        << testCase.expected << " against " << testCase.actual;
  }
}

// Colour: "always" and "never" say it; "auto" colours a terminal unless
// NO_COLOR holds a value.
TEST(ColourTest, FollowsTheChoiceThenNoColorThenTheTerminal) {
  const struct {
    const char* choice;
    const char* noColour;
    bool terminal;
    bool coloured;
  } cases[] = {
      {"auto", nullptr, true, true}, {"auto", "", true, true},
      {"auto", "1", true, false},    {"auto", nullptr, false, false},
      {"always", "1", false, true},  {"never", nullptr, true, false},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(colourWanted(testCase.choice, testCase.noColour, testCase.terminal),
              testCase.coloured)
        << testCase.choice << " NO_COLOR=" << (testCase.noColour ? testCase.noColour : "(unset)")
        << (testCase.terminal ? " terminal" : "");
  }
}

TEST(ReportTest, JUnitHasTheStructureCiServersRead) {
  std::ostringstream out;
  writeJUnit(out, mixedReports(), kRun);
  const auto xml = out.str();
  EXPECT_EQ(test::junitFaults(xml), std::vector<std::string>()) << xml;
  EXPECT_NE(xml.find("<testsuites name=\"remaccess-host\" tests=\"4\" failures=\"1\" "
                     "errors=\"1\" time=\"2.000\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<testsuite name=\"first &lt;&amp;&gt;\" file=\"a.yaml\" tests=\"1\" "
                     "failures=\"0\" errors=\"0\" time=\"0.500\">"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<testcase name=\"line 3: call x\" classname=\"a\" file=\"a.yaml\" "
                     "line=\"3\" time=\"0.250\"/>"),
            std::string::npos)
      << xml;
  // A raise is an error, an expectation not met a failure.
  EXPECT_NE(xml.find("line=\"9\" time=\"0.000\">\n      <error message=\"raised: REM Tray 9"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<testcase name=\"line 14: [send] call w\" classname=\"tray-change\" "
                     "file=\"dir/tray-change.yaml\" line=\"14\""),
            std::string::npos)
      << xml;
  // The control character has no form in XML 1.0 and is left out.
  EXPECT_NE(xml.find(">expected: &quot;1&quot;\nactual:   &quot;2&quot;</failure>"),
            std::string::npos)
      << xml;
}

// A scenario run in a process of its own comes back through its JSON report:
// read back, the report is the one written (a text not UTF-8 made valid).
TEST(ReportTest, AScenarioReportReadsBackFromItsJson) {
  for (auto written : mixedReports()) {
    written.tally = {3, 1, 2, 1};
    const auto read = scenarioReportFromJson(reportJson({written}, kRun).dump());
    EXPECT_EQ(read.fileName, written.fileName);
    EXPECT_EQ(read.name, written.name);
    EXPECT_EQ(read.seconds, written.seconds);
    EXPECT_EQ(read.tally.stepsPassed, 3);
    EXPECT_EQ(read.tally.stepsFailed, 1);
    EXPECT_EQ(read.tally.expectationsPassed, 2);
    EXPECT_EQ(read.tally.expectationsFailed, 1);
    ASSERT_EQ(read.cases.size(), written.cases.size());
    for (std::size_t i = 0; i < read.cases.size(); ++i) {
      const auto& test = read.cases[i];
      const auto& original = written.cases[i];
      EXPECT_EQ(test.name, original.name);
      EXPECT_EQ(test.line, original.line);
      EXPECT_EQ(test.passed, original.passed);
      EXPECT_EQ(test.error, original.error);
      EXPECT_EQ(test.seconds, original.seconds);
      EXPECT_EQ(test.failure.empty(), original.failure.empty()) << test.name;
    }
  }
}

TEST(ReportTest, JsonCarriesTheToolTheRunAndItsTotals) {
  const auto json = reportJson(mixedReports(), kRun);
  EXPECT_EQ(test::reportJsonFaults(json.dump()), std::vector<std::string>()) << json.dump(2);
  EXPECT_EQ(json["tool"]["version"], "1.2.3");
  EXPECT_EQ(json["startedAt"], "2027-01-02T15:00:00Z");
  EXPECT_EQ(json["totals"]["cases"],
            (nlohmann::json{{"tests", 4}, {"failures", 1}, {"errors", 1}}));
  // Scenarios, steps and expectations are each counted passed and failed apart.
  EXPECT_EQ(json["totals"]["passed"], false);
  EXPECT_EQ(json["totals"]["scenarios"], (nlohmann::json{{"passed", 1}, {"failed", 1}}));
  EXPECT_EQ(json["totals"]["steps"], (nlohmann::json{{"passed", 3}, {"failed", 1}}));
  EXPECT_EQ(json["totals"]["expectations"], (nlohmann::json{{"passed", 2}, {"failed", 1}}));
  EXPECT_EQ(json["scenarios"][0]["passed"], true);
  EXPECT_EQ(json["scenarios"][1]["passed"], false);
  EXPECT_EQ(json["scenarios"][1]["cases"][0]["failure"], "expected: \"1\"\nactual:   \"2\x01\"");
  EXPECT_EQ(json["scenarios"][1]["cases"][1]["outcome"], "error");
  EXPECT_EQ(json["scenarios"][0]["cases"][0]["passed"], true);
}

TEST(ReportTest, TheStructureCheckFindsWhatCiServersWouldMisread) {
  const struct {
    const char* xml;
    const char* fault;
  } cases[] = {
      {"<testsuites tests=\"1\" failures=\"0\" errors=\"0\" time=\"0\"><testsuite name=\"s\" "
       "tests=\"1\" failures=\"0\" errors=\"0\" time=\"0\"><testcase name=\"c\" "
       "classname=\"a.yaml\" file=\"a.yaml\" line=\"1\" time=\"0\"/></testsuite></testsuites>",
       "testsuite 1, testcase 1: a dot in the classname a.yaml"},
      {"<testsuites tests=\"1\" failures=\"0\" errors=\"0\" time=\"0\"><testsuite name=\"s\" "
       "tests=\"1\" failures=\"0\" errors=\"0\" time=\"0\"><testcase name=\"c\" classname=\"a\" "
       "file=\"a.yaml\" line=\"1\" time=\"0\"><error message=\"m\"/></testcase></testsuite>"
       "</testsuites>",
       "testsuite 1: errors=0, counted 1"},
      {"<testsuites tests=\"1\" failures=\"0\" errors=\"0\" time=\"0\"><testsuite name=\"s\" "
       "tests=\"1\" failures=\"0\" errors=\"0\" time=\"0\"><testcase name=\"c\" classname=\"a\" "
       "file=\"a.yaml\" line=\"1\"/></testsuite></testsuites>",
       "testsuite 1, testcase 1: no time in seconds"},
      {"<testsuites tests=\"1\" failures=\"1\" errors=\"0\" time=\"0\"><testsuite name=\"s\" "
       "tests=\"1\" failures=\"1\" errors=\"0\" time=\"0\"><testcase name=\"c\" classname=\"a\" "
       "file=\"a.yaml\" line=\"1\" time=\"0\"><failure message=\"m\"/></testcase></testsuite>"
       "</testsuites>",
       "testsuite 1, testcase 1: a failure without a type"},
  };
  for (const auto& testCase : cases) {
    const auto faults = test::junitFaults(testCase.xml);
    EXPECT_NE(std::find(faults.begin(), faults.end(), testCase.fault), faults.end())
        << testCase.fault;
  }
}

// CTest writes its own JUnit file of every test into the build tree, and no
// test preset runs a test without a timeout.
TEST(ReportTest, TheTestPresetsWriteJUnitAndSetATimeout) {
  std::ifstream in(std::string(VM_HOST_TEST_DIR) + "/../../CMakePresets.json");
  const auto presets = nlohmann::json::parse(in);
  std::map<std::string, nlohmann::json> byName;
  for (const auto& preset : presets.at("testPresets")) {
    byName[preset.at("name").get<std::string>()] = preset;
  }
  // A preset's setting, or the one it inherits.
  const auto setting = [&byName](std::string name, const nlohmann::json::json_pointer& place) {
    for (int hops = 0; hops < 8 && byName.count(name) > 0; ++hops) {
      const auto& preset = byName[name];
      if (preset.contains(place)) {
        return preset.at(place);
      }
      name = preset.value("inherits", std::string());
    }
    return nlohmann::json();
  };
  const auto junit = setting("default", nlohmann::json::json_pointer("/output/outputJUnitFile"));
  ASSERT_TRUE(junit.is_string());
  EXPECT_TRUE(std::filesystem::path(junit.get<std::string>()).is_relative()) << junit;
  for (const auto& [name, preset] : byName) {
    if (!preset.value("hidden", false)) {
      EXPECT_TRUE(setting(name, nlohmann::json::json_pointer("/execution/timeout")).is_number())
          << name;
    }
  }
}

TEST(ReportTest, AClassNameHasNoDot) {
  EXPECT_EQ(className("host/scenarios/tray-change.yaml"), "tray-change");
  EXPECT_EQ(className("v1.2/a.b.yaml"), "a_b");
  EXPECT_EQ(className("<stdin>"), "<stdin>");
}

// The reports the build's scenario runs wrote (CTest runs this after them,
// with VM_SCENARIO_RUNS naming their folder): each well formed, the
// failing run's expectation a failure and its raise an error, and a branch's
// expectation named by the branch's own step and line.
TEST(ReportFilesTest, TheScenarioRunsWroteReportsCiServersRead) {
  const char* folder = std::getenv("VM_SCENARIO_RUNS");
  if (folder == nullptr) {
    GTEST_SKIP() << "run by CTest after the scenario runs (scenario_reports_are_well_formed)";
  }
  const auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const auto extension = entry.path().extension();
    if (extension == ".xml") {
      ++files;
      EXPECT_EQ(test::junitFaults(read(entry.path())), std::vector<std::string>()) << entry.path();
    } else if (extension == ".json") {
      EXPECT_EQ(test::reportJsonFaults(read(entry.path())), std::vector<std::string>())
          << entry.path();
    }
  }
  EXPECT_GT(files, 0);
  const auto failing = read(std::filesystem::path(folder) / "wrong-expectation.xml");
  EXPECT_NE(failing.find("failures=\"1\" errors=\"1\""), std::string::npos) << failing;
  const auto race = read(std::filesystem::path(folder) / "sink-replaced-during-send.xml");
  const auto branchCase = race.find("<testcase name=\"line 18: [replacer] expect-sink-calls");
  ASSERT_NE(branchCase, std::string::npos) << race;
  const auto element = race.substr(branchCase, race.find('>', branchCase) - branchCase);
  EXPECT_NE(element.find(" line=\"18\""), std::string::npos) << element;
  // A connector that crashed ended its scenario with an error case.
  const auto crash = read(std::filesystem::path(folder) / "connector-crash.xml");
  EXPECT_NE(crash.find("failures=\"0\" errors=\"1\""), std::string::npos) << crash;
  EXPECT_NE(crash.find("<error message=\"the scenario&apos;s process "), std::string::npos)
      << crash;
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
