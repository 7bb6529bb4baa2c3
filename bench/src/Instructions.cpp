// The instruction counts under Callgrind: each side's operations between two
// client requests, and the dumps read back in a native run.
#include "Instructions.h"

#include <gnu/libc-version.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <boost/version.hpp>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

#include "Terminal.h"
#include "World.h"
#include "persist_control/ModelControl.h"

namespace vm::bench {
namespace {

namespace persist = zel::ctlrsvc::persistlib::control;

constexpr double kGoal = 1.02;
// A one-off cost the first runs of an operation pay (the heap growing to
// the operation's size) must fall into the warm-up, also for a short run:
// with two warm-up runs it added 8 % to getTrays(8) at 20 runs.
constexpr std::uint64_t kLeastWarmUp = 10;
constexpr const char kTrigger[] = "desc: Trigger: Client Request: ";
constexpr const char kTotals[] = "totals: ";
constexpr const char kCreator[] = "creator: ";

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

constexpr const char kHandlerSuffix[] = " (handler)";

bool covered(const CountedOperation& operation, CountedPart part) {
  return part == CountedPart::Whole || operation.delivers;
}

// The operation under the name its dumps carry in this run.
CountedOperation namedFor(const CountedOperation& operation, CountedPart part) {
  CountedOperation named = operation;
  if (part == CountedPart::HandlerOnly) {
    named.name += kHandlerSuffix;
  }
  return named;
}

// Deliveries the operation set off are waited for inside the counted stretch,
// so that none of them falls into the next one.
void countOneSide(const char* side, const CountedOperation& operation, std::uint64_t iterations,
                  const std::function<void()>& body) {
  const std::uint64_t warmUp = std::max<std::uint64_t>(kLeastWarmUp, iterations / 10);
  for (std::uint64_t run = 0; run < warmUp; ++run) {
    body();
  }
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

// One dump: its name from the trigger line, its instructions from the totals
// line, and the tool that counted them from the creator line.
bool readDump(const std::filesystem::path& path, std::string& name, double& instructions,
              std::string& creator) {
  std::ifstream in(path);
  std::string line;
  bool named = false;
  bool counted = false;
  while (std::getline(in, line)) {
    if (line.rfind(kTrigger, 0) == 0) {
      name = line.substr(sizeof kTrigger - 1);
      named = true;
    } else if (line.rfind(kTotals, 0) == 0) {
      instructions = std::stod(line.substr(sizeof kTotals - 1));
      counted = true;
    } else if (line.rfind(kCreator, 0) == 0) {
      creator = line.substr(sizeof kCreator - 1);
    }
  }
  return named && counted;
}

// What the counts were made with: the same code counts differently under
// another compiler, other flags, another standard library or C library.
struct Toolchain {
  std::string compiler = VM_BENCH_COMPILER;
  std::string flags = VM_BENCH_BUILD;
  std::string libraries;
  std::string counter = "Callgrind";

  Toolchain() {
    std::ostringstream text;
#if defined(_GLIBCXX_RELEASE)
    text << "libstdc++ " << _GLIBCXX_RELEASE << " (" << __GLIBCXX__ << ")";
#elif defined(_LIBCPP_VERSION)
    text << "libc++ " << _LIBCPP_VERSION;
#endif
    text << ", Boost " << BOOST_VERSION / 100000 << "." << BOOST_VERSION / 100 % 1000 << "."
         << BOOST_VERSION % 100 << ", glibc " << gnu_get_libc_version();
    libraries = text.str();
  }
};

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

// Dumps in the order they were made: Callgrind numbers the dumps of one run,
// and the runs' files are named apart ("callgrind.out", then "loaded.out").
std::vector<std::filesystem::path> dumpsInOrder(const std::string& folder) {
  std::vector<std::tuple<std::string, long, std::filesystem::path>> numbered;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    const std::string extension = file.path().extension().string();
    if (extension.size() < 2) {
      continue;
    }
    char* end = nullptr;
    const long number = std::strtol(extension.c_str() + 1, &end, 10);
    if (end != nullptr && *end == '\0') {
      numbered.emplace_back(file.path().stem().string(), number, file.path());
    }
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::filesystem::path> paths;
  paths.reserve(numbered.size());
  for (auto& [run, number, path] : numbered) {
    paths.push_back(std::move(path));
  }
  return paths;
}

enum class GoalKind { None, Ratio, Excess };

// One row of the table: a ratio against its goal, an excess in instructions
// against its goal, or (for the slot's load and the gate's pass) a count of
// its own.
struct Judged {
  std::string operation;
  double module = 0;
  double baseline = 0;
  GoalKind kind = GoalKind::None;
  // Ratio: module / baseline at most; excess: module - baseline at most.
  double goal = 0;
  std::string against;
  bool met = true;
};

constexpr double kLoadedGoal = 1.05;
// A loaded library's row whose linked row is judged by its excess: two
// thread-local look-ups through __tls_get_addr (about 11 instructions each).
constexpr double kLoadedExcessGoal = 24;
// What a gated path with a small baseline may spend beyond the gate's pass:
// the gate's test before the sink call (a pass may have been taken before a
// replacement closed the gate) and one call of the module's own in between.
constexpr double kBeyondThePass = 16;
constexpr const char kGatePass[] = "gatePass";
constexpr const char kSlotLoad[] = "slotLoad";
constexpr const char kLoadedPrefix[] = "loaded/";

// "name(N)" with N a number: a growth case of name, at size N.
bool growthCase(const std::string& operation, std::string& name, long& size) {
  const std::size_t open = operation.find('(');
  if (open == std::string::npos || operation.back() != ')') {
    return false;
  }
  const std::string digits = operation.substr(open + 1, operation.size() - open - 2);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  name = operation.substr(0, open);
  size = std::stol(digits);
  return true;
}

// The slot's load and the gate's pass are parts of the operations, counted
// less what their bench runs beside them (a plain shared_ptr copy, an empty
// call): no goal of their own.
bool componentRow(const std::string& operation) {
  return operation == kGatePass || operation == kSlotLoad;
}

// The operations that pass the in-flight gate on their way to a sink. Any
// implementation that keeps the sink-lifetime guarantee passes a gate on
// such a path, so its honest baseline is the baseline plus one pass: the goal
// is that, or 1.02 of the baseline where that allows more.
bool passesTheGate(const std::string& operation) {
  for (const char* path :
       {"notification", "dfdUpdate", "sendAllDynamicDeviceSettings", "sendAllDFDSettings"}) {
    if (operation.rfind(path, 0) == 0) {
      return true;
    }
  }
  return false;
}

// The gated rows whose baseline is a few hundred instructions (a handler's,
// an observer's, the delivered change's handler): a ratio of them says little, so they are
// judged by their excess over the baseline, in instructions.
bool judgedByExcess(const std::string& operation) {
  return operation == "notification" || operation == "dfdUpdate" ||
         operation == std::string("notificationDelivered") + kHandlerSuffix;
}

// The whole delivered change, writer and delivery thread: its count holds the
// hand-off between the two threads, which moves with how they were scheduled
// (3,090 to 3,565 between builds; the module's excess from 40 to 118 between
// runs of one build), so it is shown and not judged. The handler the
// delivery calls, counted alone in a run of its own, is judged.
bool movesWithScheduling(const std::string& operation) {
  return operation == "notificationDelivered" ||
         operation == std::string(kLoadedPrefix) + "notificationDelivered";
}

Judged ratioRow(const std::string& operation, double module, double baseline, double goal,
                const std::string& against) {
  Judged row{operation, module, baseline, GoalKind::Ratio, goal, against};
  row.met = baseline > 0 && module / baseline <= goal;
  return row;
}

Judged excessRow(const std::string& operation, double module, double baseline, double goal,
                 const std::string& against) {
  Judged row{operation, module, baseline, GoalKind::Excess, goal, against};
  row.met = baseline > 0 && module - baseline <= goal;
  return row;
}

// The marginal cost per unit of each growth case, smallest size to largest,
// so that the verdict does not depend on where the sizes stop.
void addMarginals(const std::vector<std::string>& order, std::map<std::string, Counted>& counts,
                  std::vector<Judged>& rows) {
  std::map<std::string, std::map<long, const Counted*>> growth;
  std::vector<std::string> names;
  for (const std::string& operation : order) {
    std::string name;
    long size = 0;
    if (growthCase(operation, name, size)) {
      if (growth.find(name) == growth.end()) {
        names.push_back(name);
      }
      growth[name][size] = &counts[operation];
    }
  }
  for (const std::string& name : names) {
    const auto& sizes = growth[name];
    if (sizes.size() < 2) {
      continue;
    }
    const auto& [smallest, low] = *sizes.begin();
    const auto& [largest, high] = *sizes.rbegin();
    const double units = static_cast<double>(largest - smallest);
    rows.push_back(
        ratioRow(name + " per unit", (high->module - low->module) / units,
                 (high->baseline - low->baseline) / units, kGoal,
                 "marginal, " + std::to_string(smallest) + " to " + std::to_string(largest)));
  }
}

std::string instructions(double count) { return std::to_string(std::llround(count)); }

Judged loadedRow(const std::string& operation, const Counted& counted, const Counted& linked) {
  const std::string name = operation.substr(sizeof kLoadedPrefix - 1);
  if (judgedByExcess(name)) {
    return excessRow(operation, counted.module, linked.module, kLoadedExcessGoal,
                     "linked + " + instructions(kLoadedExcessGoal));
  }
  return ratioRow(operation, counted.module, linked.module, kLoadedGoal, "linked");
}

Judged operationRow(const std::string& operation, const Counted& counted, double gatePass) {
  if (judgedByExcess(operation)) {
    return excessRow(operation, counted.module, counted.baseline, gatePass + kBeyondThePass,
                     "baseline + gate pass + " + instructions(kBeyondThePass));
  }
  const double withPass = (counted.baseline + gatePass) / counted.baseline;
  const bool byPass = passesTheGate(operation) && withPass > kGoal;
  return ratioRow(operation, counted.module, counted.baseline, byPass ? withPass : kGoal,
                  byPass ? "baseline + gate pass" : "baseline");
}

std::vector<Judged> judge(const std::vector<std::string>& order,
                          std::map<std::string, Counted>& counts) {
  const auto pass = counts.find(kGatePass);
  const double gatePass = pass == counts.end() ? 0 : pass->second.module - pass->second.baseline;
  std::vector<Judged> rows;
  for (const std::string& operation : order) {
    const Counted& counted = counts[operation];
    if (!counted.hasModule) {
      continue;
    }
    if (movesWithScheduling(operation)) {
      const auto linked = counts.find(operation.substr(operation.find('/') + 1));
      const double against = operation.rfind(kLoadedPrefix, 0) == 0
                                 ? (linked == counts.end() ? 0 : linked->second.module)
                                 : counted.baseline;
      rows.push_back(Judged{operation, counted.module, against, GoalKind::None, 0,
                            "shown, not judged: moves with the scheduling"});
    } else if (operation.rfind(kLoadedPrefix, 0) == 0) {
      const auto linked = counts.find(operation.substr(sizeof kLoadedPrefix - 1));
      if (linked != counts.end() && linked->second.hasModule) {
        rows.push_back(loadedRow(operation, counted, linked->second));
      }
    } else if (componentRow(operation)) {
      rows.push_back(Judged{operation, counted.module - counted.baseline, 0, GoalKind::None, 0,
                            "its own count"});
    } else if (counted.hasBaseline && counted.baseline > 0) {
      rows.push_back(operationRow(operation, counted, gatePass));
    }
  }
  addMarginals(order, counts, rows);
  return rows;
}

std::string goalText(const Judged& row) {
  char text[32];
  if (row.kind == GoalKind::Excess) {
    std::snprintf(text, sizeof text, "+%.0f", row.goal);
  } else {
    std::snprintf(text, sizeof text, "%.3f", row.goal);
  }
  return text;
}

std::string table(const std::vector<Judged>& rows, const Toolchain& toolchain, bool painting) {
  std::ostringstream text;
  bool met = !rows.empty();
  text << "==== module against baseline (instructions per operation, Callgrind) ====\n\n"
          "Operation                                   module     baseline    ratio   excess    "
          "goal  against\n";
  for (const Judged& row : rows) {
    char line[240];
    if (row.kind == GoalKind::None && row.baseline <= 0) {
      std::snprintf(line, sizeof line, "%-40s %11.0f %12s %8s %8s %7s  %s", row.operation.c_str(),
                    row.module, "-", "-", "-", "-", row.against.c_str());
      text << line << '\n';
      continue;
    }
    if (row.kind == GoalKind::None) {
      std::snprintf(line, sizeof line, "%-40s %11.0f %12.0f %8.4f %8.0f %7s  %s",
                    row.operation.c_str(), row.module, row.baseline, row.module / row.baseline,
                    row.module - row.baseline, "-", row.against.c_str());
      text << line << '\n';
      continue;
    }
    met = met && row.met;
    std::snprintf(line, sizeof line, "%-40s %11.0f %12.0f %8.4f %8.0f %7s  %s",
                  row.operation.c_str(), row.module, row.baseline, row.module / row.baseline,
                  row.module - row.baseline, goalText(row).c_str(), row.against.c_str());
    const std::string over = "  <- over goal";
    text << line << (row.met ? "" : painting ? painted(over, Colour::Red) : over) << '\n';
  }
  const std::string verdict = met ? "met" : "MISSED";
  text << "\nEvery goal: "
       << (painting ? painted(verdict, met ? Colour::Green : Colour::Red) : verdict) << '\n';
  text << "\nBuilt with " << toolchain.compiler << ", " << toolchain.flags << "; "
       << toolchain.libraries << "; counted by " << toolchain.counter << ".\n"
       << "Portable: the ratios and the excess in instructions. The counts themselves move by\n"
          "0.3-2 % with the machine (its C library and the code paths it picks), on both sides.\n";
  return text.str();
}

constexpr const char kGeneratedBegin[] = "<!-- generated by make bench-instructions: begin -->";
constexpr const char kGeneratedEnd[] = "<!-- generated by make bench-instructions: end -->";

// Puts the table between the two markers of the document, in place, so that
// the rest of it stays as written.
bool replaceGenerated(const std::string& docPath, const std::string& generated) {
  std::ifstream in(docPath);
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();
  const std::size_t begin = text.find(kGeneratedBegin);
  const std::size_t end = text.find(kGeneratedEnd);
  if (begin == std::string::npos || end == std::string::npos || end < begin) {
    return false;
  }
  const std::string replaced = text.substr(0, begin + sizeof kGeneratedBegin - 1) + "\n```\n" +
                               generated + "```\n" + text.substr(end);
  std::ofstream(docPath, std::ios::trunc) << replaced;
  return true;
}

}  // namespace

// The list is created on the first call, so registrations can append to it without depending on
// the start-up order of other files.
std::vector<CountedOperation>& countedOperations() {
  static std::vector<CountedOperation> operations;
  return operations;
}

void runInstructionCounts(std::uint64_t iterations, CountedPart part) {
  CALLGRIND_START_INSTRUMENTATION;
  for (const CountedOperation& operation : countedOperations()) {
    if (!covered(operation, part)) {
      continue;
    }
    const CountedOperation named = namedFor(operation, part);
    useUninstrumented(named.shape);
    named.beforeModule();
    countOneSide("module", named, iterations, named.module);
    named.afterModule();
    named.beforeBaseline();
    countOneSide("baseline", named, iterations, named.baseline);
    named.afterBaseline();
  }
  CALLGRIND_STOP_INSTRUMENTATION;
}

void runModuleCounts(const std::vector<CountedOperation>& operations, std::uint64_t iterations,
                     CountedPart part) {
  CALLGRIND_START_INSTRUMENTATION;
  for (const CountedOperation& operation : operations) {
    if (!covered(operation, part)) {
      continue;
    }
    const CountedOperation named = namedFor(operation, part);
    useUninstrumented(named.shape);
    countOneSide("module", named, iterations, named.module);
  }
  CALLGRIND_STOP_INSTRUMENTATION;
}

bool reportInstructionCounts(const std::string& folder, const std::string& jsonPath,
                             const std::string& docPath, std::ostream& out) {
  std::vector<std::string> order;
  std::map<std::string, Counted> counts;
  Toolchain toolchain;
  for (const auto& path : dumpsInOrder(folder)) {
    std::string name;
    double instructions = 0;
    if (readDump(path, name, instructions, toolchain.counter)) {
      addDump(name, instructions, order, counts);
    }
  }
  const std::vector<Judged> rows = judge(order, counts);
  nlohmann::json json = nlohmann::json::array();
  for (const Judged& row : rows) {
    const char* kind = row.kind == GoalKind::Ratio    ? "ratio"
                       : row.kind == GoalKind::Excess ? "excess"
                                                      : "none";
    json.push_back({{"operation", row.operation},
                    {"module", std::llround(row.module)},
                    {"baseline", std::llround(row.baseline)},
                    {"excess", std::llround(row.module - row.baseline)},
                    {"goalKind", kind},
                    {"goal", row.goal},
                    {"against", row.against},
                    {"met", row.met}});
  }
  const nlohmann::json document = {{"toolchain",
                                    {{"compiler", toolchain.compiler},
                                     {"build", toolchain.flags},
                                     {"libraries", toolchain.libraries},
                                     {"counter", toolchain.counter}}},
                                   {"rows", std::move(json)}};
  std::ofstream(jsonPath) << document.dump(2) << '\n';
  out << "\n" << table(rows, toolchain, true) << "Written to " << jsonPath << '\n';
  if (!docPath.empty() && !replaceGenerated(docPath, table(rows, toolchain, false))) {
    out << painted("No generated part found in " + docPath, Colour::Red) << '\n';
    return false;
  }
  return !rows.empty();
}

}  // namespace vm::bench
