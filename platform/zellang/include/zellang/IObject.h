#pragma once

// The root interface of the language library's objects: a monitor, identity and
// a text form.

#include <string>

namespace zel::lang {

// The root of the language library's objects: a monitor, identity comparison
// and a text form. Every operation is const, so that the monitor can be used
// on objects handed around by const reference.
//
// Time-outs are in milliseconds; getInfinite() waits without limit. The
// channel of wait and notify lets one monitor carry several conditions.
class IObject {
 public:
  virtual ~IObject() = default;

  // Releases the monitor (which the caller holds), waits for a notification
  // on the channel or for the time-out, and takes the monitor back at its
  // former depth.
  virtual void wait(unsigned timeout, unsigned channel) const = 0;
  // As wait; timeout is left with the time that remained (0 on a time-out).
  virtual void waitTimed(unsigned& timeout, unsigned channel) const = 0;
  virtual void notify(unsigned channel) const = 0;
  virtual void notifyAll(unsigned channel) const = 0;

  // Takes the monitor, waiting at most the time-out; raises std::runtime_error
  // when it runs out. The monitor is re-entrant; reading and writing share it.
  virtual void acquire(unsigned timeout) const = 0;
  virtual void acquireRead(unsigned timeout) const = 0;
  virtual void acquireWrite(unsigned timeout) const = 0;
  // Gives back that many holds of the calling thread; raises std::logic_error
  // when it holds fewer.
  virtual void release(unsigned count) const = 0;
  virtual void releaseRead(unsigned count) const = 0;
  virtual void releaseWrite(unsigned count) const = 0;
  // As acquire, but reports a time-out as false.
  virtual bool attempt(unsigned timeout) const = 0;
  // How many holds the monitor's owner has (0 when free).
  virtual int nofAcquired() const = 0;

  // Identity and its order.
  virtual bool equals(const IObject& other) const = 0;
  virtual bool less(const IObject& other) const = 0;
  virtual std::string toString() const = 0;

  // The time-out that never runs out.
  static unsigned getInfinite();

 protected:
  IObject() = default;
  IObject(const IObject&) = default;
  IObject& operator=(const IObject&) = default;
};

}  // namespace zel::lang
