// The module framework stand-in: the registry of modules found by name, the
// life cycle's confirmations, and its test control.
#include "kesh2/Module.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "kesh2_control/FrameworkControl.h"

namespace kesh2 {
namespace {

struct Registry {
  std::mutex mutex;
  // Modules in the order they registered; the first live one of a name wins,
  // so a second object of the same class (as a unit test makes) does not hide
  // the library's own module.
  std::vector<std::pair<std::string, Module*>> modules;
  // Grows with each confirmation until clearConfirmations() empties it; destroying a module leaves
  // its entries in place.
  std::vector<control::Confirmation> confirmations;
};

Registry& registry() {
  static Registry* instance = new Registry;  // outlives every module's static destruction
  return *instance;
}

}  // namespace

Module::Module(const std::string& name) : mName(name) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  registry().modules.emplace_back(name, this);
}

Module::~Module() {
  std::lock_guard<std::mutex> lock(registry().mutex);
  auto& modules = registry().modules;
  // Entries are matched by address, not by name, so a namesake stays registered. If two modules
  // called "a" exist and the first is destroyed, GetModule("a") finds the second from then on.
  // remove_if keeps the order of the rest, on which that lookup depends.
  modules.erase(std::remove_if(modules.begin(), modules.end(),
                               [this](const auto& entry) { return entry.second == this; }),
                modules.end());
}

// The result is not owned by the caller, and the lock covers only the search: the pointer is good
// for as long as the module itself lives. An unknown name gives null.
IModule* Module::GetModule(const std::string& name) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  for (const auto& entry : registry().modules) {
    if (entry.first == name) {
      return entry.second;
    }
  }
  return nullptr;
}

const std::string& Module::getModuleName() const { return mName; }

// The mutex is not recursive, so code that already holds it must not confirm a step or create or
// destroy a module, or it would block on itself.
void Module::confirm(const char* step) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  registry().confirmations.push_back({mName, step});
}

// Each default step does no work and so confirms straight away. Code that replaces one has to call
// the matching confirm method itself, at once or later, or the step leaves no record.
void Module::initModule() { confirmInitModule(); }
void Module::infraRegisterModule() { confirmInfraRegisterModule(); }
void Module::registerModule() { confirmRegisterModule(); }
void Module::connectModule() { confirmConnectModule(); }
void Module::recoverInternalModule() { confirmRecoverInternalModule(); }
void Module::recoverSynchronizeModule() { confirmRecoverSynchronizeModule(); }
void Module::recoverCleanupModule() { confirmRecoverCleanupModule(); }
void Module::startupExternalModule() { confirmStartupExternalModule(); }
void Module::prepareModule() { confirmPrepareModule(); }
void Module::startModule() { confirmStartModule(); }
void Module::stopModule() { confirmStopModule(); }
void Module::infraStopModule() { confirmInfraStopModule(); }
void Module::disconnectModule() { confirmDisconnectModule(); }
void Module::terminateModule() { confirmTerminateModule(); }

// These strings are the same names that startupSteps(), shutdownSteps() and runStep use. A change
// to one has to be made in all of them, or a confirmation no longer matches its step.
void Module::confirmInitModule() { confirm("init"); }
void Module::confirmInfraRegisterModule() { confirm("infraRegister"); }
void Module::confirmRegisterModule() { confirm("register"); }
void Module::confirmConnectModule() { confirm("connect"); }
void Module::confirmRecoverInternalModule() { confirm("recoverInternal"); }
void Module::confirmRecoverSynchronizeModule() { confirm("recoverSynchronize"); }
void Module::confirmRecoverCleanupModule() { confirm("recoverCleanup"); }
void Module::confirmStartupExternalModule() { confirm("startupExternal"); }
void Module::confirmPrepareModule() { confirm("prepare"); }
void Module::confirmStartModule() { confirm("start"); }
void Module::confirmStopModule() { confirm("stop"); }
void Module::confirmInfraStopModule() { confirm("infraStop"); }
void Module::confirmDisconnectModule() { confirm("disconnect"); }
void Module::confirmTerminateModule() { confirm("terminate"); }

namespace control {

// Returns a copy made under the lock, so the caller can go through it while modules keep
// confirming.
std::vector<Confirmation> confirmations() {
  std::lock_guard<std::mutex> lock(registry().mutex);
  return registry().confirmations;
}

void clearConfirmations() {
  std::lock_guard<std::mutex> lock(registry().mutex);
  registry().confirmations.clear();
}

const std::vector<std::string>& startupSteps() {
  static const std::vector<std::string> steps{
      "init",           "infraRegister",   "register",
      "connect",        "recoverInternal", "recoverSynchronize",
      "recoverCleanup", "startupExternal", "prepare",
      "start"};
  return steps;
}

const std::vector<std::string>& shutdownSteps() {
  static const std::vector<std::string> steps{"stop", "infraStop", "disconnect", "terminate"};
  return steps;
}

// Returns when the module's method returns, which does not prove that the step was confirmed. The
// registry lock is not held here, since the method may well call confirm().
void runStep(IModule& module, const std::string& step) {
  using Step = void (IModule::*)();
  static const std::map<std::string, Step> steps{
      {"init", &IModule::initModule},
      {"infraRegister", &IModule::infraRegisterModule},
      {"register", &IModule::registerModule},
      {"connect", &IModule::connectModule},
      {"recoverInternal", &IModule::recoverInternalModule},
      {"recoverSynchronize", &IModule::recoverSynchronizeModule},
      {"recoverCleanup", &IModule::recoverCleanupModule},
      {"startupExternal", &IModule::startupExternalModule},
      {"prepare", &IModule::prepareModule},
      {"start", &IModule::startModule},
      {"stop", &IModule::stopModule},
      {"infraStop", &IModule::infraStopModule},
      {"disconnect", &IModule::disconnectModule},
      {"terminate", &IModule::terminateModule}};
  const auto found = steps.find(step);
  // Names must match exactly, including case. An unknown one raises before the module is touched.
  if (found == steps.end()) {
    throw std::invalid_argument("unknown life-cycle step: " + step);
  }
  (module.*(found->second))();
}

}  // namespace control
}  // namespace kesh2
