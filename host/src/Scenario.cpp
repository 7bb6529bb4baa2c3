#include "Scenario.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "Codecs.h"
#include "ScenarioError.h"

namespace vm::host {

namespace pcontrol = zel::ctlrsvc::persistlib::control;
namespace dcontrol = dml::dus::control;

void StepOutcome::expectation(bool met, const std::string& expected, const std::string& actual) {
  if (met) {
    ++expectationsPassed;
    return;
  }
  ++expectationsFailed;
  passed = false;
  details.push_back("expected: " + expected);
  details.push_back("actual:   " + actual);
}

void StepOutcome::fail(const std::string& detail) {
  passed = false;
  details.push_back(detail);
}

namespace {

using Action = std::function<void(IWorld&, StepOutcome&)>;

struct StepContext {
  std::string directory;  // of the scenario file, for fixtures
};

// ---- reading nodes

std::string keysText(const std::vector<std::string>& keys) {
  std::string text;
  for (const auto& key : keys) {
    text += text.empty() ? "" : ", ";
    text += key;
  }
  return text;
}

void requireMap(const YAML::Node& node, const std::string& what) {
  if (!node.IsMap()) {
    throw NodeError(node, "expected " + what);
  }
}

void allowOnly(const YAML::Node& map, const std::vector<std::string>& keys,
               const std::string& what) {
  for (const auto& entry : map) {
    const auto key = entry.first.Scalar();
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      std::string message = "expected a key of " + what;
      message += " (" + keysText(keys) + "), found \"" + key + "\"";
      throw NodeError(entry.first, message);
    }
  }
}

YAML::Node require(const YAML::Node& map, const std::string& key, const std::string& what) {
  const YAML::Node value = map[key];
  if (!value.IsDefined()) {
    throw NodeError(map, "expected \"" + key + "\" in " + what);
  }
  return value;
}

RemAttributeIDEnum decodeAttribute(const YAML::Node& node) {
  if (!node.IsScalar()) {
    throw NodeError(node, "expected an attribute name (ATTR_...)");
  }
  RemAttributeIDEnum id{};
  if (attributeIdFromName(node.Scalar(), id)) {
    return id;
  }
  int number = 0;
  if (YAML::convert<int>::decode(node, number) && number >= 0) {
    return static_cast<RemAttributeIDEnum>(number);
  }
  throw NodeError(
      node, "expected an attribute name (ATTR_...) or number, found \"" + node.Scalar() + "\"");
}

RemResourceTypeID decodeResourceType(const YAML::Node& node) {
  if (!node.IsScalar()) {
    throw NodeError(node, "expected a resource type name (RES_...)");
  }
  RemResourceTypeID type{};
  if (pcontrol::resourceTypeFromName(node.Scalar(), type)) {
    return type;
  }
  int number = 0;
  if (YAML::convert<int>::decode(node, number) && number >= 0) {
    return RemResourceTypeID{number};
  }
  throw NodeError(
      node, "expected a resource type name (RES_...) or number, found \"" + node.Scalar() + "\"");
}

bool isQuoted(const YAML::Node& node) { return node.Tag() == "!"; }

// A plain scalar is an integer, a Boolean or a text, in that order of trial;
// a quoted one is always a text; {kind, int, text} states everything.
StoredValue decodeStoredValue(const YAML::Node& node) {
  if (node.IsMap()) {
    allowOnly(node, {"kind", "int", "text"}, "a stored value");
    StoredValue value;
    value.kind = node["kind"] ? Codec<int>::decode(node["kind"]) : pcontrol::kKindInteger;
    value.intValue = node["int"] ? Codec<int>::decode(node["int"]) : 0;
    value.text =
        node["text"] ? Codec<std::string>::decode(node["text"]) : std::to_string(value.intValue);
    return value;
  }
  if (!node.IsScalar()) {
    throw NodeError(node, "expected a value: an integer, true/false, a text or {kind, int, text}");
  }
  int number = 0;
  bool flag = false;
  if (!isQuoted(node) && YAML::convert<int>::decode(node, number)) {
    return pcontrol::integerValue(number);
  }
  if (!isQuoted(node) && YAML::convert<bool>::decode(node, flag)) {
    return pcontrol::booleanValue(flag);
  }
  return pcontrol::textValue(node.Scalar());
}

std::string describeValue(const StoredValue& value) {
  return "{kind " + std::to_string(value.kind) + ", int " + std::to_string(value.intValue) +
         ", text \"" + value.text + "\"}";
}

AttributeAddress decodeAddress(const YAML::Node& body, const std::string& what) {
  AttributeAddress address;
  address.resource = Codec<std::string>::decode(require(body, "resource", what));
  address.attribute = decodeAttribute(require(body, "attribute", what));
  return address;
}

std::string describeAddress(const AttributeAddress& address) {
  return (address.resource.empty() ? std::string("<root>") : address.resource) + " " +
         ToString(address.attribute);
}

nlohmann::json toJson(const YAML::Node& node) {
  if (node.IsMap()) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& entry : node) {
      object[entry.first.Scalar()] = toJson(entry.second);
    }
    return object;
  }
  if (node.IsSequence()) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& item : node) {
      array.push_back(toJson(item));
    }
    return array;
  }
  if (!node.IsScalar()) {
    return nullptr;
  }
  int number = 0;
  bool flag = false;
  if (!isQuoted(node) && YAML::convert<int>::decode(node, number)) {
    return number;
  }
  if (!isQuoted(node) && YAML::convert<bool>::decode(node, flag)) {
    return flag;
  }
  return node.Scalar();
}

