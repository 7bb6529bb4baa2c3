#pragma once

/// @file
/// The error an IRemAccess operation raises when a precondition is broken.

#include <stdexcept>
#include <string>

namespace zel::dvcprx::vosk_morvek {

/// Raised to the caller after the module has made a fatal error report: a
/// broken precondition ended the operation, and nothing more was done. The
/// message is the report's text. Derives from std::runtime_error, so a caller
/// that does not know this type can still catch it.
class FatalError : public std::runtime_error {
 public:
  /// The error with the report's text and the failing operation's integer.
  explicit FatalError(const std::string& message, int payload = 0)
      : std::runtime_error(message), mPayload(payload) {}

  /// The integer the failing operation attached to the error (0 unless stated).
  int payload() const noexcept { return mPayload; }

 private:
  int mPayload;
};

}  // namespace zel::dvcprx::vosk_morvek
