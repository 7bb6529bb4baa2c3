#pragma once

// SharedSlot: the current one of a replaceable object, shared with readers on
// any thread.

#include <boost/noncopyable.hpp>
#include <memory>
#include <mutex>
#include <utility>

namespace zel::dvcprx::vosk_morvek {

// Holds the current one of a replaceable object for readers on any thread.
// A reader copies the owning pointer and a replacement swaps it, each in a
// critical section of a few instructions that calls nothing and waits for
// nothing: a replacement is held off at most by the copies already under way,
// never by a stream of readers, and a reader's copy keeps its object alive
// for as long as the reader uses it.
template <typename T>
class SharedSlot : private boost::noncopyable {
 public:
  std::shared_ptr<T> load() const {
    const std::lock_guard<std::mutex> guard(mMutex);
    return mCurrent;
  }

  // The previous object; readers that copied it before keep their copies.
  std::shared_ptr<T> exchange(std::shared_ptr<T> replacement) {
    const std::lock_guard<std::mutex> guard(mMutex);
    return std::exchange(mCurrent, std::move(replacement));
  }

 private:
  mutable std::mutex mMutex;
  std::shared_ptr<T> mCurrent;
};

}  // namespace zel::dvcprx::vosk_morvek
