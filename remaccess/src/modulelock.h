#pragma once

// ModuleLock: the module's hold of its active-object lock, counted per thread.

#include <boost/noncopyable.hpp>
#include <memory>

#include "activeobject/ActiveObject.h"

namespace zel::dvcprx::vosk_morvek {

// Takes the active-object lock as the platform's scoped lock does, and
// counts, for the calling thread, the holds the module itself has taken. A
// sink setter asks that count (with the passes the thread holds) whether it
// may wait: the module knows its own holds, whatever the platform's
// isLocked() means, and a hold the connector took itself is the connector's
// (see the connector guide).
class ModuleLock : private boost::noncopyable {
 public:
  explicit ModuleLock(const std::shared_ptr<iface::ao::IActiveObject>& activeObject);
  ~ModuleLock();

  void unlock();

  // Whether the calling thread is inside one of the module's own holds.
  static bool isHeldHere();

 private:
  iface::ao::IActiveObject::scoped_lock mLock;
  bool mHeld;
};

// Whether a sink setter, a disconnection or an unregistration on the calling
// thread may wait for sink calls running on other threads: the thread holds
// no pass of a sink-driven object and is inside none of the module's holds
// of its lock.
bool mayWaitForSinkCalls();

}  // namespace zel::dvcprx::vosk_morvek
