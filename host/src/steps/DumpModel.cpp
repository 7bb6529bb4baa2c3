// dump-model: the model, or the subtree of one resource, as the JSON that
// load-model reads back; shown in the timeline or written to a file.

#include <filesystem>

#include "OutputFiles.h"
#include "OutputTargets.h"
#include "steps/StepKit.h"

namespace vm::host {

namespace {

Built buildDumpModel(const YAML::Node& step, const YAML::Node& body, const StepContext& context) {
  std::string resource;
  std::string to;
  if (body.IsMap()) {
    allowOnly(body, {"resource", "to"}, "dump-model");
    resource = body["resource"] ? decodeResourcePath(body["resource"]) : std::string();
    to = body["to"] ? Codec<std::string>::decode(body["to"]) : std::string();
  } else if (!body.IsNull()) {
    throw NodeError(body, "expected nothing or a map: dump-model (resource, to)");
  }
  // A relative file name is taken beside the scenario, the same rule
  // load-model follows, and made whole: the run has a working directory of
  // its own. A recording names the file by that whole path, as it names
  // fixtures.
  YAML::Node recordAs;
  if (!to.empty()) {
    const std::filesystem::path given(to);
    to = std::filesystem::absolute(
             given.is_relative() ? std::filesystem::path(context.directory) / given : given)
             .lexically_normal()
             .string();
    // Checked before anything runs, as the run's reports are.
    try {
      checkOutputTarget(to);
    } catch (const OutputError& error) {
      throw NodeError(body["to"], error.what());
    }
    context.writtenFiles->insert(to);
    recordAs = YAML::Clone(step);
    recordAs["dump-model"]["to"] = to;
  }
  std::string summary = "dump-model";
  summary += resource.empty() ? "" : " " + resource;
  summary += to.empty() ? "" : " to " + to;
  return {summary,
          [resource, to](IWorld& world, StepOutcome& outcome) {
            const auto json = world.dumpModel(resource);
            if (!to.empty()) {
              writeOutputFile(to, json + "\n");
              outcome.observe("written to " + to);
              return;
            }
            std::size_t start = 0;
            while (start <= json.size()) {
              const auto end = json.find('\n', start);
              outcome.observe(json.substr(start, end - start));
              if (end == std::string::npos) {
                break;
              }
              start = end + 1;
            }
          },
          recordAs};
}

}  // namespace

StepKind dumpModelStep() { return {"dump-model", {}, buildDumpModel}; }

}  // namespace vm::host
