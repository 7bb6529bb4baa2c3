// Resetting the stand-ins and reading their diagnostics records.
#include "StandIns.h"

#include "connector_control/ConnectorControl.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "kesh2_control/FrameworkControl.h"
#include "persist_control/ModelControl.h"
#include "sysconfig_control/SystemConfigControl.h"
#include "zellang_control/LangControl.h"

namespace vm::test {

void resetStandIns() {
  zel::dvcprx::vosk_morvek::control::reset();
  com_zel::si::EngineInformation::control::reset();
  zel::lang::control::reset();
  zel::ctlrsvc::persistlib::control::resetModel();
  zel::iface::sysconfig::control::reset();
  kesh2::control::clearConfirmations();
  dml::dus::control::setListener(nullptr);
  dml::dus::control::setRecording(true);
  dml::dus::control::enableAllTraceLevels();
  dml::dus::control::clearRecords();
}

std::vector<dml::dus::control::Record> recordsOf(dml::dus::control::RecordKind kind,
                                                 const std::string& functionSuffix) {
  std::vector<dml::dus::control::Record> result;
  for (const auto& record : dml::dus::control::records()) {
    // The size test comes first because the subtraction would wrap around for a function name
    // shorter than the suffix. With a 10-character name and a 4-character suffix the comparison
    // starts at position 6; an empty suffix matches every name.
    const bool suffixMatches =
        record.function.size() >= functionSuffix.size() &&
        record.function.compare(record.function.size() - functionSuffix.size(),
                                functionSuffix.size(), functionSuffix) == 0;
    if (record.kind == kind && suffixMatches) {
      result.push_back(record);
    }
  }
  return result;
}

std::vector<std::string> messagesOf(dml::dus::control::RecordKind kind, int level) {
  std::vector<std::string> result;
  for (const auto& record : dml::dus::control::records()) {
    // Level 0 switches the level filter off, so it cannot be used to pick out records whose own
    // level is 0.
    if (record.kind == kind && (level == 0 || record.level == level)) {
      result.push_back(record.message);
    }
  }
  return result;
}

std::string fixturePath(const std::string& name) {
  return std::string(VM_FIXTURE_DIR) + "/" + name;
}

}  // namespace vm::test
