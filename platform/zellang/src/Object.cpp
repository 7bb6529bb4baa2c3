// The object base's re-entrant monitor and its waits.
#include "zellang/Object.h"

#include <chrono>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace zel::lang {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// The largest unsigned value is reserved as the mark for waiting without limit, so it can't serve
// as a real time-out.
unsigned IObject::getInfinite() { return std::numeric_limits<unsigned>::max(); }

Object::Object() = default;

// Passes on only the base; the monitor members start fresh, so a copy of a held object is free.
Object::Object(const Object& other) : IObject(other) {}

Object::~Object() = default;

Object& Object::operator=(const IObject&) { return *this; }

Object& Object::operator=(const Object&) { return *this; }

bool Object::invariant() const { return true; }

// The caller must hold mMutex through guard; the waits below release it while they sleep.
bool Object::takeMonitor(std::unique_lock<std::mutex>& guard, unsigned timeout) const {
  const auto self = std::this_thread::get_id();
  if (mDepth > 0 && mOwner == self) {
    ++mDepth;
    return true;
  }
  const auto isFree = [this] { return mDepth == 0; };
  if (timeout == getInfinite()) {
    mChanged.wait(guard, isFree);
  } else if (!mChanged.wait_for(guard, std::chrono::milliseconds(timeout), isFree)) {
    return false;
  }
  mOwner = self;
  mDepth = 1;
  return true;
}

// With a depth of 3, a count of 2 leaves the monitor held at depth 1; only reaching zero frees it
// and wakes waiters.
void Object::giveBack(unsigned count) const {
  std::lock_guard<std::mutex> guard(mMutex);
  if (mDepth <= 0 || mOwner != std::this_thread::get_id() ||
      count > static_cast<unsigned>(mDepth)) {
    throw std::logic_error("monitor released by a thread not holding it that often");
  }
  mDepth -= static_cast<int>(count);
  if (mDepth == 0) {
    mOwner = std::thread::id();
    mChanged.notify_all();
  }
}

unsigned Object::waitOnChannel(unsigned timeout, unsigned channel) const {
  std::unique_lock<std::mutex> guard(mMutex);
  if (mDepth <= 0 || mOwner != std::this_thread::get_id()) {
    throw std::logic_error("wait on a monitor the thread does not hold");
  }
  const int depth = mDepth;
  // Read before the monitor is given up, so a notification sent straight after that still changes
  // the count and isn't lost.
  const std::uint64_t seen = mNotifications[channel];
  mDepth = 0;
  mOwner = std::thread::id();
  mChanged.notify_all();

  const auto notified = [this, channel, seen] { return mNotifications[channel] != seen; };
  const auto start = Clock::now();
  if (timeout == getInfinite()) {
    mChanged.wait(guard, notified);
  } else {
    mChanged.wait_for(guard, std::chrono::milliseconds(timeout), notified);
  }
  // The monitor is retaken even after a time-out, and this wait has no limit, so the call can last
  // longer than its time-out.
  mChanged.wait(guard, [this] { return mDepth == 0; });
  mOwner = std::this_thread::get_id();
  mDepth = depth;

  if (timeout == getInfinite()) {
    return timeout;
  }
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  const auto left = static_cast<long long>(timeout) - waited.count();
  // Includes the time spent retaking the monitor: of 1000 ms, 300 spent leaves 700, and 1200 spent
  // gives 0.
  return left > 0 ? static_cast<unsigned>(left) : 0U;
}

void Object::wait(unsigned timeout, unsigned channel) const { waitOnChannel(timeout, channel); }

void Object::waitTimed(unsigned& timeout, unsigned channel) const {
  timeout = waitOnChannel(timeout, channel);
}

// Needs no hold on the monitor. The count moves for everyone waiting on the channel, so all of
// them wake, which is why notifyAll can simply forward here.
void Object::notify(unsigned channel) const {
  std::lock_guard<std::mutex> guard(mMutex);
  ++mNotifications[channel];
  mChanged.notify_all();
}

void Object::notifyAll(unsigned channel) const { notify(channel); }

void Object::acquire(unsigned timeout) const {
  if (!attempt(timeout)) {
    throw std::runtime_error("monitor not acquired within the time-out");
  }
}

void Object::acquireRead(unsigned timeout) const { acquire(timeout); }

void Object::acquireWrite(unsigned timeout) const { acquire(timeout); }

void Object::release(unsigned count) const { giveBack(count); }

void Object::releaseRead(unsigned count) const { giveBack(count); }

void Object::releaseWrite(unsigned count) const { giveBack(count); }

bool Object::attempt(unsigned timeout) const {
  std::unique_lock<std::mutex> guard(mMutex);
  return takeMonitor(guard, timeout);
}

int Object::nofAcquired() const {
  std::lock_guard<std::mutex> guard(mMutex);
  return mDepth;
}

bool Object::equals(const IObject& other) const { return this == &other; }

// std::less gives a total order even for pointers to unrelated objects, which the built-in <
// doesn't guarantee.
bool Object::less(const IObject& other) const { return std::less<const IObject*>()(this, &other); }

std::string Object::toString() const {
  std::ostringstream out;
  out << "Object@" << static_cast<const void*>(this);
  return out.str();
}

}  // namespace zel::lang
