// The persistence stand-in's call count, call log and injected fault.
#include "CallLog.h"

#include <mutex>
#include <utility>

#include "persistlib/Resource.h"

namespace zel::ctlrsvc::persistlib::detail {
namespace {

// Counts calls in slots spread over the threads and, while logging is on or a fault or action is
// armed, takes each recorded call through one mutex that guards the lines and the armed call
// numbers. The setters change that state under the mutex and then refresh mWatching, which
// record() reads without a lock to choose between the bare increment and the watched path.
struct WatchState {
  std::mutex mutex;
  bool logging = false;
  std::uint64_t failAt = 0;  // the absolute call number that raises; 0: none
  std::uint64_t actAt = 0;   // the absolute call number that runs action; 0: none
  std::function<void()> action;
  std::vector<std::string> lines;
};

WatchState& watchState() {
  static WatchState* state = new WatchState;  // handles destroyed at exit may still call in
  return *state;
}

}  // namespace

CallLog::Slot CallLog::mSlots[CallLog::kSlots];
std::atomic<bool> CallLog::mWatching{false};

void CallLog::countOne() {
  static std::atomic<std::size_t> next{0};
  // A thread takes its slot at its first call and keeps it. The 65th thread gets 64 % 64 = 0 and
  // shares slot 0 with the first, which is why the increment is atomic.
  thread_local const std::size_t slot = next.fetch_add(1, std::memory_order_relaxed) % kSlots;
  mSlots[slot].count.fetch_add(1, std::memory_order_relaxed);
}

// The action runs without the watch lock: it may make calls of its own, or
// wait for another thread that does.
void CallLog::recordWatched(const std::string& line) {
  WatchState& state = watchState();
  std::function<void()> action;
  bool failing = false;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // Counted before the total is read, so that the call includes itself: after 10 calls failAt(1)
    // stores 11, and the next call reads 11.
    countOne();
    const std::uint64_t call = count();
    if (state.logging) {
      state.lines.push_back(line);
    }
    // At or past the number, not equal to it: a thread that read mWatching before the arming
    // counts without the lock and can carry the total past the armed number unseen.
    if (state.actAt != 0 && call >= state.actAt) {
      // Taken out together with its number, so that it runs once even when it makes recorded calls
      // itself.
      action = std::exchange(state.action, nullptr);
      state.actAt = 0;
    }
    if (state.failAt != 0 && call >= state.failAt) {
      failing = true;
      state.failAt = 0;
    }
    updateWatching();
  }
  // With both armed for the same call, the action runs first and the fault is raised after it.
  if (action) {
    action();
  }
  if (failing) {
    throw PersistError("persistence fault injected at " + line);
  }
}

// The caller holds the watch mutex.
void CallLog::updateWatching() {
  const WatchState& state = watchState();
  mWatching.store(state.logging || state.failAt != 0 || state.actAt != 0,
                  std::memory_order_relaxed);
}

std::uint64_t CallLog::count() {
  std::uint64_t total = 0;
  for (const Slot& slot : mSlots) {
    total += slot.count.load(std::memory_order_relaxed);
  }
  return total;
}

std::vector<std::string> CallLog::lines() {
  WatchState& state = watchState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.lines;
}

std::vector<std::string> CallLog::linesFrom(std::size_t first) {
  WatchState& state = watchState();
  std::lock_guard<std::mutex> lock(state.mutex);
  // A start past the end gives no lines instead of an iterator outside the vector.
  if (first >= state.lines.size()) {
    return {};
  }
  return {state.lines.begin() + static_cast<std::ptrdiff_t>(first), state.lines.end()};
}

void CallLog::clearLines() {
  WatchState& state = watchState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.lines.clear();
}

void CallLog::setLogging(bool on) {
  WatchState& state = watchState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.logging = on;
  updateWatching();
}

void CallLog::failAt(std::uint64_t callsFromNow) {
  WatchState& state = watchState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.failAt = callsFromNow == 0 ? 0 : count() + callsFromNow;
  updateWatching();
}

void CallLog::actAt(std::uint64_t callsFromNow, std::function<void()> action) {
  WatchState& state = watchState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.actAt = callsFromNow == 0 ? 0 : count() + callsFromNow;
  state.action = state.actAt == 0 ? nullptr : std::move(action);
  updateWatching();
}

void CallLog::reset() {
  WatchState& state = watchState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.logging = false;
  state.failAt = 0;
  state.actAt = 0;
  state.action = nullptr;
  state.lines.clear();
  for (Slot& slot : mSlots) {
    slot.count.store(0, std::memory_order_relaxed);
  }
  updateWatching();
}

}  // namespace zel::ctlrsvc::persistlib::detail
