// The summary reporter: every result kept, then the one table that ends the
// run.
#include "Summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include "Machine.h"
#include "Terminal.h"

namespace vm::bench {
namespace {

// The name must equal the middle part of the registered benchmark name, as in
// pair/notificationDelivered/module; a name that matches nothing is skipped without a message.
struct Operation {
  const char* name;
  double goal;  // module / baseline at most
};

constexpr Operation kOperations[] = {
    {"getMaxFillHeight", 1.05},
    {"setMaxFillHeight", 1.05},
    {"getEngineInformationValue", 1.05},
    {"getTrays(8)", 1.05},
    {"setTray", 1.05},
    {"getReplacementLevel", 1.05},
    {"getDateTimeLastShadingCorrection", 1.05},
    {"sendAllDynamicDeviceSettings", 1.10},
    {"sendAllDynamicDeviceSettings(29+29)", 1.10},
    {"sendAllDFDSettings(42+2)", 1.10},
    {"notification", 1.10},
    {"notificationDelivered", 1.10},
    {"dfdUpdate", 1.10},
};

// Sizes must be distinct and start with the smallest: the first size measured on both sides is the
// base of every marginal cost, and the difference from it is a divisor.
struct Growth {
  const char* name;
  const char* unit;
  std::vector<int> sizes;
};

const std::vector<Growth> kGrowth = {
    {"getTrays", "tray", {8, 64, 512}},
    {"setTray", "tray", {8, 64, 512}},
    {"sendAllDynamicDeviceSettings", "attribute", {0, 29, 58}},
};

const char* const kThreaded[] = {"getMaxFillHeight", "getEngineInformationValue", "getTrays(8)",
                                 "getReplacementLevel", "getDateTimeLastShadingCorrection"};
constexpr int kThreadCounts[] = {1, 2, 4};
// The largest marginal cost may exceed the smallest by this fraction.
constexpr double kFlatness = 0.20;
constexpr double kScalingGoal = 3.0;
constexpr const char* kWriterAmongReaders = "oneWriter";
// Three readers against one, so perfect scaling would be 3.
constexpr double kWriterScalingGoal = 2.0;
constexpr double kResidentGoal = 1024.0 * 1024.0;

// Storing and looking up both go through this, so the two cannot drift apart:
// threads/getTrays(8)/module on 4 threads becomes threads/getTrays(8)/module#4.
std::string key(const std::string& name, int threads) {
  return name + "#" + std::to_string(threads);
}

std::string oneDecimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string verdict(bool met) {
  return met ? painted("met", Colour::Green) : painted("MISSED", Colour::Red);
}

}  // namespace

// Returning false would make the library run no benchmark at all.
bool SummaryReporter::ReportContext(const Context&) { return true; }

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred) {
      continue;
    }
    // With repetitions the library also reports aggregates; of these only the median is kept,
    // while mean and standard deviation are dropped.
    const bool median = run.run_type == Run::RT_Aggregate;
    if (median && run.aggregate_name != "median") {
      continue;
    }
    // The function name carries no thread suffix, so without the count in the key the runs on 1, 2
    // and 4 threads would overwrite one another.
    Measured& measured = mResults[key(run.run_name.function_name, static_cast<int>(run.threads))];
    // A median replaces a single run but is never replaced by one, so the order of the reports
    // does not matter. Without a median the last single run stands.
    if (measured.fromMedian && !median) {
      continue;
    }
    measured.fromMedian = median;
    // The library gives the time per iteration in the run's own time unit, so this is nanoseconds
    // only as long as the benchmarks are registered with that unit.
    measured.nanoseconds = run.GetAdjustedRealTime();
    const auto allocations = run.counters.find("allocs");
    measured.allocations = allocations == run.counters.end() ? 0 : allocations->second.value;
    const auto rate = run.counters.find("items_per_second");
    measured.perSecond = rate == run.counters.end() ? 0 : rate->second.value;
  }
}

// Returns null for a benchmark that did not run or failed; callers must test for it. The result
// still belongs to the map.
const SummaryReporter::Measured* SummaryReporter::find(const std::string& name, int threads) const {
  const auto found = mResults.find(key(name, threads));
  return found == mResults.end() ? nullptr : &found->second;
}

