// The persistence stand-in's test control: building, inspecting and editing the
// model, the operator's writes, delivery, the call log and faults.
#include "persist_control/ModelControl.h"

#include <string>
#include <utility>

#include "CallLog.h"
#include "Model.h"
#include "Notifier.h"

namespace zel::ctlrsvc::persistlib::control {
namespace {

using detail::Node;

// The caller holds the model lock.
Node& controlledNode(const Resource& resource, const char* operation) {
  // The node may be used only while the caller's lock lasts. A key whose resource was removed or
  // replaced finds null here and raises below.
  Node* node = detail::attachedNode(resource.key());
  if (node == nullptr) {
    throw PersistError(std::string(operation) + ": the handle names no resource of the model");
  }
  return *node;
}

}  // namespace

// 7 becomes the integer 7 with the text "7".
StoredValue integerValue(int value) { return {kKindInteger, value, std::to_string(value)}; }

StoredValue booleanValue(bool value) {
  return {kKindBoolean, value ? 1 : 0, value ? "true" : "false"};
}

// The integer follows from the text: "12 g" is stored with 12, "abc" with 0.
StoredValue textValue(const std::string& text) {
  return {kKindString, detail::leadingInteger(text), text};
}

void resetModel() {
  detail::Notifier::instance().dropAll();
  detail::Notifier::instance().clearErrors();
  {
    // The write lock covers only the swap of the root; the call log and the client list are reset
    // after it, under their own mutexes. Handles to the old resources raise from here on.
    const detail::WriteLock lock = detail::writeModel();
    detail::replaceRoot(std::make_unique<Node>(RemResourceTypeID{1}));
  }
  detail::CallLog::reset();
  detail::clearClients();
}

Resource addChild(Resource& parent, RemResourceTypeID type) {
  const detail::WriteLock lock = detail::writeModel();
  Node& node = controlledNode(parent, "addChild");
  // The root has depth 0, so a resource at kMaxModelDepth may exist but takes no children. The
  // JSON loader keeps the same limit, which bounds the recursion of the dump.
  if (node.depth >= kMaxModelDepth) {
    throw PersistError("addChild: resources nested deeper than " + std::to_string(kMaxModelDepth));
  }
  // The key is read while the lock is still held, before another thread could remove the new
  // child.
  return Resource(detail::attachChild(node, std::make_unique<Node>(type)).key());
}

void removeChild(Resource& parent, Resource& child) {
  const detail::WriteLock lock = detail::writeModel();
  Node& node = controlledNode(parent, "removeChild");
  // Only direct children are searched; a deeper descendant raises. Everything below the child
  // leaves with it.
  if (!detail::removeChildNode(node, child.key().serial)) {
    throw PersistError("removeChild: not a child of that resource");
  }
}

// Adds the attribute when it is missing, and notifies the subscribers in either case.
void writeAttribute(Resource& resource, RemAttributeIDEnum id, const StoredValue& value) {
  const detail::WriteLock lock = detail::writeModel();
  detail::changeAttribute(controlledNode(resource, "writeAttribute"), id, value);
}

// Stores the value like writeAttribute but queues no notification.
void putAttribute(Resource& resource, RemAttributeIDEnum id, const StoredValue& value) {
  const detail::WriteLock lock = detail::writeModel();
  controlledNode(resource, "putAttribute").attributes[id] = value;
}

void removeAttribute(Resource& resource, RemAttributeIDEnum id) {
  const detail::WriteLock lock = detail::writeModel();
  // Erasing an attribute the resource does not hold does nothing, and no removal is notified.
  controlledNode(resource, "removeAttribute").attributes.erase(id);
}

std::optional<StoredValue> readAttribute(const Resource& resource, RemAttributeIDEnum id) {
  const detail::ReadLock lock = detail::readModel();
  const StoredValue* value = detail::findAttribute(controlledNode(resource, "readAttribute"), id);
  if (value == nullptr) {
    return std::nullopt;
  }
  // Returns a copy, as the pointer is good only under the lock. A missing attribute gives nullopt,
  // while a stale handle raises.
  return *value;
}

void waitForNotifications() { detail::Notifier::instance().waitUntilIdle(); }

std::vector<std::string> notificationErrors() { return detail::Notifier::instance().errors(); }

std::size_t subscriptionCount() { return detail::Notifier::instance().subscriptionCount(); }

std::vector<std::shared_ptr<iface::persisti::INotifyAttribute>> subscribersOf(
    const Resource& resource) {
  // Asks by serial alone without looking the node up, so a handle to a resource that has left the
  // model does not raise here.
  return detail::Notifier::instance().subscribersOf(resource.key().serial);
}

std::vector<std::string> registeredClients() { return detail::registeredClients(); }

void setCallLogging(bool on) { detail::CallLog::setLogging(on); }

std::vector<std::string> callLog() { return detail::CallLog::lines(); }

std::vector<std::string> callLogFrom(std::size_t first) {
  return detail::CallLog::linesFrom(first);
}

void clearCallLog() { detail::CallLog::clearLines(); }

std::uint64_t callCount() { return detail::CallLog::count(); }

// 1 names the next recorded call, and 0 disarms.
void failAtCall(std::uint64_t k) { detail::CallLog::failAt(k); }

void atCall(std::uint64_t k, std::function<void()> action) {
  detail::CallLog::actAt(k, std::move(action));
}

}  // namespace zel::ctlrsvc::persistlib::control
