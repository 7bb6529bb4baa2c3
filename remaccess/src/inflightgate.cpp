#include "inflightgate.h"

#include <algorithm>
#include <utility>

#include "interfaces/reporting.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

constexpr const char* kSourceName =
    "dvcprx/morvek/dvcstatus/vosk_morvek/remaccess/src/inflightgate";

}  // namespace

InFlightGate::Pass::Pass(InFlightGate& gate) : mGate(gate), mAdmitted(gate.enter()) {}

// The owner kept for the unwinding may be the last reference to the object
// that holds the gate: it goes at the very end, after the gate is let go.
InFlightGate::Pass::~Pass() {
  if (!mAdmitted) {
    return;
  }
  const std::shared_ptr<void> lastOwner = mGate.leave();
}

bool InFlightGate::enter() {
  const std::lock_guard<std::mutex> guard(mMutex);
  if (!isOpen()) {
    return false;
  }
  mHolders.push_back(std::this_thread::get_id());
  return true;
}

std::shared_ptr<void> InFlightGate::leave() {
  const std::thread::id self = std::this_thread::get_id();
  std::shared_ptr<void> lastOwner;
  const std::lock_guard<std::mutex> guard(mMutex);
  mHolders.erase(std::find(mHolders.begin(), mHolders.end(), self));
  if (mUnwindingThread == self && !heldBy(self)) {
    lastOwner = std::move(mOwnerWhileUnwinding);
    mUnwindingThread = std::thread::id();
  }
  mLeft.notify_all();
  return lastOwner;
}

// A setter that waits here is waiting for a sink call on another thread; the
// trace tells a bench why a sink replacement does not return.
void InFlightGate::retire(const std::shared_ptr<void>& owner) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(mMutex);
  mOpen.store(false, std::memory_order_release);
  const auto others = std::count_if(mHolders.begin(), mHolders.end(),
                                    [self](std::thread::id holder) { return holder != self; });
  if (others != 0) {
    lock.unlock();
    VM_TRACE3(VM_SITE("zel::dvcprx::vosk_morvek::InFlightGate::retire"),
              "Waiting for %d calls still running in the retired settings object",
              static_cast<int>(others));
    lock.lock();
  }
  mLeft.wait(lock, [this, self] { return heldOnlyBy(self); });
  if (heldBy(self)) {
    mOwnerWhileUnwinding = owner;
    mUnwindingThread = self;
  }
}

bool InFlightGate::heldBy(std::thread::id thread) const {
  return std::find(mHolders.begin(), mHolders.end(), thread) != mHolders.end();
}

bool InFlightGate::heldOnlyBy(std::thread::id thread) const {
  return std::all_of(mHolders.begin(), mHolders.end(),
                     [thread](std::thread::id holder) { return holder == thread; });
}

}  // namespace zel::dvcprx::vosk_morvek
