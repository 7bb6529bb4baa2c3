#include "Model.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "Notifier.h"

namespace zel::ctlrsvc::persistlib::detail {
namespace {

constexpr RemResourceTypeID kRootType{1};

struct ModelState {
  std::shared_mutex mutex;
  std::shared_ptr<Node> root = std::make_shared<Node>(kRootType);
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

std::shared_ptr<Node> firstMatchingChild(const Node& node, const PathStep& step) {
  const auto found = std::find_if(
      node.children.begin(), node.children.end(),
      [&step](const std::shared_ptr<Node>& child) { return matchesStep(*child, step); });
  return found == node.children.end() ? nullptr : *found;
}

}  // namespace

ReadLock readModel() { return ReadLock(modelState().mutex); }

WriteLock writeModel() { return WriteLock(modelState().mutex); }

const std::shared_ptr<Node>& modelRoot() { return modelState().root; }

void replaceRoot(std::shared_ptr<Node> root) {
  std::shared_ptr<Node> old = std::exchange(modelState().root, std::move(root));
  detachTree(*old);
}

void detachTree(Node& top) {
  // A work list instead of recursion: a model loaded from a file may be deep.
  std::vector<Node*> pending{&top};
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    node->attached = false;
    for (const auto& child : node->children) {
      pending.push_back(child.get());
    }
  }
}

const control::StoredValue* findAttribute(const Node& node, RemAttributeIDEnum id) {
  const auto found = node.attributes.find(id);
  return found == node.attributes.end() ? nullptr : &found->second;
}

std::shared_ptr<Node> firstChildOfType(const Node& node, RemResourceTypeID type) {
  PathStep step;
  step.type = type;
  return firstMatchingChild(node, step);
}

std::shared_ptr<Node> firstChildWithText(const Node& node, RemAttributeIDEnum id,
                                         const std::string& text) {
  const auto found = std::find_if(node.children.begin(), node.children.end(),
                                  [&](const std::shared_ptr<Node>& child) {
                                    const control::StoredValue* value = findAttribute(*child, id);
                                    return value != nullptr && value->text == text;
                                  });
  return found == node.children.end() ? nullptr : *found;
}

std::shared_ptr<Node> resolveResourcePath(const ResourcePath& path) {
  std::shared_ptr<Node> current = modelRoot();
  auto step = path.steps.begin();
  if (path.absolute) {
    if (step == path.steps.end() || !matchesStep(*current, *step)) {
      return nullptr;
    }
    ++step;
  }
  for (; step != path.steps.end() && current; ++step) {
    current = firstMatchingChild(*current, *step);
  }
  return current;
}

std::shared_ptr<Node> resolveAttributePath(const std::shared_ptr<Node>& start,
                                           const AttributePath& path) {
  std::shared_ptr<Node> current = start;
  for (auto type = path.types.begin(); type != path.types.end() && current; ++type) {
    current = firstChildOfType(*current, *type);
  }
  if (!current || findAttribute(*current, path.attribute) == nullptr) {
    return nullptr;
  }
  return current;
}

void changeAttribute(const std::shared_ptr<Node>& node, RemAttributeIDEnum id,
                     control::StoredValue value) {
  iface::persisti::NotifyAttributeData data(node->type, id, value.intValue, value.text);
  node->attributes[id] = std::move(value);
  Notifier::instance().queue(node, std::move(data));
}

std::string resourceTypeText(RemResourceTypeID type) {
  const std::string number = std::to_string(static_cast<int>(type));
  const std::string name = control::resourceTypeName(type);
  return name == number ? "type " + number : name + " (" + number + ")";
}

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
