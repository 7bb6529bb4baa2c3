// The diagnostics stand-in: trace levels and the records of traces, events and
// fatal reports, kept for its test control.
#include "dmldus/dus.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

#include "dmldus_control/DusControl.h"

// Collects traces, events and fatal reports from the C interface in one process-wide facility,
// which the control functions configure and read. A trace is a level check, a formatted message
// and a log call made on one thread; an event or fatal report is first built as a heap record,
// then handed over to be filed and freed. Both paths end in store(), which appends to the logs
// under the facility's mutex and then calls the listener. The level and logging switches are
// atomics, read without that mutex.
struct DusRecord {
  dml::dus::control::Record record;
};

namespace dml::dus::control {
namespace {

// Valid levels are 0 to 7; setTraceLevel ignores others and trace_enabled answers 0 for them.
constexpr int kLevelCount = 8;

struct Facility {
  std::mutex mutex;
  // Read without the lock: every trace site asks, from every thread, and the
  // answer must not make the callers wait on each other.
  std::array<std::atomic<bool>, kLevelCount> levels{};
  bool recording = true;
  std::vector<Record> records;
  std::function<void(const Record&)> listener;
  // Read without the lock on every level check; the log itself is under it.
  std::atomic<bool> logging{false};
  std::vector<std::string> callLog;

  // The atomics start out false, so this is what makes every level wanted by default.
  Facility() { setAll(true); }

  void setAll(bool enabled) {
    for (auto& level : levels) {
      level.store(enabled, std::memory_order_relaxed);
    }
  }
};

// Kept per thread, so that a level check on one thread cannot change the level under which another
// thread's trace is filed.
thread_local int lastQueriedLevel = 0;

Facility& facility() {
  static Facility* instance = new Facility;  // never destroyed: records may arrive during exit
  return *instance;
}

// Formats in two passes, the first only measuring the length. For "abc" it measures 3, the buffer
// gets 4 characters to hold the terminating null, and the final resize cuts the text back to 3.
DUS_PRINTF(1, 0) std::string vformat(const char* format, va_list args) {
  va_list copy;
  // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
  // second pass.
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (size < 0) {
    return "<unformattable message>";
  }
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(size));
  return text;
}

void logCall(std::string line) {
  Facility& f = facility();
  std::lock_guard<std::mutex> lock(f.mutex);
  f.callLog.push_back(std::move(line));
}

std::string logLine(const Record& record) {
  std::ostringstream out;
  out << kindName(record.kind);
  if (record.kind == RecordKind::Trace) {
    out << record.level;
  } else {
    out << ' ' << record.code;
  }
  out << " [" << record.component << "]: " << record.message;
  return out.str();
}

// Files a record in the call log and the record list independently: with recording off, the call
// log can still grow, and the listener is still called.
void store(const Record& record) {
  Facility& f = facility();
  std::function<void(const Record&)> listener;
  {
    std::lock_guard<std::mutex> lock(f.mutex);
    // The listener is copied under the lock and called after its release, because a listener that
    // calls records() or another locking control function would otherwise block on the mutex its
    // own thread holds. It follows that listeners may run side by side on several threads, and
    // that a replaced one may still be finishing a call after setListener returns.
    listener = f.listener;
    if (f.logging.load(std::memory_order_relaxed)) {
      f.callLog.push_back(logLine(record));
    }
    if (f.recording) {
      f.records.push_back(record);
    }
  }
  if (listener) {
    listener(record);
  }
}

}  // namespace

void setTraceLevel(int level, bool enabled) {
  if (level < 0 || level >= kLevelCount) {
    return;
  }
  facility().levels[static_cast<std::size_t>(level)].store(enabled, std::memory_order_relaxed);
}

void enableAllTraceLevels() { facility().setAll(true); }

void disableAllTraceLevels() { facility().setAll(false); }

void setRecording(bool on) {
  std::lock_guard<std::mutex> lock(facility().mutex);
  facility().recording = on;
}

std::vector<Record> records() {
  std::lock_guard<std::mutex> lock(facility().mutex);
  return facility().records;
}

