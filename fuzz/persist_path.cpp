// The persistence stand-in's path parser on arbitrary text: every input is
// either a path or refused, never a crash or a read outside the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "PathParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace detail = zel::ctlrsvc::persistlib::detail;

  detail::ResourcePath resourcePath;
  const bool isResourcePath = detail::parseResourcePath(text, resourcePath);
  // A path that names nothing must be refused, and a refused one leaves the result alone.
  if (isResourcePath == resourcePath.steps.empty() || (!isResourcePath && resourcePath.absolute)) {
    __builtin_trap();
  }
  // The control side's form (positions allowed) says where a refused path goes wrong,
  // always inside the text or just past it, and accepts whatever the module's form does.
  detail::ResourcePath controlPath;
  detail::PathFault fault;
  const bool isControlPath = detail::parseResourcePath(text, controlPath, fault, true);
  if ((!isControlPath && (fault.offset > text.size() || fault.expected.empty())) ||
      (isResourcePath && !isControlPath)) {
    __builtin_trap();
  }
  detail::AttributePath attributePath;
  if (!detail::parseAttributePath(text, attributePath) && !attributePath.types.empty()) {
    __builtin_trap();
  }
  return 0;
}
