#include <memory>
#include <utility>

#include "dynamicdevicesettings.h"
#include "interfaces/reporting.h"
#include "remdfdsettings.h"
#include "remlin.h"
#include "remlinunit.h"

// The two sink setters, which replace the sink-driven objects, and the
// operations that use those objects as they stand.
namespace zel::dvcprx::vosk_morvek {
namespace {

using iface::ao::IActiveObject;
using remlinunit::kSourceName;

}  // namespace

// The sink-driven objects are replaced under the active-object lock (with a
// new sink) or without it (with none), and read without it by the operations
// that use them, so they are held in slots that readers reach without a lock
// (sharedslot.h). The replaced object is retired after the lock is released:
// the setter returns once no call runs in it on another thread, and from then
// on the old sink hears nothing, from any thread. Retiring under the lock
// could deadlock against a sink that takes the lock from within its call.
// The object itself goes when its last holder lets go: here, or at the end of
// a call that still held it.
void RemLin::setDynamicDeviceSettingsSink(std::shared_ptr<IDynamicDeviceSettingsSink> sink) {
  if (!sink) {
    DynamicDeviceSettings::retire(mDynamicDeviceSettings.exchange(nullptr));
    return;
  }
  IActiveObject::scoped_lock lock(mActiveObject);
  const bool shreddingAllowed =
      lockedSystemConfigAccess(REMLIN_FUNCTION(setDynamicDeviceSettingsSink))
          .getShreddingConfiguration()
          ->isShreddingAllowed();
  auto replacement = std::make_shared<DynamicDeviceSettings>(std::move(sink), shreddingAllowed);
  const std::shared_ptr<DynamicDeviceSettings> previous =
      mDynamicDeviceSettings.exchange(std::move(replacement));
  lock.unlock();
  DynamicDeviceSettings::retire(previous);
}

void RemLin::sendAllDynamicDeviceSettings() {
  const std::shared_ptr<DynamicDeviceSettings> settings =
      requireDynamicDeviceSettings(REMLIN_FUNCTION(sendAllDynamicDeviceSettings));
  settings->sendAll();
  // The same read as getShiftingOffset, so the engine gets the offset the
  // connector would read.
  settings->setShiftingOffset(getShiftingOffset());
}

void RemLin::disableEngineScannerSettings() {
  requireDynamicDeviceSettings(REMLIN_FUNCTION(disableEngineScannerSettings))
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
    RemDFDSettings::retire(mDFDSettings.exchange(nullptr));
    return;
  }
  IActiveObject::scoped_lock lock(mActiveObject);
  const int configurationValue = lockedSystemConfigAccess(REMLIN_FUNCTION(setDFDSettingsSink))
                                     .getDfdConfiguration()
                                     ->getDfdConfigurationValue();
  const std::shared_ptr<RemDFDSettings> previous = mDFDSettings.exchange(
      std::make_shared<RemDFDSettings>(std::move(sink), configurationValue == 1));
  lock.unlock();
  RemDFDSettings::retire(previous);
}

void RemLin::sendAllDFDSettings() {
  const std::shared_ptr<RemDFDSettings> settings = mDFDSettings.load();
  if (settings) {
    settings->sendAllDFDSettings();
  }
}

}  // namespace zel::dvcprx::vosk_morvek