bool readable(const std::string& path) { return std::ifstream(path).good(); }

std::string findFixture(const YAML::Node& node, const StepContext& context) {
  const auto name = Codec<std::string>::decode(node);
  for (const auto& candidate :
       {name, context.directory + "/" + name, std::string(VM_FIXTURE_DIR) + "/" + name}) {
    if (!name.empty() && readable(candidate)) {
      // The scenario runs in a working directory of its own.
      return std::filesystem::absolute(candidate).string();
    }
  }
  throw NodeError(node,
                  "expected a readable model fixture (beside the scenario or in "
                  "tests/fixtures), found \"" +
                      name + "\"");
}

// ---- what an action step may expect of its own outcome

// An action that raises fails its step, unless the step says "error: <message>".
Action withErrorExpectation(const YAML::Node& step, const Action& action) {
  if (!step["error"]) {
    return [action](IWorld& world, StepOutcome& outcome) {
      try {
        action(world, outcome);
      } catch (const std::exception& error) {
        outcome.fail(std::string("raised: ") + error.what());
      }
    };
  }
  const auto expected = Codec<std::string>::decode(step["error"]);
  return [action, expected](IWorld& world, StepOutcome& outcome) {
    try {
      action(world, outcome);
    } catch (const std::exception& error) {
      outcome.expectation(error.what() == expected, "error \"" + expected + "\"",
                          std::string("error \"") + error.what() + "\"");
      return;
    }
    outcome.expectation(false, "error \"" + expected + "\"", "no error");
  };
}

// ---- step builders: each validates its node and returns the bound action

struct Built {
  std::string summary;
  Action action;
};

using Builder = std::function<Built(const YAML::Node& step, const YAML::Node& body,
                                    const StepContext& context)>;

struct StepKind {
  std::vector<std::string> extraKeys;  // keys allowed beside the kind's own
  Builder build;
};

// The model's JSON text; the JSON writer takes only UTF-8, so other text is a
// fault of the scenario, named at its place like every other.
std::string modelJson(const YAML::Node& body) {
  try {
    return toJson(body).dump();
  } catch (const nlohmann::json::exception&) {
    throw NodeError(body, "expected a model whose texts are UTF-8");
  }
}

