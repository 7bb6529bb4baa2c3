#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "PathParser.h"
#include "interfaces/persisttypes.h"
#include "persist_control/ModelControl.h"

// The process-wide resource model. Every node field but the type is guarded
// by the model lock: readers share it, writers hold it alone.
namespace zel::ctlrsvc::persistlib::detail {

struct Node {
  explicit Node(RemResourceTypeID nodeType) : type(nodeType) {}

  const RemResourceTypeID type;
  std::vector<std::shared_ptr<Node>> children;
  std::map<int, control::StoredValue> attributes;
  // False once the node has left the model (removed, or its model replaced):
  // handles to it then raise.
  bool attached = true;
};

using ReadLock = std::shared_lock<std::shared_mutex>;
using WriteLock = std::unique_lock<std::shared_mutex>;

ReadLock readModel();
WriteLock writeModel();

// The callers of the functions below hold the model lock (the write lock for
// the ones that change the model).
const std::shared_ptr<Node>& modelRoot();
// Installs a new root and detaches every node of the old model.
void replaceRoot(std::shared_ptr<Node> root);
void detachTree(Node& top);

const control::StoredValue* findAttribute(const Node& node, RemAttributeIDEnum id);
std::shared_ptr<Node> firstChildOfType(const Node& node, RemResourceTypeID type);
std::shared_ptr<Node> firstChildWithText(const Node& node, RemAttributeIDEnum id,
                                         const std::string& text);
// Null when the path leads nowhere.
std::shared_ptr<Node> resolveResourcePath(const ResourcePath& path);
// The node that holds the path's attribute, or null when a step or the attribute is missing.
std::shared_ptr<Node> resolveAttributePath(const std::shared_ptr<Node>& start,
                                           const AttributePath& path);

// Stores the value and queues its notification for the node's subscribers.
void changeAttribute(const std::shared_ptr<Node>& node, RemAttributeIDEnum id,
                     control::StoredValue value);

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
