// Sink calls as scenarios write them: {dynamic: [setting, value]},
// {gradation: value} and {dfd: [setting, value]}.
#include "steps/SinkCallCodec.h"

#include "Codecs.h"
#include "ScenarioError.h"
#include "connector_control/RecordingSinks.h"
#include "steps/NodeReading.h"

namespace vm::host {

SinkCall decodeSinkCall(const YAML::Node& node) {
  const std::string what =
      "a sink call ({dynamic: [setting, value]}, {gradation: value} or "
      "{dfd: [setting, value]})";
  if (!node.IsMap() || node.size() != 1) {
    throw NodeError(node, "expected " + what);
  }
  const auto kind = node.begin()->first.Scalar();
  const YAML::Node value = node.begin()->second;
  const auto pair = [&]() {
    if (!value.IsSequence() || value.size() != 2) {
      throw NodeError(value, "expected [setting, value]");
    }
    return std::make_pair(Codec<int>::decode(value[0]), Codec<int>::decode(value[1]));
  };
  namespace ccontrol = zel::dvcprx::vosk_morvek::control;
  if (kind == "dynamic") {
    const auto [setting, number] = pair();
    return ccontrol::dynamicSetting(setting, number);
  }
  if (kind == "dfd") {
    const auto [setting, number] = pair();
    return ccontrol::dfdSetting(setting, number);
  }
  if (kind == "gradation") {
    return ccontrol::gradation(Codec<int>::decode(value));
  }
  throw NodeError(node.begin()->first, "expected " + what);
}

std::string describeSinkCalls(const std::vector<SinkCall>& calls) {
  std::string text = "[";
  for (const auto& call : calls) {
    text += (text.size() > 1 ? ", " : "") + zel::dvcprx::vosk_morvek::control::describe(call);
  }
  return text + "]";
}

YAML::Node sinkCallList(const std::vector<SinkCall>& calls) {
  YAML::Node list(YAML::NodeType::Sequence);
  for (const auto& call : calls) {
    list.push_back(zel::dvcprx::vosk_morvek::control::describe(call));
  }
  return list;
}

std::vector<SinkCall> decodeSinkCalls(const YAML::Node& node) {
  if (!node.IsSequence()) {
    throw NodeError(node, "expected a list of sink calls ([] for none)");
  }
  std::vector<SinkCall> calls;
  for (const auto& item : node) {
    calls.push_back(decodeSinkCall(item));
  }
  return calls;
}

YAML::Node encodeSinkCalls(const std::vector<SinkCall>& calls) {
  YAML::Node list(YAML::NodeType::Sequence);
  for (const auto& call : calls) {
    YAML::Node entry(YAML::NodeType::Map);
    YAML::Node pair(YAML::NodeType::Sequence);
    pair.push_back(call.setting);
    pair.push_back(call.value);
    switch (call.kind) {
      case SinkCall::Kind::DynamicDeviceSetting:
        entry["dynamic"] = pair;
        break;
      case SinkCall::Kind::DFDSetting:
        entry["dfd"] = pair;
        break;
      case SinkCall::Kind::GradationAdjustment:
        entry["gradation"] = call.value;
        break;
    }
    list.push_back(entry);
  }
  list.SetStyle(YAML::EmitterStyle::Flow);
  return list;
}

}  // namespace vm::host