Built buildLoadModel(const YAML::Node&, const YAML::Node& body, const StepContext& context) {
  if (body.IsMap()) {
    const auto json = modelJson(body);
    return {"load-model (inline)",
            [json](IWorld& world, StepOutcome&) { world.loadModelJson(json); }};
  }
  const auto path = findFixture(body, context);
  return {"load-model " + body.Scalar(),
          [path](IWorld& world, StepOutcome&) { world.loadModelFile(path); }};
}

Built buildAddResource(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const std::string what = "add-resource (parent, type, attributes)";
  requireMap(body, "a map: " + what);
  allowOnly(body, {"parent", "type", "attributes"}, "add-resource");
  const auto parent = body["parent"] ? Codec<std::string>::decode(body["parent"]) : std::string();
  const auto type = decodeResourceType(require(body, "type", what));
  std::vector<std::pair<RemAttributeIDEnum, StoredValue>> attributes;
  // Held by name: a range-for over body["attributes"] itself would walk a
  // temporary node.
  const YAML::Node attributeNodes = body["attributes"];
  if (attributeNodes) {
    requireMap(attributeNodes, "a map of attributes");
    for (const auto& entry : attributeNodes) {
      attributes.emplace_back(decodeAttribute(entry.first), decodeStoredValue(entry.second));
    }
  }
  return {"add-resource " + pcontrol::resourceTypeName(type) + " under " +
              (parent.empty() ? std::string("<root>") : parent),
          [parent, type, attributes](IWorld& world, StepOutcome&) {
            world.addResource(parent, type, attributes);
          }};
}

Builder buildAttributeWrite(const std::string& kind, bool notify) {
  return [kind, notify](const YAML::Node&, const YAML::Node& body, const StepContext&) {
    const std::string what = kind + " (resource, attribute, value)";
    requireMap(body, "a map: " + what);
    allowOnly(body, {"resource", "attribute", "value"}, kind);
    const auto address = decodeAddress(body, what);
    const auto value = decodeStoredValue(require(body, "value", what));
    return Built{kind + " " + describeAddress(address) + " = " + describeValue(value),
                 [address, value, notify](IWorld& world, StepOutcome&) {
                   world.putAttribute(address, value, notify);
                 }};
  };
}

Built buildRemoveAttribute(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const std::string what = "remove-attribute (resource, attribute)";
  requireMap(body, "a map: " + what);
  allowOnly(body, {"resource", "attribute"}, "remove-attribute");
  const auto address = decodeAddress(body, what);
  return {"remove-attribute " + describeAddress(address),
          [address](IWorld& world, StepOutcome&) { world.removeAttribute(address); }};
}

Built buildConfigure(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  requireMap(body, "a map: configure (upgrading-allowed, dfd-configuration, shredding-allowed)");
  allowOnly(body, {"upgrading-allowed", "dfd-configuration", "shredding-allowed"}, "configure");
  std::vector<std::function<void(IWorld&)>> changes;
  if (body["upgrading-allowed"]) {
    const bool allowed = Codec<bool>::decode(body["upgrading-allowed"]);
    changes.push_back([allowed](IWorld& world) { world.setUpgradingAllowed(allowed); });
  }
  if (body["dfd-configuration"]) {
    const int value = Codec<int>::decode(body["dfd-configuration"]);
    changes.push_back([value](IWorld& world) { world.setDfdConfigurationValue(value); });
  }
  if (body["shredding-allowed"]) {
    const bool allowed = Codec<bool>::decode(body["shredding-allowed"]);
    changes.push_back([allowed](IWorld& world) { world.setShreddingAllowed(allowed); });
  }
  return {"configure " + canonicalText(body), [changes](IWorld& world, StepOutcome&) {
            for (const auto& change : changes) {
              change(world);
            }
          }};
}

