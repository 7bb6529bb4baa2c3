#include "ModelPaths.h"

#include <stdexcept>

#include "persist_control/ModelControl.h"

namespace vm::host {

namespace persist = zel::ctlrsvc::persistlib;
namespace pcontrol = zel::ctlrsvc::persistlib::control;

namespace {

struct PathStep {
  RemResourceTypeID type{};
  std::string attribute;  // empty: select by position
  std::string value;
  int position = 1;
};

std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  int depth = 0;
  for (const char character : path) {
    depth += character == '[' ? 1 : character == ']' ? -1 : 0;
    if (character == '/' && depth == 0) {
      if (!part.empty()) {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += character;
    }
  }
  if (!part.empty()) {
    parts.push_back(part);
  }
  return parts;
}

PathStep parseStep(const std::string& text) {
  PathStep step;
  const auto open = text.find('[');
  const auto name = text.substr(0, open);
  if (!pcontrol::resourceTypeFromName(name, step.type)) {
    throw std::runtime_error("unknown resource type \"" + name + "\" in path step \"" + text +
                             "\"");
  }
  if (open == std::string::npos) {
    return step;
  }
  if (text.back() != ']') {
    throw std::runtime_error("path step \"" + text + "\" lacks its closing \"]\"");
  }
  const auto selector = text.substr(open + 1, text.size() - open - 2);
  const auto equals = selector.find('=');
  if (selector.size() > 1 && selector[0] == '@' && equals != std::string::npos) {
    step.attribute = selector.substr(1, equals - 1);
    step.value = selector.substr(equals + 1);
    return step;
  }
  try {
    step.position = std::stoi(selector);
  } catch (const std::exception&) {
    throw std::runtime_error("path step \"" + text + "\" has neither [@ATTR=value] nor [n]");
  }
  return step;
}

bool selects(const PathStep& step, persist::Resource& child, int& seen) {
  if (child.getType() != step.type) {
    return false;
  }
  if (step.attribute.empty()) {
    return ++seen == step.position;
  }
  RemAttributeIDEnum id{};
  if (!attributeIdFromName(step.attribute, id)) {
    throw std::runtime_error("unknown attribute \"" + step.attribute + "\" in a path");
  }
  const auto value = pcontrol::readAttribute(child, id);
  return value && value->text == step.value;
}

persist::Resource childOf(persist::Resource& parent, const std::string& text) {
  const auto step = parseStep(text);
  int seen = 0;
  for (auto child = parent.begin(); child != parent.end(); ++child) {
    if (selects(step, *child, seen)) {
      return *child;
    }
  }
  throw std::runtime_error("no resource \"" + text + "\" in the model");
}

}  // namespace

persist::Resource resolveResource(const std::string& path) {
  auto parts = split(path);
  if (!parts.empty() && parts.front() == "RES_MODULAR_RESOURCE_MODEL") {
    parts.erase(parts.begin());
  }
  auto resource = persist::Resource::getRoot();
  for (const auto& part : parts) {
    resource = childOf(resource, part);
  }
  return resource;
}

}  // namespace vm::host
