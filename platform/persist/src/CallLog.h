#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The count and the log of the calls made through the public interface, and
// the injected fault. The module's benchmarks compare its calls against direct
// calls of the stand-in, so a call costs one relaxed increment and one load
// unless logging is on or a fault is armed; only then is the line made.
namespace zel::ctlrsvc::persistlib::detail {

class CallLog {
 public:
  // Counts one call; describe() makes its log line. Raises PersistError when
  // this is the call the armed fault names.
  template <typename Describe>
  static void record(const Describe& describe) {
    const std::uint64_t call = mCount.fetch_add(1, std::memory_order_relaxed) + 1;
    if (!mWatching.load(std::memory_order_relaxed)) {
      return;
    }
    recordWatched(call, describe());
  }

  static std::uint64_t count();
  static std::vector<std::string> lines();
  static void clearLines();
  static void setLogging(bool on);
  static void failAt(std::uint64_t callsFromNow);
  // Count zero, no lines, logging off, no fault.
  static void reset();

 private:
  static void recordWatched(std::uint64_t call, const std::string& line);
  static void updateWatching();

  static std::atomic<std::uint64_t> mCount;
  static std::atomic<bool> mWatching;
};

}  // namespace zel::ctlrsvc::persistlib::detail
