// The two sink setters, which replace the sink-driven objects, and the
// operations that use those objects as they stand.

#include <memory>
#include <utility>

#include "dynamicdevicesettings.h"
#include "interfaces/reporting.h"
#include "remdfdsettings.h"
#include "remlin.h"
#include "remlinunit.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

using iface::ao::IActiveObject;
using remlinunit::kSourceName;

}  // namespace

// A setter reads the configuration under the active-object lock, builds the
// new object without it (a construction that fails unsubscribes what it had
// subscribed, which waits for a running delivery whose sink may take the
// lock), swaps it in under the lock and retires the previous one after the
// lock is released: no sink call and no wait happen under the lock. The
// retire waits for the calls still running in the previous object on other
// threads, except where that wait could close a cycle (inflightgate.h); from
// then on the old sink gets no call that starts later. The object itself
// goes when its last holder lets go: here, or at the end of a call that
// still ran in it.
void RemLin::setDynamicDeviceSettingsSink(std::shared_ptr<IDynamicDeviceSettingsSink> sink) {
  if (!sink) {
    retireDynamicDeviceSettings(mDynamicDeviceSettings.exchange(nullptr));
    return;
  }
  IActiveObject::scoped_lock lock(mActiveObject);
  const bool shreddingAllowed =
      lockedSystemConfigAccess(VM_FUNCTION(RemLin::setDynamicDeviceSettingsSink))
          .getShreddingConfiguration()
          ->isShreddingAllowed();
  lock.unlock();
  auto replacement = std::make_shared<DynamicDeviceSettings>(std::move(sink), shreddingAllowed);
  IActiveObject::scoped_lock swap(mActiveObject);
  const std::shared_ptr<DynamicDeviceSettings> previous =
      mDynamicDeviceSettings.exchange(std::move(replacement));
  swap.unlock();
  retireDynamicDeviceSettings(previous);
}

void RemLin::retireDynamicDeviceSettings(const std::shared_ptr<DynamicDeviceSettings>& previous) {
  DynamicDeviceSettings::retire(previous, !mActiveObject->isLocked());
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

// ---------------------------------------------------------------- DFD finisher settings

// Replaced and retired as the dynamic-device-settings object is, above.
void RemLin::setDFDSettingsSink(std::shared_ptr<IDFDSettingsSink> sink) {
  if (!sink) {
    retireDfdSettings(mDFDSettings.exchange(nullptr));
    return;
  }
  IActiveObject::scoped_lock lock(mActiveObject);
  const int configurationValue = lockedSystemConfigAccess(VM_FUNCTION(RemLin::setDFDSettingsSink))
                                     .getDfdConfiguration()
                                     ->getDfdConfigurationValue();
  lock.unlock();
  auto replacement = std::make_shared<RemDFDSettings>(std::move(sink), configurationValue == 1);
  IActiveObject::scoped_lock swap(mActiveObject);
  const std::shared_ptr<RemDFDSettings> previous = mDFDSettings.exchange(std::move(replacement));
  swap.unlock();
  retireDfdSettings(previous);
}

void RemLin::retireDfdSettings(const std::shared_ptr<RemDFDSettings>& previous) {
  RemDFDSettings::retire(previous, !mActiveObject->isLocked());
}

void RemLin::sendAllDFDSettings() {
  const std::shared_ptr<RemDFDSettings> settings = mDFDSettings.load();
  if (settings) {
    settings->sendAllDFDSettings();
  }
}

}  // namespace zel::dvcprx::vosk_morvek
