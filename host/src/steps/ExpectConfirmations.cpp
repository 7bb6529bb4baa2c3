// expect-confirmations: the life-cycle steps confirmed since the last check.

#include "steps/StepKit.h"

namespace vm::host {

namespace {

// Gives the wanted and the actual lists the same bracketed form in the summary and in the
// expectation's texts.
std::string joined(const std::vector<std::string>& items) { return "[" + keysText(items) + "]"; }

Built buildExpectConfirmations(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  if (!body.IsSequence()) {
    throw NodeError(body, "expected a list of life-cycle steps ([] for none)");
  }
  std::vector<std::string> expected;
  for (const auto& item : body) {
    expected.push_back(Codec<std::string>::decode(item));
  }
  return {"expect-confirmations " + joined(expected),
          [expected](IWorld& world, StepOutcome& outcome) {
            const auto actual = world.takeConfirmations();
            // Compares whole lists, so order, repeats and extra entries all count: [a, b] does not
            // match [b, a], and [] passes only when nothing was confirmed.
            outcome.expectation(actual == expected, joined(expected), joined(actual));
          }};
}

}  // namespace

StepKind expectConfirmationsStep() {
  return {"expect-confirmations", {}, buildExpectConfirmations};
}

}  // namespace vm::host
