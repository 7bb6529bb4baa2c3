#pragma once

// The IRemAccess operations a scenario can call.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "vosk_morvek/IRemAccess.h"

namespace vm::host {

// A recording sink as a scenario names it: "recording" (the host's shared
// log only), or {recording: NAME, hold-at: K}, a sink with a log of its own
// that holds its K-th call until a release step (0: never).
struct SinkRequest {
  std::string name;
  int holdAt = 0;
};

// What a call needs besides the interface: the sinks a scenario hands over.
class ISinkFactory {
 public:
  virtual ~ISinkFactory() = default;
  virtual std::shared_ptr<zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink>
  dynamicDeviceSettingsSink(const SinkRequest& request) = 0;
  virtual std::shared_ptr<zel::dvcprx::vosk_morvek::IDFDSettingsSink> dfdSettingsSink(
      const SinkRequest& request) = 0;
};

// A call with its arguments decoded; returns the result's canonical node
// (null for an operation without result).
using BoundCall = std::function<YAML::Node(zel::dvcprx::vosk_morvek::IRemAccess&, ISinkFactory&)>;

// One IRemAccess operation as a scenario names it.
struct Operation {
  std::string name;
  std::vector<std::string> parameters;  // "name: type", for messages and the reference
  bool hasResult = false;
  // Decodes the arguments (a sequence, or a single value for one parameter,
  // or nothing for none); raises NodeError.
  std::function<BoundCall(const YAML::Node& arguments, const YAML::Node& where)> bind;
  // Decodes an expected result into its canonical node; raises NodeError.
  std::function<YAML::Node(const YAML::Node& expected)> canonicalResult;
};

// The 36 operations in interface order.
const std::vector<Operation>& operations();
const Operation* findOperation(const std::string& name);
std::vector<std::string> operationNames();

}  // namespace vm::host