Builder buildNotification(bool engine) {
  return [engine](const YAML::Node&, const YAML::Node& body, const StepContext&) {
    int number = 0;
    std::int32_t argument = 0;
    if (body.IsMap()) {
      allowOnly(body, {"number", "argument"}, "a configuration notification");
      number = Codec<int>::decode(require(body, "number", "a configuration notification"));
      argument = body["argument"] ? Codec<int>::decode(body["argument"]) : 0;
    } else {
      number = Codec<int>::decode(body);
    }
    const int last = engine ? 12 : 3;
    if (number < 1 || number > last) {
      throw NodeError(body, "expected a notification number from 1 to " + std::to_string(last));
    }
    const std::string who = engine ? "engine" : "controller";
    return Built{"notify-" + who + "-config " + std::to_string(number),
                 [engine, number, argument](IWorld& world, StepOutcome&) {
                   const auto raised = engine ? world.fireEngineNotification(number, argument)
                                              : world.fireControllerNotification(number, argument);
                   if (!raised.empty()) {
                     throw std::runtime_error(raised);
                   }
                 }};
  };
}

Built buildEngineInformationItem(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const std::string what = "engine-info-item (name, value, value-type, set-value-method)";
  requireMap(body, "a map: " + what);
  allowOnly(body, {"name", "value", "value-type", "set-value-method"}, "engine-info-item");
  EngineInformationItemSetup item;
  item.name = Codec<std::string>::decode(require(body, "name", what));
  item.value = body["value"] ? Codec<int>::decode(body["value"]) : 0;
  item.valueType = body["value-type"] ? Codec<int>::decode(body["value-type"]) : 1;
  item.setValueMethod = body["set-value-method"] ? Codec<int>::decode(body["set-value-method"]) : 1;
  return {"engine-info-item " + item.name + " = " + std::to_string(item.value),
          [item](IWorld& world, StepOutcome&) { world.setEngineInformationItem(item); }};
}

Built buildEngineInformationChange(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const std::string what = "change-engine-info (name, value, set-value-method, value-type)";
  requireMap(body, "a map: " + what);
  allowOnly(body, {"name", "value", "set-value-method", "value-type"}, "change-engine-info");
  EngineInformationChange change;
  change.name = Codec<std::string>::decode(require(body, "name", what));
  change.value = Codec<int>::decode(require(body, "value", what));
  if (body["set-value-method"]) {
    change.setValueMethod = Codec<int>::decode(body["set-value-method"]);
  }
  if (body["value-type"]) {
    change.valueType = Codec<int>::decode(body["value-type"]);
  }
  return {"change-engine-info " + change.name + " = " + std::to_string(change.value),
          [change](IWorld& world, StepOutcome&) { world.changeEngineInformationValue(change); }};
}

Built buildMarker(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const auto action = body.IsScalar() ? body.Scalar() : std::string();
  if (action == "create") {
    return {"marker create", [](IWorld& world, StepOutcome&) { world.createMarker(); }};
  }
  if (action == "remove") {
    return {"marker remove", [](IWorld& world, StepOutcome&) { world.removeMarker(); }};
  }
  throw NodeError(body, "expected create or remove");
}

std::vector<std::string> lifeCycleSteps(const YAML::Node& body) {
  static const std::set<std::string> known{"startup",
                                           "shutdown",
                                           "init",
                                           "infraRegister",
                                           "register",
                                           "connect",
                                           "recoverInternal",
                                           "recoverSynchronize",
                                           "recoverCleanup",
                                           "startupExternal",
                                           "prepare",
                                           "start",
                                           "stop",
                                           "infraStop",
                                           "disconnect",
                                           "terminate"};
  std::vector<std::string> steps;
  const auto add = [&](const YAML::Node& node) {
    const auto name = node.IsScalar() ? node.Scalar() : std::string();
    if (known.count(name) == 0) {
      throw NodeError(node,
                      "expected a life-cycle step (startup, shutdown, init, register, "
                      "connect, ..., stop, disconnect, terminate)");
    }
    steps.push_back(name);
  };
  if (body.IsSequence()) {
    for (const auto& item : body) {
      add(item);
    }
  } else {
    add(body);
  }
  return steps;
}

Built buildLifeCycle(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const auto steps = lifeCycleSteps(body);
  return {"lifecycle " + canonicalText(body), [steps](IWorld& world, StepOutcome&) {
            for (const auto& step : steps) {
              world.runLifeCycleStep(step);
            }
          }};
}

