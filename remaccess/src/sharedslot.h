#pragma once

#include <atomic>
#include <boost/noncopyable.hpp>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace zel::dvcprx::vosk_morvek {

// Holds the current one of a replaceable object for readers on any thread,
// without a lock on the reading side (the library's atomic shared-pointer
// operations take a mutex on every load). A reader counts itself in, loads
// the plain pointer, takes a reference from the object itself (T derives from
// std::enable_shared_from_this) and counts itself out. A replacement swaps the
// owning reference under a mutex of its own and then waits until no reader is
// between its load and its reference before it hands the previous object
// back, so the previous one cannot go while a reader still has only its
// pointer. That stretch calls nothing and takes no lock, so the wait is short
// and cannot meet a reader that waits in turn.
template <typename T>
class SharedSlot : private boost::noncopyable {
 public:
  std::shared_ptr<T> load() const {
    mReaders.fetch_add(1);
    T* const current = mCurrent.load();
    std::shared_ptr<T> taken =
        current == nullptr ? std::shared_ptr<T>() : current->shared_from_this();
    mReaders.fetch_sub(1);
    return taken;
  }

  // The previous object, which no reader can reach any more.
  std::shared_ptr<T> exchange(std::shared_ptr<T> replacement) {
    std::shared_ptr<T> previous;
    {
      const std::lock_guard<std::mutex> guard(mReplacing);
      previous = std::exchange(mOwner, std::move(replacement));
      mCurrent.store(mOwner.get());
    }
    while (mReaders.load() != 0) {
      std::this_thread::yield();
    }
    return previous;
  }

 private:
  mutable std::atomic<int> mReaders{0};
  std::atomic<T*> mCurrent{nullptr};
  std::mutex mReplacing;
  std::shared_ptr<T> mOwner;
};

}  // namespace zel::dvcprx::vosk_morvek
