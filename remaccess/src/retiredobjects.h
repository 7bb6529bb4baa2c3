#pragma once

// RetiredObjects: the sink-driven objects the module has swapped out, for the
// setters that must wait for every call still running in one of them.

#include <boost/noncopyable.hpp>
#include <memory>
#include <mutex>
#include <vector>

#include "inflightgate.h"

namespace zel::dvcprx::vosk_morvek {

// Every sink-driven object of either kind that left its slot, remembered
// from the moment it left (in the same critical section as the swap, see
// SharedSlot::exchange) until nothing refers to it any more. A setter
// retiring from inside a sink call does not wait (inflightgate.h, case 2);
// the next thread that may wait (a setter, a disconnection, an
// unregistration, with no pass and none of the module's lock holds) settles
// them all, so that once it returns no call runs in any object swapped out
// before it began.
//
// Invariants:
// 1. An entry holds the object weakly: the list keeps no object alive, and
//    an object whose last reference went has no call running (a pass keeps
//    its object, through the gate's owner copy or its caller's reference).
// 2. The mutex guards the vector only and is held for a few instructions;
//    nothing is called and nothing waited for under it. A settle takes the
//    entries present when it starts (bounded: no stream of later
//    replacements can hold it off) and waits for each outside the mutex.
// 3. Settling closes each gate (an entry may be listed before its own setter
//    has closed it) and waits as a case-1 retire does, holding the object
//    meanwhile; the object may then go on the settling thread.
// 4. Expired entries are dropped whenever one is added, so the list holds at
//    most the objects still alive.
class RetiredObjects : private boost::noncopyable {
 public:
  // Remembers object (when there is one); called under the slot's mutex.
  template <class Settings>
  void add(const std::shared_ptr<Settings>& object) {
    if (object) {
      add(object, object->gate());
    }
  }

  // Waits for the calls still running in every object remembered so far;
  // only on a thread that may wait (mayWaitForSinkCalls()).
  void settle();

 private:
  struct Entry {
    std::weak_ptr<void> object;
    // Valid while the object lives: its gate.
    InFlightGate* gate;
  };

  void add(const std::shared_ptr<void>& object, InFlightGate& gate);

  std::mutex mMutex;
  std::vector<Entry> mEntries;
};

}  // namespace zel::dvcprx::vosk_morvek
