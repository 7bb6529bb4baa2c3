// The controller simulator's scenario parser on arbitrary text: a text is
// either a scenario or refused with a ScenarioError naming its place. Any
// other error, or a crash, is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Scenario.h"
#include "ScenarioError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    vm::host::parseScenario(text, "fuzz.yaml");
  } catch (const vm::host::ScenarioError&) {
  }
  return 0;
}
