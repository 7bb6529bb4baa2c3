#pragma once

// Test control of the engine-information stand-in: the process-wide item
// registry, value changes and their delivery.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engineinfo/EngineInformationItem.h"

namespace com_zel::si::EngineInformation::control {

// Waits for deliveries under way, stops the delivery thread and empties the
// registry. Connections made before keep their items, which no longer change.
void reset();

// Adds an item that connections made from now on will see. An item of that
// name already present is replaced for those connections.
void addItem(const std::string& name, int value, EIValueType valueType = EI_VALUE_TYPE_NUMERIC,
             SetValueMethodEnum setValueMethod = SET_VALUE_METHOD_OPERATOR);

// Changes an item's value and set-value method and queues the update of its
// observers; returns at once. Raises std::out_of_range for an unknown name.
void changeValue(const std::string& name, int value,
                 SetValueMethodEnum setValueMethod = SET_VALUE_METHOD_OPERATOR);
// Changes an item's value type without telling anyone.
void setValueType(const std::string& name, EIValueType valueType);

// Blocks until every update queued so far has been delivered.
void waitForDeliveries();
// What observers raised from update, with the item name, in order.
std::vector<std::string> deliveryErrors();

// Observers attached to the item now: how many, and which (for a caller that
// calls one as the delivery thread would, on its own thread).
std::size_t observerCount(const std::string& name);
std::vector<IEngineInformationObserver*> observersOf(const std::string& name);
// Connections made and not yet disconnected or destroyed.
std::size_t connectedCount();
std::size_t disconnectCount();

// How many public operations a caller can see fail (the connection's
// construction and item listing; an item's attach, getName, getValue,
// getValueType and getSetValueMethod) have been made since the last reset.
std::uint64_t callCount();
// Makes the k-th of those operations from now (1 = the next) raise
// EngineInformationError; 0 turns it off. detach and disconnect fail only
// as failNextDetach and failNextDisconnect arm them.
void failAtCall(std::uint64_t k);
// Makes the next detach, on any thread, raise EngineInformationError and
// leave its observer attached, as a platform whose detach fails would.
void failNextDetach();
// Makes the next disconnect of a connected connection, on any thread, raise
// EngineInformationError and leave the connection as it was; destroying it
// still ends it.
void failNextDisconnect();

// Those operations as "getValue(dfd_in_velocity)", "getAllEngineInformationItems()", ..., in
// order, made while logging is on (off by default); takeCallLog returns them and empties the log.
void setCallLogging(bool on);
std::vector<std::string> takeCallLog();

}  // namespace com_zel::si::EngineInformation::control
