// The simulator's scenario parser: every step bound with its line before anything
// runs, and the texts and fixtures it refuses with their place and reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FixtureFolder.h"
#include "Scenario.h"
#include "ScenarioError.h"
#include "ScratchDirectory.h"
#include "persist_control/ModelControl.h"

namespace vm::host {
namespace {

struct RefusalCase {
  const char* label;
  const char* text;
  const char* expected;  // the whole message, file and line first; @FIXTURES@ the fixtures folder
};

// The message with the fixtures folder in place of its placeholder.
std::string withFixtureFolder(std::string message) {
  // The folder is only known when the test runs, while the table holds literals, so the real path
  // is put in here. Only the first placeholder is replaced; a message without one comes back
  // unchanged, which lets every case go through this function.
  const std::string placeholder = "@FIXTURES@";
  const auto at = message.find(placeholder);
  return at == std::string::npos ? message
                                 : message.replace(at, placeholder.size(), fixtureFolder());
}

class ScenarioRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ScenarioRefusalTest, NamesFileLineAndWhatWasExpected) {
  try {
    parseScenario(GetParam().text, "s.yaml");
    FAIL() << "accepted";
  } catch (const ScenarioError& error) {
    // The comparison is exact, so rewording a message, moving a column or adding a name to one of
    // the listed sets of keys means changing the table too.
    EXPECT_EQ(std::string(error.what()), withFixtureFolder(GetParam().expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    BadFiles, ScenarioRefusalTest,
    ::testing::Values(
        RefusalCase{"NotAMap", "- 1\n",
                    "s.yaml:1:1: expected a scenario: a map with name, lifecycle, setup and steps"},
        RefusalCase{"NoSteps", "name: x\n", "s.yaml:1:1: expected \"steps\" in a scenario"},
        RefusalCase{
            "UnknownTopKey", "name: x\nstep: []\n",
            "s.yaml:2:1: expected a key of a scenario (name, description, lifecycle, setup, "
            "steps), found \"step\"; did you mean \"steps\"?"},
        RefusalCase{"BadLifeCycleMode", "lifecycle: sometimes\nsteps: []\n",
                    "s.yaml:1:12: expected auto or manual"},
        RefusalCase{"UnknownOperation", "steps:\n  - call: getColour\n",
                    "s.yaml:2:11: expected an IRemAccess operation name, found \"getColour\""},
        RefusalCase{"TooFewArguments", "steps:\n  - call: setTray\n    args: [1]\n",
                    "s.yaml:3:11: expected 2 argument(s) for setTray, found 1"},
        RefusalCase{"MissingArguments", "steps:\n  - call: setMaxFillHeight\n",
                    "s.yaml:2:11: expected 1 argument(s) for setMaxFillHeight, found 0"},
        RefusalCase{"WrongArgumentType",
                    "steps:\n  - call: setHighVolumeModeEnabled\n    args: maybe\n",
                    "s.yaml:3:11: expected a Boolean (true or false), found \"maybe\""},
        RefusalCase{"ResultOfVoidOperation",
                    "steps:\n  - call: setMaxFillHeight\n    args: 1\n    result: 1\n",
                    "s.yaml:4:13: expected no result: setMaxFillHeight returns nothing"},
        RefusalCase{"ResultAndError",
                    "steps:\n  - call: getMaxFillHeight\n    result: 1\n    error: x\n",
                    "s.yaml:4:12: expected either result or error, not both"},
        RefusalCase{
            "UnknownTrayField", "steps:\n  - call: setTray\n    args: [1, {colour: red}]\n",
            "s.yaml:3:16: expected a TrayInfo field (isPresent, assignState, media, sliderMinX, "
            "sliderMaxX, sliderMinZ, sliderMaxZ, direction, liftState, drawerState, "
            "separationEnabled, inUse), found \"colour\""},
        RefusalCase{
            "UnknownAttribute",
            "steps:\n  - put-attribute: {resource: RES_ENGINE_SETTINGS, attribute: ATTR_NOPE, "
            "value: 1}\n",
            "s.yaml:2:63: expected an attribute name (ATTR_...) or number, found \"ATTR_NOPE\"; "
            "did you mean \"ATTR_NAME\"?"},
        RefusalCase{
            "ExtraKeyOnExpectation", "steps:\n  - expect-marker: present\n    error: x\n",
            "s.yaml:3:5: expected a key of a expect-marker step (expect-marker), found \"error\""},
        RefusalCase{
            "BadSinkCall", "steps:\n  - expect-sink-calls: [{engine: [1, 2]}]\n",
            "s.yaml:2:26: expected a sink call ({dynamic: [setting, value]}, {gradation: value} "
            "or {dfd: [setting, value]})"},
        RefusalCase{"NotificationOutOfRange", "steps:\n  - notify-controller-config: 4\n",
                    "s.yaml:2:31: expected a notification number from 1 to 3"},
        RefusalCase{"MissingFixture", "steps:\n  - load-model: no-such-model.json\n",
                    "s.yaml:2:17: expected a readable model fixture (beside the scenario or "
                    "in @FIXTURES@), found \"no-such-model.json\": No such file or directory"},
        RefusalCase{"UnknownConnectorCall",
                    "steps:\n  - expect-connector-calls: [\"getColour(1)\"]\n",
                    "s.yaml:2:30: expected an IRemAccess operation name, found \"getColour\""},
        RefusalCase{"DuplicatedKey",
                    "steps:\n  - call: getShiftingOffset\n    result: 41\n"
                    "    result: 40\n",
                    "s.yaml:4:5: expected each key once in a map, found \"result\" again (first "
                    "at line 3)"},
        RefusalCase{
            "DuplicatedKeyInAFlowMap",
            "steps:\n  - expect-config: {upgrading-allowed: true, upgrading-allowed: false}\n",
            "s.yaml:2:46: expected each key once in a map, found \"upgrading-allowed\" "
            "again (first at line 2)"},
        RefusalCase{"PositionNotANumber",
                    "steps:\n  - remove-attribute: {resource: \"RES_LIST_TRAYS/RES_TRAY[1x]\", "
                    "attribute: ATTR_ID}\n",
                    "s.yaml:2:34: character 24 of \"RES_LIST_TRAYS/RES_TRAY[1x]\": expected a "
                    "position [n] from 1 or a predicate [@ATTR_NAME=value], found \"[1x]\""},
        RefusalCase{"EmptyPathStep",
                    "steps:\n  - dump-model: {resource: \"RES_PAPER_INPUT//RES_LIST_TRAYS\"}\n",
                    "s.yaml:2:28: character 17 of \"RES_PAPER_INPUT//RES_LIST_TRAYS\": expected a "
                    "resource type name (RES_...)"},
        RefusalCase{
            "TwoNarrowings",
            "steps:\n  - add-resource: {parent: \"RES_LIST_TRAYS/RES_TRAY[@ATTR_ID=1][2]\", "
            "type: RES_SHEET}\n",
            "s.yaml:2:28: character 36 of \"RES_LIST_TRAYS/RES_TRAY[@ATTR_ID=1][2]\": "
            "expected \"/\" or the end of the path after the step's one narrowing"},
        RefusalCase{"UnknownPathType",
                    "steps:\n  - dump-model: {resource: RES_PAPER_INPUT/RES_LIST_TRAY}\n",
                    "s.yaml:2:28: character 17 of \"RES_PAPER_INPUT/RES_LIST_TRAY\": expected a "
                    "resource type name (RES_...) or number, found \"RES_LIST_TRAY\"; did you "
                    "mean \"RES_LIST_TRAYS\"?"},
        RefusalCase{"BrokenYaml", "steps:\n  - call: [x\n",
                    "s.yaml:3:1: expected valid YAML: end of sequence flow not found"},
        RefusalCase{"ModelTextNotUtf8",
                    "steps:\n  - load-model:\n      type: RES_MODULAR_RESOURCE_MODEL\n"
                    "      attributes: {ATTR_NAME: caf\xE9}\n",
                    "s.yaml:3:7: expected a model whose texts are UTF-8"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) {
      // googletest appends this to the test's name, so a label may hold only letters, digits and
      // underscores and must be unique within the table.
      return std::string(param.param.label);
    });

TEST(ScenarioParserTest, BindsEveryStepWithItsLineBeforeAnythingRuns) {
  const auto scenario = parseScenario(R"(# a comment
name: sample
lifecycle: manual
setup:
  - marker: create
steps:
  - lifecycle: startup
  - call: setShiftingOffset
    args: -3
  - expect-sink-calls: [{dynamic: [29, -3]}, {gradation: 1}, {dfd: [44, 250]}]
)",
                                      "s.yaml");
  EXPECT_EQ(scenario.name, "sample");
  EXPECT_FALSE(scenario.autoLifeCycle);
  // ASSERT, not EXPECT, because the next line indexes the vector and would read past its end if it
  // were empty.
  ASSERT_EQ(scenario.setup.size(), 1u);
  EXPECT_EQ(scenario.setup[0].line, 5);
  ASSERT_EQ(scenario.steps.size(), 3u);
  EXPECT_EQ(scenario.steps[0].kind, "lifecycle");
  EXPECT_EQ(scenario.steps[1].line, 8);
  // A lone scalar under args counts as a list of one, which satisfies setShiftingOffset without
  // brackets.
  EXPECT_EQ(scenario.steps[1].summary, "call setShiftingOffset -3");
  // The summary spells out the sink method behind each short key: {dynamic: [29, -3]} becomes
  // setDynamicDeviceSetting(29, -3) and {gradation: 1} becomes
  // setGradationAdjustmentDuringPrinting(1), in the order written.
  EXPECT_EQ(scenario.steps[2].summary,
            "expect-sink-calls [setDynamicDeviceSetting(29, -3), "
            "setGradationAdjustmentDuringPrinting(1), setDFDSetting(44, 250)]");
}

// The message has no line or column, since the failure comes before there is any text to point
// into.
TEST(ScenarioParserTest, AnUnreadableFileIsRefusedWithItsNameAndTheSystemsReason) {
  try {
    loadScenarioFile("/nonexistent/dir/s.yaml");
    FAIL() << "accepted";
  } catch (const ScenarioError& error) {
    EXPECT_EQ(std::string(error.what()),
              "/nonexistent/dir/s.yaml: expected a readable scenario file: No such file or "
              "directory");
  }
}

// A model fixture's contents are checked when the scenario is read, before
// anything runs, and refused at their own file, line and column.
TEST(ScenarioParserTest, AModelFixtureIsCheckedBeforeAnythingRuns) {
  const std::string bad = std::string(VM_HOST_TEST_DIR) + "/bad";
  const struct {
    const char* fixture;
    std::string message;
  } cases[] = {
      {"truncated.json", ":4:1: model: not JSON: the text ends before the JSON value does"},
      {"duplicate-key.json",
       ":4:50: children[0].attributes.ATTR_SET_SHIFTING_OFFSET: the key "
       "\"ATTR_SET_SHIFTING_OFFSET\" appears twice in one object"},
      {"unknown-type.json", ":3:4: children[0].type: unknown resource type RES_ENGINE_SETING"},
  };
  for (const auto& testCase : cases) {
    const std::string text = std::string("name: x\nsetup:\n  - load-model: fixtures/") +
                             testCase.fixture + "\nsteps: []\n";
    try {
      // The path's folder is where fixtures/ is looked for, so it has to be the real one even
      // though the scenario text is passed in from memory.
      parseScenario(text, bad + "/s.yaml");
      // ADD_FAILURE records the failure without leaving the test, so the remaining fixtures are
      // still checked.
      ADD_FAILURE() << testCase.fixture << " accepted";
    } catch (const ScenarioError& error) {
      // The fixture is named by its whole path, in the system's own form.
      std::string expected = std::filesystem::absolute(bad + "/fixtures/" + testCase.fixture)
                                 .lexically_normal()
                                 .string() +
                             testCase.message;
      expected += " (named at " + bad + "/s.yaml:3)";
      EXPECT_EQ(std::string(error.what()), expected);
    }
  }
}

// A scenario of the user's own, anywhere, names the shipped fixtures as the
// shipped scenarios do, or a sample model by itself; both are found in the
// program's fixtures folder, the build's own share/ folder here.
TEST(ScenarioParserTest, AFixtureNotBesideItsScenarioIsFoundInTheFixturesFolder) {
  namespace fs = std::filesystem;
  // equivalent asks whether both paths lead to the same folder on disk, so a different spelling,
  // such as one with .. in it or one through a link, still counts as equal.
  EXPECT_TRUE(fs::equivalent(fixtureFolder(), VM_HOST_FIXTURE_DIR)) << fixtureFolder();
  // The scenario is placed in a scratch folder where the test puts no fixture, so a name can
  // resolve only through the fixtures folder.
  const test::ScratchDirectory scratch;
  for (const char* name : {"fixtures/controller.json", "engine_settings.json"}) {
    EXPECT_NO_THROW(
        parseScenario(std::string("steps:\n  - load-model: ") + name + "\n", scratch / "s.yaml"))
        << name;
  }
}

// A fixture longer than a model file may be is refused before it is read.
TEST(ScenarioParserTest, AFixtureLongerThanTheLimitIsRefused) {
  const test::ScratchDirectory scratch;
  const auto huge = scratch / "huge.json";
  // resize_file needs an existing file, so one byte is written first. The stream is a temporary
  // and closes at the end of this statement, before the size is changed.
  std::ofstream(huge).put(' ');
  // One byte past the limit is the smallest size to be refused: for the 64 MiB in the message,
  // 67108864 bytes, that is 67108865. The file is extended rather than written, so no buffer of
  // that size is needed here.
  std::filesystem::resize_file(huge, zel::ctlrsvc::persistlib::control::kMaxModelFileBytes + 1);
  try {
    parseScenario("steps:\n  - load-model: huge.json\n", scratch / "s.yaml");
    ADD_FAILURE() << "accepted";
  } catch (const ScenarioError& error) {
    // The / binds tighter than +, so the scenario's path is joined first and the message text is
    // appended to it. Column 17 is where the value starts: two spaces, a dash, a space, the ten
    // characters of load-model, a colon and a space come before it.
    EXPECT_EQ(std::string(error.what()),
              scratch / "s.yaml" +
                  ":2:17: expected a readable model fixture (beside the scenario or in " +
                  fixtureFolder() + "), found \"huge.json\": larger than 64 MiB");
  }
}

// A fixture that is no regular file is refused by name: a device or a pipe
// could block the check or never end.
TEST(ScenarioParserTest, AFixtureThatIsNoRegularFileIsRefused) {
  const std::string bad = std::string(VM_HOST_TEST_DIR) + "/bad";
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
    {"fixtures", "Is a directory"},
#if !defined(_WIN32)
    {"/dev/null", "not a regular file"},
#endif
  };
  for (const auto& testCase : cases) {
    try {
      parseScenario(std::string("steps:\n  - load-model: ") + testCase.name + "\n",
                    bad + "/s.yaml");
      ADD_FAILURE() << testCase.name << " accepted";
    } catch (const ScenarioError& error) {
      EXPECT_EQ(std::string(error.what()), bad +
                                               "/s.yaml:2:17: expected a readable model fixture "
                                               "(beside the scenario or in " +
                                               fixtureFolder() + "), found \"" + testCase.name +
                                               "\": " + testCase.reason);
    }
  }
}

// dump-model and load-model take a relative name from beside the scenario,
// both; a load of what a dump writes is accepted before the file exists, and
// a recording names the file by its whole path.
TEST(ScenarioParserTest, DumpAndLoadNameTheSameFileBesideTheScenario) {
  const std::string directory = std::string(VM_HOST_TEST_DIR) + "/bad";
  // not-yet.json has to be absent from this folder for the test to mean anything: the missing file
  // is accepted because an earlier step dumps to it, whereas MissingFixture above shows a load
  // with no such dump being refused.
  const auto scenario =
      parseScenario("steps:\n  - dump-model: {to: not-yet.json}\n  - load-model: not-yet.json\n",
                    directory + "/s.yaml");
  ASSERT_EQ(scenario.steps.size(), 2u);
  const auto whole = std::filesystem::absolute(directory + "/not-yet.json").lexically_normal();
  EXPECT_EQ(scenario.steps[0].summary, "dump-model to " + whole.string());
  // source is the step's YAML node, and the relative name in it has been replaced by the whole
  // path, so the node no longer depends on the scenario's folder.
  EXPECT_EQ(scenario.steps[0].source["dump-model"]["to"].as<std::string>(), whole.string());
  EXPECT_EQ(scenario.steps[1].source["load-model"].as<std::string>(), whole.string());
}

// The reference's synopsis names the help option, and its example of an
// operator's change is one the module forwards: the same line as in the
// scenario that checks it reaches the engine.
TEST(ScenarioParserTest, TheReferenceShowsHelpAndAForwardedEngineInfoChange) {
  // A file that can't be opened gives an empty string, not an exception, so a wrong path shows up
  // below as text not found. Binary mode keeps the bytes as stored.
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const auto readme = read(std::string(VM_HOST_TEST_DIR) + "/../../host/README.md");
  EXPECT_NE(readme.find("remaccess-host [-h|--help]"), std::string::npos);
  const auto scenario = read(std::string(VM_HOST_TEST_DIR) + "/scenarios/readme-engine-info.yaml");
  // Searched for as one unbroken string, so the example must stay on a single line, with the same
  // spacing and key order, in both the reference and the scenario.
  const std::string example =
      "- change-engine-info: {name: dfd_in_velocity, value: 250, set-value-method: 1, "
      "value-type: 1}";
  EXPECT_NE(readme.find(example), std::string::npos);
  EXPECT_NE(scenario.find(example), std::string::npos);
}

// Parsing also checks the model fixtures the scenarios name, but runs no step. The names are
// listed by hand: a new scenario isn't covered until it is added here.
TEST(ScenarioParserTest, EveryScenarioShippedWithTheHostParses) {
  for (const char* name : {"sample", "lifecycle", "policy", "engine-information", "dfd-settings",
                           "dynamic-device-settings", "engine-settings", "trays", "consumables",
                           "model-edits", "model-dump", "held-send", "sink-replaced-during-send"}) {
    EXPECT_NO_THROW(
        loadScenarioFile(std::string(VM_HOST_TEST_DIR) + "/../../host/scenarios/" + name + ".yaml"))
        << name;
  }
}

}  // namespace
}  // namespace vm::host
