// The process-wide resource model of the persistence stand-in: its nodes,
// their look-up by path and their reads and writes under the model lock.
#include "Model.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "NodeRegistry.h"
#include "Notifier.h"

namespace zel::ctlrsvc::persistlib::detail {
namespace {

// Keeps one tree of nodes and a registry that finds a node by its handle's key. Each tree that
// enters the model is registered with its depths, and each that leaves is unregistered before its
// nodes are freed, so a handle to it finds nothing. Look-ups walk the tree from the root or a
// given node, and attribute changes queue a notification for the node's serial. The tree functions
// rely on the caller's model lock, while the list of client names has its own mutex.
constexpr RemResourceTypeID kRootType{1};

struct ModelState {
  // The root is registered in the body, when both members exist.
  ModelState() { registry.add(*root); }

  std::unique_ptr<Node> root = std::make_unique<Node>(kRootType);
  NodeRegistry registry;
};

// Never destroyed: handles held by statics of other libraries may outlive
// this library's static destruction.
ModelState& modelState() {
  static ModelState* state = new ModelState;
  return *state;
}

struct ClientState {
  std::mutex mutex;
  std::vector<std::string> names;
};

ClientState& clientState() {
  static ClientState* state = new ClientState;
  return *state;
}

bool matchesStep(const Node& node, const PathStep& step) {
  if (node.type != step.type) {
    return false;
  }
  if (!step.hasPredicate) {
    return true;
  }
  const control::StoredValue* value = findAttribute(node, step.attribute);
  return value != nullptr && value->text == step.value;
}

template <typename Matches>
Node* firstChildWhere(const Node& node, const Matches& matches) {
  const auto found =
      std::find_if(node.children.begin(), node.children.end(),
                   [&matches](const std::unique_ptr<Node>& child) { return matches(*child); });
  return found == node.children.end() ? nullptr : found->get();
}

Node* firstMatchingChild(const Node& node, const PathStep& step) {
  return firstChildWhere(node, [&step](const Node& child) { return matchesStep(child, step); });
}

// A work list instead of recursion, here and below: a model loaded from a
// file may be deep.
void registerTree(Node& top, int topDepth) {
  top.depth = topDepth;
  std::vector<Node*> pending{&top};
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    // The parent's depth is final before its children are pushed: a subtree attached under depth 2
    // gets 3 at its top and 4 below it.
    modelState().registry.add(*node);
    for (const auto& child : node->children) {
      child->depth = node->depth + 1;
      pending.push_back(child.get());
    }
  }
}

// Takes the tree out of the registry and frees it node by node.
void releaseTree(std::unique_ptr<Node> top) {
  std::vector<std::unique_ptr<Node>> pending;
  pending.push_back(std::move(top));
  while (!pending.empty()) {
    const std::unique_ptr<Node> node = std::move(pending.back());
    pending.pop_back();
    // Unregistered while the node still exists; it is freed at the end of this pass.
    modelState().registry.remove(*node);
    for (auto& child : node->children) {
      // Moving the children out leaves the node's destructor nothing to descend into, so that
      // freeing a deep tree does not recurse.
      pending.push_back(std::move(child));
    }
  }
}

}  // namespace

std::uint64_t nextNodeSerial() {
  // 64 bits do not run out: a serial is never given twice.
  static std::atomic<std::uint64_t> next{1};
  // Starts at 1 because serial 0 marks a handle without a resource. Relaxed order is enough, as
  // only uniqueness matters.
  return next.fetch_add(1, std::memory_order_relaxed);
}

ReadLock readModel() { return ReadLock(ModelLock::instance()); }

WriteLock writeModel() { return WriteLock(ModelLock::instance()); }

Node& modelRoot() { return *modelState().root; }

void replaceRoot(std::unique_ptr<Node> root) {
  registerTree(*root, 0);
  // The new root is in place before the old tree is freed.
  releaseTree(std::exchange(modelState().root, std::move(root)));
}

Node* attachedNode(const NodeKey& key) { return modelState().registry.find(key); }

