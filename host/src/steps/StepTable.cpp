// The step kinds a scenario may use. Each is defined in its own unit of this
// folder; a new kind is one unit and one line here.

#include "steps/StepKit.h"

namespace vm::host {

StepKind loadModelStep();
StepKind addResourceStep();
StepKind putAttributeStep();
StepKind writeAttributeStep();
StepKind removeAttributeStep();
StepKind configureStep();
StepKind notifyEngineConfigStep();
StepKind notifyControllerConfigStep();
StepKind engineInfoItemStep();
StepKind changeEngineInfoStep();
StepKind markerStep();
StepKind lifeCycleStep();
StepKind handOverStep();
StepKind callStep();
StepKind expectSinkCallsStep();
StepKind expectConnectorCallsStep();
StepKind expectDiagnosticsStep();
StepKind expectNoDiagnosticsStep();
StepKind expectAttributeStep();
StepKind expectMarkerStep();
StepKind expectConfigStep();
StepKind expectConfirmationsStep();
StepKind dumpModelStep();
StepKind concurrentlyStep();
StepKind releaseStep();
StepKind awaitHoldStep();
StepKind awaitStepStep();

const std::vector<StepKind>& stepTable() {
  static const std::vector<StepKind> table{loadModelStep(),
                                           addResourceStep(),
                                           putAttributeStep(),
                                           writeAttributeStep(),
                                           removeAttributeStep(),
                                           configureStep(),
                                           notifyEngineConfigStep(),
                                           notifyControllerConfigStep(),
                                           engineInfoItemStep(),
                                           changeEngineInfoStep(),
                                           markerStep(),
                                           lifeCycleStep(),
                                           handOverStep(),
                                           callStep(),
                                           expectSinkCallsStep(),
                                           expectConnectorCallsStep(),
                                           expectDiagnosticsStep(),
                                           expectNoDiagnosticsStep(),
                                           expectAttributeStep(),
                                           expectMarkerStep(),
                                           expectConfigStep(),
                                           expectConfirmationsStep(),
                                           dumpModelStep(),
                                           concurrentlyStep(),
                                           releaseStep(),
                                           awaitHoldStep(),
                                           awaitStepStep()};
  return table;
}

}  // namespace vm::host
