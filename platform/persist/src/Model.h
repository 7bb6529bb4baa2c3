#pragma once

// The persistence stand-in's process-wide resource model: its nodes and the lock
// and registry that guard and find them.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "ModelLock.h"
#include "PathParser.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"
#include "persisttypes/PersistTypes.h"

// The process-wide resource model. Every node field but the type and the
// serial is guarded by the model lock: readers share it, writers hold it
// alone. The model owns its nodes; a node that leaves it (removed, or its
// model replaced) is freed at once. A registry entry names each node of the
// model; a handle looks its entry up and accepts the node only when the
// entry still holds its serial. Entries are reused, serials never, so a
// stale handle finds nothing.
namespace zel::ctlrsvc::persistlib::detail {

std::uint64_t nextNodeSerial();

struct Node {
  explicit Node(RemResourceTypeID nodeType) : type(nodeType), serial(nextNodeSerial()) {}

  const RemResourceTypeID type;
  const std::uint64_t serial;
  std::vector<std::unique_ptr<Node>> children;
  std::map<int, control::StoredValue> attributes;
  std::uint32_t entry = 0;  // in the registry, while the node is part of the model
  int depth = 0;            // below the root, while the node is part of the model

  NodeKey key() const { return {serial, entry, type}; }
};

using ReadLock = std::shared_lock<ModelLock>;
using WriteLock = std::unique_lock<ModelLock>;

ReadLock readModel();
WriteLock writeModel();

// The callers of the functions below hold the model lock (the write lock for
// the ones that change the model).
Node& modelRoot();
// Installs a new root; the old model leaves.
void replaceRoot(std::unique_ptr<Node> root);
// The node the key names; null when it has left the model (or the key names none).
Node* attachedNode(const NodeKey& key);
Node& attachChild(Node& parent, std::unique_ptr<Node> child);
// The child with that serial leaves the model with everything below it;
// false when the parent has no such child.
bool removeChildNode(Node& parent, std::uint64_t serial);

const control::StoredValue* findAttribute(const Node& node, RemAttributeIDEnum id);
Node* firstChildOfType(const Node& node, RemResourceTypeID type);
Node* firstChildWithText(const Node& node, RemAttributeIDEnum id, const std::string& text);
// Null when the path leads nowhere.
Node* resolveResourcePath(const ResourcePath& path);
// The node that holds the path's attribute, or null when a step or the attribute is missing.
Node* resolveAttributePath(Node& start, const AttributePath& path);

// Stores the value and queues its notification for the node's subscribers.
void changeAttribute(Node& node, RemAttributeIDEnum id, control::StoredValue value);

// "RES_ENGINE_SETTINGS (165)", for error texts.
std::string resourceTypeText(RemResourceTypeID type);
// What atoi makes of the text, saturated instead of undefined when it overflows.
int leadingInteger(const std::string& text);

// The clients registered with RegisterPersistClient.
void registerClient(std::string name);
void unregisterClient();
std::vector<std::string> registeredClients();
void clearClients();

}  // namespace zel::ctlrsvc::persistlib::detail
