// configure: the controller configuration the module reads.

#include "steps/StepKit.h"

namespace vm::host {

namespace {

// Turns each key that is present into a small closure and runs these closures in turn when the
// step is reached. Values are decoded beforehand, so a bad one is refused before any setting is
// changed by this step.
Built buildConfigure(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  requireMap(body, "a map: configure (upgrading-allowed, dfd-configuration, shredding-allowed)");
  allowOnly(body, {"upgrading-allowed", "dfd-configuration", "shredding-allowed"}, "configure");
  std::vector<std::function<void(IWorld&)>> changes;
  // Tests presence, not the value: "upgrading-allowed: false" still adds a change, while a missing
  // key leaves that setting alone. The changes run in the order of these blocks, not that of the
  // scenario's map.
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

}  // namespace

StepKind configureStep() { return {"configure", {}, buildConfigure}; }

}  // namespace vm::host