Built buildHandOver(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  requireMap(body, "a map: hand-over (dynamic, dfd), each recording or null");
  allowOnly(body, {"dynamic", "dfd"}, "hand-over");
  std::vector<BoundCall> calls;
  for (const auto& [key, operationName] :
       {std::pair<std::string, std::string>{"dynamic", "setDynamicDeviceSettingsSink"},
        std::pair<std::string, std::string>{"dfd", "setDFDSettingsSink"}}) {
    if (body[key]) {
      calls.push_back(findOperation(operationName)->bind(body[key], body));
    }
  }
  return {"hand-over " + canonicalText(body), [calls](IWorld& world, StepOutcome&) {
            for (const auto& call : calls) {
              call(world.remAccess(), world.sinks());
            }
          }};
}

Built buildCall(const YAML::Node& step, const YAML::Node& body, const StepContext&) {
  const auto name = body.IsScalar() ? body.Scalar() : std::string();
  const Operation* operation = findOperation(name);
  if (operation == nullptr) {
    throw NodeError(body, "expected an IRemAccess operation name, found \"" + name + "\"");
  }
  const auto call = operation->bind(step["args"], body);
  std::string summary = "call " + name;
  if (step["args"]) {
    summary += " " + canonicalText(step["args"]);
  }
  if (!step["result"]) {
    return {summary,
            [call](IWorld& world, StepOutcome&) { call(world.remAccess(), world.sinks()); }};
  }
  if (step["error"]) {
    throw NodeError(step["error"], "expected either result or error, not both");
  }
  const auto expected = canonicalText(operation->canonicalResult(step["result"]));
  return {summary, [call, expected](IWorld& world, StepOutcome& outcome) {
            const auto actual = canonicalText(call(world.remAccess(), world.sinks()));
            outcome.expectation(actual == expected, "result " + expected, "result " + actual);
          }};
}

// ---- expectations

SinkCall decodeSinkCall(const YAML::Node& node) {
  const std::string what =
      "a sink call ({dynamic: [setting, value]}, {gradation: value} or "
      "{dfd: [setting, value]})";
  if (!node.IsMap() || node.size() != 1) {
    throw NodeError(node, "expected " + what);
  }
  const auto kind = node.begin()->first.Scalar();
  const YAML::Node value = node.begin()->second;
  const auto pair = [&]() {
    if (!value.IsSequence() || value.size() != 2) {
      throw NodeError(value, "expected [setting, value]");
    }
    return std::make_pair(Codec<int>::decode(value[0]), Codec<int>::decode(value[1]));
  };
  namespace ccontrol = zel::dvcprx::vosk_morvek::control;
  if (kind == "dynamic") {
    const auto [setting, number] = pair();
    return ccontrol::dynamicSetting(setting, number);
  }
  if (kind == "dfd") {
    const auto [setting, number] = pair();
    return ccontrol::dfdSetting(setting, number);
  }
  if (kind == "gradation") {
    return ccontrol::gradation(Codec<int>::decode(value));
  }
  throw NodeError(node.begin()->first, "expected " + what);
}

std::string describeSinkCalls(const std::vector<SinkCall>& calls) {
  std::string text = "[";
  for (const auto& call : calls) {
    text += (text.size() > 1 ? ", " : "") + zel::dvcprx::vosk_morvek::control::describe(call);
  }
  return text + "]";
}

Built buildExpectSinkCalls(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  if (!body.IsSequence()) {
    throw NodeError(body, "expected a list of sink calls ([] for none)");
  }
  std::vector<SinkCall> expected;
  for (const auto& item : body) {
    expected.push_back(decodeSinkCall(item));
  }
  return {"expect-sink-calls " + describeSinkCalls(expected),
          [expected](IWorld& world, StepOutcome& outcome) {
            const auto actual = world.takeSinkCalls();
            outcome.expectation(actual == expected, describeSinkCalls(expected),
                                describeSinkCalls(actual));
          }};
}

