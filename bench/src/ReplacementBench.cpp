// The latency of a sink replacement while the connector's threads use the
// settings object without pause and the notification thread delivers, beside
// the lock wait of isUpgradingPolicyManual in the same run; and the two
// steps every forwarding path adds for it: the slot's load and the gate's pass.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "Harness.h"
#include "Machine.h"
#include "Terminal.h"
#include "inflightgate.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"
#include "sharedslot.h"

namespace vm::bench {
namespace {

namespace persist = zel::ctlrsvc::persistlib::control;
using Clock = std::chrono::steady_clock;
using zel::ctlrsvc::persistlib::Resource;

constexpr int kConnectorThreads = 8;
constexpr int kReplacements = 200;

// The setter's goal, on a machine with at least kFreeCoresForGoal cores
// free (the cores the process may use less the load average): on a busier
// one a preempted call holds the setter as long as the scheduler keeps it off.
constexpr double kSetterP99Goal = 1000.0;
constexpr double kSetterWorstGoal = 10000.0;
constexpr double kFreeCoresForGoal = 8.0;

// Every latency of every repetition, in microseconds, and the machine as the
// first repetition found it.
struct Latencies {
  std::mutex mutex;
  std::vector<double> setter;
  std::vector<double> policy;
  unsigned cores = 0;
  double load = -1.0;
};

Latencies& latencies() {
  static Latencies all;
  return all;
}

// The replacements start once every thread has made its first call, so that
// each is made under the whole load and the lock wait has samples even when
// the replacements are quick. Every thread's first call is bounded, so is
// the wait for them.
class StartLine {
 public:
  explicit StartLine(int threads) : mMissing(threads) {}

  void arrive() {
    const std::lock_guard<std::mutex> guard(mMutex);
    if (--mMissing == 0) {
      mAllArrived.notify_all();
    }
  }

  void waitForAll() {
    std::unique_lock<std::mutex> lock(mMutex);
    mAllArrived.wait(lock, [this] { return mMissing == 0; });
  }

