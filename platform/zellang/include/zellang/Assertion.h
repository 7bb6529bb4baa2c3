#pragma once

// The language library's fatal assertion, which reports through the diagnostics
// facility and raises.

#include <stdexcept>
#include <string>

namespace zel::lang {

// Raised by Assertion::fatal after the report has been written.
class AssertionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Assertion {
 public:
  // Writes a fatal error report of the component with the source file,
  // function and line, and the message as its text (never as a format); then
  // raises AssertionError with the message. Does not return.
  [[noreturn]] static void fatal(const std::string& component, const std::string& source,
                                 const std::string& function, int line, const std::string& message);
};

}  // namespace zel::lang