// A diagnostics record as a scenario describes it; unset fields match anything.
struct RecordPattern {
  std::optional<dcontrol::RecordKind> kind;
  std::optional<int> level;
  std::optional<std::string> message;
  std::optional<std::string> function;
  std::optional<std::string> component;

  bool matches(const Record& record) const {
    const auto functionMatches = [&]() {
      const auto& name = *function;
      const auto& actual = record.function;
      return actual == name ||
             (actual.size() > name.size() + 2 &&
              actual.compare(actual.size() - name.size(), name.size(), name) == 0 &&
              actual.compare(actual.size() - name.size() - 2, 2, "::") == 0);
    };
    return (!kind || *kind == record.kind) && (!level || *level == record.level) &&
           (!message || *message == record.message) && (!function || functionMatches()) &&
           (!component || *component == record.component);
  }

  std::string describe() const {
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (kind) add(std::string("kind ") + dcontrol::kindName(*kind));
    if (level) add("level " + std::to_string(*level));
    if (function) add("function " + *function);
    if (component) add("component " + *component);
    if (message) add("message \"" + *message + "\"");
    return "{" + text + "}";
  }
};

RecordPattern decodeRecordPattern(const YAML::Node& node) {
  requireMap(node, "a record pattern {kind, level, message, function, component}");
  allowOnly(node, {"kind", "level", "message", "function", "component"}, "a record pattern");
  RecordPattern pattern;
  if (node["kind"]) {
    const auto kind = node["kind"].IsScalar() ? node["kind"].Scalar() : std::string();
    if (kind == "trace") {
      pattern.kind = dcontrol::RecordKind::Trace;
    } else if (kind == "event") {
      pattern.kind = dcontrol::RecordKind::Event;
    } else if (kind == "fatal") {
      pattern.kind = dcontrol::RecordKind::Fatal;
    } else {
      throw NodeError(node["kind"], "expected a record kind: trace, event or fatal");
    }
  }
  if (node["level"]) pattern.level = Codec<int>::decode(node["level"]);
  if (node["message"]) pattern.message = Codec<std::string>::decode(node["message"]);
  if (node["function"]) pattern.function = Codec<std::string>::decode(node["function"]);
  if (node["component"]) pattern.component = Codec<std::string>::decode(node["component"]);
  return pattern;
}

std::vector<RecordPattern> decodeRecordPatterns(const YAML::Node& body) {
  std::vector<RecordPattern> patterns;
  if (body.IsSequence()) {
    for (const auto& item : body) {
      patterns.push_back(decodeRecordPattern(item));
    }
  } else {
    patterns.push_back(decodeRecordPattern(body));
  }
  return patterns;
}

std::string describeRecords(const std::vector<Record>& records) {
  if (records.empty()) {
    return "no records";
  }
  std::string text;
  for (const auto& record : records) {
    text += "\n            " + dcontrol::describe(record);
  }
  return text;
}

Built buildExpectDiagnostics(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const auto patterns = decodeRecordPatterns(body);
  return {"expect-diagnostics (" + std::to_string(patterns.size()) + ")",
          [patterns](IWorld& world, StepOutcome& outcome) {
            const auto records = world.takeRecords();
            auto next = records.begin();
            for (const auto& pattern : patterns) {
              next = std::find_if(next, records.end(),
                                  [&](const Record& record) { return pattern.matches(record); });
              const bool found = next != records.end();
              outcome.expectation(found, "a record " + pattern.describe() + " (in this order)",
                                  describeRecords(records));
              if (!found) {
                return;
              }
              ++next;
            }
          }};
}

Built buildExpectNoDiagnostics(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const auto patterns = decodeRecordPatterns(body);
  return {"expect-no-diagnostics (" + std::to_string(patterns.size()) + ")",
          [patterns](IWorld& world, StepOutcome& outcome) {
            const auto records = world.takeRecords();
            for (const auto& pattern : patterns) {
              std::vector<Record> matching;
              std::copy_if(records.begin(), records.end(), std::back_inserter(matching),
                           [&](const Record& record) { return pattern.matches(record); });
              outcome.expectation(matching.empty(), "no record " + pattern.describe(),
                                  describeRecords(matching));
            }
          }};
}

