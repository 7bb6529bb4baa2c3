#pragma once

// The language library's fatal assertion, as the module's header code calls it.

namespace zel::lang {

class Assertion {
 public:
  // Records a fatal error report with that component, source, function and
  // line, the message being its text, and ends the operation with FatalError
  // carrying the message. Does not return.
  [[noreturn]] static void fatal(const char* component, const char* source, const char* function,
                                 int line, const char* message);
};

}  // namespace zel::lang
