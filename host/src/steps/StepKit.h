#pragma once

// What every step kind is built from: the context of its scenario file and
// the bound action it returns, with the node readers (NodeReading.h), the
// error expectation of actions (ErrorExpectation.h) and the sink-call codec
// (SinkCallCodec.h) steps share. Each step kind sits in a unit of its own
// beside this one (parsing and running side by side) and is listed once in
// StepTable.cpp.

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
#include "steps/ErrorExpectation.h"
#include "steps/NodeReading.h"
#include "steps/SinkCallCodec.h"

namespace vm::host {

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

// An action may say what it raises ("error:", a key every action allows);
// unless it does, raising fails it. Any other step that raises fails.
enum class StepRole { Other, IsAction };

struct StepKind {
  std::string name;
  std::vector<std::string> extraKeys;  // keys allowed beside the kind's own (and "error")
  Builder build;
  StepRole role = StepRole::Other;
};

// Every step kind, in the order the reference lists them.
const std::vector<StepKind>& stepTable();

// A step on the marker directory where it cannot be reached (a Windows bench
// without drive D:): told as skipped, with the reason, so that a scenario
// runs there without it. True when skipped.
bool skippedWithoutMarker(IWorld& world, StepOutcome& outcome);

// A list of steps, for the step kinds that hold steps of their own.
std::vector<Step> parseSteps(const YAML::Node& list, const StepContext& context);

}  // namespace vm::host
