// The scenario parser: YAML text to a list of validated, bound steps.
#include "Scenario.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <new>

#include "ScenarioError.h"
#include "Suggestions.h"
#include "YamlChecks.h"
#include "steps/StepKit.h"

namespace vm::host {

// Reads a scenario from a file, stream or string into steps that are ready to run, and holds the
// methods with which a running step notes its results. A file goes through loadScenarioStream to
// parseScenario, which checks the raw text, loads it and has parseDocument and parseSteps validate
// and build it. Faults found on the way are turned into a ScenarioError that names the file. All
// steps are built before a scenario is returned, so a mistake in the last one shows before the
// first has run.
void StepOutcome::expectation(bool met, const std::string& expected, const std::string& actual,
                              const std::vector<std::string>& differences) {
  // Without an origin, the report files the check under the step's own line and time.
  checks.push_back({met, expected, actual, differences, std::nullopt});
  if (met) {
    ++expectationsPassed;
    return;
  }
  ++expectationsFailed;
  // Nothing here sets this back, so an expectation met later does not rescue the step.
  passed = false;
  details.push_back("expected: " + expected);
  details.push_back("actual:   " + actual);
  for (const auto& difference : differences) {
    details.push_back("  " + difference);
  }
}

void StepOutcome::fail(const std::string& detail) {
  passed = false;
  // Goes to the raised list and not to the checks: the report shows an error, and the expectation
  // counts stay as they are.
  raised.push_back({detail, std::nullopt});
  details.push_back(detail);
}

void StepOutcome::observe(const std::string& line) { observed.push_back(line); }

namespace {

Step parseStep(const YAML::Node& node, const StepContext& context) {
  if (!node.IsMap() || node.size() == 0) {
    throw NodeError(node, "expected a step: a map whose first key is the step kind (" +
                              keysText(stepKinds()) + ")");
  }
  // The first key decides the kind, so the order of keys in a step matters: with "error" written
  // first, "error" would be looked up as the kind. The node is kept in a variable because kind
  // refers to its text.
  const YAML::Node kindNode = node.begin()->first;
  const auto& kind = kindNode.Scalar();
  const auto& table = stepTable();
  const auto found = std::find_if(table.begin(), table.end(),
                                  [&kind](const StepKind& known) { return known.name == kind; });
  if (found == table.end()) {
    throw NodeError(kindNode, "expected a step kind (" + keysText(stepKinds()) + "), found \"" +
                                  kind + "\"" + suggestion(kind, stepKinds()));
  }
  const bool isAction = found->role == StepRole::IsAction;
  // A copy, so that adding the kind and "error" leaves the step table as it is.
  auto allowed = found->extraKeys;
  allowed.insert(allowed.begin(), kind);
  if (isAction) {
    allowed.emplace_back("error");
  }
  // Keys are checked before the step is built, so an unexpected key is reported ahead of faults in
  // the values.
  allowOnly(node, allowed, "a " + kind + " step");
  auto built = found->build(node, node.begin()->second, context);
  Step step;
  step.kind = kind;
  step.line = lineOf(kindNode);
  step.summary = built.summary;
  // The parsed document is never changed, so steps share its nodes: a copy
  // of each step costs more memory than the step itself.
  step.source = built.recordAs.IsMap() ? built.recordAs : node;
  step.run = isAction ? withErrorExpectation(node, built.action) : built.action;
  return step;
}

}  // namespace

std::vector<Step> parseSteps(const YAML::Node& list, const StepContext& context) {
  if (!list.IsSequence()) {
    throw NodeError(list, "expected a list of steps");
  }
  std::vector<Step> steps;
  for (const auto& item : list) {
    steps.push_back(parseStep(item, context));
  }
  return steps;
}

namespace {

// Either separator on Windows, where a scenario may be named by its native path.
std::string directoryOf(const std::string& fileName) {
  // "runs/a.yaml" gives "runs", and a bare "a.yaml" gives "." instead of an empty path.
  const std::string directory = std::filesystem::path(fileName).parent_path().string();
  return directory.empty() ? std::string(".") : directory;
}

Scenario parseDocument(const YAML::Node& root, const std::string& fileName) {
  if (!root.IsMap()) {
    throw NodeError(root, "expected a scenario: a map with name, lifecycle, setup and steps");
  }
  allowOnly(root, {"name", "description", "lifecycle", "setup", "steps"}, "a scenario");
  const StepContext context{directoryOf(fileName)};
  Scenario scenario;
  scenario.fileName = fileName;
  scenario.source = root;
  scenario.name = root["name"] ? Codec<std::string>::decode(root["name"]) : fileName;
  if (root["lifecycle"]) {
    // A list or map here becomes an empty string, which the next test refuses like any other wrong
    // word.
    const auto mode = root["lifecycle"].IsScalar() ? root["lifecycle"].Scalar() : std::string();
    if (mode != "auto" && mode != "manual") {
      throw NodeError(root["lifecycle"], "expected auto or manual");
    }
    scenario.autoLifeCycle = mode == "auto";
  }
  // A key that is present without a value still counts as present, so a bare "setup:" is refused
  // as not being a list.
  if (root["setup"]) {
    scenario.setup = parseSteps(root["setup"], context);
  }
  scenario.steps = parseSteps(require(root, "steps", "a scenario"), context);
  return scenario;
}

}  // namespace

Scenario parseScenario(const std::string& text, const std::string& fileName) {
  try {
    // The text is checked before yaml-cpp loads it, so faults found by these checks are reported
    // first.
    YamlChecks checks(text);
    checks.checkFirstDocument();
    auto scenario = parseDocument(YAML::Load(text), fileName);
    // After the first document's own faults: on some malformed texts
    // yaml-cpp hands out empty documents without end.
    checks.refuseFurtherDocuments();
    return scenario;
  } catch (const NodeError& error) {
    throw ScenarioError(fileName, error.line(), error.column(), error.what());
  } catch (const FixtureError& error) {
    // The fixture error's own text leads, and the place in the scenario that named the fixture
    // follows.
    throw ScenarioError(std::string(error.what()) + " (named at " + fileName + ":" +
                        std::to_string(error.line()) + ")");
  } catch (const YAML::Exception& error) {
    throw ScenarioError(fileName, error.mark.line + 1, error.mark.column + 1,
                        "expected valid YAML: " + error.msg);
  } catch (const std::bad_alloc&) {
    throw ScenarioError(fileName, 0, 0, "expected a scenario the memory can hold: out of memory");
  }
}

namespace {

[[noreturn]] void refuseTooLarge(const std::string& fileName) {
  throw ScenarioError(fileName, 0, 0,
                      "expected a scenario file of at most " +
                          std::to_string(kMaxScenarioFileBytes >> 20) + " MiB, found a larger one");
}

}  // namespace

Scenario loadScenarioStream(std::istream& in, const std::string& fileName) {
  // A chunk at a time, up to one byte past the limit: that byte tells a text
  // that is too long, and nothing more is read.
  std::string text;
  char chunk[1 << 16];
  while (in && text.size() <= kMaxScenarioFileBytes) {
    in.read(chunk, sizeof chunk);
    // The last read usually fills only part of the chunk; gcount keeps leftovers of the read
    // before out of the text.
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  // Reaching the end also sets the fail state, so only bad tells a real read error from a normal
  // end.
  if (in.bad()) {
    throw ScenarioError(fileName, 0, 0, "expected a readable scenario file");
  }
  if (text.size() > kMaxScenarioFileBytes) {
    refuseTooLarge(fileName);
  }
  return parseScenario(text, fileName);
}

Scenario loadScenarioFile(const std::string& path) {
  // With an error code these queries do not throw. A missing file passes both tests and is
  // reported when opening it fails.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    throw ScenarioError(path, 0, 0, "expected a scenario file, found a directory");
  }
  // A file that says it is too large is refused before it is read.
  if (std::filesystem::is_regular_file(path, error) &&
      std::filesystem::file_size(path, error) > kMaxScenarioFileBytes && !error) {
    // On failure file_size returns the largest possible value, which would look too large; the
    // error code tested after it prevents that. Whatever is not a regular file is left to the
    // limit in loadScenarioStream.
    refuseTooLarge(path);
  }
  // Cleared first, so that the reason given below cannot be left over from an earlier call.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw ScenarioError(path, 0, 0, "expected a readable scenario file: " + systemReason(errno));
  }
  return loadScenarioStream(in, path);
}

std::vector<std::string> stepKinds() {
  // Follows the order of the step table, which is also the order in which error messages list the
  // kinds.
  std::vector<std::string> kinds;
  for (const auto& kind : stepTable()) {
    kinds.push_back(kind.name);
  }
  return kinds;
}

}  // namespace vm::host
