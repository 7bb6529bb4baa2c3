// The readers-writer lock of the persistence stand-in's model.
#include "ModelLock.h"

namespace zel::ctlrsvc::persistlib::detail {
namespace {

constexpr std::size_t kNoSlot = ModelLock::kSlots;

// What a thread knows of its own hold on the model lock. Initialised by a
// constant, so that reaching it needs no initialisation check; the slot is
// given at the first read lock.
struct ReaderState {
  std::size_t slot = kNoSlot;
  unsigned depth = 0;  // read locks this thread holds
};

thread_local ReaderState tReader;

std::size_t nextSlot() {
  static std::atomic<std::size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed) % ModelLock::kSlots;
}

}  // namespace

ModelLock& ModelLock::instance() {
  static ModelLock* lock = new ModelLock;  // see the declaration
  return *lock;
}

// The slot is counted before the writer flag is read, and a writer sets the
// flag before it reads the slots (both sequentially consistent): of a reader
// and a writer coming at once, at least one sees the other.
void ModelLock::lock_shared() {
  ReaderState& reader = tReader;
  if (reader.depth++ > 0) {
    return;
  }
  if (reader.slot == kNoSlot) {
    reader.slot = nextSlot();
  }
  Slot& slot = mSlots[reader.slot];
  while (true) {
    slot.readers.fetch_add(1, std::memory_order_seq_cst);
    if (!mWriter.load(std::memory_order_seq_cst)) {
      return;
    }
    leaveSlot(slot);
    std::unique_lock<std::mutex> wait(mWaitMutex);
    mChanged.wait(wait, [this] { return !mWriter.load(std::memory_order_seq_cst); });
  }
}

void ModelLock::unlock_shared() {
  ReaderState& reader = tReader;
  if (--reader.depth > 0) {
    return;
  }
  leaveSlot(mSlots[reader.slot]);
}

// A writer waiting for this slot to empty is woken; a writer that comes later
// sees the slot empty by itself.
void ModelLock::leaveSlot(Slot& slot) {
  if (slot.readers.fetch_sub(1, std::memory_order_seq_cst) != 1 ||
      !mWriter.load(std::memory_order_seq_cst)) {
    return;
  }
  const std::lock_guard<std::mutex> wait(mWaitMutex);
  mChanged.notify_all();
}

void ModelLock::lock() {
  mWriterTurn.lock();
  mWriter.store(true, std::memory_order_seq_cst);
  // Every reader that comes from here on sees the flag and steps back.
  if (noReaders()) {
    return;
  }
  std::unique_lock<std::mutex> wait(mWaitMutex);
  mChanged.wait(wait, [this] { return noReaders(); });
}

void ModelLock::unlock() {
  {
    const std::lock_guard<std::mutex> wait(mWaitMutex);
    mWriter.store(false, std::memory_order_seq_cst);
  }
  mChanged.notify_all();
  mWriterTurn.unlock();
}

bool ModelLock::writerPending() const { return mWriter.load(std::memory_order_seq_cst); }

bool ModelLock::noReaders() const {
  for (const Slot& slot : mSlots) {
    if (slot.readers.load(std::memory_order_seq_cst) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace zel::ctlrsvc::persistlib::detail
