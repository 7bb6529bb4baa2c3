// expect-connector-calls: the calls the connector made on its access since
// the last check, all of them in order, or some among them ({includes}).

#include <algorithm>

#include "Suggestions.h"
#include "steps/StepKit.h"

namespace vm::host {

namespace {

// "name(arguments)" matches that call exactly; a bare operation name matches
// any call of it.
bool matches(const std::string& expected, const std::string& call) {
  if (expected.find('(') != std::string::npos) {
    return expected == call;
  }
  return call.compare(0, expected.size() + 1, expected + "(") == 0;
}

std::string joined(const std::vector<std::string>& calls) { return "[" + keysText(calls) + "]"; }

std::vector<std::string> decodeCalls(const YAML::Node& list) {
  if (!list.IsSequence()) {
    throw NodeError(list,
                    "expected a list of connector calls, each an operation name or "
                    "\"name(arguments)\" ([] for none)");
  }
  std::vector<std::string> calls;
  for (const auto& item : list) {
    auto text = Codec<std::string>::decode(item);
    const auto name = text.substr(0, text.find('('));
    if (findOperation(name) == nullptr) {
      throw NodeError(item, "expected an IRemAccess operation name, found \"" + name + "\"" +
                                suggestion(name, operationNames()));
    }
    calls.push_back(std::move(text));
  }
  return calls;
}

bool allInOrder(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  return expected.size() == actual.size() &&
         std::equal(expected.begin(), expected.end(), actual.begin(), matches);
}

// Each expected call matched by a call of its own, in any order.
bool allAmong(const std::vector<std::string>& expected, std::vector<std::string> actual) {
  for (const auto& call : expected) {
    const auto found = std::find_if(actual.begin(), actual.end(),
                                    [&](const std::string& made) { return matches(call, made); });
    if (found == actual.end()) {
      return false;
    }
    actual.erase(found);
  }
  return true;
}

Built buildExpectConnectorCalls(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const bool among = body.IsMap();
  if (among) {
    allowOnly(body, {"includes"}, "expect-connector-calls");
  }
  const auto expected =
      decodeCalls(among ? require(body, "includes", "expect-connector-calls (includes)") : body);
  const auto shown = (among ? "includes " : "") + joined(expected);
  return {"expect-connector-calls " + shown,
          [expected, among, shown](IWorld& world, StepOutcome& outcome) {
            const auto actual = world.takeConnectorCalls();
            const bool met = among ? allAmong(expected, actual) : allInOrder(expected, actual);
            outcome.expectation(met, shown, joined(actual));
          }};
}

}  // namespace

StepKind expectConnectorCallsStep() {
  return {"expect-connector-calls", {}, buildExpectConnectorCalls};
}

}  // namespace vm::host
