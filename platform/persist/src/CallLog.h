#pragma once

// The persistence stand-in's count and log of the calls made through its public
// interface, and the fault injected into one of them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The count and the log of the calls made through the public interface, and
// the injected fault. The module's benchmarks compare its calls against direct
// calls of the stand-in, so a call costs one load and one relaxed increment
// unless logging is on or a fault is armed; only then is the line made. The
// count is kept in slots per thread, so that threads calling at once do not
// contend for one counter; count() adds them up.
namespace zel::ctlrsvc::persistlib::detail {

class CallLog {
 public:
  // Counts one call; describe() makes its log line. Raises PersistError when
  // this is the call the armed fault names.
  template <typename Describe>
  static void record(const Describe& describe) {
    if (!mWatching.load(std::memory_order_relaxed)) {
      countOne();
      return;
    }
    recordWatched(describe());
  }

  static std::uint64_t count();
  static std::vector<std::string> lines();
  static std::vector<std::string> linesFrom(std::size_t first);
  static void clearLines();
  static void setLogging(bool on);
  static void failAt(std::uint64_t callsFromNow);
  static void actAt(std::uint64_t callsFromNow, std::function<void()> action);
  // Count zero, no lines, logging off, no fault, no action.
  static void reset();

 private:
  static constexpr std::size_t kSlots = 64;
  struct alignas(64) Slot {
    std::atomic<std::uint64_t> count{0};
  };

  static void countOne();
  static void recordWatched(const std::string& line);
  static void updateWatching();

  static Slot mSlots[kSlots];
  static std::atomic<bool> mWatching;
};

}  // namespace zel::ctlrsvc::persistlib::detail
