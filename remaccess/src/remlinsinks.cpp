// The two sink setters, one routine that replaces the sink-driven objects,
// and the operations that use those objects as they stand.

#include <memory>
#include <utility>

#include "dynamicdevicesettings.h"
#include "interfaces/reporting.h"
#include "modulelock.h"
#include "remdfdsettings.h"
#include "remlin.h"
#include "remlinunit.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

using remlinunit::kSourceName;

}  // namespace

// What the one setter routine needs to know of each sink-driven object.
struct RemLin::DynamicKind {
  using Settings = DynamicDeviceSettings;
  using Sink = IDynamicDeviceSettingsSink;
  static constexpr const char* kFunction = VM_FUNCTION(RemLin::setDynamicDeviceSettingsSink);

  static SharedSlot<Settings>& slot(RemLin& module) { return module.mDynamicDeviceSettings; }
  // The shredding permission, read once per construction and not re-read.
  static bool readConfiguration(iface::sysconfig::ISystemConfigAccess& access) {
    return access.getShreddingConfiguration()->isShreddingAllowed();
  }
  static void adopt(RemLin&, Settings&) {}
};

struct RemLin::DfdKind {
  using Settings = RemDFDSettings;
  using Sink = IDFDSettingsSink;
  static constexpr const char* kFunction = VM_FUNCTION(RemLin::setDFDSettingsSink);

  static SharedSlot<Settings>& slot(RemLin& module) { return module.mDFDSettings; }
  // The flag is read in the hold that swaps the object in (adopt), not
  // before it is built: a change whose refresh ran while the object was
  // being built found the old object, and the new one must not start from a
  // value read before it. The construction sends nothing, so the flag it is
  // built with is never seen.
  static bool readConfiguration(iface::sysconfig::ISystemConfigAccess&) { return false; }
  static void adopt(RemLin& module, Settings& settings) {
    settings.adoptDfdConfigFlag(module.lockedSystemConfigAccess(kFunction)
                                    .getDfdConfiguration()
                                    ->getDfdConfigurationValue() == 1);
  }
};

// A setter reads the configuration under the active-object lock (which also
// refuses a module that is not registered), builds the new object without it (a construction that
// fails unsubscribes what it had subscribed, which waits for a running delivery whose sink may take
// the lock), swaps it in under the lock (the previous object is remembered as retired in the same
// step) and retires the previous one after the lock is released: no sink call and no wait happen
// under the lock. A null sink empties the slot without the lock.
//
// Whether the setter may wait is the module's own knowledge of the calling
// thread (modulelock.h): no pass of either object and none of the module's
// holds of its lock. Then it waits, bounded by the calls already running,
// for every object swapped out so far, its own previous one included, and
// from then on none of their sinks gets a call; otherwise it closes the
// previous object's gate and returns at once (inflightgate.h, case 2). The
// object itself goes when its last holder lets go: here, or at the end of a
// call that still ran in it.
template <class Kind>
void RemLin::handOver(std::shared_ptr<typename Kind::Sink> sink) {
  using Settings = typename Kind::Settings;
  const bool mayWait = mayWaitForSinkCalls();
  std::shared_ptr<Settings> previous;
  if (sink) {
    ModuleLock lock(mActiveObject);
    const bool configuration = Kind::readConfiguration(lockedSystemConfigAccess(Kind::kFunction));
    lock.unlock();
    auto replacement = std::make_shared<Settings>(std::move(sink), configuration);
    ModuleLock swap(mActiveObject);
    Kind::adopt(*this, *replacement);
    previous = Kind::slot(*this).exchange(std::move(replacement), mRetired);
  } else {
    previous = Kind::slot(*this).exchange(nullptr, mRetired);
  }
  if (mayWait) {
    mRetired.settle();
  }
  Settings::retire(previous, mayWait);
}

void RemLin::setDynamicDeviceSettingsSink(std::shared_ptr<IDynamicDeviceSettingsSink> sink) {
  handOver<DynamicKind>(std::move(sink));
}

void RemLin::setDFDSettingsSink(std::shared_ptr<IDFDSettingsSink> sink) {
  handOver<DfdKind>(std::move(sink));
}

void RemLin::settleRetired() {
  if (mayWaitForSinkCalls()) {
    mRetired.settle();
  }
}

void RemLin::sendAllDynamicDeviceSettings() {
  const std::shared_ptr<DynamicDeviceSettings> settings =
      requireDynamicDeviceSettings(VM_FUNCTION(RemLin::sendAllDynamicDeviceSettings));
  settings->sendAll();
  // The same read as getShiftingOffset, so the engine gets the offset the
  // connector would read.
  settings->setShiftingOffset(getShiftingOffset());
}

void RemLin::disableEngineScannerSettings() {
  requireDynamicDeviceSettings(VM_FUNCTION(RemLin::disableEngineScannerSettings))
      ->disableScannerSettings();
}

std::shared_ptr<DynamicDeviceSettings> RemLin::requireDynamicDeviceSettings(
    const char* function) const {
  std::shared_ptr<DynamicDeviceSettings> settings = mDynamicDeviceSettings.load();
  if (!settings) {
    VM_FATAL(VM_SITE(function), "mDynamicDeviceSettings not set");
  }
  return settings;
}

void RemLin::sendAllDFDSettings() {
  const std::shared_ptr<RemDFDSettings> settings = mDFDSettings.load();
  if (settings) {
    settings->sendAllDFDSettings();
  }
}

}  // namespace zel::dvcprx::vosk_morvek
