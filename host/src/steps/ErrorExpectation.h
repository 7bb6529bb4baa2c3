#pragma once

// An action's "error:" expectation: what it raises, expected or not.

#include <functional>
#include <string>

#include <yaml-cpp/yaml.h>

#include "Scenario.h"
#include "World.h"

namespace vm::host {

// What a step does when it runs, bound to its decoded arguments.
using Action = std::function<void(IWorld&, StepOutcome&)>;

// The step as a recording writes it: with the error it raised, or without one.
YAML::Node recordedWithError(const YAML::Node& step, const std::string* error);
// An action that raises fails its step, unless the step says "error: <message>".
Action withErrorExpectation(const YAML::Node& step, const Action& action);

}  // namespace vm::host