 private:
  std::mutex mMutex;
  std::condition_variable mAllArrived;
  int mMissing;
};

double microsecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// What one connector thread does without pause; a refused call (no sink at
// that moment) cannot happen, the setter always hands over a sink.
void useWithoutPause(const std::atomic<bool>& stop, StartLine& start, int thread) {
  zel::dvcprx::vosk_morvek::IRemAccess& module = World::instance().module();
  for (int round = 0; round == 0 || !stop.load(std::memory_order_relaxed); ++round) {
    switch ((round + thread) % 3) {
      case 0:
        module.setShiftingOffset(round % 50);
        break;
      case 1:
        module.disableEngineScannerSettings();
        break;
      default:
        module.sendAllDynamicDeviceSettings();
    }
    if (round == 0) {
      start.arrive();
    }
  }
}

void operatorWrites(const std::atomic<bool>& stop, StartLine& start) {
  Resource settings = Resource::getRoot().getResource(RemResourceTypeID{165}, false);
  for (int value = 0; value == 0 || !stop.load(std::memory_order_relaxed); ++value) {
    persist::writeAttribute(settings, ATTR_COLOR_CAST_CORRECTION_BLACK,
                            persist::integerValue(value & 0xFF));
    persist::waitForNotifications();
    if (value == 0) {
      start.arrive();
    }
  }
}

void askPolicy(const std::atomic<bool>& stop, StartLine& start, std::vector<double>& waits) {
  zel::dvcprx::vosk_morvek::IRemAccess& module = World::instance().module();
  while (waits.empty() || !stop.load(std::memory_order_relaxed)) {
    const Clock::time_point asked = Clock::now();
    module.isUpgradingPolicyManual();
    waits.push_back(microsecondsSince(asked));
    if (waits.size() == 1) {
      start.arrive();
    }
  }
}

// One run: the threads start, the main thread replaces the sink
// kReplacements times, the threads stop; the world's sink is handed back.
void replaceUnderLoad(benchmark::State& state) {
  World::instance().use(ModelShape());
  {
    Latencies& all = latencies();
    const std::lock_guard<std::mutex> guard(all.mutex);
    if (all.cores == 0) {
      all.cores = usableCores();
      all.load = loadAverage();
    }
  }
  zel::dvcprx::vosk_morvek::IRemAccess& module = World::instance().module();
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::vector<double> setter;
    std::vector<double> policy;
    constexpr int kThreads = kConnectorThreads + 2;  // the operator's and the lock wait's
    StartLine startLine(kThreads);
    std::vector<std::thread> threads;
    // The connector's threads, the operator's and the policy reader.
    threads.reserve(kThreads);
    for (int thread = 0; thread < kConnectorThreads; ++thread) {
      threads.emplace_back(
          [&stop, &startLine, thread] { useWithoutPause(stop, startLine, thread); });
    }
    threads.emplace_back([&stop, &startLine] { operatorWrites(stop, startLine); });
    threads.emplace_back([&stop, &startLine, &policy] { askPolicy(stop, startLine, policy); });
    startLine.waitForAll();
    for (int replacement = 0; replacement < kReplacements; ++replacement) {
      const auto sink = std::make_shared<CountingDynamicSink>();
      const Clock::time_point start = Clock::now();
      module.setDynamicDeviceSettingsSink(sink);
      setter.push_back(microsecondsSince(start));
    }
    stop.store(true);
    for (std::thread& thread : threads) {
      thread.join();
    }
    module.setDynamicDeviceSettingsSink(World::instance().dynamicSinkShared());
    Latencies& all = latencies();
    const std::lock_guard<std::mutex> guard(all.mutex);
    all.setter.insert(all.setter.end(), setter.begin(), setter.end());
    all.policy.insert(all.policy.end(), policy.begin(), policy.end());
  }
}

struct Distribution {
  double median = 0;
  double p99 = 0;
  double worst = 0;
};

// The median, the 99th percentile and the worst of samples.
Distribution distributionOf(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const auto at = [&samples](double share) {
    return samples[static_cast<std::size_t>(share * static_cast<double>(samples.size() - 1))];
  };
  return Distribution{at(0.5), at(0.99), samples.back()};
}

void printDistribution(std::ostream& out, const char* name, const std::vector<double>& samples) {
  if (samples.empty()) {
    return;
  }
  const Distribution distribution = distributionOf(samples);
  char line[160];
  std::snprintf(line, sizeof line, "%-34s %10.1f %10.1f %10.1f %9zu\n", name, distribution.median,
                distribution.p99, distribution.worst, samples.size());
  out << line;
}

// The setter against its goal, judged only with the cores free it is set for.
void printSetterVerdict(std::ostream& out, const Latencies& all) {
  const Distribution setter = distributionOf(all.setter);
  const double free = static_cast<double>(all.cores) - all.load;
  char line[240];
  std::snprintf(line, sizeof line,
                "Cores this process may use: %u; load average (1 min) at the start: %.1f; "
                "free: %.1f\n",
                all.cores, all.load, free);
  out << line;
  const bool met = setter.p99 <= kSetterP99Goal && setter.worst <= kSetterWorstGoal;
  std::snprintf(line, sizeof line,
                "setter p99 at most %.0f us, worst at most %.0f us (with %.0f cores free): ",
                kSetterP99Goal, kSetterWorstGoal, kFreeCoresForGoal);
  out << line;
  if (all.load < 0 || free < kFreeCoresForGoal) {
    out << "not judged, fewer cores free\n";
    return;
  }
  out << (met ? painted("met", Colour::Green) : painted("MISSED", Colour::Red)) << '\n';
}

// What the slot holds in the bench: an object of the module's kind of ownership.
struct SlotHeld : std::enable_shared_from_this<SlotHeld> {
  int value = 0;
};

struct SlotAndGate {
  zel::dvcprx::vosk_morvek::SharedSlot<SlotHeld> slot;
  std::shared_ptr<SlotHeld> plain = std::make_shared<SlotHeld>();
  zel::dvcprx::vosk_morvek::InFlightGate gate;
};

// The slot's load against a plain shared-pointer copy; the gate's pass (in
// and out of an open gate) against nothing.
void registerSlotAndGate() {
  const auto parts = std::make_shared<SlotAndGate>();
  parts->slot.exchange(parts->plain);
  const ModelShape standard;
  registerPair(
      "slotLoad", standard, [parts] { benchmark::DoNotOptimize(parts->slot.load()); },
      [parts] {
        std::shared_ptr<SlotHeld> copy = parts->plain;
        benchmark::DoNotOptimize(copy);
      });
  registerPair(
      "gatePass", standard,
      [parts] {
        const zel::dvcprx::vosk_morvek::InFlightGate::Pass pass(parts->gate);
        benchmark::DoNotOptimize(static_cast<bool>(pass));
      },
      [] {});
}

}  // namespace

void registerReplacementUnderLoad() {
  registerSlotAndGate();
  if (!World::instance().dynamicSettingsAvailable()) {
    unavailableOperations().push_back("setDynamicDeviceSettingsSink under load");
    return;
  }
  benchmark::RegisterBenchmark("replacement/setDynamicDeviceSettingsSink", replaceUnderLoad)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void printReplacementUnderLoad(std::ostream& out) {
  Latencies& all = latencies();
  const std::lock_guard<std::mutex> guard(all.mutex);
  if (all.setter.empty()) {
    return;
  }
  out << "\n==== sink replacement under load (8 connector threads, notifications; us) ====\n\n";
  out << "Operation                              median        p99      worst   samples\n";
  printDistribution(out, "setDynamicDeviceSettingsSink", all.setter);
  printDistribution(out, "isUpgradingPolicyManual (lock wait)", all.policy);
  printSetterVerdict(out, all);
}

}  // namespace vm::bench
