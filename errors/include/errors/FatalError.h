#pragma once

#include <stdexcept>
#include <string>

namespace zel::dvcprx::vosk_morvek {

// Raised to the caller after the module has made a fatal error report: a
// broken precondition ended the operation, and nothing more was done. The
// message is the report's text. Derives from std::runtime_error, so a caller
// that does not know this type can still catch it.
//
// Defined below every layer, because code of every layer built into the
// module raises it after its report: the module's own units, its view of the
// platform (the active-object holder, the Boost assertion hook) and the
// persistence types' enumeration names.
class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& message, int payload = 0)
      : std::runtime_error(message), mPayload(payload) {}

  // The integer the failing operation attached to the error (0 unless stated).
  int payload() const noexcept { return mPayload; }

 private:
  int mPayload;
};

}  // namespace zel::dvcprx::vosk_morvek
