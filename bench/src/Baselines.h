#pragma once

// Baselines that benchmarks of more than one group share.
namespace vm::bench {

void baselineSetMaxFillHeight(int height);
void baselineSendAllDynamicDeviceSettings();

}  // namespace vm::bench
