/*
 * Measures instructions per operation in one run and judges them in another. The counting run
 * loads each operation's model, runs the module's side and then the baseline's, and leaves one
 * labelled dump for each side. The reporting run learns everything from those dumps: it takes
 * label and total from each file, divides the total by the iterations named in the label, and
 * joins the two sides by operation name. The label is therefore the contract between the halves:
 * what dumpName writes, addDump must be able to split again.
 */
#include "Instructions.h"

#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Terminal.h"
#include "World.h"
#include "persist_control/ModelControl.h"

namespace vm::bench {
namespace {

namespace persist = zel::ctlrsvc::persistlib::control;

// The highest ratio that still meets the goal: 102 module instructions against 100 of the baseline
// pass, 103 do not.
constexpr double kGoal = 1.02;
// Both prefixes are matched at the very start of a line, and their closing blank counts, since the
// value is taken from right behind it.
constexpr const char kTrigger[] = "desc: Trigger: Client Request: ";
constexpr const char kTotals[] = "totals: ";

// The dump's name: "<side> <iterations> <operation>".
std::string dumpName(const char* side, std::uint64_t iterations, const std::string& operation) {
  // The operation stands last because addDump reads it to the end of the line, so it may hold
  // blanks while the side may not: "module 1000 getTrays(8)".
  return std::string(side) + " " + std::to_string(iterations) + " " + operation;
}

// Model loads are left uninstrumented: they are set-up, and slow under Callgrind.
void useUninstrumented(const ModelShape& shape) {
  CALLGRIND_STOP_INSTRUMENTATION;
  World::instance().use(shape);
  CALLGRIND_START_INSTRUMENTATION;
}

// Deliveries the operation set off are waited for inside the counted stretch,
// so that none of them falls into the next one.
void countOneSide(const char* side, const CountedOperation& operation, std::uint64_t iterations,
                  const std::function<void()>& body) {
  // A tenth of the iterations, but at least two: 1000 give 100 warm-up runs, 5 give 2.
  const std::uint64_t warmUp = std::max<std::uint64_t>(2, iterations / 10);
  for (std::uint64_t run = 0; run < warmUp; ++run) {
    body();
  }
  // Late deliveries of the warm-up must end before the statistics are zeroed, or they would count
  // as the operation's.
  persist::waitForNotifications();
  const std::string name = dumpName(side, iterations, operation.name);
  CALLGRIND_ZERO_STATS;
  for (std::uint64_t run = 0; run < iterations; ++run) {
    body();
  }
  persist::waitForNotifications();
  CALLGRIND_DUMP_STATS_AT(name.c_str());
}

// Instructions per operation. The flags tell a side that had no dump from one that counted zero.
struct Counted {
  double module = 0;
  double baseline = 0;
  bool hasModule = false;
  bool hasBaseline = false;
};

// One dump: its name from the trigger line, its instructions from the totals line.
bool readDump(const std::filesystem::path& path, std::string& name, double& instructions) {
  // A file that cannot be opened yields no lines and so false. The two results may be half filled
  // then, so callers use them only after true.
  std::ifstream in(path);
  std::string line;
  bool named = false;
  bool counted = false;
  while (std::getline(in, line)) {
    if (line.rfind(kTrigger, 0) == 0) {
      // sizeof counts the terminating null, hence the minus one.
      name = line.substr(sizeof kTrigger - 1);
      named = true;
    } else if (line.rfind(kTotals, 0) == 0) {
      instructions = std::stod(line.substr(sizeof kTotals - 1));
      counted = true;
    }
  }
  return named && counted;
}

void addDump(const std::string& name, double instructions, std::vector<std::string>& order,
             std::map<std::string, Counted>& counts) {
  // "module 1000 getTrays(8)" with 5000000 instructions becomes 5000 for the module side of
  // "getTrays(8)". A second dump of the same side and operation replaces the first.
  std::istringstream fields(name);
  std::string side;
  double iterations = 0;
  fields >> side >> iterations;
  std::string operation;
  std::getline(fields >> std::ws, operation);
  if (iterations <= 0 || operation.empty()) {
    return;
  }
  // The map sorts by name, so the order of first appearance is kept apart for the table.
  if (counts.find(operation) == counts.end()) {
    order.push_back(operation);
  }
  Counted& counted = counts[operation];
  const double perOperation = instructions / iterations;
  if (side == "module") {
    counted.module = perOperation;
    counted.hasModule = true;
  } else if (side == "baseline") {
    counted.baseline = perOperation;
    counted.hasBaseline = true;
  }
}

// Dumps in the order they were made: Callgrind numbers them.
std::vector<std::filesystem::path> dumpsInOrder(const std::string& folder) {
  std::vector<std::pair<long, std::filesystem::path>> numbered;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    const std::string extension = file.path().extension().string();
    if (extension.size() < 2) {
      continue;
    }
    char* end = nullptr;
    const long number = std::strtol(extension.c_str() + 1, &end, 10);
    // Only a wholly numeric extension passes: ".7" does, ".json" does not.
    if (end != nullptr && *end == '\0') {
      numbered.emplace_back(number, file.path());
    }
  }
  // Sorted as numbers, since as text 10 would come before 2.
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::filesystem::path> paths;
  for (auto& [number, path] : numbered) {
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace

// The list is created on the first call, so registrations can append to it without depending on
// the start-up order of other files.
std::vector<CountedOperation>& countedOperations() {
  static std::vector<CountedOperation> operations;
  return operations;
}

void runInstructionCounts(std::uint64_t iterations) {
  CALLGRIND_START_INSTRUMENTATION;
  for (const CountedOperation& operation : countedOperations()) {
    // One load serves both sides, so the baseline starts from the model as the module's writes
    // left it. The fixture calls fall before the zeroing and after the dump, outside the count.
    useUninstrumented(operation.shape);
    operation.beforeModule();
    countOneSide("module", operation, iterations, operation.module);
    operation.afterModule();
    countOneSide("baseline", operation, iterations, operation.baseline);
  }
  CALLGRIND_STOP_INSTRUMENTATION;
}

// The result says whether at least one row was written, which takes both sides and a baseline
// above zero. A missed goal is printed but does not turn it false.
bool reportInstructionCounts(const std::string& folder, const std::string& jsonPath,
                             std::ostream& out) {
  std::vector<std::string> order;
  std::map<std::string, Counted> counts;
  for (const auto& path : dumpsInOrder(folder)) {
    std::string name;
    double instructions = 0;
    if (readDump(path, name, instructions)) {
      addDump(name, instructions, order, counts);
    }
  }

  nlohmann::json rows = nlohmann::json::array();
  bool met = !order.empty();
  out << "\n==== module against baseline (instructions per operation, Callgrind) ====\n\n"
         "Operation                                   module     baseline    ratio  goal\n";
  for (const std::string& operation : order) {
    const Counted& counted = counts[operation];
    if (!counted.hasModule || !counted.hasBaseline || counted.baseline <= 0) {
      continue;
    }
    const double ratio = counted.module / counted.baseline;
    met = met && ratio <= kGoal;
    // Adding 0.5 rounds to the nearest whole number, 1234.6 to 1235; the ratio above uses the
    // unrounded values.
    rows.push_back({{"operation", operation},
                    {"module", static_cast<std::uint64_t>(counted.module + 0.5)},
                    {"baseline", static_cast<std::uint64_t>(counted.baseline + 0.5)}});
    char line[200];
    std::snprintf(line, sizeof line, "%-40s %11.0f %12.0f %8.4f %5.2f ", operation.c_str(),
                  counted.module, counted.baseline, ratio, kGoal);
    out << line << (ratio <= kGoal ? "" : painted("<- over goal", Colour::Red)) << '\n';
  }
  std::ofstream(jsonPath) << rows.dump(2) << '\n';
  out << "\nEvery ratio within " << kGoal << ": "
      << (met ? painted("met", Colour::Green) : painted("MISSED", Colour::Red)) << '\n'
      << "Written to " << jsonPath << '\n';
  return !rows.empty();
}

}  // namespace vm::bench
