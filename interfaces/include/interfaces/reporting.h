#pragma once

// The module's reporting helpers over the diagnostics facility. Every record
// carries the reporting unit's source name, the line, the qualified function
// name and the component "VOSK_MORVEK". The macros keep each format a literal
// at the call site, where the compiler checks it against its arguments.

#include <exception>
#include <string>

#include "dmldus/dus.h"

namespace zel::dvcprx::vosk_morvek::diag {

constexpr const char* kComponent = "VOSK_MORVEK";

struct Site {
  const char* source;
  int line;
  const char* function;
};

void writeTrace(const Site& site, const char* message);

// Event report: the record of dus_sds_event(23, text).
void reportEvent(const Site& site, const char* text);

// Logs a record made by dus_sds_fatal(1, 11504, ...).
void logFatal(const Site& site, DusRecord* record);

// Logs the fatal record, then ends the operation with FatalError(message, payload).
[[noreturn]] void raiseFatal(const Site& site, DusRecord* record, const std::string& message,
                             int payload = 0);

// printf-style formatting into a string, for the text that travels with a FatalError.
std::string formatMessage(const char* format, ...) DUS_PRINTF(1, 2);

// What an error says of itself, for a trace: its what() text, or a fixed
// text for an error that is not a std::exception.
std::string describe(const std::exception_ptr& error);

}  // namespace zel::dvcprx::vosk_morvek::diag

// A site in the current unit: the unit defines kSourceName. Parenthesised so
// that it passes through the other macros as one argument.
#define VM_SITE(function) (::zel::dvcprx::vosk_morvek::diag::Site{kSourceName, __LINE__, function})

// The qualified name of a function of the module's namespace, written
// relative to it: VM_FUNCTION(RemLin::setTray).
#define VM_FUNCTION(name) "zel::dvcprx::vosk_morvek::" #name

// Level-2 or level-3 trace: nothing is formatted unless the level is enabled.
#define VM_TRACE(level, site, ...)                                                    \
  do {                                                                                \
    if (::trace_enabled(level) != 0) {                                                \
      ::zel::dvcprx::vosk_morvek::diag::writeTrace(site, ::dus_trc_msg(__VA_ARGS__)); \
    }                                                                                 \
  } while (false)

#define VM_TRACE2(site, ...) VM_TRACE(2, site, __VA_ARGS__)
#define VM_TRACE3(site, ...) VM_TRACE(3, site, __VA_ARGS__)

// Fatal error report that ends the operation: records it, then raises
// FatalError with the same text. The arguments are evaluated twice, so they
// must be plain values.
#define VM_FATAL(site, ...)                         \
  ::zel::dvcprx::vosk_morvek::diag::raiseFatal(     \
      site, ::dus_sds_fatal(1, 11504, __VA_ARGS__), \
      ::zel::dvcprx::vosk_morvek::diag::formatMessage(__VA_ARGS__))