Node& attachChild(Node& parent, std::unique_ptr<Node> child) {
  Node& added = *child;
  registerTree(added, parent.depth + 1);
  parent.children.push_back(std::move(child));
  // The reference stays valid when the children vector grows, since the node itself lives on the
  // heap and only its owning pointer moves.
  return added;
}

bool removeChildNode(Node& parent, std::uint64_t serial) {
  auto& children = parent.children;
  const auto found = std::find_if(
      children.begin(), children.end(),
      [serial](const std::unique_ptr<Node>& child) { return child->serial == serial; });
  if (found == children.end()) {
    return false;
  }
  // Moved out first, so that erase drops an empty pointer and the subtree is freed node by node in
  // releaseTree.
  std::unique_ptr<Node> child = std::move(*found);
  children.erase(found);
  releaseTree(std::move(child));
  return true;
}

// The pointer leads into the node's own map: use it only under the lock, and copy the value to
// keep it.
const control::StoredValue* findAttribute(const Node& node, RemAttributeIDEnum id) {
  const auto found = node.attributes.find(id);
  return found == node.attributes.end() ? nullptr : &found->second;
}

Node* firstChildOfType(const Node& node, RemResourceTypeID type) {
  return firstChildWhere(node, [type](const Node& child) { return child.type == type; });
}

Node* firstChildWithText(const Node& node, RemAttributeIDEnum id, const std::string& text) {
  return firstChildWhere(node, [&](const Node& child) {
    const control::StoredValue* value = findAttribute(child, id);
    return value != nullptr && value->text == text;
  });
}

Node* resolveResourcePath(const ResourcePath& path) {
  Node* current = &modelRoot();
  auto step = path.steps.begin();
  if (path.absolute) {
    // The first step of an absolute path names the root itself, not a child of it.
    if (step == path.steps.end() || !matchesStep(*current, *step)) {
      return nullptr;
    }
    ++step;
  }
  for (; step != path.steps.end() && current != nullptr; ++step) {
    // The first match is final. If it lacks the next step, the path fails even when a later
    // sibling would have led on.
    current = firstMatchingChild(*current, *step);
  }
  return current;
}

// With no types in the path, the attribute is looked up on the start node itself.
Node* resolveAttributePath(Node& start, const AttributePath& path) {
  Node* current = &start;
  for (auto type = path.types.begin(); type != path.types.end() && current != nullptr; ++type) {
    current = firstChildOfType(*current, *type);
  }
  if (current == nullptr || findAttribute(*current, path.attribute) == nullptr) {
    return nullptr;
  }
  return current;
}

void changeAttribute(Node& node, RemAttributeIDEnum id, control::StoredValue value) {
  // Built before the value is moved into the map, which would leave its text unspecified. A
  // missing attribute is added by the assignment below.
  iface::persisti::NotifyAttributeData data(node.type, id, value.intValue, value.text);
  node.attributes[id] = std::move(value);
  Notifier::instance().queue(node.serial, std::move(data));
}

std::string resourceTypeText(RemResourceTypeID type) {
  const std::string number = std::to_string(static_cast<int>(type));
  const std::string name = control::resourceTypeName(type);
  return name == number ? "type " + number : name + " (" + number + ")";
}

// "12 g" gives 12, text without a leading number gives 0, and "3000000000" gives INT_MAX. The two
// comparisons matter where long is wider than int; strtol itself saturates at the limits of long.
int leadingInteger(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) {
    return INT_MAX;
  }
  if (value < INT_MIN) {
    return INT_MIN;
  }
  return static_cast<int>(value);
}

void registerClient(std::string name) {
  ClientState& state = clientState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.names.push_back(std::move(name));
}

// Drops the name registered last; with none registered it does nothing.
void unregisterClient() {
  ClientState& state = clientState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.names.empty()) {
    state.names.pop_back();
  }
}

std::vector<std::string> registeredClients() {
  ClientState& state = clientState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.names;
}

void clearClients() {
  ClientState& state = clientState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.names.clear();
}

}  // namespace zel::ctlrsvc::persistlib::detail
