// The names the test files share: short aliases for the platform's and the
// module's namespaces, and the module's fixed texts that the tests check.
// The texts are written out here, apart from the module's own constants, so
// that a change to one of them in the module fails a test.
#pragma once

// Declared here so that the aliases below need none of the headers.
namespace com_zel::si::EngineInformation::control {}
namespace dml::dus::control {}
namespace zel::ctlrsvc::persistlib::control {}
namespace zel::dvcprx::vosk_morvek::control {}
namespace zel::iface::sysconfig::control {}

namespace vm::test {

namespace vosk = zel::dvcprx::vosk_morvek;
namespace connector = zel::dvcprx::vosk_morvek::control;
namespace dus = dml::dus::control;
namespace eictl = com_zel::si::EngineInformation::control;
namespace persist = zel::ctlrsvc::persistlib::control;
namespace sysconfig = zel::iface::sysconfig::control;

// The marker directory of the manual firmware-upgrade policy.
inline constexpr const char* kMarker = "D:\\manualfirmwareinstalled";
// The module's active object, whose lock serialises its operations.
inline constexpr const char* kActiveObjectName = "VOSK RemAccess";
// The component every diagnostics record of the module names.
inline constexpr const char* kComponent = "VOSK_MORVEK";

}  // namespace vm::test
