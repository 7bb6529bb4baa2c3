// The module's counted holds of its active-object lock, and the test that
// tells a sink setter whether it may wait.

#include "modulelock.h"

#include "inflightgate.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

// The module's own holds of the active-object lock on this thread.
thread_local unsigned tHolds = 0;

}  // namespace

ModuleLock::ModuleLock(const std::shared_ptr<iface::ao::IActiveObject>& activeObject)
    : mLock(activeObject), mHeld(true) {
  ++tHolds;
}

ModuleLock::~ModuleLock() {
  if (mHeld) {
    --tHolds;
  }
}

void ModuleLock::unlock() {
  mLock.unlock();
  mHeld = false;
  --tHolds;
}

bool ModuleLock::isHeldHere() { return tHolds != 0; }

bool mayWaitForSinkCalls() { return !InFlightGate::holdsAnyPass() && !ModuleLock::isHeldHere(); }

}  // namespace zel::dvcprx::vosk_morvek
