#pragma once

// Keeps every result and prints nothing while the benchmarks run (the raw
// rows go to the library's file output), then ends the run with one table:
// module against baseline per operation, growth per size, thread scaling,
// allocations, resident memory, and the goals.

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "MemoryCheck.h"

namespace vm::bench {

class SummaryReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;

  void printSummary(std::ostream& out, const MemoryResult& memory,
                    const std::vector<std::string>& unavailable) const;

 private:
  struct Measured {
    double nanoseconds = 0;
    double allocations = 0;
    double perSecond = 0;
    bool fromMedian = false;
  };

  const Measured* find(const std::string& name, int threads = 1) const;
  void printOperations(std::ostream& out, std::vector<std::string>& verdicts) const;
  void printGatePass(std::ostream& out) const;
  void printGrowth(std::ostream& out, std::vector<std::string>& verdicts) const;
  void printThreads(std::ostream& out, std::vector<std::string>& verdicts) const;
  void printWriterAmongReaders(std::ostream& out, std::vector<std::string>& verdicts) const;

  std::map<std::string, Measured> mResults;
};

}  // namespace vm::bench
