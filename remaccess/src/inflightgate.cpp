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

// The common case takes no lock: one atomic count in and one look at the gate.
bool InFlightGate::enter() {
  mPasses.fetch_add(1);
  if (mOpen.load()) {
    return true;
  }
  // Refused: counted out again, and a retire waiting for the count told.
  mPasses.fetch_sub(1);
  const std::lock_guard<std::mutex> guard(mMutex);
  mLeft.notify_all();
  return false;
}

std::shared_ptr<void> InFlightGate::leave() {
  mPasses.fetch_sub(1);
  if (mOpen.load()) {
    return nullptr;
  }
  // Closed: a retire may wait for this pass, or this thread is the one whose
  // own retire left the owner here.
  const std::lock_guard<std::mutex> guard(mMutex);
  mLeft.notify_all();
  if (mUnwindingThread != std::this_thread::get_id() || heldByThisThread() != 0) {
    return nullptr;
  }
  mUnwindingThread = std::thread::id();
  return std::move(mOwnerWhileUnwinding);
}

int InFlightGate::heldByThisThread() const {
  int held = 0;
  for (const Pass* pass = tInnermostPass; pass != nullptr; pass = pass->mOuter) {
    held += &pass->mGate == this ? 1 : 0;
  }
  return held;
}

// A setter that waits here is waiting for a sink call on another thread; the
// trace tells a bench why a sink replacement does not return.
void InFlightGate::retire(const std::shared_ptr<void>& owner) {
  std::unique_lock<std::mutex> lock(mMutex);
  mOpen.store(false);
  const int own = heldByThisThread();
  const int others = mPasses.load() - own;
  if (others != 0) {
    lock.unlock();
    VM_TRACE3(VM_SITE("zel::dvcprx::vosk_morvek::InFlightGate::retire"),
              "Waiting for %d calls still running in the retired settings object", others);
    lock.lock();
  }
  mLeft.wait(lock, [this, own] { return mPasses.load() == own; });
  if (own != 0) {
    mOwnerWhileUnwinding = owner;
    mUnwindingThread = std::this_thread::get_id();
  }
}

}  // namespace zel::dvcprx::vosk_morvek
