#include "inflightgate.h"

#include <utility>

#include "interfaces/reporting.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

constexpr const char* kSourceName =
    "dvcprx/morvek/dvcstatus/vosk_morvek/remaccess/src/inflightgate";

// The passes the calling thread holds, innermost first, of any gate: a pass
// lives on its thread's stack, so the chain is the thread's own.
thread_local const InFlightGate::Pass* tInnermostPass = nullptr;

}  // namespace

InFlightGate::Pass::Pass(InFlightGate& gate)
    : mGate(gate), mOuter(tInnermostPass), mAdmitted(gate.enter()) {
  if (mAdmitted) {
    tInnermostPass = this;
  }
}

// The owner kept for the unwinding may be the last reference to the object
// that holds the gate: it goes at the very end, after the gate is let go.
InFlightGate::Pass::~Pass() {
  if (!mAdmitted) {
    return;
  }
  tInnermostPass = mOuter;
  const std::shared_ptr<void> lastOwner = mGate.leave();
}

// The common case takes no lock: one atomic count in, which also tells
// whether the gate was still open.
bool InFlightGate::enter() {
  if ((mState.fetch_add(kPass) & kClosed) == 0) {
    return true;
  }
  // Refused: counted out again under the lock, where retire reads the count.
  const std::lock_guard<std::mutex> guard(mMutex);
  mState.fetch_sub(kPass);
  mLeft.notify_all();
  return false;
}

std::shared_ptr<void> InFlightGate::leave() {
  unsigned state = mState.load();
  while ((state & kClosed) == 0) {
    if (mState.compare_exchange_weak(state, state - kPass)) {
      return nullptr;
    }
  }
  // Closed: counted out under the lock, so that a waiting retire returns only
  // once this pass has let go of the gate. Or this thread is the one whose
  // own retire left the owner here.
  const std::lock_guard<std::mutex> guard(mMutex);
  mState.fetch_sub(kPass);
  mLeft.notify_all();
  if (mUnwindingThread != std::this_thread::get_id() || heldByThisThread() != 0) {
    return nullptr;
  }
  mUnwindingThread = std::thread::id();
  return std::move(mOwnerWhileUnwinding);
}

unsigned InFlightGate::heldByThisThread() const {
  unsigned held = 0;
  for (const Pass* pass = tInnermostPass; pass != nullptr; pass = pass->mOuter) {
    held += &pass->mGate == this ? 1U : 0U;
  }
  return held;
}

// A setter that waits here is waiting for a sink call on another thread; the
// trace tells a bench why a sink replacement does not return.
void InFlightGate::retire(const std::shared_ptr<void>& owner) {
  std::unique_lock<std::mutex> lock(mMutex);
  const unsigned own = heldByThisThread();
  const unsigned others = passesIn(mState.fetch_or(kClosed)) - own;
  if (others != 0) {
    lock.unlock();
    VM_TRACE3(VM_SITE("zel::dvcprx::vosk_morvek::InFlightGate::retire"),
              "Waiting for %u calls still running in the retired settings object", others);
    lock.lock();
  }
  mLeft.wait(lock, [this, own] { return passesIn(mState.load()) == own; });
  if (own != 0) {
    mOwnerWhileUnwinding = owner;
    mUnwindingThread = std::this_thread::get_id();
  }
}

}  // namespace zel::dvcprx::vosk_morvek
