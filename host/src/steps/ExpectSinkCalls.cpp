// expect-sink-calls: the engine calls since the last check, of every sink in
// arrival order, or of one named sink ({sink, calls, held}).

#include <optional>

#include "Differences.h"
#include "steps/StepKit.h"

namespace vm::host {

namespace {

// Compares recorded engine calls with an expected list and reports both texts along with their
// differences. A map body selects one named sink, while other bodies are decoded as a list
// covering every sink. Both forms decode their arguments when the step is built, take the actual
// calls when it runs, and meet in checkCalls.
void checkCalls(const std::vector<SinkCall>& expected, const std::vector<SinkCall>& actual,
                StepOutcome& outcome) {
  outcome.expectation(actual == expected, describeSinkCalls(expected), describeSinkCalls(actual),
                      differences(sinkCallList(expected), sinkCallList(actual)));
}

Built buildNamedSinkCheck(const YAML::Node& step, const YAML::Node& body) {
  const std::string what = "expect-sink-calls (sink, calls, held)";
  allowOnly(body, {"sink", "calls", "held"}, "expect-sink-calls");
  const auto name = Codec<std::string>::decode(require(body, "sink", what));
  const auto expected = decodeSinkCalls(require(body, "calls", what));
  // Without the key this stays empty and the holding state goes unchecked, whereas "held: false"
  // is an expectation of its own.
  const std::optional<bool> held =
      body["held"] ? std::optional<bool>(Codec<bool>::decode(body["held"])) : std::nullopt;
  return {"expect-sink-calls " + name + " " + describeSinkCalls(expected),
          [name, expected, held, source = step](IWorld& world, StepOutcome& outcome) {
            auto& sink = world.sinkRecorder(name);
            // Read before takeCalls, so the state compared below is the one the step found.
            const bool holding = sink.holding();
            const auto calls = sink.takeCalls();
            checkCalls(expected, calls, outcome);
            if (held) {
              outcome.expectation(holding == *held, *held ? "held" : "not held",
                                  holding ? "held" : "not held");
            }
            // Copying a YAML node shares its data, so the clone keeps the actual calls out of the
            // scenario's own document.
            outcome.recorded = YAML::Clone(source);
            outcome.recorded["expect-sink-calls"]["calls"] = encodeSinkCalls(calls);
          }};
}

Built buildExpectSinkCalls(const YAML::Node& step, const YAML::Node& body, const StepContext&) {
  if (body.IsMap()) {
    return buildNamedSinkCheck(step, body);
  }
  const auto expected = decodeSinkCalls(body);
  return {"expect-sink-calls " + describeSinkCalls(expected),
          [expected](IWorld& world, StepOutcome& outcome) {
            checkCalls(expected, world.takeSinkCalls(), outcome);
          }};
}

}  // namespace

StepKind expectSinkCallsStep() { return {"expect-sink-calls", {}, buildExpectSinkCalls}; }

}  // namespace vm::host
