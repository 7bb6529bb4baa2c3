// The fatal assertion: its report through the diagnostics facility, and its
// count for the test control.
#include "zellang/Assertion.h"

#include <atomic>

#include "dmldus/dus.h"
#include "zellang_control/LangControl.h"

namespace zel::lang {
namespace {

constexpr int kSeverity = 1;
constexpr int kCode = 11504;

// Atomic, so threads that fail at the same time are each counted without a lock.
std::atomic<std::uint64_t> gFatalAssertions{0};

}  // namespace

void Assertion::fatal(const std::string& component, const std::string& source,
                      const std::string& function, int line, const std::string& message) {
  ++gFatalAssertions;
  // The message is passed as an argument to "%s", so a text such as "50%d" is logged unchanged.
  dus_sds_log(source.c_str(), line, function.c_str(), component.c_str(),
              dus_sds_fatal(kSeverity, kCode, "%s", message.c_str()));
  throw AssertionError(message);
}

namespace control {

std::uint64_t fatalAssertionCount() { return gFatalAssertions.load(); }

void reset() { gFatalAssertions = 0; }

}  // namespace control
}  // namespace zel::lang
