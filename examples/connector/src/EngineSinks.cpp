// The example connector's two sinks: each setting counted as queued for the engine.
#include "EngineSinks.h"

namespace connector_example {

bool DynamicSettingsToEngine::isEngineConnected() const { return true; }

bool DynamicSettingsToEngine::setDynamicDeviceSetting(int /*setting*/, int /*value*/) {
  // An atomic increment, so calls arriving side by side lose no count.
  ++mQueued;
  return true;
}

bool DynamicSettingsToEngine::setGradationAdjustmentDuringPrinting(int /*value*/) {
  ++mQueued;
  return true;
}

bool DFDSettingsToEngine::isEngineConnected() const { return true; }

bool DFDSettingsToEngine::setDFDSetting(int /*setting*/, int /*value*/) {
  ++mQueued;
  return true;
}

}  // namespace connector_example
