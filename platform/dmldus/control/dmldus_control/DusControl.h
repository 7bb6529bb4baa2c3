#pragma once

// Test control of the diagnostics stand-in: trace levels, and the records the
// facility has received.

#include <functional>
#include <string>
#include <vector>

namespace dml::dus::control {

enum class RecordKind { Trace, Event, Fatal };

struct Record {
  RecordKind kind = RecordKind::Trace;
  int level = 0;     // trace level; 0 for events and fatal records
  int severity = 0;  // fatal records: the severity given to dus_sds_fatal
  int code = 0;      // fatal and event records: the code given
  std::string source;
  int line = 0;
  std::string function;
  std::string component;
  std::string message;
};

// Which trace levels are wanted; by default every level is.
void setTraceLevel(int level, bool enabled);
void enableAllTraceLevels();
void disableAllTraceLevels();

// Whether records are kept (benchmarks switch it off).
void setRecording(bool on);

std::vector<Record> records();
void clearRecords();

// Every trace-level check and every record the facility receives, in order,
// as "trace_enabled(2)" and "TRACE2 [component]: message" (EVENT and FATAL
// records with their code), made while logging is on (off by default), so a
// bench can compare the diagnostics two implementations make; takeCallLog
// returns them and empties the log.
void setCallLogging(bool on);
std::vector<std::string> takeCallLog();

// Called for every record as it arrives, on the reporting thread.
void setListener(std::function<void(const Record&)> listener);

// One readable line: "FATAL [VOSK_MORVEK] function (source:line): message".
std::string describe(const Record& record);

const char* kindName(RecordKind kind);

}  // namespace dml::dus::control