void SummaryReporter::printOperations(std::ostream& out, std::vector<std::string>& verdicts) const {
  out << "\nOperation                            module ns  baseline ns   ratio  goal   "
         "allocs module  allocs baseline\n";
  bool ratiosMet = true;
  bool allocationsMet = true;
  for (const Operation& operation : kOperations) {
    const Measured* module = find(std::string("pair/") + operation.name + "/module");
    const Measured* baseline = find(std::string("pair/") + operation.name + "/baseline");
    if (module == nullptr || baseline == nullptr) {
      continue;
    }
    const double ratio = module->nanoseconds / baseline->nanoseconds;
    ratiosMet = ratiosMet && ratio <= operation.goal;
    // The engine-information path is the one text the module must build itself.
    const double allowed = std::string(operation.name) == "getEngineInformationValue" ? 1.0 : 0.0;
    allocationsMet =
        allocationsMet && module->allocations - baseline->allocations <= allowed + 0.01;
    char line[200];
    std::snprintf(line, sizeof line, "%-34s %11.1f %12.1f %7.3f %5.2f %14.2f %16.2f %s\n",
                  operation.name, module->nanoseconds, baseline->nanoseconds, ratio, operation.goal,
                  module->allocations, baseline->allocations,
                  ratio <= operation.goal ? "" : "<- over goal");
    out << line;
  }
  printGatePass(out);
  verdicts.push_back(
      "module/baseline within 1.05 (getters, setters) and 1.10 (sends, "
      "notification, update; wall clock, see make bench-instructions for the counts): " +
      verdict(ratiosMet));
  verdicts.push_back("no allocation beyond the baseline's but the path text: " +
                     verdict(allocationsMet));
}

// The in-flight gate's pass in time, beside its count in make
// bench-instructions: Callgrind counts a locked read-modify-write as one
// instruction, whatever it costs the processor.
void SummaryReporter::printGatePass(std::ostream& out) const {
  const Measured* pass = find("pair/gatePass/module");
  const Measured* empty = find("pair/gatePass/baseline");
  if (pass == nullptr || empty == nullptr) {
    return;
  }
  char line[200];
  std::snprintf(line, sizeof line, "%-34s %11.1f ns per pass (%.1f with the call around it)\n",
                "gatePass", pass->nanoseconds - empty->nanoseconds, pass->nanoseconds);
  out << line;
}

void SummaryReporter::printGrowth(std::ostream& out, std::vector<std::string>& verdicts) const {
  out << "\nGrowth                               size   module ns   per unit   marginal  "
         "baseline ns   per unit   ratio\n";
  for (const Growth& growth : kGrowth) {
    const Measured* smallest = nullptr;
    int smallestSize = 0;
    std::vector<double> marginals;
    for (const int size : growth.sizes) {
      const std::string suffix = "/" + std::to_string(size);
      const Measured* module = find(std::string("growth/") + growth.name + "/module" + suffix);
      const Measured* baseline = find(std::string("growth/") + growth.name + "/baseline" + suffix);
      if (module == nullptr || baseline == nullptr) {
        continue;
      }
      std::string marginal = "-";
      if (smallest == nullptr) {
        smallest = module;
        smallestSize = size;
      } else {
        const double perUnit = (module->nanoseconds - smallest->nanoseconds) /
                               static_cast<double>(size - smallestSize);
        marginals.push_back(perUnit);
        marginal = oneDecimal(perUnit);
      }
      const std::string modulePer = size == 0 ? "-" : oneDecimal(module->nanoseconds / size);
      const std::string basePer = size == 0 ? "-" : oneDecimal(baseline->nanoseconds / size);
      char line[200];
      std::snprintf(line, sizeof line, "%-34s %6d %11.1f %10s %10s %12.1f %10s %7.3f\n",
                    growth.name, size, module->nanoseconds, modulePer.c_str(), marginal.c_str(),
                    baseline->nanoseconds, basePer.c_str(),
                    module->nanoseconds / baseline->nanoseconds);
      out << line;
    }
    if (marginals.size() < 2) {
      continue;
    }
    // On absolute values, so that a cost falling with the size cannot pass
    // for a flat one; any marginal cost that is not positive misses.
    const bool allPositive =
        std::all_of(marginals.begin(), marginals.end(), [](double cost) { return cost > 0; });
    std::vector<double> magnitudes(marginals.size());
    std::transform(marginals.begin(), marginals.end(), magnitudes.begin(),
                   [](double cost) { return std::fabs(cost); });
    const auto [low, high] = std::minmax_element(magnitudes.begin(), magnitudes.end());
    const double spread = *low > 0 ? *high / *low - 1.0 : HUGE_VAL;
    verdicts.push_back(std::string("cost per ") + growth.unit + " of " + growth.name +
                       " flat within 20 % (marginal cost over the smallest size, spread " +
                       (std::isfinite(spread) ? oneDecimal(spread * 100.0) + " %" : "unbounded") +
                       "): " + verdict(allPositive && spread <= kFlatness));
  }
}

