// call: one IRemAccess operation, its result shown and optionally expected.

#include <optional>

#include "Differences.h"
#include "Operations.h"
#include "Suggestions.h"
#include "steps/StepKit.h"

namespace vm::host {

namespace {

// Resolves the operation, binds its arguments and brings the expected result to canonical form
// while parsing, so a mistake in these is refused before any step runs. The returned function only
// makes the call, records it and compares.
Built buildCall(const YAML::Node& step, const YAML::Node& body, const StepContext&) {
  const auto name = body.IsScalar() ? body.Scalar() : std::string();
  const Operation* operation = findOperation(name);
  if (operation == nullptr) {
    throw NodeError(body, "expected an IRemAccess operation name, found \"" + name + "\"" +
                              suggestion(name, operationNames()));
  }
  const auto call = operation->bind(step["args"], body);
  std::string summary = "call " + name;
  if (step["args"]) {
    summary += " " + canonicalText(step["args"]);
  }
  if (step["result"] && step["error"]) {
    throw NodeError(step["error"], "expected either result or error, not both");
  }
  const std::optional<YAML::Node> expected =
      step["result"] ? std::optional<YAML::Node>(operation->canonicalResult(step["result"]))
                     : std::nullopt;
  const bool hasResult = operation->hasResult;
  return {summary, [call, expected, hasResult, source = step](IWorld& world, StepOutcome& outcome) {
            const auto result = call(world.remAccess(), world.sinks());
            // Set before the early return, so that an operation without a result is recorded too.
            outcome.recorded = recordedWithError(source, nullptr);
            if (!hasResult) {
              return;
            }
            // Both sides are compared as canonical text, the expected node having gone through
            // canonicalResult above, so the way the scenario writes a value does not decide the
            // match.
            const auto actual = canonicalText(result);
            outcome.observe("result " + actual);
            outcome.recorded["result"] = result;
            // Without an expected result the actual one is still observed and recorded, but no
            // expectation is counted.
            if (expected) {
              const auto wanted = canonicalText(*expected);
              outcome.expectation(actual == wanted, "result " + wanted, "result " + actual,
                                  differences(*expected, result));
            }
          }};
}

}  // namespace

StepKind callStep() { return {"call", {"args", "result"}, buildCall, StepRole::IsAction}; }

}  // namespace vm::host
