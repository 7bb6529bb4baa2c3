// Running an action against its "error:" expectation, and recording what it
// raised.
#include "steps/ErrorExpectation.h"

#include <exception>
#include <optional>

#include "Codecs.h"

namespace vm::host {

// The step as a recording writes it: with the error it raised, or without
// one.
YAML::Node recordedWithError(const YAML::Node& step, const std::string* error) {
  YAML::Node recorded = YAML::Clone(step);
  recorded.remove("result");
  recorded.remove("error");
  if (error != nullptr) {
    recorded["error"] = *error;
  }
  return recorded;
}

namespace {

// Runs the action; when it raises, the outcome records the error and its text
// comes back.
std::optional<std::string> runRecordingError(const Action& action, const YAML::Node& source,
                                             IWorld& world, StepOutcome& outcome) {
  try {
    action(world, outcome);
    return std::nullopt;
  } catch (const std::exception& error) {
    std::string what = error.what();
    outcome.threw = true;
    outcome.recorded = recordedWithError(source, &what);
    return what;
  }
}

}  // namespace

// An action that raises fails its step, unless the step says "error: <message>".
Action withErrorExpectation(const YAML::Node& step, const Action& action) {
  // The document is never changed: the step is shared, not copied.
  if (!step["error"]) {
    return [action, source = step](IWorld& world, StepOutcome& outcome) {
      if (const auto what = runRecordingError(action, source, world, outcome)) {
        outcome.fail("raised: " + *what);
      }
    };
  }
  const auto expected = Codec<std::string>::decode(step["error"]);
  return [action, expected, source = step](IWorld& world, StepOutcome& outcome) {
    if (const auto what = runRecordingError(action, source, world, outcome)) {
      outcome.expectation(*what == expected, "error \"" + expected + "\"",
                          "error \"" + *what + "\"");
      return;
    }
    if (!outcome.recorded.IsMap()) {
      outcome.recorded = recordedWithError(source, nullptr);
    }
    outcome.expectation(false, "error \"" + expected + "\"", "no error");
  };
}

}  // namespace vm::host
