#pragma once

// The readers-writer lock of the persistence stand-in's process-wide model.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zel::ctlrsvc::persistlib::detail {

// The readers-writer lock of the process-wide model. Readers come from every
// connector thread at once, so a reader writes only a counter of its own
// thread's slot (threads beyond the slot count share one, which is still
// correct) and reads the writer flag, which changes only when a writer comes.
// A thread that already holds the read lock takes it again without looking at
// the writer flag: a waiting writer then cannot block a nested read, because
// it waits for the outer one anyway. A writer waits until no slot counts a
// reader; readers that come while a writer is in or waiting step back until
// it has left.
//
// The nesting depth is kept per thread for this one lock, hence one instance
// per process. The function names are the ones std::shared_lock and
// std::unique_lock expect. A lock is released on the thread that took it.
// Taking the read lock while holding the write lock, or the write lock while
// holding the read lock, never returns (as with std::shared_mutex).
class ModelLock {
 public:
  // Never destroyed: handles held by statics of other libraries may outlive
  // this library's static destruction.
  static ModelLock& instance();

  ModelLock(const ModelLock&) = delete;
  ModelLock& operator=(const ModelLock&) = delete;

  void lock_shared();
  void unlock_shared();
  void lock();
  void unlock();

  // A writer holds the lock or waits for it (for tests that need a writer waiting).
  bool writerPending() const;

  static constexpr std::size_t kSlots = 64;

 private:
  // Padded to two cache lines: readers of neighbouring slots must write
  // neither to one line nor to a pair of lines the prefetcher fetches together.
  struct alignas(128) Slot {
    std::atomic<std::uint32_t> readers{0};
  };

  ModelLock() = default;

  void leaveSlot(Slot& slot);
  bool noReaders() const;

  Slot mSlots[kSlots];
  alignas(128) std::atomic<bool> mWriter{false};
  alignas(128) std::mutex mWriterTurn;  // one writer at a time
  // Guards no data: it orders the waits on mChanged against the changes of
  // mWriter and of the slots, so that no wake-up is lost.
  std::mutex mWaitMutex;
  std::condition_variable mChanged;
};

}  // namespace zel::ctlrsvc::persistlib::detail