Built buildExpectAttribute(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const std::string what =
      "expect-attribute (resource, attribute, and value, kind, int, text "
      "or missing)";
  requireMap(body, "a map: " + what);
  allowOnly(body, {"resource", "attribute", "value", "kind", "int", "text", "missing"},
            "expect-attribute");
  const auto address = decodeAddress(body, what);
  const bool missing = body["missing"] && Codec<bool>::decode(body["missing"]);
  std::optional<int> kind;
  std::optional<int> integer;
  std::optional<std::string> text;
  if (body["value"]) {
    const auto value = decodeStoredValue(body["value"]);
    if (value.kind == pcontrol::kKindString) {
      text = value.text;
    } else {
      integer = value.intValue;
    }
  }
  if (body["kind"]) kind = Codec<int>::decode(body["kind"]);
  if (body["int"]) integer = Codec<int>::decode(body["int"]);
  if (body["text"]) text = Codec<std::string>::decode(body["text"]);
  if (!missing && !kind && !integer && !text) {
    throw NodeError(body, "expected value, kind, int, text or missing in " + what);
  }
  std::string expected = missing ? "missing" : "";
  if (kind) expected += "kind " + std::to_string(*kind) + " ";
  if (integer) expected += "int " + std::to_string(*integer) + " ";
  if (text) expected += "text \"" + *text + "\"";
  return {"expect-attribute " + describeAddress(address), [=](IWorld& world, StepOutcome& outcome) {
            const auto actual = world.readAttribute(address);
            const bool met = missing ? !actual
                                     : actual && (!kind || *kind == actual->kind) &&
                                           (!integer || *integer == actual->intValue) &&
                                           (!text || *text == actual->text);
            outcome.expectation(met, expected, actual ? describeValue(*actual) : "missing");
          }};
}

Built buildExpectMarker(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  const auto state = body.IsScalar() ? body.Scalar() : std::string();
  if (state != "present" && state != "absent") {
    throw NodeError(body, "expected present or absent");
  }
  const bool present = state == "present";
  return {"expect-marker " + state, [present](IWorld& world, StepOutcome& outcome) {
            const bool actual = world.markerPresent();
            outcome.expectation(actual == present, present ? "present" : "absent",
                                actual ? "present" : "absent");
          }};
}

Built buildExpectConfig(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  requireMap(body, "a map: expect-config (upgrading-allowed)");
  allowOnly(body, {"upgrading-allowed"}, "expect-config");
  const bool allowed = Codec<bool>::decode(require(body, "upgrading-allowed", "expect-config"));
  return {"expect-config upgrading-allowed " + std::string(allowed ? "true" : "false"),
          [allowed](IWorld& world, StepOutcome& outcome) {
            const bool actual = world.upgradingAllowed();
            outcome.expectation(actual == allowed,
                                std::string("upgrading-allowed ") + (allowed ? "true" : "false"),
                                std::string("upgrading-allowed ") + (actual ? "true" : "false"));
          }};
}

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
            outcome.expectation(actual == expected, joined(expected), joined(actual));
          }};
}

