#pragma once

// Test control of the system configuration stand-in. The values are the
// configuration's own; every access reads the current ones.

#include <cstdint>
#include <string>
#include <vector>

namespace zel::iface::sysconfig::control {

// Back to the defaults: upgrading allowed, DFD configuration value 0,
// shredding allowed; no accesses, no clients, no faults, empty call log.
void reset();

void setUpgradingAllowed(bool allowed);
bool upgradingAllowed();
void setDfdConfigurationValue(int value);
void setShreddingAllowed(bool allowed);

// Calls a client notification by its number (1 to 12 for engine clients, 1 to
// 3 for controller clients) on every client of the open accesses, on the
// configuration's own thread, and waits until all of them have returned.
// Returns what a client raised, or an empty text.
std::string fireEngineNotification(int number, std::int32_t argument = 0);
std::string fireControllerNotification(int number, std::int32_t argument = 0);

struct Counts {
  int connects = 0;
  int openAccesses = 0;   // accesses currently open
  int engineClients = 0;  // clients of the open accesses
  int controllerClients = 0;
};
Counts counts();

// The calls the configuration received, in order, as "openAccess(RemLin)",
// "addControllerConfigClient", "setUpgradingAllowed(false)", ...
std::vector<std::string> calls();
void clearCalls();

// Makes the k-th call from now (1 = the next) raise std::runtime_error; 0 turns it off.
void failAtCall(int k);

}  // namespace zel::iface::sysconfig::control
