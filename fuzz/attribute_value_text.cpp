// RemAttributeValue from a C text, with its level-3 trace formatted: any
// NUL-terminated text gives kind 10, the text itself and atoi's integer,
// never a crash, and the text is never taken as a format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dmldus_control/DusControl.h"
#include "interfaces/persistattributevalue.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dml::dus::control::enableAllTraceLevels();
  dml::dus::control::setRecording(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // std::string keeps a NUL after the bytes; a NUL among them ends the C text
  // there, as it would for any caller.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const char* text = bytes.c_str();

  const RemAttributeValue value(text);
  if (value.getKind() != RemAttributeValue::kKindString || value.getText() != std::string(text)) {
    __builtin_trap();
  }
  (void)static_cast<std::string>(value);
  return 0;
}
