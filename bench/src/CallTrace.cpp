// The call trace of one operation: the stand-ins' logs and the sink calls taken
// in, in the order they were made.
#include "CallTrace.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "Instructions.h"
#include "World.h"
#include "dmldus_control/DusControl.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "persist_control/ModelControl.h"

namespace vm::bench {
namespace {

namespace persist = zel::ctlrsvc::persistlib::control;
namespace engineinfo = com_zel::si::EngineInformation::control;
namespace dus = dml::dus::control;

// Atomic because sinks test it without the trace's mutex, and a sink call can come from a delivery
// thread while another thread begins or ends a trace.
std::atomic<bool> gActive{false};

// The one trace all sinks share; the mutex guards calls, which the operation's own thread and a
// delivery thread may both append to.
struct Trace {
  std::mutex mutex;
  std::vector<std::string> calls;
};

Trace& trace() {
  static Trace instance;
  return instance;
}

// The platform's calls made since the last time, appended to the trace.
void takePlatformCalls(std::vector<std::string>& calls) {
  for (std::string& call : persist::callLog()) {
    calls.push_back("persistence " + call);
  }
  // Reading the persistence log is a step apart from emptying it; without this the next sink call
  // would append the same entries again.
  persist::clearCallLog();
  for (std::string& call : engineinfo::takeCallLog()) {
    calls.push_back("engine information " + call);
  }
  for (std::string& call : dus::takeCallLog()) {
    calls.push_back("diagnostics " + call);
  }
}

std::vector<std::string> traced(const std::function<void()>& body) {
  CallTrace::begin();
  body();
  // Notifications the body set off may still be reaching sinks. Ending the trace before they are
  // done would drop those calls and make the result depend on timing.
  persist::waitForNotifications();
  return CallTrace::end();
}

// Each side from the first call where they part, a few calls of each.
constexpr std::size_t kShownCalls = 12;

void printFrom(std::ostream& out, const char* side, const std::vector<std::string>& calls,
               std::size_t first) {
  out << "  " << side << " (" << calls.size() << " calls):\n";
  // With first at 5 and 20 calls, this prints 5 to 16. When first equals the size, only the
  // heading appears.
  for (std::size_t index = first; index < calls.size() && index < first + kShownCalls; ++index) {
    out << "    " << index << ": " << calls[index] << '\n';
  }
}

void printDifference(std::ostream& out, const std::vector<std::string>& module,
                     const std::vector<std::string>& baseline) {
  // The four-iterator form stops at the end of the shorter side, so unequal lengths are fine: 7
  // calls against 9 that start with the same 7 give first = 7, and only the baseline has calls
  // left to print.
  const auto parted = std::mismatch(module.begin(), module.end(), baseline.begin(), baseline.end());
  const auto first = static_cast<std::size_t>(parted.first - module.begin());
  out << "  the same first " << first << " calls, then\n";
  printFrom(out, "module", module, first);
  printFrom(out, "baseline", baseline, first);
}

std::string callOf(const char* operation, int first) {
  return std::string(operation) + "(" + std::to_string(first) + ")";
}

std::string callOf(const char* operation, int first, int second) {
  return std::string(operation) + "(" + std::to_string(first) + "," + std::to_string(second) + ")";
}

}  // namespace

bool TracingDynamicSink::setDynamicDeviceSetting(int setting, int value) {
  // Tested before the text is built, so that outside a trace a sink call costs one flag load more
  // and no string.
  if (CallTrace::active()) {
    CallTrace::sinkCall(callOf("setDynamicDeviceSetting", setting, value));
  }
  return CountingDynamicSink::setDynamicDeviceSetting(setting, value);
}

bool TracingDynamicSink::setGradationAdjustmentDuringPrinting(int value) {
  if (CallTrace::active()) {
    CallTrace::sinkCall(callOf("setGradationAdjustmentDuringPrinting", value));
  }
  return CountingDynamicSink::setGradationAdjustmentDuringPrinting(value);
}

bool TracingDfdSink::setDFDSetting(int setting, int value) {
  if (CallTrace::active()) {
    CallTrace::sinkCall(callOf("setDFDSetting", setting, value));
  }
  return CountingDfdSink::setDFDSetting(setting, value);
}

void CallTrace::begin() {
  const std::lock_guard<std::mutex> guard(trace().mutex);
  trace().calls.clear();
  persist::clearCallLog();
  engineinfo::takeCallLog();
  dus::takeCallLog();
  persist::setCallLogging(true);
  engineinfo::setCallLogging(true);
  dus::setCallLogging(true);
  dus::enableAllTraceLevels();
  // Set last, once the old entries are gone and logging is on, so a sink call is recorded only
  // into a prepared trace.
  gActive = true;
}

bool CallTrace::active() { return gActive.load(std::memory_order_relaxed); }

void CallTrace::sinkCall(const std::string& call) {
  const std::lock_guard<std::mutex> guard(trace().mutex);
  // Taken in before the sink call is appended, so platform calls that led up to it stand ahead of
  // it in the sequence.
  takePlatformCalls(trace().calls);
  trace().calls.push_back("sink " + call);
}

std::vector<std::string> CallTrace::end() {
  const std::lock_guard<std::mutex> guard(trace().mutex);
  gActive = false;
  // Picks up the platform calls made after the last sink call, or all of them if the operation
  // reached no sink.
  takePlatformCalls(trace().calls);
  persist::setCallLogging(false);
  engineinfo::setCallLogging(false);
  dus::setCallLogging(false);
  dus::disableAllTraceLevels();
  // Moves the calls out from under the lock; begin() clears the vector before it is used again.
  return std::move(trace().calls);
}

// Each side runs once untraced first, as the counts warm up, so that what a
// first call does once (a table built) is left out of both.
bool compareCallTraces(std::ostream& out) {
  bool same = true;
  for (const CountedOperation& operation : countedOperations()) {
    // Loaded once per operation, so the baseline runs on the model as the module's two runs left
    // it.
    World::instance().use(operation.shape);
    operation.beforeModule();
    operation.module();
    const std::vector<std::string> module = traced(operation.module);
    operation.afterModule();
    operation.beforeBaseline();
    operation.baseline();
    const std::vector<std::string> baseline = traced(operation.baseline);
    operation.afterBaseline();
    if (module == baseline) {
      out << operation.name << ": the same " << module.size() << " calls\n";
      // A difference does not stop the loop either: later operations are still compared and
      // reported.
      continue;
    }
    same = false;
    out << operation.name << ": module and baseline differ\n";
    printDifference(out, module, baseline);
  }
  // With nothing registered the loop leaves same at true, so an empty list has to be turned into a
  // failure here.
  if (countedOperations().empty()) {
    out << "No operation to compare\n";
    return false;
  }
  out << (same ? "Every operation: the same calls in the same order\n"
               : "Module and baseline differ in their calls\n");
  return same;
}

}  // namespace vm::bench
