#pragma once

// Sink calls to and from the form scenarios write them in.

#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "World.h"

namespace vm::host {

// {dynamic: [setting, value]}, {gradation: value} or {dfd: [setting, value]}.
SinkCall decodeSinkCall(const YAML::Node& node);
std::vector<SinkCall> decodeSinkCalls(const YAML::Node& node);
std::string describeSinkCalls(const std::vector<SinkCall>& calls);
// The calls as a list of their descriptions, to be told apart field by field.
YAML::Node sinkCallList(const std::vector<SinkCall>& calls);
// The calls as a scenario writes them.
YAML::Node encodeSinkCalls(const std::vector<SinkCall>& calls);

}  // namespace vm::host