const std::map<std::string, StepKind>& stepTable() {
  static const std::map<std::string, StepKind> table{
      {"load-model", {{}, buildLoadModel}},
      {"add-resource", {{}, buildAddResource}},
      {"put-attribute", {{}, buildAttributeWrite("put-attribute", false)}},
      {"remove-attribute", {{}, buildRemoveAttribute}},
      {"configure", {{}, buildConfigure}},
      {"engine-info-item", {{}, buildEngineInformationItem}},
      {"marker", {{}, buildMarker}},
      {"write-attribute", {{"error"}, buildAttributeWrite("write-attribute", true)}},
      {"change-engine-info", {{"error"}, buildEngineInformationChange}},
      {"notify-engine-config", {{"error"}, buildNotification(true)}},
      {"notify-controller-config", {{"error"}, buildNotification(false)}},
      {"hand-over", {{"error"}, buildHandOver}},
      {"call", {{"args", "result", "error"}, buildCall}},
      {"lifecycle", {{"error"}, buildLifeCycle}},
      {"expect-sink-calls", {{}, buildExpectSinkCalls}},
      {"expect-diagnostics", {{}, buildExpectDiagnostics}},
      {"expect-no-diagnostics", {{}, buildExpectNoDiagnostics}},
      {"expect-attribute", {{}, buildExpectAttribute}},
      {"expect-marker", {{}, buildExpectMarker}},
      {"expect-config", {{}, buildExpectConfig}},
      {"expect-confirmations", {{}, buildExpectConfirmations}}};
  return table;
}

Step parseStep(const YAML::Node& node, const StepContext& context) {
  if (!node.IsMap() || node.size() == 0) {
    throw NodeError(node, "expected a step: a map whose first key is the step kind (" +
                              keysText(stepKinds()) + ")");
  }
  const YAML::Node kindNode = node.begin()->first;
  const auto& kind = kindNode.Scalar();
  const auto found = stepTable().find(kind);
  if (found == stepTable().end()) {
    throw NodeError(kindNode,
                    "expected a step kind (" + keysText(stepKinds()) + "), found \"" + kind + "\"");
  }
  auto allowed = found->second.extraKeys;
  allowed.insert(allowed.begin(), kind);
  allowOnly(node, allowed, "a " + kind + " step");
  auto built = found->second.build(node, node.begin()->second, context);
  const bool isAction = std::find(found->second.extraKeys.begin(), found->second.extraKeys.end(),
                                  "error") != found->second.extraKeys.end();
  Step step;
  step.kind = kind;
  step.line = lineOf(kindNode);
  step.summary = built.summary;
  step.run = isAction ? withErrorExpectation(node, built.action) : built.action;
  return step;
}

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

std::string directoryOf(const std::string& fileName) {
  const auto slash = fileName.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : fileName.substr(0, slash);
}

Scenario parseDocument(const YAML::Node& root, const std::string& fileName) {
  if (!root.IsMap()) {
    throw NodeError(root, "expected a scenario: a map with name, lifecycle, setup and steps");
  }
  allowOnly(root, {"name", "description", "lifecycle", "setup", "steps"}, "a scenario");
  const StepContext context{directoryOf(fileName)};
  Scenario scenario;
  scenario.fileName = fileName;
  scenario.name = root["name"] ? Codec<std::string>::decode(root["name"]) : fileName;
  if (root["lifecycle"]) {
    const auto mode = root["lifecycle"].IsScalar() ? root["lifecycle"].Scalar() : std::string();
    if (mode != "auto" && mode != "manual") {
      throw NodeError(root["lifecycle"], "expected auto or manual");
    }
    scenario.autoLifeCycle = mode == "auto";
  }
  if (root["setup"]) {
    scenario.setup = parseSteps(root["setup"], context);
  }
  scenario.steps = parseSteps(require(root, "steps", "a scenario"), context);
  return scenario;
}

}  // namespace

Scenario parseScenario(const std::string& text, const std::string& fileName) {
  try {
    return parseDocument(YAML::Load(text), fileName);
  } catch (const NodeError& error) {
    throw ScenarioError(fileName, error.line(), error.what());
  } catch (const YAML::Exception& error) {
    throw ScenarioError(fileName, error.mark.line + 1, "expected valid YAML: " + error.msg);
  }
}

Scenario loadScenarioFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw ScenarioError(path, 0, "expected a readable scenario file");
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    throw ScenarioError(path, 0, "expected a readable scenario file");
  }
  return parseScenario(text, path);
}

std::vector<std::string> stepKinds() {
  std::vector<std::string> kinds;
  for (const auto& [kind, unused] : stepTable()) {
    kinds.push_back(kind);
  }
  return kinds;
}

}  // namespace vm::host
