#pragma once

// The module's holder of state guarded by an active object's lock (Outer), with
// the report lines of its refusals.

#include <memory>
#include <string>
#include <utility>

#include "activeobject/ActiveObject.h"
#include "interfaces/reporting.h"

namespace zel::iface::ao {

// The lines the fatal error reports of Outer::get carry, which the
// controller's diagnostics know them by: no active object bound, and the
// active object not locked by the calling thread.
constexpr int kUnboundReportLine = 920;
constexpr int kUnlockedReportLine = 921;

// Ties state to an active object: the state is reachable only while the
// calling thread holds that object's lock. T names itself for the reports
// through T::kOuterTypeName (for example "struct ns::Owner::State").
template <typename T>
class Outer {
 public:
  explicit Outer(std::shared_ptr<IActiveObject> activeObject)
      : mActiveObject(std::move(activeObject)), mData() {}

  // The state; a fatal error report ends the call when no active object is
  // bound or when the calling thread does not hold its lock.
  T& get() {
    if (!mActiveObject) {
      fail(kUnboundReportLine, "The outer data is not associated with an active object.");
    }
    if (!mActiveObject->isLocked()) {
      fail(kUnlockedReportLine, "The active object must be locked to access its outer data.");
    }
    return mData;
  }

 private:
  [[noreturn]] static void fail(int line, const char* message) {
    const std::string function =
        std::string("zel::iface::ao::Outer<") + T::kOuterTypeName + ">::get";
    const zel::dvcprx::vosk_morvek::diag::Site site{"proglibs/interfaces/active_object", line,
                                                    function.c_str()};
    zel::dvcprx::vosk_morvek::diag::raiseFatal(site, dus_sds_fatal(1, 11504, "%s", message),
                                               message);
  }

  std::shared_ptr<IActiveObject> mActiveObject;
  T mData;
};

}  // namespace zel::iface::ao
