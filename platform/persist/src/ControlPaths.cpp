// The paths of the control side (the controller simulator's scenarios, the
// tests): the stand-in's own path grammar, where a step may also be narrowed
// by its position among the children of its type.
#include <string>

#include "Model.h"
#include "PathParser.h"
#include "persist_control/ModelControl.h"

namespace zel::ctlrsvc::persistlib::control {
namespace {

using detail::Node;

// Resolves paths against the model in two stages: the text is parsed into steps without the model
// lock, then the steps are walked from the root under the read lock. Syntax faults and steps
// without a match both raise PersistError, the first with the character, the second with the step
// written back as text. checkControlPath runs the first stage alone and turns its error into a
// returned string, empty for a path that parses.
detail::ResourcePath parseControlPath(const std::string& path) {
  detail::ResourcePath parsed;
  if (path.empty()) {
    return parsed;
  }
  detail::PathFault fault;
  if (!detail::parseResourcePath(path, parsed, fault, true)) {
    // Offsets count from 0, the message from 1: a fault at offset 4 is reported as character 5.
    throw PersistError("character " + std::to_string(fault.offset + 1) + " of \"" + path +
                       "\": expected " + fault.expected);
  }
  return parsed;
}

bool matches(const Node& node, const detail::PathStep& step) {
  if (node.type != step.type) {
    return false;
  }
  if (!step.hasPredicate) {
    return true;
  }
  const StoredValue* value = detail::findAttribute(node, step.attribute);
  return value != nullptr && value->text == step.value;
}

const Node* childFor(const Node& parent, const detail::PathStep& step) {
  int seen = 0;
  for (const auto& child : parent.children) {
    // Only children that pass type and predicate are counted, since && skips the increment for the
    // others. With position 2 and children of types A, B, A, a step for A takes the third child.
    // Position 0 means none was given and takes the first match.
    if (matches(*child, step) && ++seen >= std::max(step.position, 1)) {
      return child.get();
    }
  }
  return nullptr;
}

std::string stepText(const detail::PathStep& step) {
  std::string text = resourceTypeName(step.type);
  if (step.hasPredicate) {
    text += "[@" + ToString(step.attribute) + "=" + step.value + "]";
  }
  if (step.position > 0) {
    text += "[" + std::to_string(step.position) + "]";
  }
  return text;
}

}  // namespace

std::string checkControlPath(const std::string& path) {
  try {
    parseControlPath(path);
    return {};
  } catch (const PersistError& error) {
    return error.what();
  }
}

Resource resolveControlPath(const std::string& path) {
  const auto parsed = parseControlPath(path);
  const detail::ReadLock lock = detail::readModel();
  const Node* current = &detail::modelRoot();
  auto step = parsed.steps.begin();
  if (parsed.absolute) {
    if (!matches(*current, *step)) {
      throw PersistError("\"" + path + "\" does not start at the root (" +
                         resourceTypeName(current->type) + ")");
    }
    ++step;
  }
  for (; step != parsed.steps.end(); ++step) {
    current = childFor(*current, *step);
    if (current == nullptr) {
      throw PersistError("no resource " + stepText(*step) + " on the path \"" + path +
                         "\" in the model");
    }
  }
  // The key is copied under the lock; the handle holds no pointer into the model.
  return Resource(current->key());
}

}  // namespace zel::ctlrsvc::persistlib::control