void SummaryReporter::printThreads(std::ostream& out, std::vector<std::string>& verdicts) const {
  out << "\nThreads                              side      threads   ops/s total   "
         "scaling vs 1\n";
  bool scalingMet = true;
  bool any = false;
  for (const char* name : kThreaded) {
    for (const char* side : {"module", "baseline"}) {
      const std::string bench = std::string("threads/") + name + "/" + side;
      const Measured* one = find(bench, 1);
      for (const int threads : kThreadCounts) {
        const Measured* measured = find(bench, threads);
        if (measured == nullptr || one == nullptr) {
          continue;
        }
        const double scaling = measured->perSecond / one->perSecond;
        if (threads == 4 && std::string(side) == "module") {
          any = true;
          scalingMet = scalingMet && scaling >= kScalingGoal;
        }
        char line[200];
        std::snprintf(line, sizeof line, "%-34s %-9s %7d %13.0f %14.2f\n", name, side, threads,
                      measured->perSecond, scaling);
        out << line;
      }
    }
  }
  printWriterAmongReaders(out, verdicts);
  if (!any) {
    return;
  }
  const unsigned cores = usableCores();
  verdicts.push_back("4 threads at least 3x one thread (" + std::to_string(cores) +
                     " cores this process may use): " +
                     (cores < 4 ? std::string("not applicable") : verdict(scalingMet)));
}

// Thread 0 writes the model; the throughput is the readers' alone.
void SummaryReporter::printWriterAmongReaders(std::ostream& out,
                                              std::vector<std::string>& verdicts) const {
  bool met = true;
  bool any = false;
  for (const char* side : {"module", "baseline"}) {
    const std::string bench = std::string("threads/") + kWriterAmongReaders + "/" + side;
    const Measured* oneReader = find(bench, 2);
    for (const int threads : {2, 4}) {
      const Measured* measured = find(bench, threads);
      if (measured == nullptr || oneReader == nullptr) {
        continue;
      }
      const double scaling = measured->perSecond / oneReader->perSecond;
      if (threads == 4 && std::string(side) == "module") {
        any = true;
        met = scaling >= kWriterScalingGoal;
      }
      char line[200];
      std::snprintf(line, sizeof line, "%-34s %-9s %7d %13.0f %14.2f\n", "1 writer, readers' ops",
                    side, threads, measured->perSecond, scaling);
      out << line;
    }
  }
  if (any && usableCores() >= 4) {
    verdicts.push_back("with one writer, 3 readers at least 2x one reader (module): " +
                       verdict(met));
  }
}

void SummaryReporter::printSummary(std::ostream& out, const MemoryResult& memory,
                                   const std::vector<std::string>& unavailable) const {
  std::vector<std::string> verdicts;
  out << "\n==== module against baseline (median real time per operation) ====\n";
  printOperations(out, verdicts);
  printGrowth(out, verdicts);
  printThreads(out, verdicts);

  out << "\nResident memory across forwarded notifications\n";
  if (memory.measured) {
    const double growth = static_cast<double>(memory.residentAfter - memory.residentBefore);
    char line[200];
    std::snprintf(line, sizeof line,
                  "notifications %llu, forwarded %llu, resident before %.1f KiB, after %.1f KiB, "
                  "growth %.1f KiB\n",
                  static_cast<unsigned long long>(memory.notifications),
                  static_cast<unsigned long long>(memory.forwarded),
                  static_cast<double>(memory.residentBefore) / 1024.0,
                  static_cast<double>(memory.residentAfter) / 1024.0, growth / 1024.0);
    out << line;
    // Flat memory alone proves nothing if notifications were dropped on the way, so the goal also
    // demands that every one was forwarded.
    verdicts.push_back(
        "resident memory flat within 1 MiB across the notifications: " +
        verdict(growth <= kResidentGoal && memory.forwarded == memory.notifications));
  } else {
    out << "not measured: the module does not forward notifications in this build\n";
  }

  if (!unavailable.empty()) {
    out << "\nNot measured (not available in this build):";
    for (const std::string& name : unavailable) {
      out << ' ' << name;
    }
    out << '\n';
  }
  out << "\nGoals\n";
  for (const std::string& line : verdicts) {
    out << "  " << line << '\n';
  }
}

}  // namespace vm::bench
