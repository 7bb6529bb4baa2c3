#pragma once

// The persistence client's interface: resources of the model found by path,
// their children and attributes, and the errors its operations raise.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "persisti/INotifyAttribute.h"
#include "persisttypes/AttributeValue.h"
#include "persisttypes/PersistTypes.h"

namespace zel::ctlrsvc::persistlib {

// Raised by every operation that cannot be carried out: a handle that names no
// resource, a missing child or attribute, a path that does not resolve, an
// injected fault.
class PersistError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One write of a batch: an attribute path relative to the resource the batch
// is applied to ("RES_SHEET/ATTR_WEIGHT"), and an integer or a text value.
struct AttributeItemByPath {
  std::string path;
  bool isText = false;
  int intValue = 0;
  std::string textValue;
};

namespace detail {
// What a handle keeps of its resource: the number the model knows it by,
// never given to another resource, the place where the model's registry
// keeps it, and its type, which never changes. A handle holds no reference
// to the resource itself, so that threads walking the model at once write to
// nothing they share.
struct NodeKey {
  std::uint64_t serial = 0;  // 0: no resource
  std::uint32_t entry = 0;
  RemResourceTypeID type{};
};
}  // namespace detail

class ResourceIterator;

// A handle to one resource of the model. Copies name the same resource. A
// default-constructed handle names none; every operation on it raises.
//
// The trailing flag of the lookups and accessors is accepted and recorded but
// has no effect on the in-memory model.
//
// Every write (setAttribute, setBoolAttribute, setStdWStringAttribute,
// addAttribute, each item applied by update) notifies the resource's
// subscribers once, also when the value stays the same. A handle to a
// resource that has left the model (removed, or its model replaced) raises.
// Handles may be used from any thread; one handle object is not to be shared
// between threads that change its kept batch.
class Resource {
 public:
  Resource();
  Resource(const Resource& other);
  virtual Resource& operator=(const Resource& other);
  virtual ~Resource();

  static Resource getRoot();
  // Absolute
  // ("/RES_MODULAR_RESOURCE_MODEL/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=printer]/...") or
  // relative to the root ("RES_PRINT_ENGINE/RES_ENGINE_SETTINGS"). When nothing matches, found is
  // false and the handle names no resource.
  static Resource getResourceByPath(const std::string& path, bool& found);

  static void RegisterPersistClient(std::string clientName);
  static void UnregisterPersistClient();

  static void addMultipleSetAttributeByPath(std::vector<AttributeItemByPath>& items,
                                            const std::string& path, int value);
  static void addMultipleSetAttributeByPath(std::vector<AttributeItemByPath>& items,
                                            const std::string& path, const std::string& value);

  // The first child of that type.
  virtual Resource getResource(RemResourceTypeID type, bool flag);
  // The first child whose attribute holds that value (compared by text).
  virtual Resource getResource(RemAttributeIDEnum id, const RemAttributeValue& value, bool flag);
  virtual bool hasResource(RemResourceTypeID type);
  virtual bool hasResource(RemAttributeIDEnum id, const RemAttributeValue& value);

  virtual bool hasAttribute(RemAttributeIDEnum id);
  virtual RemAttributeValue getAttribute(RemAttributeIDEnum id, bool flag);
  virtual bool getBoolAttribute(RemAttributeIDEnum id, bool flag);
  virtual std::string getStdStringAttribute(RemAttributeIDEnum id, bool flag);
  // Writes to an attribute the resource holds; a missing one raises.
  // setAttribute stores the value's kind, integer and text.
  virtual void setAttribute(RemAttributeIDEnum id, const RemAttributeValue& value, bool flag);
  // Keeps the kind; the text is the value with each character narrowed to its
  // low byte, the integer what atoi makes of it.
  virtual void setStdWStringAttribute(RemAttributeIDEnum id, const std::wstring& value, bool flag);
  // Stores a boolean whatever the kind was: kind 1, integer 0 or 1, text
  // "false" or "true" (as control::booleanValue). getBoolAttribute reads any
  // kind as integer != 0.
  virtual void setBoolAttribute(RemAttributeIDEnum id, bool value, bool flag);
  // Adds a missing attribute with that kind and the initial value's integer and text.
  virtual void addAttribute(RemAttributeIDEnum id, const RemAttributeValue& initial, int kind,
                            bool flag1, bool flag2);

  // Checks every path of the batch and keeps it on this handle, in place of
  // a batch kept before; update() applies it as a whole. A path that does not
  // resolve raises, and then no batch is kept. A path is zero or more child types, each
  // taking the first child of that type, then an attribute the resource holds.
  // Integer items store kind 0, text items kind 10.
  virtual void setMultipleAttributesByPath(std::vector<AttributeItemByPath>& items, bool flag);
  // Applies the kept batch at once, then notifies. When a path no longer
  // resolves it raises and applies nothing. Either way the batch is no longer kept.
  virtual void update();

  // The children, in the order they were added.
  virtual ResourceIterator begin();
  virtual ResourceIterator end();

  // Subscribes the handler to the attribute changes of this resource. After
  // unsubscribeAttributeChanged returns, the handler is not called again, and
  // a delivery to it that was running has finished (unless the call is made
  // from within that delivery). Subscribing twice is subscribing once.
  // Unsubscribing from a resource that has left the model succeeds, so that
  // a subscriber can always let go (typically in its destructor).
  virtual void subscribeAttributeChanged(
      std::shared_ptr<iface::persisti::INotifyAttribute> handler);
  virtual void unsubscribeAttributeChanged(
      std::shared_ptr<iface::persisti::INotifyAttribute> handler);

  // Stand-in accessors, neither counted nor logged.
  bool isValid() const { return mKey.serial != 0; }
  RemResourceTypeID getType() const;

  // For the stand-in's own units.
  explicit Resource(const detail::NodeKey& key);
  const detail::NodeKey& key() const { return mKey; }

 private:
  detail::NodeKey mKey;
  std::vector<AttributeItemByPath> mPendingBatch;
};

// Walks the children of a resource, as they were when begin() was called.
// Its operators are neither counted nor logged.
class ResourceIterator {
 public:
  ResourceIterator();
  ResourceIterator(const ResourceIterator& other);
  ResourceIterator& operator=(const ResourceIterator& other);
  virtual ~ResourceIterator();

  bool operator!=(const ResourceIterator& other) const;
  virtual Resource& operator*();
  virtual Resource* operator->();
  virtual ResourceIterator& operator++();

  // For the stand-in's own units.
  ResourceIterator(std::vector<detail::NodeKey> children, std::size_t position);

 private:
  std::shared_ptr<const std::vector<detail::NodeKey>> mChildren;
  std::size_t mPosition = 0;
  Resource mCurrent;
};

}  // namespace zel::ctlrsvc::persistlib
