// The in-flight gate's passes in and out and its retirement; the invariants
// they keep are listed in inflightgate.h.

#include "inflightgate.h"

#include <utility>

#include "interfaces/reporting.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

constexpr const char* kSourceName =
    "dvcprx/morvek/dvcstatus/vosk_morvek/remaccess/src/inflightgate";

// The passes of any gate the calling thread holds: a retire on a thread
// inside a sink call must not wait. Counted only for admitted passes.
thread_local unsigned tPassesHeld = 0;

}  // namespace

InFlightGate::Pass::Pass(InFlightGate& gate)
    : mGate(gate), mPassesHeld(gate.enter() ? &tPassesHeld : nullptr) {
  if (mPassesHeld != nullptr) {
    ++*mPassesHeld;
  }
}

// The owner kept by a retire that did not wait may be the last reference to
// the object that holds the gate: it goes at the very end, after the gate is
// let go.
InFlightGate::Pass::~Pass() {
  if (mPassesHeld == nullptr) {
    return;
  }
  --*mPassesHeld;
  const std::shared_ptr<void> lastOwner = mGate.leave();
}

// The common case takes no lock: one compare-exchange in, one out (see the
// numbered list in the header).
bool InFlightGate::enter() {
  unsigned state = mState.load();
  while ((state & kClosed) == 0) {
    if (mState.compare_exchange_weak(state, state + kPass)) {
      return true;
    }
  }
  return false;
}

std::shared_ptr<void> InFlightGate::leave() {
  unsigned state = mState.load();
  while ((state & kClosed) == 0) {
    if (mState.compare_exchange_weak(state, state - kPass)) {
      return nullptr;
    }
  }
  const std::lock_guard<std::mutex> guard(mMutex);
  if (passesIn(mState.fetch_sub(kPass)) != 1) {
    return nullptr;
  }
  mLeft.notify_all();
  return std::move(mOwnerWhileRunning);
}

void InFlightGate::close() {
  const std::lock_guard<std::mutex> guard(mMutex);
  mState.fetch_or(kClosed);
}

bool InFlightGate::holdsAnyPass() { return tPassesHeld != 0; }

// A setter that waits here is waiting for a sink call on another thread; the
// trace tells an engineer debugging the connector why a sink replacement does
// not return.
bool InFlightGate::retire(const std::shared_ptr<void>& owner, bool mayWait) {
  std::unique_lock<std::mutex> lock(mMutex);
  const unsigned running = passesIn(mState.fetch_or(kClosed));
  if (running == 0) {
    return true;
  }
  if (!mayWait || tPassesHeld != 0) {
    mOwnerWhileRunning = owner;
    return false;
  }
  lock.unlock();
  VM_TRACE3(VM_SITE(VM_FUNCTION(InFlightGate::retire)),
            "Waiting for %u calls still running in the retired settings object", running);
  lock.lock();
  mLeft.wait(lock, [this] { return passesIn(mState.load()) == 0; });
  return true;
}

}  // namespace zel::dvcprx::vosk_morvek
