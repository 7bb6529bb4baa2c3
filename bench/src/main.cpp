// The module's overhead over the platform's own cost: every operation next to
// a baseline making the same platform calls, in one run, then one table.
//
// Own option (taken out before the library sees the rest):
//   --notifications=N   forwarded notifications for the resident-memory check
//                       (default one million; the smoke run takes fewer).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "Harness.h"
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

constexpr const char kNotificationsOption[] = "--notifications=";

std::uint64_t takeNotificationsOption(int& argc, char** argv) {
  std::uint64_t notifications = 1000000;
  int kept = 1;
  for (int index = 1; index < argc; ++index) {
    if (std::strncmp(argv[index], kNotificationsOption, sizeof kNotificationsOption - 1) == 0) {
      notifications = std::strtoull(argv[index] + sizeof kNotificationsOption - 1, nullptr, 10);
      continue;
    }
    argv[kept++] = argv[index];
  }
  argc = kept;
  return notifications;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t notifications = takeNotificationsOption(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  vm::bench::World& world = vm::bench::World::instance();
  world.start();
  vm::bench::registerResourceAccess();
  vm::bench::registerSettings();

  vm::bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const vm::bench::MemoryResult memory = vm::bench::measureNotificationMemory(notifications);
  reporter.printSummary(std::cout, memory, vm::bench::unavailableOperations());

  world.stop();
  benchmark::Shutdown();
  return 0;
}
