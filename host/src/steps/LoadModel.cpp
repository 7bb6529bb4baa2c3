// load-model: replaces the model by a fixture file or an inline model.

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "steps/StepKit.h"

namespace vm::host {

namespace {

nlohmann::json toJson(const YAML::Node& node) {
  if (node.IsMap()) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& entry : node) {
      object[entry.first.Scalar()] = toJson(entry.second);
    }
    return object;
  }
  if (node.IsSequence()) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& item : node) {
      array.push_back(toJson(item));
    }
    return array;
  }
  if (!node.IsScalar()) {
    return nullptr;
  }
  int number = 0;
  bool flag = false;
  if (!isQuoted(node) && YAML::convert<int>::decode(node, number)) {
    return number;
  }
  if (!isQuoted(node) && YAML::convert<bool>::decode(node, flag)) {
    return flag;
  }
  return node.Scalar();
}

// A name the system cannot look up (one too long, say) is no fixture either,
// so it is refused at its place like a missing one.
bool readableFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && std::ifstream(path).good();
}

// Beside the scenario first, so a scenario runs the same from any directory;
// then where the simulator was started, then the repository's test fixtures.
// A file an earlier dump-model step writes counts as there.
std::string findFixture(const YAML::Node& node, const StepContext& context) {
  namespace fs = std::filesystem;
  const auto name = Codec<std::string>::decode(node);
  const fs::path given(name);
  std::vector<fs::path> candidates{given};
  if (given.is_relative()) {
    candidates = {fs::path(context.directory) / given,
                  fs::path(context.invocationDirectory) / given, fs::path(VM_FIXTURE_DIR) / given};
  }
  for (const auto& candidate : candidates) {
    // The scenario runs in a working directory of its own: the path is made whole.
    std::error_code error;
    auto whole = fs::absolute(candidate, error).lexically_normal().string();
    if (!name.empty() && (readableFile(candidate) || context.writtenFiles->count(whole) > 0)) {
      return whole;
    }
  }
  throw NodeError(node,
                  "expected a readable model fixture (beside the scenario, in the working "
                  "directory or in tests/fixtures), found \"" +
                      name + "\"");
}

// The model's JSON text; the JSON writer takes only UTF-8, so other text is a
// fault of the scenario, named at its place like every other.
std::string modelJson(const YAML::Node& body) {
  try {
    return toJson(body).dump();
  } catch (const nlohmann::json::exception&) {
    throw NodeError(body, "expected a model whose texts are UTF-8");
  }
}

Built buildLoadModel(const YAML::Node&, const YAML::Node& body, const StepContext& context) {
  if (body.IsMap()) {
    const auto json = modelJson(body);
    return {"load-model (inline)",
            [json](IWorld& world, StepOutcome&) { world.loadModelJson(json); }};
  }
  const auto path = findFixture(body, context);
  // A recording may be written anywhere: it names the fixture by its full path.
  YAML::Node recordAs(YAML::NodeType::Map);
  recordAs["load-model"] = path;
  return {"load-model " + body.Scalar(),
          [path](IWorld& world, StepOutcome&) { world.loadModelFile(path); }, recordAs};
}

}  // namespace

StepKind loadModelStep() { return {"load-model", {}, buildLoadModel}; }

}  // namespace vm::host
