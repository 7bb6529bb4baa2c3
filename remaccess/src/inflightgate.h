#pragma once

#include <atomic>
#include <boost/noncopyable.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zel::dvcprx::vosk_morvek {

// Keeps the calls of one sink-driven object to its sink apart from that
// object's retirement, so that a replaced or removed sink hears nothing once
// its setter has returned, and the object is never destroyed under a call
// still running in it.
//
// Every operation that may call the sink holds a Pass for as long as it runs,
// and asks isOpen() before each sink call. retire() closes the gate (new
// passes are refused, the open test fails from then on) and returns once no
// other thread holds a pass: a sink call that had passed the test before has
// returned by then, and none can follow. It takes no lock of the module, so
// the caller must not hold the active-object lock while it waits.
//
// A thread that holds a pass and retires the gate itself (a sink that
// replaces or removes itself from within its own call) cannot wait for its
// own call. It is not waited for; the gate closes at once, so the sink is
// called no more after the current call returns, and the owner handed to
// retire is kept until that thread's outermost pass leaves: the object is
// destroyed as that call unwinds, never under it. Each operation therefore
// declares its pass first and touches nothing of the object once the pass
// has gone.
class InFlightGate : private boost::noncopyable {
 public:
  class Pass : private boost::noncopyable {
   public:
    explicit Pass(InFlightGate& gate);
    ~Pass();
    // False when the gate was closed: the operation must not reach the sink.
    explicit operator bool() const { return mAdmitted; }

   private:
    InFlightGate& mGate;
    bool mAdmitted;
  };

  // Whether a sink call may still go out; asked by a pass holder before each one.
  bool isOpen() const { return mOpen.load(std::memory_order_acquire); }

  // Closes the gate and waits for the passes of every other thread to leave.
  // owner is the caller's reference to the object the gate belongs to: when
  // the calling thread holds a pass itself, the gate keeps a copy of it until
  // that pass leaves, so the caller may let go of its own at once.
  void retire(const std::shared_ptr<void>& owner);

 private:
  bool enter();
  // The owner kept for this thread's unwinding, once its last pass has left.
  std::shared_ptr<void> leave();
  bool heldBy(std::thread::id thread) const;
  bool heldOnlyBy(std::thread::id thread) const;

  std::atomic<bool> mOpen{true};
  mutable std::mutex mMutex;
  std::condition_variable mLeft;
  // One entry for every pass held, nested ones included.
  std::vector<std::thread::id> mHolders;
  // The reference kept while the retiring thread's own call unwinds.
  std::shared_ptr<void> mOwnerWhileUnwinding;
  std::thread::id mUnwindingThread;
};

}  // namespace zel::dvcprx::vosk_morvek
