#pragma once

// Test control of the engine connector stand-in.

#include <memory>

namespace zel::dvcprx::vosk_morvek {
class IRemAccess;
}

namespace zel::dvcprx::vosk_morvek::control {

// The access last handed to the connector, or null.
std::shared_ptr<IRemAccess> remAccess();

// How many times setRemAccess was called.
int setRemAccessCount();

// Called inside setRemAccess, before the access is kept (tests use it to look
// at the state of the module at that moment).
void setOnSetRemAccess(void (*hook)(void* context), void* context);

// Drops the kept access and the counters. Whoever loaded the module must call
// this before unloading it, since the access points into the module.
void reset();

}  // namespace zel::dvcprx::vosk_morvek::control
