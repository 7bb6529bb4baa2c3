#pragma once

// InFlightGate: the passes a sink-driven object's calls hold, and the
// retirement that closes the object to new ones.

#include <atomic>
#include <boost/noncopyable.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace zel::dvcprx::vosk_morvek {

// Keeps the calls of one sink-driven object to its sink apart from that
// object's retirement, so that a replaced or removed sink gets no call that
// starts after its setter has returned, the setter never waits where waiting
// could close a cycle, and the object is never destroyed under a call still
// running in it.
//
// Every operation that may call the sink holds a Pass for as long as it runs,
// declared first so that it is let go last, and asks isOpen() before each
// sink call. retire() closes the gate: from then on new passes are refused
// and the open test fails, so no sink call starts in the object any more.
// Then, case by case:
//
// 1. The retiring thread holds no pass of any gate (it is not inside a sink
//    call of either sink-driven object) and the caller says it may wait (it
//    does not hold the module's lock, as the module counts its own holds):
//    retire sleeps until the passes held when it closed the gate have left.
//    The wait is bounded by those calls: no new pass is admitted, so no
//    stream of calls can hold it off. When it returns, no call runs in the
//    object on any thread. Retiring a gate that is already closed waits the
//    same way, for the passes still held.
// 2. The retiring thread holds a pass of any gate (a sink replacing itself,
//    or the other object's sink, from within one of its calls), or must not
//    wait: retire returns at once. Waiting could close a cycle: another
//    thread's call in this object may be waiting for this thread, for its
//    own setter's wait or for the lock. The calls that had passed the open
//    test before the close may still be running, on this thread or others,
//    and finish their current sink call; none starts another. The gate keeps
//    the owner handed to retire until its last pass leaves, so the object
//    goes as its last running call ends, never under it.
//
// The state, and why it is safe (mState below):
//
// 1. mState holds kPass times the passes admitted and not yet left (every
//    thread, nested passes included), plus kClosed once the gate is closed.
// 2. kClosed is set by retire or close, with one fetch_or under mMutex, and
//    never cleared; that fetch_or also gives retire the count at the close.
// 3. While the gate is open a pass counts itself in and out with a
//    compare-exchange on the whole word, without the mutex. A
//    compare-exchange that finds the word changed retries with the new
//    value, so a pass that would count in after the close sees kClosed and is
//    refused without changing the word, and one that counts out after the
//    close sees kClosed and takes the closed path (4). The close itself is one
//    fetch_or, which never retries: no stream of passes can hold it off.
// 4. Once closed, the count only falls, and only under mMutex: retire reads
//    the count and waits on mLeft under the mutex, and the pass that brings
//    the count to zero notifies mLeft under it, so no wake-up is lost.
// 5. mOwnerWhileRunning is stored by a retire that does not wait and taken by
//    the pass that brings the count to zero, both under mMutex and after the
//    close: exactly one pass takes it, and drops it after the mutex is let go.
//
// Every access is sequentially consistent. The close must be seen by an
// isOpen that follows it on any thread, and ordered with the counts that
// passes leave behind; on the targets the read-modify-writes cost the same in
// every order and the loads are plain moves, so weaker orders would need an
// argument at each site for nothing. The mutex is held for a few
// instructions, never across a sink call or anyone else's wait, and the
// forwarding paths take it only once the gate is closed: a sink call never
// waits behind it.
class InFlightGate : private boost::noncopyable {
 public:
  class Pass : private boost::noncopyable {
   public:
    explicit Pass(InFlightGate& gate);
    ~Pass();
    // False when the gate was closed: the operation must not reach the sink.
    explicit operator bool() const { return mPassesHeld != nullptr; }

   private:
    InFlightGate& mGate;
    // The calling thread's count of passes held, found once for the pass (in
    // a loaded library each look-up of a thread-local is a call; a pass is a
    // local, let go on the thread that took it); null when it was refused.
    unsigned* mPassesHeld;
  };

  // Whether a sink call may still go out; asked by a pass holder before each one.
  bool isOpen() const { return (mState.load() & kClosed) == 0; }

  // Closes the gate; waits for the passes of other threads only in case 1
  // above (mayWait false is case 2). owner is the caller's reference to the
  // object the gate belongs to: the gate keeps a copy while passes remain
  // after a retire that did not wait, so the caller may let go of its own at
  // once. True when no pass is held any more, on any thread.
  bool retire(const std::shared_ptr<void>& owner, bool mayWait);
  // Closes the gate without waiting and without keeping an owner: for an
  // object that goes now, whose passes have all left.
  void close();

  // Whether the calling thread holds a pass of any gate: it is inside a
  // sink call of a sink-driven object, and must not wait for one.
  static bool holdsAnyPass();

 private:
  bool enter();
  // The owner kept by a retire that did not wait, once the last pass has left.
  std::shared_ptr<void> leave();

  static constexpr unsigned kClosed = 1;
  static constexpr unsigned kPass = 2;
  static constexpr unsigned passesIn(unsigned state) { return state / kPass; }

  // See the numbered list above.
  std::atomic<unsigned> mState{0};
  std::mutex mMutex;
  std::condition_variable mLeft;
  // The reference kept while passes remain after a retire that did not wait.
  std::shared_ptr<void> mOwnerWhileRunning;
};

}  // namespace zel::dvcprx::vosk_morvek
