#pragma once

// The resource models the benchmarks run on, in the persistence stand-in's
// JSON form. Module and baseline always share one.

#include <cstddef>
#include <string>

namespace vm::bench {

struct ModelShape {
  int trays = 8;
  // How many entries of the dynamic-setting table the engine settings hold
  // attributes for: the first ones in table order.
  std::size_t tableEntries = 58;
  // How many of the entries after those the secondary settings hold attributes for.
  std::size_t secondaryEntries = 0;

  bool operator==(const ModelShape& other) const {
    return trays == other.trays && tableEntries == other.tableEntries &&
           secondaryEntries == other.secondaryEntries;
  }
};

std::string modelJson(const ModelShape& shape);

// The engine-information item the getter reads, and the date the date getter reads.
constexpr const char* kEngineInformationItem = "engine_speed";
constexpr const wchar_t* kEngineInformationItemWide = L"engine_speed";

}  // namespace vm::bench
