#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "interfaces/persistattributevalue.h"
#include "interfaces/persisttypes.h"
#include "persisti/INotifyAttribute.h"

namespace zel::ctlrsvc::persistlib {

// Raised by every operation that cannot be carried out: a handle that names no
// resource, a missing child or attribute, a path that does not resolve, a
// client that is not registered.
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
struct Node;
}

class ResourceIterator;

// A handle to one resource of the model. Copies name the same resource. A
// default-constructed handle names none; every operation on it raises.
//
// The trailing flag of the lookups and accessors is accepted and recorded but
// has no effect on the in-memory model.
class Resource {
 public:
  Resource();
  Resource(const Resource& other);
  virtual Resource& operator=(const Resource& other);
  virtual ~Resource();

  static Resource getRoot();
  // Absolute ("/RES_MODULAR_RESOURCE_MODEL/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=printer]/...")
  // or relative to the root ("RES_PRINT_ENGINE/RES_ENGINE_SETTINGS"). When
  // nothing matches, found is false and the handle names no resource.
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
  virtual void setAttribute(RemAttributeIDEnum id, const RemAttributeValue& value, bool flag);
  virtual void setStdWStringAttribute(RemAttributeIDEnum id, const std::wstring& value, bool flag);
  virtual void setBoolAttribute(RemAttributeIDEnum id, bool value, bool flag);
  // Adds a missing attribute with that kind and the initial value's integer and text.
  virtual void addAttribute(RemAttributeIDEnum id, const RemAttributeValue& initial, int kind,
                            bool flag1, bool flag2);

  // Checks every path of the batch and keeps it on this handle; update()
  // applies it as a whole. A path that does not resolve raises and keeps nothing.
  virtual void setMultipleAttributesByPath(std::vector<AttributeItemByPath>& items, bool flag);
  virtual void update();

  // The children, in the order they were added.
  virtual ResourceIterator begin();
  virtual ResourceIterator end();

  // Subscribes the handler to the attribute changes of this resource. After
  // unsubscribeAttributeChanged returns, the handler is not called again, and
  // a delivery to it that was running has finished (unless the call is made
  // from within that delivery).
  virtual void subscribeAttributeChanged(std::shared_ptr<iface::persisti::INotifyAttribute> handler);
  virtual void unsubscribeAttributeChanged(std::shared_ptr<iface::persisti::INotifyAttribute> handler);

  bool isValid() const { return static_cast<bool>(mNode); }
  RemResourceTypeID getType() const;

  // For the stand-in's own units.
  explicit Resource(std::shared_ptr<detail::Node> node);
  const std::shared_ptr<detail::Node>& node() const { return mNode; }

 private:
  std::shared_ptr<detail::Node> mNode;
  std::vector<AttributeItemByPath> mPendingBatch;
};

// Walks the children of a resource.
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
  ResourceIterator(std::vector<std::shared_ptr<detail::Node>> children, std::size_t position);

 private:
  std::shared_ptr<const std::vector<std::shared_ptr<detail::Node>>> mChildren;
  std::size_t mPosition = 0;
  Resource mCurrent;
};

}  // namespace zel::ctlrsvc::persistlib
