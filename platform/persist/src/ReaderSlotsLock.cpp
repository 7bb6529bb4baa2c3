#include "ReaderSlotsLock.h"

#include <thread>

namespace zel::ctlrsvc::persistlib::detail {

std::size_t ReaderSlotsLock::slotOfThisThread() {
  static std::atomic<std::size_t> next{0};
  thread_local const std::size_t slot = next.fetch_add(1, std::memory_order_relaxed) % kSlots;
  return slot;
}

// The reader's increment and the writer's announcement are both sequentially
// consistent, so at least one of them sees the other: either the reader steps
// back or the writer waits for it.
void ReaderSlotsLock::lock_shared() {
  std::atomic<int>& readers = mSlots[slotOfThisThread()].readers;
  for (;;) {
    readers.fetch_add(1, std::memory_order_seq_cst);
    if (!mWriting.load(std::memory_order_seq_cst)) {
      return;
    }
    readers.fetch_sub(1, std::memory_order_seq_cst);
    while (mWriting.load(std::memory_order_acquire)) {
      std::this_thread::yield();
    }
  }
}

void ReaderSlotsLock::unlock_shared() {
  mSlots[slotOfThisThread()].readers.fetch_sub(1, std::memory_order_release);
}

void ReaderSlotsLock::lock() {
  mWriters.lock();
  mWriting.store(true, std::memory_order_seq_cst);
  for (Slot& slot : mSlots) {
    while (slot.readers.load(std::memory_order_seq_cst) != 0) {
      std::this_thread::yield();
    }
  }
}

void ReaderSlotsLock::unlock() {
  mWriting.store(false, std::memory_order_release);
  mWriters.unlock();
}

}  // namespace zel::ctlrsvc::persistlib::detail
