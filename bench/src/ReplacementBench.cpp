// The latency of a sink replacement while the connector's threads use the
// settings object without pause and the notification thread delivers, beside
// the lock wait of isUpgradingPolicyManual in the same run; and the two
// steps every forwarding path adds for it: the slot's load and the gate's pass.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "Harness.h"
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

// Every latency of every repetition, in microseconds.
struct Latencies {
  std::mutex mutex;
  std::vector<double> setter;
  std::vector<double> policy;
};

Latencies& latencies() {
  static Latencies all;
  return all;
}

double microsecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// What one connector thread does without pause; a refused call (no sink at
// that moment) cannot happen, the setter always hands over a sink.
void useWithoutPause(const std::atomic<bool>& stop, int thread) {
  zel::dvcprx::vosk_morvek::IRemAccess& module = World::instance().module();
  for (int round = 0; !stop.load(std::memory_order_relaxed); ++round) {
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
  }
}

void operatorWrites(const std::atomic<bool>& stop) {
  Resource settings = Resource::getRoot().getResource(RemResourceTypeID{165}, false);
  for (int value = 0; !stop.load(std::memory_order_relaxed); ++value) {
    persist::writeAttribute(settings, ATTR_COLOR_CAST_CORRECTION_BLACK,
                            persist::integerValue(value & 0xFF));
    persist::waitForNotifications();
  }
}

void askPolicy(const std::atomic<bool>& stop, std::vector<double>& waits) {
  zel::dvcprx::vosk_morvek::IRemAccess& module = World::instance().module();
  while (!stop.load(std::memory_order_relaxed)) {
    const Clock::time_point start = Clock::now();
    module.isUpgradingPolicyManual();
    waits.push_back(microsecondsSince(start));
  }
}

// One run: the threads start, the main thread replaces the sink
// kReplacements times, the threads stop; the world's sink is handed back.
void replaceUnderLoad(benchmark::State& state) {
  World::instance().use(ModelShape());
  zel::dvcprx::vosk_morvek::IRemAccess& module = World::instance().module();
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::vector<double> setter;
    std::vector<double> policy;
    std::vector<std::thread> threads;
    // The connector threads, the operator's and the policy's.
    threads.reserve(kConnectorThreads + 2);
    for (int thread = 0; thread < kConnectorThreads; ++thread) {
      threads.emplace_back([&stop, thread] { useWithoutPause(stop, thread); });
    }
    threads.emplace_back([&stop] { operatorWrites(stop); });
    threads.emplace_back([&stop, &policy] { askPolicy(stop, policy); });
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

// The median, the 99th percentile and the worst of samples, in microseconds.
void printDistribution(std::ostream& out, const char* name, std::vector<double> samples) {
  if (samples.empty()) {
    return;
  }
  std::sort(samples.begin(), samples.end());
  const auto at = [&samples](double share) {
    return samples[static_cast<std::size_t>(share * static_cast<double>(samples.size() - 1))];
  };
  char line[160];
  std::snprintf(line, sizeof line, "%-34s %10.1f %10.1f %10.1f %9zu\n", name, at(0.5), at(0.99),
                samples.back(), samples.size());
  out << line;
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
}

}  // namespace vm::bench
