#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "Codecs.h"
#include "Scenario.h"
#include "ScenarioError.h"
#include "World.h"

// What every step kind is built from: the context of its scenario file, the
// bound action it returns, and the decoders of the nodes steps share. Each
// step kind sits in a unit of its own beside this one (parsing and running
// side by side) and is listed once in StepTable.cpp.
namespace vm::host {

using Action = std::function<void(IWorld&, StepOutcome&)>;

// How long a step waits for another thread (a hold, a branch) before it fails
// instead of hanging the run.
constexpr std::chrono::seconds kStepWatchdog{30};

struct StepContext {
  std::string directory;  // of the scenario file: relative fixture and dump file names
  // The files earlier steps of the scenario write (dump-model), which a later
  // load-model may read although they are not there yet.
  std::shared_ptr<std::set<std::string>> writtenFiles = std::make_shared<std::set<std::string>>();
};

// A validated step: its summary for the timeline and the action bound to its
// decoded arguments.
struct Built {
  Built(std::string summaryText, Action boundAction, const YAML::Node& recordedAs = YAML::Node())
      : summary(std::move(summaryText)), action(std::move(boundAction)), recordAs(recordedAs) {}

  std::string summary;
  Action action;
  YAML::Node recordAs;  // the step as a recording writes it; not a map: as written
};

// Validates the step's node (the whole step and the body under its kind) and
// binds it; raises NodeError at the first fault.
using Builder = std::function<Built(const YAML::Node& step, const YAML::Node& body,
                                    const StepContext& context)>;

struct StepKind {
  std::string name;
  std::vector<std::string> extraKeys;  // keys allowed beside the kind's own
  Builder build;

  // An action may say what it raises ("error:"); unless it does, raising fails it.
  bool isAction() const;
};

// Every step kind, in the order the reference lists them.
const std::vector<StepKind>& stepTable();

// A list of steps, for the step kinds that hold steps of their own.
std::vector<Step> parseSteps(const YAML::Node& list, const StepContext& context);

// ---- reading nodes

std::string keysText(const std::vector<std::string>& keys);
void requireMap(const YAML::Node& node, const std::string& what);
void allowOnly(const YAML::Node& map, const std::vector<std::string>& keys,
               const std::string& what);
YAML::Node require(const YAML::Node& map, const std::string& key, const std::string& what);
RemAttributeIDEnum decodeAttribute(const YAML::Node& node);
RemResourceTypeID decodeResourceType(const YAML::Node& node);
bool isQuoted(const YAML::Node& node);
// A plain scalar is an integer, a Boolean or a text, in that order of trial;
// a quoted one is always a text; {kind, int, text} states everything.
StoredValue decodeStoredValue(const YAML::Node& node);
std::string describeValue(const StoredValue& value);
// A resource path, checked (the grammar in ModelPaths.h); whether it names a
// resource is known only when the step runs.
std::string decodeResourcePath(const YAML::Node& node);
AttributeAddress decodeAddress(const YAML::Node& body, const std::string& what);
std::string describeAddress(const AttributeAddress& address);

// ---- actions

// The step as a recording writes it: with the error it raised, or without one.
YAML::Node recordedWithError(const YAML::Node& step, const std::string* error);
// An action that raises fails its step, unless the step says "error: <message>".
Action withErrorExpectation(const YAML::Node& step, const Action& action);

// ---- sink calls

// {dynamic: [setting, value]}, {gradation: value} or {dfd: [setting, value]}.
SinkCall decodeSinkCall(const YAML::Node& node);
std::vector<SinkCall> decodeSinkCalls(const YAML::Node& node);
std::string describeSinkCalls(const std::vector<SinkCall>& calls);
// The calls as a list of their descriptions, to be told apart field by field.
YAML::Node sinkCallList(const std::vector<SinkCall>& calls);
// The calls as a scenario writes them.
YAML::Node encodeSinkCalls(const std::vector<SinkCall>& calls);

}  // namespace vm::host
