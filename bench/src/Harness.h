#pragma once

// Registration of the benchmarks in pairs: the module's operation and its
// baseline, on the same model, under names the summary reads back:
//   pair/<operation>/<side>, growth/<operation>/<side>/<size>,
//   threads/<operation>/<side> (with /threads:N added by the library).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Instructions.h"
#include "Models.h"
#include "World.h"
#include "vosk_morvek/FatalError.h"

namespace vm::bench {

// Operations that cannot be measured in this build (not built yet): listed in the summary.
std::vector<std::string>& unavailableOperations();

// Runs one operation per iteration and keeps its heap allocations per
// iteration and its throughput as counters.
template <typename Body>
void measure(benchmark::State& state, const ModelShape& shape, Body& body) {
  if (state.thread_index() == 0) {
    World::instance().use(shape);
  }
  const std::uint64_t before = allocationsOnThisThread();
  for (auto _ : state) {
    body();
  }
  state.counters["allocs"] = benchmark::Counter(
      static_cast<double>(allocationsOnThisThread() - before), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations());
}

// Whether the module can carry out the operation in this build. Each side
// runs once here, so that what a first call builds once (a table, a static)
// falls outside every measurement, as the counts' warm-up leaves it out.
template <typename Module, typename Baseline>
bool available(const std::string& operation, const ModelShape& shape, Module module,
               Baseline baseline) {
  try {
    World::instance().use(shape);
    module();
    baseline();
    return true;
  } catch (const zel::dvcprx::vosk_morvek::FatalError&) {
    unavailableOperations().push_back(operation);
    return false;
  }
}

template <typename Body>
benchmark::internal::Benchmark* registerOne(const std::string& name, const ModelShape& shape,
                                            Body body) {
  return benchmark::RegisterBenchmark(
             name.c_str(),
             [shape, body](benchmark::State& state) mutable { measure(state, shape, body); })
      ->Unit(benchmark::kNanosecond);
}

// pair/<operation>/module and pair/<operation>/baseline, and the same pair
// for the instruction counts.
template <typename Module, typename Baseline>
void registerPair(const std::string& operation, const ModelShape& shape, Module module,
                  Baseline baseline) {
  if (!available(operation, shape, module, baseline)) {
    return;
  }
  registerOne("pair/" + operation + "/module", shape, module);
  registerOne("pair/" + operation + "/baseline", shape, baseline);
  countedOperations().push_back(CountedOperation{operation, shape, module, baseline});
}

// A pair whose module side needs an object of its own while it runs (made by
// setUp, dropped by tearDown, both outside the measured stretch).
template <typename SetUp, typename TearDown, typename Module, typename Baseline>
void registerPairWithModuleFixture(const std::string& operation, const ModelShape& shape,
                                   SetUp setUp, TearDown tearDown, Module module,
                                   Baseline baseline) {
  benchmark::RegisterBenchmark(("pair/" + operation + "/module").c_str(),
                               [shape, setUp, tearDown, module](benchmark::State& state) mutable {
                                 setUp();
                                 measure(state, shape, module);
                                 tearDown();
                               })
      ->Unit(benchmark::kNanosecond);
  registerOne("pair/" + operation + "/baseline", shape, baseline);
  CountedOperation counted{operation, shape, module, baseline};
  counted.beforeModule = setUp;
  counted.afterModule = tearDown;
  countedOperations().push_back(std::move(counted));
}

// growth/<operation>/<side>/<size>; counted as "<operation>(<size>)".
template <typename Module, typename Baseline>
void registerGrowth(const std::string& operation, int size, const ModelShape& shape, Module module,
                    Baseline baseline) {
  if (!available(operation + "/" + std::to_string(size), shape, module, baseline)) {
    return;
  }
  const std::string suffix = "/" + std::to_string(size);
  registerOne("growth/" + operation + "/module" + suffix, shape, module);
  registerOne("growth/" + operation + "/baseline" + suffix, shape, baseline);
  const std::string counted = operation + "(" + std::to_string(size) + ")";
  auto& operations = countedOperations();
  const bool known =
      std::any_of(operations.begin(), operations.end(),
                  [&counted](const CountedOperation& one) { return one.name == counted; });
  if (!known) {
    operations.push_back(CountedOperation{counted, shape, module, baseline});
  }
}

template <typename Module, typename Baseline>
void registerThreads(const std::string& operation, const ModelShape& shape, Module module,
                     Baseline baseline) {
  if (!available("threads " + operation, shape, module, baseline)) {
    return;
  }
  for (const char* side : {"module", "baseline"}) {
    auto* bench = std::string(side) == "module"
                      ? registerOne("threads/" + operation + "/module", shape, module)
                      : registerOne("threads/" + operation + "/baseline", shape, baseline);
    bench->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
  }
}

// Thread 0 writes, the others read: the readers meet the model's write lock
// and whatever the module shares between threads. Only the readers'
// operations count as items, so the throughput is the readers'.
template <typename Writer, typename Reader>
void measureWriterAmongReaders(benchmark::State& state, const ModelShape& shape, Writer& writer,
                               Reader& reader) {
  if (state.thread_index() == 0) {
    World::instance().use(shape);
    for (auto _ : state) {
      writer();
    }
    state.SetItemsProcessed(0);
    return;
  }
  for (auto _ : state) {
    reader();
  }
  state.SetItemsProcessed(state.iterations());
}

// threads/<operation>/<side> with 2 and 4 threads: one writer, one or three readers.
template <typename Writer, typename Reader>
void registerWriterAmongReaders(const std::string& operation, const ModelShape& shape,
                                const char* side, Writer writer, Reader reader) {
  benchmark::RegisterBenchmark(("threads/" + operation + "/" + side).c_str(),
                               [shape, writer, reader](benchmark::State& state) mutable {
                                 measureWriterAmongReaders(state, shape, writer, reader);
                               })
      ->Unit(benchmark::kNanosecond)
      ->Threads(2)
      ->Threads(4)
      ->UseRealTime();
}

// The benchmark groups, one per unit.
void registerResourceAccess();
void registerSettings();
// The sink setter's latency under load, and its report after the run.
void registerReplacementUnderLoad();
void printReplacementUnderLoad(std::ostream& out);

}  // namespace vm::bench
