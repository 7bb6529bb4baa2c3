#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

namespace zel::ctlrsvc::persistlib::detail {

// A readers-writer lock whose readers do not write to a shared cache line:
// each reader thread counts itself in a slot of its own, so readers on many
// threads do not slow each other down. A writer announces itself, then waits
// until every slot is empty; readers arriving meanwhile step back until it is
// done. Read locks must not nest on one thread while a writer may be waiting.
class ReaderSlotsLock {
 public:
  void lock_shared();
  void unlock_shared();
  void lock();
  void unlock();

 private:
  static constexpr std::size_t kSlots = 64;
  struct alignas(64) Slot {
    std::atomic<int> readers{0};
  };

  static std::size_t slotOfThisThread();

  std::array<Slot, kSlots> mSlots{};
  alignas(64) std::atomic<bool> mWriting{false};
  std::mutex mWriters;
};

}  // namespace zel::ctlrsvc::persistlib::detail
