// The reporting helpers: each record written to the diagnostics facility.

#include "interfaces/reporting.h"

#include <cstdarg>
#include <cstdio>

#include "errors/FatalError.h"

namespace zel::dvcprx::vosk_morvek::diag {

void writeTrace(const Site& site, const char* message) {
  dus_trc_log(site.source, site.line, site.function, kComponent, message);
}

void reportEvent(const Site& site, const char* text) {
  dus_sds_log(site.source, site.line, site.function, kComponent, dus_sds_event(23, text));
}

void logFatal(const Site& site, DusRecord* record) {
  dus_sds_log(site.source, site.line, site.function, kComponent, record);
}

void raiseFatal(const Site& site, DusRecord* record, const std::string& message, int payload) {
  // The record is written before the throw, so it exists even if a caller catches the error.
  logFatal(site, record);
  throw FatalError(message, payload);
}

std::string formatMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up its argument list, so the writing pass needs one of its own.
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (size > 0) {
    // The extra byte holds the terminator: 16 characters need 17 bytes, then are trimmed back to
    // 16.
    text.resize(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(size));
  }
  va_end(args);
  return text;
}

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& raised) {
    return raised.what();
  } catch (...) {
    return "an error that is not a std::exception";
  }
}

}  // namespace zel::dvcprx::vosk_morvek::diag
