#pragma once

// Test control of the active-object stand-in.

#include <cstdint>
#include <memory>
#include <string>

#include "activeobject/ActiveObject.h"

namespace zel::iface::ao::control {

// The most recently created active object of that name, or null.
std::shared_ptr<IActiveObject> activeObject(const std::string& name);

// How many times the lock of that object was taken (re-entries included).
std::uint64_t lockCount(const std::string& name);

// Whether any thread holds the lock of that object.
bool isHeldByAnyThread(const std::string& name);

}  // namespace zel::iface::ao::control
