#pragma once

// Test control of the persistence stand-in: building and inspecting the
// in-memory resource model, the operator's writes, notification delivery,
// the call log and fault injection.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "persisti/INotifyAttribute.h"
#include "persistlib/Resource.h"
#include "persisttypes/PersistTypes.h"

namespace zel::ctlrsvc::persistlib::control {

// What an attribute holds.
struct StoredValue {
  int kind = 0;
  int intValue = 0;
  std::string text;

  bool operator==(const StoredValue& other) const {
    return kind == other.kind && intValue == other.intValue && text == other.text;
  }
};

// Resources below the root, at most: deeper than any real model, and every
// walk over the model (loading, dumping) stays bounded by it.
constexpr int kMaxModelDepth = 64;
// The longest model file read: a larger one is refused before it is read
// whole (a file such as /proc/kcore calls itself regular).
constexpr std::size_t kMaxModelFileBytes = std::size_t{64} << 20;

constexpr int kKindInteger = 0;
constexpr int kKindBoolean = 1;
constexpr int kKindString = 10;

StoredValue integerValue(int value);             // kind 0, decimal text
StoredValue booleanValue(bool value);            // kind 1, integer 0 or 1, text "false" or "true"
StoredValue textValue(const std::string& text);  // kind 10, integer atoi of the text

// Resource type names used in paths and fixtures, and their numbers. Type 17
// is RES_SHEET; the others are the stand-in's own assignment. A type without a
// name is written as its decimal number.
std::string resourceTypeName(RemResourceTypeID type);
bool resourceTypeFromName(const std::string& name, RemResourceTypeID& type);

// Empties the model to a root of type RES_MODULAR_RESOURCE_MODEL, drops every
// subscription and queued notification, waits for deliveries under way,
// clears the notification errors, the call log and count (and turns logging
// off), the registered clients and the fault injection. Handles to the old
// model raise from then on.
void resetModel();

// Replaces the model by one described in JSON (format in
// share/doc/vosk_remaccess/model-fixtures.md of the package:
// {"type": ..., "attributes": {...}, "children": [...]}). Raises
// PersistError with the place of the fault when the text is not a model, and
// then leaves the model as it was. Handles to the old model raise from then
// on; subscriptions stay until unsubscribed or reset.
// The place of a fault is "line:column: place: message"; in a file,
// "path:line:column: place: message". A key that appears twice in one object
// is refused. A text that is not UTF-8 is written, and read, as
// {"kind": K, "int": I, "textBytes": "<its bytes in hexadecimal>"}, so a
// dump always loads back to the same model.
void loadModelJson(const std::string& json);
void loadModelFile(const std::string& path);
// Reads and checks a model file as loadModelFile does, raising the same
// errors, and leaves the model alone. A file that cannot be read raises
// "path: cannot read the model file: <the system's reason>"; one longer than
// kMaxModelFileBytes "path: cannot read the model file: larger than 64 MiB".
void checkModelFile(const std::string& path);
std::string dumpModelJson();
// The subtree of one resource, in the same form.
std::string dumpResourceJson(const Resource& resource);

// A path as the controller simulator or a test writes it: the stand-in's own
// path grammar, absolute ("/RES_MODULAR_RESOURCE_MODEL/...") or relative to
// the root, where a step may also be narrowed by "[n]", the n-th child of its
// type from 1; "" names the root. One narrowing a step. checkControlPath gives
// "" for a well-formed path, else "character N of \"path\": expected ...";
// resolveControlPath raises PersistError with that text, or naming the step
// that finds nothing.
std::string checkControlPath(const std::string& path);
Resource resolveControlPath(const std::string& path);

// Adds a child of that type and returns it. A child deeper than
// kMaxModelDepth is refused: "addChild: resources nested deeper than 64".
Resource addChild(Resource& parent, RemResourceTypeID type);
void removeChild(Resource& parent, Resource& child);

// The operator's side: writes (creating the attribute when missing) and
// notifies the subscribers of the resource, as a write through the service does.
void writeAttribute(Resource& resource, RemAttributeIDEnum id, const StoredValue& value);
// Sets up an attribute without notifying anyone.
void putAttribute(Resource& resource, RemAttributeIDEnum id, const StoredValue& value);
void removeAttribute(Resource& resource, RemAttributeIDEnum id);
std::optional<StoredValue> readAttribute(const Resource& resource, RemAttributeIDEnum id);

// Blocks until every notification queued so far has been delivered (at once
// when called from a handler, on the delivery thread).
void waitForNotifications();
// Notifications whose handler raised, with the error text.
std::vector<std::string> notificationErrors();
std::size_t subscriptionCount();
// The handlers subscribed to the resource, in the order they subscribed: a
// bench calls one as the delivery thread would, on its own thread.
std::vector<std::shared_ptr<iface::persisti::INotifyAttribute>> subscribersOf(
    const Resource& resource);

// The clients registered with RegisterPersistClient and not unregistered.
std::vector<std::string> registeredClients();

// Every operation of Resource and ResourceIterator made through the public
// interface, in order, as "getResource(165,false)", "setAttribute(974,-3,false)",
// "setMultipleAttributesByPath(22,false)", "update", ... Off by default.
void setCallLogging(bool on);
std::vector<std::string> callLog();
// The lines from the first-th on (counted from 0), without copying the ones
// before it: a reader that follows a long log takes each line once.
std::vector<std::string> callLogFrom(std::size_t first);
void clearCallLog();
// How many public operations have been made since the last reset (always counted).
std::uint64_t callCount();

// Makes the k-th public operation from now (1 = the next) raise PersistError; 0 turns it off.
void failAtCall(std::uint64_t k);
// Runs action on the calling thread at the k-th public operation from now
// (1 = the next), before that operation goes on and before a fault armed for
// the same operation is raised; 0 turns it off.
void atCall(std::uint64_t k, std::function<void()> action);

}  // namespace zel::ctlrsvc::persistlib::control