void clearRecords() {
  std::lock_guard<std::mutex> lock(facility().mutex);
  facility().records.clear();
}

void setListener(std::function<void(const Record&)> listener) {
  std::lock_guard<std::mutex> lock(facility().mutex);
  facility().listener = std::move(listener);
}

void setCallLogging(bool on) { facility().logging.store(on, std::memory_order_relaxed); }

std::vector<std::string> takeCallLog() {
  std::lock_guard<std::mutex> lock(facility().mutex);
  std::vector<std::string> taken;
  // Swapping with an empty vector returns and empties the log in one step, so no line is lost
  // between the two.
  taken.swap(facility().callLog);
  return taken;
}

const char* kindName(RecordKind kind) {
  switch (kind) {
    case RecordKind::Trace:
      return "TRACE";
    case RecordKind::Event:
      return "EVENT";
    case RecordKind::Fatal:
      return "FATAL";
  }
  return "?";
}

std::string describe(const Record& record) {
  std::ostringstream out;
  out << kindName(record.kind);
  if (record.kind == RecordKind::Trace) {
    out << record.level;
  }
  out << " [" << record.component << "] " << record.function << " (" << record.source << ':'
      << record.line << "): " << record.message;
  return out.str();
}

}  // namespace dml::dus::control

namespace ctl = dml::dus::control;

extern "C" {

int trace_enabled(int level) {
  // Noted before the range check and whatever the answer, so a trace logged after a refused check
  // is still filed under the level asked for.
  ctl::lastQueriedLevel = level;
  if (ctl::facility().logging.load(std::memory_order_relaxed)) {
    // Checks that will be answered with 0 are logged too, including those for levels out of range.
    ctl::logCall("trace_enabled(" + std::to_string(level) + ")");
  }
  if (level < 0 || level >= ctl::kLevelCount) {
    return 0;
  }
  return ctl::facility().levels[static_cast<std::size_t>(level)].load(std::memory_order_relaxed)
             ? 1
             : 0;
}

const char* dus_trc_msg(const char* format, ...) {
  // One buffer per thread: the returned pointer stays usable after the return, and the next call
  // on the same thread overwrites the text.
  thread_local std::string message;
  va_list args;
  va_start(args, format);
  message = ctl::vformat(format, args);
  va_end(args);
  return message.c_str();
}

// Copies all its strings into the record, so the message buffer may be reused once this returns.
// None of the pointers may be null, as std::string cannot be built from one.
void dus_trc_log(const char* source, int line, const char* function, const char* component,
                 const char* message) {
  ctl::Record record;
  record.kind = ctl::RecordKind::Trace;
  // The log call carries no level: a trace is always preceded by its level
  // check on the same thread, so the stand-in files it under that level.
  record.level = ctl::lastQueriedLevel;
  record.source = source;
  record.line = line;
  record.function = function;
  record.component = component;
  record.message = message;
  ctl::store(record);
}

// The caller owns the result until it passes it to dus_sds_log, which fills in the place of the
// report and frees the record.
DusRecord* dus_sds_fatal(int severity, int code, const char* format, ...) {
  auto* result = new DusRecord;
  result->record.kind = ctl::RecordKind::Fatal;
  result->record.severity = severity;
  result->record.code = code;
  va_list args;
  va_start(args, format);
  result->record.message = ctl::vformat(format, args);
  va_end(args);
  return result;
}

DusRecord* dus_sds_event(int code, const char* text) {
  auto* result = new DusRecord;
  result->record.kind = ctl::RecordKind::Event;
  result->record.code = code;
  // The text is taken as it stands: a percent sign in it has no special meaning, unlike in
  // dus_sds_fatal.
  result->record.message = text;
  return result;
}

void dus_sds_log(const char* source, int line, const char* function, const char* component,
                 DusRecord* record) {
  if (record == nullptr) {
    return;
  }
  record->record.source = source;
  record->record.line = line;
  record->record.function = function;
  record->record.component = component;
  // store() keeps copies, so the record can be freed right after; a listener must likewise copy
  // what it wants to keep beyond its call.
  ctl::store(record->record);
  delete record;
}
}
