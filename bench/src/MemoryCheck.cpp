// The resident memory before and after many forwarded notifications.
#include "MemoryCheck.h"

#include <unistd.h>

#include <fstream>

#include "World.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"

namespace vm::bench {
namespace {

namespace persist = zel::ctlrsvc::persistlib::control;
using zel::ctlrsvc::persistlib::Resource;

// Writes are queued in bursts and then drained, as an operator's burst of
// changes would be; the queue never holds more than one burst.
constexpr std::uint64_t kBurst = 1000;
constexpr std::uint64_t kWarmUp = 20000;

// The kernel reports pages, total size first and resident size second. An unreadable file gives 0.
std::int64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0;
  std::int64_t resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
}

void forward(Resource& settings, std::uint64_t count) {
  for (std::uint64_t sent = 0; sent < count; ++sent) {
    // The values cycle through 0 to 255, so neighbouring writes always differ.
    persist::writeAttribute(settings, ATTR_COLOR_CAST_CORRECTION_BLACK,
                            persist::integerValue(static_cast<int>(sent & 0xFF)));
    if ((sent + 1) % kBurst == 0) {
      persist::waitForNotifications();
    }
  }
  // Drains a last, partial burst: 2500 writes leave 500 after two full ones.
  persist::waitForNotifications();
}

}  // namespace

MemoryResult measureNotificationMemory(std::uint64_t notifications) {
  MemoryResult result;
  World& world = World::instance();
  // The caller sees measured still false and must not read the zeros as a result.
  if (!world.dynamicSettingsAvailable()) {
    return result;
  }
  world.use(ModelShape{});
  world.handDynamicSink(true);
  Resource settings = Resource::getRoot().getResource(RemResourceTypeID{165}, false);
  forward(settings, kWarmUp);

  result.measured = true;
  result.notifications = notifications;
  result.residentBefore = residentBytes();
  const std::uint64_t callsBefore = world.dynamicSink().calls();
  forward(settings, notifications);
  result.forwarded = world.dynamicSink().calls() - callsBefore;
  result.residentAfter = residentBytes();
  return result;
}

}  // namespace vm::bench
