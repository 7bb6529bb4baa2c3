// load-model: replaces the model by a fixture file or an inline model.

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "FixtureFolder.h"
#include "persist_control/ModelControl.h"
#include "steps/StepKit.h"

namespace vm::host {

namespace {

namespace pcontrol = zel::ctlrsvc::persistlib::control;

// "" for a regular file this process can open for reading, else why not
// (the system's reason where it has one).
std::string unreadable(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) {
    return error.message();
  }
  if (std::filesystem::is_directory(status)) {
    return std::generic_category().message(EISDIR);
  }
  // A device or a pipe could block the read or never end.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return "not a regular file";
  }
  // A file that says it is huge is refused before it is read; the model's
  // reader stops at the limit too, for files that call themselves empty.
  if (std::filesystem::exists(status) &&
      std::filesystem::file_size(path, error) > pcontrol::kMaxModelFileBytes && !error) {
    return "larger than " + std::to_string(pcontrol::kMaxModelFileBytes >> 20) + " MiB";
  }
  errno = 0;
  const std::ifstream in(path);
  return in.good() ? std::string() : systemReason(errno);
}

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

// A relative name is taken beside the scenario, the same rule dump-model
// follows, so a scenario runs the same from any directory and a file a dump
// writes is the one a later load reads; the fixtures folder of the shipped
// scenarios comes second, the name taken as in that folder or as beside the
// shipped scenarios ("fixtures/controller.json"). A file an earlier
// dump-model step writes counts as there.
std::string findFixture(const YAML::Node& node, const StepContext& context) {
  namespace fs = std::filesystem;
  const auto name = Codec<std::string>::decode(node);
  const fs::path given(name);
  const auto folder = fixtureFolder();
  std::vector<fs::path> candidates{given};
  if (given.is_relative()) {
    candidates = {fs::path(context.directory) / given, fs::path(folder) / given,
                  fs::path(folder).parent_path() / given};
  }
  std::string reason;
  for (const auto& candidate : candidates) {
    // The scenario runs in a working directory of its own: the path is made whole.
    std::error_code error;
    auto whole = fs::absolute(candidate, error).lexically_normal().string();
    if (context.writtenFiles->count(whole) > 0) {
      return whole;
    }
    const auto fault = unreadable(candidate);
    if (!name.empty() && fault.empty()) {
      return whole;
    }
    reason = reason.empty() ? fault : reason;
  }
  throw NodeError(node, "expected a readable model fixture (beside the scenario or in " + folder +
                            "), found \"" + name + "\": " + reason);
}

// A fixture's contents are checked when the file is read, before anything
// runs; one that an earlier step writes can only be checked when it is loaded.
void checkFixture(const YAML::Node& node, const std::string& path, const StepContext& context) {
  if (context.writtenFiles->count(path) > 0) {
    return;
  }
  try {
    pcontrol::checkModelFile(path);
  } catch (const zel::ctlrsvc::persistlib::PersistError& error) {
    throw FixtureError(node, error.what());
  }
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
  checkFixture(body, path, context);
  // A recording may be written anywhere: it names the fixture by its full path.
  YAML::Node recordAs(YAML::NodeType::Map);
  recordAs["load-model"] = path;
  return {"load-model " + body.Scalar(),
          [path](IWorld& world, StepOutcome&) { world.loadModelFile(path); }, recordAs};
}

}  // namespace

StepKind loadModelStep() { return {"load-model", {}, buildLoadModel}; }

}  // namespace vm::host
