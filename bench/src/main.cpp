// The module's overhead over the platform's own cost: every operation next to
// a baseline making the same platform calls, in one run, then one table.
//
// Own options (taken out before the library sees the rest):
//   --notifications=N          forwarded notifications for the resident-memory
//                              check (default one million; the smoke run takes fewer).
//   --instructions=N           no timed run: each operation's two sides run N
//                              times for Callgrind to count (run under Valgrind).
//   --instructions-part=handler  with --instructions: only the operations that
//                              make the persistence client deliver, for a run
//                              that collects only inside the handler it calls.
//   --instructions-report=DIR  no run at all: reads the Callgrind dumps in DIR,
//   --instructions-out=FILE    writes the counts to FILE and prints the table.
//   --call-trace               no timed run: each operation's two sides run once
//                              with their calls traced; fails when they differ.
//   --instructions-doc=FILE    also puts the table into FILE, between the
//                              markers of its generated part.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Baselines.h"
#include "CallTrace.h"
#include "Harness.h"
#include "Instructions.h"
#include "MemoryCheck.h"
#include "Summary.h"
#include "World.h"

namespace vm::bench {

std::vector<std::string>& unavailableOperations() {
  static std::vector<std::string> operations;
  return operations;
}

}  // namespace vm::bench

namespace {

struct Options {
  std::uint64_t notifications = 1000000;
  std::uint64_t instructions = 0;
  vm::bench::CountedPart part = vm::bench::CountedPart::Whole;
  std::string instructionsReport;
  std::string instructionsOut = "instructions.json";
  std::string instructionsDoc;
  bool callTrace = false;
};

// The option's value when the argument is that option.
const char* valueOf(const char* argument, const char* option) {
  const std::size_t length = std::strlen(option);
  return std::strncmp(argument, option, length) == 0 ? argument + length : nullptr;
}

Options takeOwnOptions(int& argc, char** argv) {
  Options options;
  int kept = 1;
  for (int index = 1; index < argc; ++index) {
    const char* const argument = argv[index];
    if (const char* count = valueOf(argument, "--notifications=")) {
      options.notifications = std::strtoull(count, nullptr, 10);
    } else if (const char* runs = valueOf(argument, "--instructions=")) {
      options.instructions = std::strtoull(runs, nullptr, 10);
    } else if (const char* folder = valueOf(argument, "--instructions-report=")) {
      options.instructionsReport = folder;
    } else if (const char* file = valueOf(argument, "--instructions-out=")) {
      options.instructionsOut = file;
    } else if (std::strcmp(argument, "--instructions-part=handler") == 0) {
      options.part = vm::bench::CountedPart::HandlerOnly;
    } else if (std::strcmp(argument, "--call-trace") == 0) {
      options.callTrace = true;
    } else if (const char* doc = valueOf(argument, "--instructions-doc=")) {
      options.instructionsDoc = doc;
    } else {
      argv[kept++] = argv[index];
    }
  }
  argc = kept;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = takeOwnOptions(argc, argv);
  if (!options.instructionsReport.empty()) {
    return vm::bench::reportInstructionCounts(options.instructionsReport, options.instructionsOut,
                                              options.instructionsDoc, std::cout)
               ? 0
               : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  vm::bench::World& world = vm::bench::World::instance();
  if (options.callTrace) {
    world.traceSinks();
  }
  world.start();
  const std::unique_ptr<vm::bench::IBaselines> baselines = vm::bench::makeBaselines();
  vm::bench::gBaselines = baselines.get();
  vm::bench::registerResourceAccess();
  vm::bench::registerSettings();
  vm::bench::registerReplacementUnderLoad();

  int status = 0;
  if (options.callTrace) {
    status = vm::bench::compareCallTraces(std::cout) ? 0 : 1;
  } else if (options.instructions > 0) {
    vm::bench::runInstructionCounts(options.instructions, options.part);
  } else {
    vm::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const vm::bench::MemoryResult memory =
        vm::bench::measureNotificationMemory(options.notifications);
    reporter.printSummary(std::cout, memory, vm::bench::unavailableOperations());
    vm::bench::printReplacementUnderLoad(std::cout);
  }

  vm::bench::gBaselines = nullptr;
  world.stop();
  benchmark::Shutdown();
  return status;
}
