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
// nothing. What holds: the mutex is never held longer than one such section,
// so a replacement is delayed only by the sections of other threads. What
// does not: a std::mutex promises no fairness, so under a steady stream of
// readers a replacement may be let in after readers that came later than it,
// and nothing here bounds how many. A reader's copy keeps its object alive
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

  // The same, and the previous object handed to retired (its add) in the
  // same critical section, so that whoever looks at retired after this
  // replacement finds the object it replaced.
  template <typename Retired>
  std::shared_ptr<T> exchange(std::shared_ptr<T> replacement, Retired& retired) {
    const std::lock_guard<std::mutex> guard(mMutex);
    std::shared_ptr<T> previous = std::exchange(mCurrent, std::move(replacement));
    retired.add(previous);
    return previous;
  }

 private:
  mutable std::mutex mMutex;
  std::shared_ptr<T> mCurrent;
};

}  // namespace zel::dvcprx::vosk_morvek
