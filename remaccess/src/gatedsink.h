#pragma once

// GatedSink: a connector's sink and the gate every call to it goes through.

#include <boost/noncopyable.hpp>
#include <memory>
#include <utility>

#include "inflightgate.h"

namespace zel::dvcprx::vosk_morvek {

// The one way a sink-driven object reaches its sink. It owns the connector's
// sink and the object's in-flight gate, and keeps the sink to itself: the
// object holds no other reference to it, so a call that skips the gate
// cannot be written.
//
// Contract:
// 1. Every operation that may reach the sink holds a Pass of this gate for
//    as long as it runs (see inflightgate.h). call() takes the pass as its
//    proof and asks the gate again before the sink call: once the gate is
//    closed no call starts, also within an operation already under way.
// 2. call() returns false, and calls nothing, once the gate is closed; the
//    operation then stops sending. A sink that raises passes its error on.
// 3. The gate is shared with the object's delivery handles (its
//    subscriptions, its item observers): a handle takes its pass on the
//    shared gate before it touches the object, so a handle that outlives the
//    object (one its platform could not remove) finds the gate closed and
//    does nothing. The gate is closed at the latest when this goes, before
//    the sink is let go.
// 4. retire() closes the gate for good, as InFlightGate::retire describes.
template <class Sink>
class GatedSink : private boost::noncopyable {
 public:
  using Pass = InFlightGate::Pass;

  explicit GatedSink(std::shared_ptr<Sink> sink)
      : mSink(std::move(sink)), mGate(std::make_shared<InFlightGate>()) {}
  ~GatedSink() { mGate->close(); }

  InFlightGate& gate() const { return *mGate; }
  // For the delivery handles, which must be able to outlive the object.
  const std::shared_ptr<InFlightGate>& sharedGate() const { return mGate; }

  // Calls Operation on the sink with args, unless the gate has closed
  // meanwhile; the pass is the caller's, held for its whole operation. The
  // operation is a template argument, known where the call is compiled, so
  // the call is the sink's own virtual call: a member pointer passed at run
  // time is dispatched on every call (about 28 instructions a setting of the
  // full DFD send).
  template <auto Operation, class... Args>
  bool call(const Pass& /*pass*/, Args... args) const {
    if (!mGate->isOpen()) {
      return false;
    }
    ((*mSink).*Operation)(args...);
    return true;
  }

 private:
  const std::shared_ptr<Sink> mSink;
  const std::shared_ptr<InFlightGate> mGate;
};

}  // namespace zel::dvcprx::vosk_morvek
