#pragma once

// The calls an operation makes, module against baseline, in one sequence: the
// persistence operations (the stand-in's call log), the engine-information
// operations, the diagnostics facility's level checks and records, and the
// sink calls, each with its arguments. Every trace level is on while a trace
// runs, so each trace an operation makes is a record with its text. The
// platform's calls made since the last sink call are taken in at each sink
// call, each facility's in order: the persistence's, the engine
// information's, then the diagnostics'.

#include <ostream>

#include <string>
#include <vector>
#include "World.h"

namespace vm::bench {

class CallTrace {
 public:
  // Starts a trace: the logs emptied and turned on.
  static void begin();
  // The sink calls' hook: whether a trace runs, and one call of a sink.
  static bool active();
  static void sinkCall(const std::string& call);
  // Ends the trace and returns it.
  static std::vector<std::string> end();
};

// The counting sinks that also write each call into the trace while one runs.
class TracingDynamicSink : public CountingDynamicSink {
 public:
  bool setDynamicDeviceSetting(int setting, int value) override;
  bool setGradationAdjustmentDuringPrinting(int value) override;
};

class TracingDfdSink : public CountingDfdSink {
 public:
  bool setDFDSetting(int setting, int value) override;
};

// Runs every counted operation once per side under a trace and prints each
// one whose two sequences differ, with both; false when any differs.
bool compareCallTraces(std::ostream& out);

}  // namespace vm::bench
