#pragma once

// Instruction counts per operation, module against baseline, under Valgrind's
// Callgrind: each side runs a warm-up and then a fixed number of operations
// between two client requests (statistics zeroed, then dumped under the
// side's and the operation's name), so that set-up, model loads and the
// framework are left out. Every thread's instructions count, the delivery
// threads' included. A second, native run reads the dumps back.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Models.h"

namespace vm::bench {

struct CountedOperation {
  std::string name;
  ModelShape shape;
  std::function<void()> module;
  std::function<void()> baseline;
  // Set-up around each side, left out of the count.
  std::function<void()> beforeModule = [] {};
  std::function<void()> afterModule = [] {};
  std::function<void()> beforeBaseline = [] {};
  std::function<void()> afterBaseline = [] {};
  // Whether the operation makes the persistence client deliver a change: its
  // delivery alone is counted once more (countDeliveries below).
  bool delivers = false;
};

// Which operations a counting run covers: all of them, or only the
// delivering ones, in a run that collects only inside the handler the
// persistence client's delivery calls (valgrind --toggle-collect on
// attributeChanged); their dumps are then named "<operation> (handler)".
enum class CountedPart { Whole, HandlerOnly };

std::vector<CountedOperation>& countedOperations();

// Runs every counted operation's two sides; without Callgrind it only runs them.
void runInstructionCounts(std::uint64_t iterations, CountedPart part);
// Runs the module's side of each operation (the baseline's is not run).
void runModuleCounts(const std::vector<CountedOperation>& operations, std::uint64_t iterations,
                     CountedPart part);

// The operations counted through the loaded module library, named
// "loaded/<the linked operation>"; the world runs the loaded module.
std::vector<CountedOperation> loadedOperations();

// Reads the dumps of one run from the folder, writes one object per operation
// to the JSON file, prints the table and, given a document, puts the same
// table between its generated part's markers; false when no dump was found.
bool reportInstructionCounts(const std::string& folder, const std::string& jsonPath,
                             const std::string& docPath, std::ostream& out);

}  // namespace vm::bench
