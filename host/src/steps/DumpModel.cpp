// dump-model: the model, or the subtree of one resource, as the JSON that
// load-model reads back; shown in the timeline or written to a file.

#include <filesystem>

#include "OutputFiles.h"
#include "steps/StepKit.h"

namespace vm::host {

namespace {

Built buildDumpModel(const YAML::Node&, const YAML::Node& body, const StepContext& context) {
  std::string resource;
  std::string to;
  if (body.IsMap()) {
    allowOnly(body, {"resource", "to"}, "dump-model");
    resource = body["resource"] ? decodeResourcePath(body["resource"]) : std::string();
    to = body["to"] ? Codec<std::string>::decode(body["to"]) : std::string();
  } else if (!body.IsNull()) {
    throw NodeError(body, "expected nothing or a map: dump-model (resource, to)");
  }
  // A relative file name is taken from where the simulator was started, not
  // from the working directory of the run.
  if (!to.empty()) {
    to = (std::filesystem::path(context.invocationDirectory) / to).lexically_normal().string();
    context.writtenFiles->insert(to);
  }
  std::string summary = "dump-model";
  summary += resource.empty() ? "" : " " + resource;
  summary += to.empty() ? "" : " to " + to;
  return {summary, [resource, to](IWorld& world, StepOutcome& outcome) {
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
          }};
}

}  // namespace

StepKind dumpModelStep() { return {"dump-model", {}, buildDumpModel}; }

}  // namespace vm::host
