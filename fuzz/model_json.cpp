// The persistence stand-in's JSON model reader on arbitrary text: a text is
// either a model or refused with a PersistError that names its line and
// column; a model loaded dumps to a text that loads back to the same dump.
// Any other error, or a crash, is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"

namespace {

namespace control = zel::ctlrsvc::persistlib::control;
using zel::ctlrsvc::persistlib::PersistError;

// "line:column: ..."
bool namesItsPlace(const std::string& message) {
  const auto firstColon = message.find(':');
  const auto secondColon = message.find(':', firstColon + 1);
  const auto digits = [&message](std::size_t from, std::size_t to) {
    return to > from &&
           message.substr(from, to - from).find_first_not_of("0123456789") == std::string::npos;
  };
  return firstColon != std::string::npos && secondColon != std::string::npos &&
         digits(0, firstColon) && digits(firstColon + 1, secondColon) &&
         message.compare(secondColon, 2, ": ") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    control::loadModelJson(text);
  } catch (const PersistError& error) {
    if (!namesItsPlace(error.what())) {
      __builtin_trap();
    }
    return 0;
  }
  const auto dump = control::dumpModelJson();
  control::loadModelJson(dump);
  if (control::dumpModelJson() != dump) {
    __builtin_trap();
  }
  return 0;
}
