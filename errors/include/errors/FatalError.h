#pragma once

/// @file
/// The error type every layer built into the module raises after a fatal
/// error report; connectors include it as vosk_morvek/FatalError.h.

#include <stdexcept>
#include <string>

// Defined below every layer, because code of every layer that is built into
// the module raises it after its report: the module's own units, its view of
// the platform (the active-object holder, the Boost assertion hook) and the
// persistence types' enumeration names.
namespace zel::dvcprx::vosk_morvek {

/// Raised to the caller after the module has made a fatal error report: a
/// broken precondition ended the operation, and nothing more was done. The
/// message is the report's text. Derives from std::runtime_error, so a caller
/// that does not know this type can still catch it.
class FatalError : public std::runtime_error {
 public:
  /// The error with the report's text and the failing operation's integer.
  /// @param message the fatal error report's text.
  /// @param payload the integer the operation attaches (0 unless stated).
  explicit FatalError(const std::string& message, int payload = 0)
      : std::runtime_error(message), mPayload(payload) {}

  /// @return the integer the failing operation attached to the error: 0
  ///   unless the operation states another.
  int payload() const noexcept { return mPayload; }

 private:
  int mPayload;
};

}  // namespace zel::dvcprx::vosk_morvek
