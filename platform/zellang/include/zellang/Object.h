#pragma once

// The language library's usual object base: one re-entrant monitor per object.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "zellang/IObject.h"

namespace zel::lang {

// The usual base of the library's objects: implements IObject with one
// re-entrant monitor per object. Objects are not assignable; a copy gets a
// monitor of its own.
class Object : public virtual IObject {
 public:
  Object();
  Object(const Object& other);
  ~Object() override;

  void wait(unsigned timeout, unsigned channel) const override;
  void waitTimed(unsigned& timeout, unsigned channel) const override;
  void notify(unsigned channel) const override;
  void notifyAll(unsigned channel) const override;
  void acquire(unsigned timeout) const override;
  void acquireRead(unsigned timeout) const override;
  void acquireWrite(unsigned timeout) const override;
  void release(unsigned count) const override;
  void releaseRead(unsigned count) const override;
  void releaseWrite(unsigned count) const override;
  bool attempt(unsigned timeout) const override;
  int nofAcquired() const override;
  bool equals(const IObject& other) const override;
  bool less(const IObject& other) const override;
  std::string toString() const override;

 private:
  // Virtual and private, so that no object of the library is ever assigned,
  // not even through a base reference. Every derived class's own implicit
  // assignment hides them, which is the point: silence that warning here.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
#endif
  virtual Object& operator=(const IObject& other);
  virtual Object& operator=(const Object& other);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

 protected:
  // Whether the object's state holds together; derived classes refine it.
  virtual bool invariant() const;

 private:
  bool takeMonitor(std::unique_lock<std::mutex>& guard, unsigned timeout) const;
  void giveBack(unsigned count) const;
  // Waits on the channel with the monitor given up; returns the time left.
  unsigned waitOnChannel(unsigned timeout, unsigned channel) const;

  mutable std::mutex mMutex;
  mutable std::condition_variable mChanged;
  mutable std::thread::id mOwner;
  mutable int mDepth = 0;
  // Notifications so far, per channel; a waiter wakes when its channel's count moves.
  mutable std::map<unsigned, std::uint64_t> mNotifications;
};

}  // namespace zel::lang
