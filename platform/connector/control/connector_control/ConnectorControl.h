#pragma once

// Test control of the engine connector stand-in.

#include <memory>

namespace zel::dvcprx::vosk_morvek {
class IRemAccess;
class IVoskMorvekConnector;
}  // namespace zel::dvcprx::vosk_morvek

namespace zel::dvcprx::vosk_morvek::control {

// The access last handed to the connector, or null.
std::shared_ptr<IRemAccess> remAccess();

// How many times setRemAccess was called.
int setRemAccessCount();

// Called inside setRemAccess, before the access is kept (tests use it to look
// at the state of the module at that moment).
void setOnSetRemAccess(void (*hook)(void* context), void* context);

// Has IVoskMorvekConnector::getConnector() hand the module this connector in
// place of the stand-in (a bench runs a connector of its own that way), until
// reset() or a null connector; the stand-in then neither sees nor counts the
// access.
void useConnector(std::shared_ptr<IVoskMorvekConnector> connector);

// Drops the kept access, the connector in use and the counters. Whoever loaded the module must call
// this before unloading it, since the access points into the module.
void reset();

}  // namespace zel::dvcprx::vosk_morvek::control
