// expect-config: the controller configuration the module may have changed.

#include "steps/StepKit.h"

namespace vm::host {

namespace {

// Reads the wanted flag while the scenario is loaded and compares it with the world's setting when
// the step runs.
Built buildExpectConfig(const YAML::Node&, const YAML::Node& body, const StepContext&) {
  requireMap(body, "a map: expect-config (upgrading-allowed)");
  allowOnly(body, {"upgrading-allowed"}, "expect-config");
  // Required, because it is the only setting this step compares; without it there would be nothing
  // to check.
  const bool allowed = Codec<bool>::decode(require(body, "upgrading-allowed", "expect-config"));
  return {"expect-config upgrading-allowed " + std::string(allowed ? "true" : "false"),
          [allowed](IWorld& world, StepOutcome& outcome) {
            // Read at run time, so it reflects what the earlier steps have done.
            const bool actual = world.upgradingAllowed();
            outcome.expectation(actual == allowed,
                                std::string("upgrading-allowed ") + (allowed ? "true" : "false"),
                                std::string("upgrading-allowed ") + (actual ? "true" : "false"));
          }};
}

}  // namespace

StepKind expectConfigStep() { return {"expect-config", {}, buildExpectConfig}; }

}  // namespace vm::host
