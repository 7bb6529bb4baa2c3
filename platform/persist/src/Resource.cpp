// The persistence client's resources: each operation of the public interface,
// counted and logged, on the process-wide model.
#include "persistlib/Resource.h"

#include <utility>

#include "CallLog.h"
#include "Model.h"
#include "Notifier.h"
#include "PathParser.h"

namespace zel::ctlrsvc::persistlib {
namespace {

using detail::CallLog;
using detail::Node;

std::string flagText(bool flag) { return flag ? "true" : "false"; }

// Enum arguments convert to int here, so logged calls show types and attributes as numbers,
// whereas error texts go through resourceTypeText and ToString.
std::string number(int value) { return std::to_string(value); }

// The node a handle names, when it is still part of the model; the caller
// holds the model lock.
Node& liveNode(const detail::NodeKey& key, const char* operation) {
  // Serial 0 marks an empty handle, such as the one getResourceByPath returns when nothing is
  // found. It gets its own message, because its type would say nothing useful.
  if (key.serial == 0) {
    throw PersistError(std::string(operation) + ": the handle names no resource");
  }
  Node* node = detail::attachedNode(key);
  if (node == nullptr) {
    throw PersistError(std::string(operation) + ": " + detail::resourceTypeText(key.type) +
                       " is no longer part of the model");
  }
  // The reference is good only while the caller keeps its lock; keep the key, not the node, beyond
  // that.
  return *node;
}

[[noreturn]] void raiseMissingAttribute(const Node& node, RemAttributeIDEnum id,
                                        const char* operation) {
  throw PersistError(std::string(operation) + ": " + detail::resourceTypeText(node.type) +
                     " has no attribute " + ToString(id));
}

// The reference points into the node, so it must be used or copied before the model lock is
// released.
const control::StoredValue& existingAttribute(const Node& node, RemAttributeIDEnum id,
                                              const char* operation) {
  const control::StoredValue* value = detail::findAttribute(node, id);
  if (value == nullptr) {
    raiseMissingAttribute(node, id, operation);
  }
  return *value;
}

// Returns a copy, made before the lock is released at the end of the function, so callers can take
// the value apart without holding the lock.
control::StoredValue readStored(const detail::NodeKey& handle, RemAttributeIDEnum id,
                                const char* operation) {
  const detail::ReadLock lock = detail::readModel();
  return existingAttribute(liveNode(handle, operation), id, operation);
}

// Replaces an attribute the resource holds with what make() derives from its
// current value, and notifies.
template <typename Make>
void rewrite(const detail::NodeKey& handle, RemAttributeIDEnum id, const char* operation,
             const Make& make) {
  // One write lock spans the lookup, the read of the current value and the change, so no other
  // writer can come between them. make() runs under this lock and must not call a Resource method
  // that locks the model.
  const detail::WriteLock lock = detail::writeModel();
  Node& node = liveNode(handle, operation);
  control::StoredValue value = make(existingAttribute(node, id, operation));
  detail::changeAttribute(node, id, std::move(value));
}

// describeWanted() names the child looked for; it is made only for the
// error, as a found child is the common case on every walk.
template <typename DescribeWanted>
Resource childOrRaise(const Node* child, const Node& parent, const DescribeWanted& describeWanted) {
  if (child == nullptr) {
    throw PersistError("getResource: " + detail::resourceTypeText(parent.type) + " has no child " +
                       describeWanted());
  }
  // Reads the child's key, so the caller must still hold the lock under which the child was found.
  return Resource(child->key());
}

std::string narrow(const std::wstring& text) {
  std::string result;
  result.reserve(text.size());
  for (const wchar_t c : text) {
    // Keeps the low eight bits of each character: codes up to 0xFF stay the same, and 0x141
    // becomes 0x41, "A".
    result.push_back(static_cast<char>(static_cast<unsigned long>(c) & 0xFFu));
  }
  return result;
}

// isText selects which of the item's two value fields counts; the other one is ignored.
control::StoredValue batchValue(const AttributeItemByPath& item) {
  return item.isText ? control::textValue(item.textValue) : control::integerValue(item.intValue);
}

// The nodes the items write to, in order; raises naming the first item that
// does not resolve. The caller holds the model lock.
std::vector<std::pair<Node*, RemAttributeIDEnum>> resolveBatch(
    Node& start, const std::vector<AttributeItemByPath>& items, const char* operation) {
  std::vector<std::pair<Node*, RemAttributeIDEnum>> targets;
  targets.reserve(items.size());
  for (std::size_t index = 0; index < items.size(); ++index) {
    detail::AttributePath path;
    Node* target = nullptr;
    if (detail::parseAttributePath(items[index].path, path)) {
      // An unparsable path and a path that leads nowhere both leave target null and raise the same
      // error, with the item's index counted from 0.
      target = detail::resolveAttributePath(start, path);
    }
    if (target == nullptr) {
      throw PersistError(std::string(operation) + ": item " + number(static_cast<int>(index)) +
                         ", path \"" + items[index].path + "\" does not lead to an attribute of " +
                         detail::resourceTypeText(start.type));
    }
    targets.emplace_back(target, path.attribute);
  }
  return targets;
}

void addBatchItem(std::vector<AttributeItemByPath>& items, AttributeItemByPath item,
                  const std::string& valueText) {
  // Must come before the push_back, which moves the path away that the log text is made from.
  CallLog::record(
      [&] { return "addMultipleSetAttributeByPath(" + item.path + "," + valueText + ")"; });
  items.push_back(std::move(item));
}

}  // namespace

Resource::Resource() = default;
Resource::Resource(const Resource& other) = default;
Resource& Resource::operator=(const Resource& other) = default;
Resource::~Resource() = default;
// Does not check that the key names a live node; that happens at each use through liveNode.
Resource::Resource(const detail::NodeKey& key) : mKey(key) {}

Resource Resource::getRoot() {
  CallLog::record([] { return std::string("getRoot"); });
  const detail::ReadLock lock = detail::readModel();
  return Resource(detail::modelRoot().key());
}

Resource Resource::getResourceByPath(const std::string& path, bool& found) {
  CallLog::record([&] { return "getResourceByPath(" + path + ")"; });
  // Set before parsing, so that a malformed path and one without a match look the same to the
  // caller: found is false, the handle is empty and nothing is raised.
  found = false;
  detail::ResourcePath parsed;
  // This overload does not allow positions, so "RES_TRAY[2]" counts as malformed here. Parsing
  // needs no model data and is done before the lock is taken.
  if (!detail::parseResourcePath(path, parsed)) {
    return Resource();
  }
  const detail::ReadLock lock = detail::readModel();
  const Node* node = detail::resolveResourcePath(parsed);
  if (node == nullptr) {
    return Resource();
  }
  found = true;
  return Resource(node->key());
}

void Resource::RegisterPersistClient(std::string clientName) {
  CallLog::record([&] { return "RegisterPersistClient(" + clientName + ")"; });
  // The name is moved only after the log call, whose lambda still refers to it.
  detail::registerClient(std::move(clientName));
}

void Resource::UnregisterPersistClient() {
  CallLog::record([] { return std::string("UnregisterPersistClient"); });
  detail::unregisterClient();
}

// Only appends to the caller's list; no handle or model is involved until the list is given to
// setMultipleAttributesByPath.
void Resource::addMultipleSetAttributeByPath(std::vector<AttributeItemByPath>& items,
                                             const std::string& path, int value) {
  AttributeItemByPath item;
  item.path = path;
  item.intValue = value;
  addBatchItem(items, std::move(item), number(value));
}

void Resource::addMultipleSetAttributeByPath(std::vector<AttributeItemByPath>& items,
                                             const std::string& path, const std::string& value) {
  AttributeItemByPath item;
  item.path = path;
  item.isText = true;
  item.textValue = value;
  // The log text comes from value and not from item.textValue, because item is moved from in this
  // same call.
  addBatchItem(items, std::move(item), value);
}

Resource Resource::getResource(RemResourceTypeID type, bool flag) {
  CallLog::record([&] { return "getResource(" + number(type) + "," + flagText(flag) + ")"; });
  const detail::ReadLock lock = detail::readModel();
  const Node& node = liveNode(mKey, "getResource");
  // Raises when there is no such child; hasResource answers the same question without raising.
  return childOrRaise(detail::firstChildOfType(node, type), node,
                      [type] { return "of " + detail::resourceTypeText(type); });
}

Resource Resource::getResource(RemAttributeIDEnum id, const RemAttributeValue& value, bool flag) {
  CallLog::record([&] {
    return "getResource(" + number(id) + "," + value.getText() + "," + flagText(flag) + ")";
  });
  const detail::ReadLock lock = detail::readModel();
  const Node& node = liveNode(mKey, "getResource");
  // The child is looked up by the value's text alone; the kind and the integer of the value play
  // no part.
  return childOrRaise(detail::firstChildWithText(node, id, value.getText()), node,
                      [id, &value] { return "with " + ToString(id) + "=" + value.getText(); });
}

bool Resource::hasResource(RemResourceTypeID type) {
  CallLog::record([&] { return "hasResource(" + number(type) + ")"; });
  const detail::ReadLock lock = detail::readModel();
  // False means that a live resource has no such child. An empty handle or a resource that has
  // left the model raises instead.
  return detail::firstChildOfType(liveNode(mKey, "hasResource"), type) != nullptr;
}

bool Resource::hasResource(RemAttributeIDEnum id, const RemAttributeValue& value) {
  CallLog::record([&] { return "hasResource(" + number(id) + "," + value.getText() + ")"; });
  const detail::ReadLock lock = detail::readModel();
  return detail::firstChildWithText(liveNode(mKey, "hasResource"), id, value.getText()) != nullptr;
}

bool Resource::hasAttribute(RemAttributeIDEnum id) {
  CallLog::record([&] { return "hasAttribute(" + number(id) + ")"; });
  const detail::ReadLock lock = detail::readModel();
  return detail::findAttribute(liveNode(mKey, "hasAttribute"), id) != nullptr;
}

RemAttributeValue Resource::getAttribute(RemAttributeIDEnum id, bool flag) {
  CallLog::record([&] { return "getAttribute(" + number(id) + "," + flagText(flag) + ")"; });
  control::StoredValue value = readStored(mKey, id, "getAttribute");
  // The text can be moved because value is already this call's own copy.
  return RemAttributeValue::stored(value.kind, value.intValue, std::move(value.text));
}

bool Resource::getBoolAttribute(RemAttributeIDEnum id, bool flag) {
  CallLog::record([&] { return "getBoolAttribute(" + number(id) + "," + flagText(flag) + ")"; });
  // Tests the stored integer whatever the attribute's kind, so 2 reads as true just as 1 does.
  return readStored(mKey, id, "getBoolAttribute").intValue != 0;
}

std::string Resource::getStdStringAttribute(RemAttributeIDEnum id, bool flag) {
  CallLog::record(
      [&] { return "getStdStringAttribute(" + number(id) + "," + flagText(flag) + ")"; });
  return readStored(mKey, id, "getStdStringAttribute").text;
}

void Resource::setAttribute(RemAttributeIDEnum id, const RemAttributeValue& value, bool flag) {
  CallLog::record([&] {
    return "setAttribute(" + number(id) + "," + value.getText() + "," + flagText(flag) + ")";
  });
  // The current value is not used, but the attribute must exist; its kind, integer and text are
  // all replaced by those of the new value.
  rewrite(mKey, id, "setAttribute", [&value](const control::StoredValue&) {
    return control::StoredValue{value.getKind(), value.getIntValue(), value.getText()};
  });
}

void Resource::setStdWStringAttribute(RemAttributeIDEnum id, const std::wstring& value, bool flag) {
  const std::string text = narrow(value);
  CallLog::record([&] {
    return "setStdWStringAttribute(" + number(id) + "," + text + "," + flagText(flag) + ")";
  });
  // Keeps the attribute's present kind, unlike setAttribute, and takes the integer from the new
  // text, so that both fields are renewed together.
  rewrite(mKey, id, "setStdWStringAttribute", [&text](const control::StoredValue& current) {
    return control::StoredValue{current.kind, detail::leadingInteger(text), text};
  });
}

void Resource::setBoolAttribute(RemAttributeIDEnum id, bool value, bool flag) {
  CallLog::record([&] {
    return "setBoolAttribute(" + number(id) + "," + flagText(value) + "," + flagText(flag) + ")";
  });
  // Replaces the whole stored value, kind included, with what booleanValue makes.
  rewrite(mKey, id, "setBoolAttribute",
          [value](const control::StoredValue&) { return control::booleanValue(value); });
}

void Resource::addAttribute(RemAttributeIDEnum id, const RemAttributeValue& initial, int kind,
                            bool flag1, bool flag2) {
  CallLog::record([&] {
    return "addAttribute(" + number(id) + "," + number(kind) + "," + flagText(flag1) + "," +
           flagText(flag2) + ")";
  });
  const detail::WriteLock lock = detail::writeModel();
  Node& node = liveNode(mKey, "addAttribute");
  // Checked under the write lock that also covers the change, so two threads adding the same
  // attribute cannot both pass.
  if (detail::findAttribute(node, id) != nullptr) {
    throw PersistError("addAttribute: " + detail::resourceTypeText(node.type) +
                       " already has attribute " + ToString(id));
  }
  // The kind comes from the argument and not from initial, which supplies just the integer and the
  // text.
  detail::changeAttribute(node, id, {kind, initial.getIntValue(), initial.getText()});
}

void Resource::setMultipleAttributesByPath(std::vector<AttributeItemByPath>& items, bool flag) {
  CallLog::record([&] {
    return "setMultipleAttributesByPath(" + number(static_cast<int>(items.size())) + "," +
           flagText(flag) + ")";
  });
  // Cleared before the check, so if an item fails to resolve, a later update does not write an
  // older batch.
  mPendingBatch.clear();
  {
    const detail::ReadLock lock = detail::readModel();
    // The targets are thrown away: this call only reports bad paths early. The pointers would not
    // be valid after the lock is released, so update resolves the paths again.
    resolveBatch(liveNode(mKey, "setMultipleAttributesByPath"), items,
                 "setMultipleAttributesByPath");
  }
  // A copy, so the caller may change or reuse its list before update is called.
  mPendingBatch = items;
}

void Resource::update() {
  CallLog::record([] { return std::string("update"); });
  // Takes the batch out before anything can raise. A failed update therefore loses its items, and
  // a second update in a row writes nothing; to try again, call setMultipleAttributesByPath first.
  const std::vector<AttributeItemByPath> batch = std::exchange(mPendingBatch, {});
  const detail::WriteLock lock = detail::writeModel();
  // Resolving and writing share one write lock, and every target is resolved before the first
  // write. If item 2 of 3 does not resolve, items 0 and 1 are not written either.
  const auto targets = resolveBatch(liveNode(mKey, "update"), batch, "update");
  for (std::size_t index = 0; index < batch.size(); ++index) {
    // Items are applied in list order, so when two of them name the same attribute, the later
    // value remains.
    detail::changeAttribute(*targets[index].first, targets[index].second, batchValue(batch[index]));
  }
}

ResourceIterator Resource::begin() {
  CallLog::record([] { return std::string("begin"); });
  const detail::ReadLock lock = detail::readModel();
  const auto& children = liveNode(mKey, "begin").children;
  // The keys are copied so that the walk needs no lock between steps. A child removed meanwhile
  // still turns up in the walk, but its handle raises once it is used on the model.
  std::vector<detail::NodeKey> keys;
  keys.reserve(children.size());
  for (const auto& child : children) {
    keys.push_back(child->key());
  }
  return ResourceIterator(std::move(keys), 0);
}

ResourceIterator Resource::end() {
  CallLog::record([] { return std::string("end"); });
  const detail::ReadLock lock = detail::readModel();
  const auto& children = liveNode(mKey, "end").children;
  // Carries only a position, as comparison looks at nothing else. With three children, begin has
  // three keys at position 0 and end has no keys at position 3.
  return ResourceIterator({}, children.size());
}

// The persistence interface takes the handler by value.
void Resource::subscribeAttributeChanged(
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    std::shared_ptr<iface::persisti::INotifyAttribute> handler) {
  CallLog::record([] { return std::string("subscribeAttributeChanged"); });
  if (!handler) {
    throw PersistError("subscribeAttributeChanged: no handler");
  }
  {
    const detail::ReadLock lock = detail::readModel();
    // Called only for its check. The lock is released before subscribing; if the node leaves the
    // model in between, its serial still stays valid for the Notifier.
    liveNode(mKey, "subscribeAttributeChanged");
  }
  detail::Notifier::instance().subscribe(mKey.serial, handler);
}

// The persistence interface takes the handler by value.
void Resource::unsubscribeAttributeChanged(
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    std::shared_ptr<iface::persisti::INotifyAttribute> handler) {
  CallLog::record([] { return std::string("unsubscribeAttributeChanged"); });
  if (mKey.serial == 0) {
    throw PersistError("unsubscribeAttributeChanged: the handle names no resource");
  }
  // Also for a resource that has left the model: a subscriber must always be
  // able to let go, typically from a destructor, where raising would end the
  // process.
  detail::Notifier::instance().unsubscribe(mKey.serial, handler);
}

RemResourceTypeID Resource::getType() const {
  // The type is part of the key, so no lock is taken and the answer is still given after the
  // resource has left the model.
  if (mKey.serial == 0) {
    throw PersistError("getType: the handle names no resource");
  }
  return mKey.type;
}

ResourceIterator::ResourceIterator() = default;
ResourceIterator::ResourceIterator(const ResourceIterator& other) = default;
ResourceIterator& ResourceIterator::operator=(const ResourceIterator& other) = default;
ResourceIterator::~ResourceIterator() = default;

ResourceIterator::ResourceIterator(std::vector<detail::NodeKey> children, std::size_t position)
    : mChildren(std::make_shared<const std::vector<detail::NodeKey>>(std::move(children))),
      mPosition(position) {}

bool ResourceIterator::operator!=(const ResourceIterator& other) const {
  // Iterators of different resources are not told apart; compare only those made from the same
  // one.
  return mPosition != other.mPosition;
}

Resource& ResourceIterator::operator*() {
  // A default iterator has no list and an end iterator has an empty one, so dereferencing either
  // raises.
  if (!mChildren || mPosition >= mChildren->size()) {
    throw PersistError("ResourceIterator: no resource at this position");
  }
  // The handle is stored in the iterator, so the returned reference changes with the next
  // dereference and ends with the iterator. Copy the Resource to keep it.
  mCurrent = Resource((*mChildren)[mPosition]);
  return mCurrent;
}

Resource* ResourceIterator::operator->() { return &operator*(); }

ResourceIterator& ResourceIterator::operator++() {
  // Moves on without a bounds check; a position past the keys is caught when it is dereferenced.
  ++mPosition;
  return *this;
}

}  // namespace zel::ctlrsvc::persistlib
