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

InFlightGate::Pass::Pass(InFlightGate& gate) : mGate(gate), mAdmitted(gate.enter()) {
  if (mAdmitted) {
    ++tPassesHeld;
  }
}

// The owner kept by a retire that did not wait may be the last reference to
// the object that holds the gate: it goes at the very end, after the gate is
// let go.
InFlightGate::Pass::~Pass() {
  if (!mAdmitted) {
    return;
  }
  --tPassesHeld;
  const std::shared_ptr<void> lastOwner = mGate.leave();
}

bool InFlightGate::enter() {
  const std::lock_guard<std::mutex> guard(mMutex);
  if (mClosed.load()) {
    return false;
  }
  ++mPasses;
  return true;
}

std::shared_ptr<void> InFlightGate::leave() {
  const std::lock_guard<std::mutex> guard(mMutex);
  if (--mPasses != 0 || !mClosed.load()) {
    return nullptr;
  }
  mLeft.notify_all();
  return std::move(mOwnerWhileRunning);
}

// A setter that waits here is waiting for a sink call on another thread; the
// trace tells a bench why a sink replacement does not return.
bool InFlightGate::retire(const std::shared_ptr<void>& owner, bool mayWait) {
  std::unique_lock<std::mutex> lock(mMutex);
  mClosed.store(true);
  if (mPasses == 0) {
    return true;
  }
  if (!mayWait || tPassesHeld != 0) {
    mOwnerWhileRunning = owner;
    return false;
  }
  const unsigned running = mPasses;
  lock.unlock();
  VM_TRACE3(VM_SITE("zel::dvcprx::vosk_morvek::InFlightGate::retire"),
            "Waiting for %u calls still running in the retired settings object", running);
  lock.lock();
  mLeft.wait(lock, [this] { return mPasses == 0; });
  return true;
}

}  // namespace zel::dvcprx::vosk_morvek
