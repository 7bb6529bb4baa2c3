// The instruction counts through the shipped module library: the library
// loaded by file name as the framework loads it, and a few operations called
// through the access the connector receives, each run N times for Callgrind
// to count (run under Valgrind with --instructions=N; with
// --instructions-part=handler only the delivering ones). This binary links no
// unit of the module, so the module it calls is the library's own.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "Instructions.h"
#include "World.h"

int main(int argc, char** argv) {
  constexpr const char kOption[] = "--instructions=";
  std::uint64_t runs = 0;
  vm::bench::CountedPart part = vm::bench::CountedPart::Whole;
  for (int index = 1; index < argc; ++index) {
    if (std::strncmp(argv[index], kOption, sizeof kOption - 1) == 0) {
      runs = std::strtoull(argv[index] + sizeof kOption - 1, nullptr, 10);
    } else if (std::strcmp(argv[index], "--instructions-part=handler") == 0) {
      part = vm::bench::CountedPart::HandlerOnly;
    }
  }
  if (runs == 0) {
    std::cerr << "usage: " << argv[0] << " --instructions=N\n";
    return 2;
  }
  vm::bench::World& world = vm::bench::World::instance();
  world.startLoaded();
  vm::bench::runModuleCounts(vm::bench::loadedOperations(), runs, part);
  world.stop();
  return 0;
}
