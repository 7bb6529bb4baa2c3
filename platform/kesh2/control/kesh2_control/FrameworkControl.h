#pragma once

// Test control of the module framework stand-in.

#include <string>
#include <vector>

#include "kesh2/Module.h"

namespace kesh2::control {

struct Confirmation {
  std::string module;
  std::string step;  // "init", "infraRegister", "register", ..., "terminate"
};

std::vector<Confirmation> confirmations();
void clearConfirmations();

// The steps of start-up and shut-down, in the order the framework calls them.
const std::vector<std::string>& startupSteps();
const std::vector<std::string>& shutdownSteps();

// Calls one step by its name ("register", "stop", ...) on the module.
void runStep(IModule& module, const std::string& step);

}  // namespace kesh2::control
