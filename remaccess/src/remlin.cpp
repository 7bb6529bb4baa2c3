#include "remlin.h"

#include <utility>

#include "connector/IVoskMorvekConnector.h"
#include "dynamicdevicesettings.h"
#include "interfaces/reporting.h"
#include "persistlib/Resource.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

constexpr const char* kSourceName = "dvcprx/morvek/dvcstatus/vosk_morvek/remaccess/src/remlin";
constexpr const char* kModuleName = "VOSK_REMACCESS Module";
constexpr const char* kActiveObjectName = "VOSK RemAccess";
constexpr const char* kClientName = "RemLin";

#define REMLIN_FUNCTION(name) "zel::dvcprx::vosk_morvek::RemLin::" #name

using ctlrsvc::persistlib::Resource;
using iface::ao::IActiveObject;
using iface::ao::IObjectFactory;

std::shared_ptr<IActiveObject> createActiveObject() {
  return IObjectFactory::GetObjectFactory()->createActiveObject(kActiveObjectName);
}

// An operation whose unit is not part of this build: it must not pretend to work.
[[noreturn]] void notAvailable(const char* function) {
  VM_FATAL(VM_SITE(function), "%s is not available in this build", function);
}

}  // namespace

RemLin::RemLin()
    : kesh2::Module(kModuleName),
      mDynamicDeviceSettings(),
      mDFDSettings(),
      mActiveObject(createActiveObject()),
      mOuter(mActiveObject) {}

RemLin::~RemLin() = default;

// ---------------------------------------------------------------- life cycle

void RemLin::registerModule() {
  IActiveObject::scoped_lock lock(mActiveObject);
  OuterData& outer = mOuter.get();
  outer.mSystemConfig = iface::sysconfig::ISystemConfig::Connect();
  outer.mSystemConfigAccess = outer.mSystemConfig->openAccess(kClientName);
  Resource::RegisterPersistClient(kClientName);
  lock.unlock();

  IVoskMorvekConnector::getConnector()->setRemAccess(shared_from_this());
  confirmRegisterModule();
}

void RemLin::connectModule() { confirmConnectModule(); }

void RemLin::stopModule() { confirmStopModule(); }

void RemLin::disconnectModule() {
  IActiveObject::scoped_lock lock(mActiveObject);
  OuterData& outer = mOuter.get();
  // A module that never registered has no access to close.
  if (outer.mSystemConfigAccess) {
    outer.mSystemConfigAccess->closeAccess();
  }
  outer.mSystemConfigAccess.reset();
  outer.mSystemConfig.reset();
  lock.unlock();

  Resource::UnregisterPersistClient();
  confirmDisconnectModule();
}

void RemLin::terminateModule() { confirmTerminateModule(); }

iface::sysconfig::ISystemConfigAccess& RemLin::lockedSystemConfigAccess(const char* function) {
  OuterData& outer = mOuter.get();
  if (!outer.mSystemConfigAccess) {
    VM_FATAL(VM_SITE(function), "mSystemConfigAccess not set");
  }
  return *outer.mSystemConfigAccess;
}

// ---------------------------------------------------------------- engine information items

void RemLin::setEngineInformationValue(const std::wstring&, int) {
  notAvailable(REMLIN_FUNCTION(setEngineInformationValue));
}

int RemLin::getEngineInformationValue(const std::wstring&) {
  notAvailable(REMLIN_FUNCTION(getEngineInformationValue));
}

void RemLin::setPaperOutputEngineInformationValue(const std::wstring&, const std::wstring&, int) {
  notAvailable(REMLIN_FUNCTION(setPaperOutputEngineInformationValue));
}

int RemLin::getPaperOutputEngineInformationValue(const std::wstring&, const std::wstring&) {
  notAvailable(REMLIN_FUNCTION(getPaperOutputEngineInformationValue));
}

// ---------------------------------------------------------------- dynamic device settings

// Once this returns, no notification reaches the previous sink: the previous
// object is unsubscribed here (which waits for a delivery running in it) and
// then released. A call made at the same time on another connector thread may
// still hold the object, and use its sink, until that call returns.
void RemLin::setDynamicDeviceSettingsSink(std::shared_ptr<IDynamicDeviceSettingsSink> sink) {
  if (!sink) {
    releaseDynamicDeviceSettings(
        std::atomic_exchange(&mDynamicDeviceSettings, std::shared_ptr<DynamicDeviceSettings>()));
    return;
  }
  IActiveObject::scoped_lock lock(mActiveObject);
  const bool shreddingAllowed =
      lockedSystemConfigAccess(REMLIN_FUNCTION(setDynamicDeviceSettingsSink))
          .getShreddingConfiguration()
          ->isShreddingAllowed();
  auto replacement = std::make_shared<DynamicDeviceSettings>(std::move(sink), shreddingAllowed);
  releaseDynamicDeviceSettings(
      std::atomic_exchange(&mDynamicDeviceSettings, std::move(replacement)));
  lock.unlock();
}

void RemLin::releaseDynamicDeviceSettings(std::shared_ptr<DynamicDeviceSettings> previous) {
  if (!previous) {
    return;
  }
  previous->unsubscribeAll();
  previous.reset();
}

void RemLin::sendAllDynamicDeviceSettings() {
  const std::shared_ptr<DynamicDeviceSettings> settings =
      requireDynamicDeviceSettings(REMLIN_FUNCTION(sendAllDynamicDeviceSettings));
  settings->sendAll();
  settings->setShiftingOffset(readShiftingOffsetForFullSend());
}

void RemLin::disableEngineScannerSettings() {
  requireDynamicDeviceSettings(REMLIN_FUNCTION(disableEngineScannerSettings))
      ->disableScannerSettings();
}

std::shared_ptr<DynamicDeviceSettings> RemLin::requireDynamicDeviceSettings(
    const char* function) const {
  std::shared_ptr<DynamicDeviceSettings> settings = std::atomic_load(&mDynamicDeviceSettings);
  if (!settings) {
    VM_FATAL(VM_SITE(function), "mDynamicDeviceSettings not set");
  }
  return settings;
}

// The same read as getShiftingOffset, so the engine gets the offset the
// connector would read.
int RemLin::readShiftingOffsetForFullSend() {
  return Resource::getRoot()
      .getResource(RemResourceTypeID{165}, false)
      .getAttribute(ATTR_SET_SHIFTING_OFFSET, false)
      .getIntValue();
}

// ---------------------------------------------------------------- DFD finisher settings

void RemLin::setDFDSettingsSink(std::shared_ptr<IDFDSettingsSink>) {
  notAvailable(REMLIN_FUNCTION(setDFDSettingsSink));
}

void RemLin::sendAllDFDSettings() { notAvailable(REMLIN_FUNCTION(sendAllDFDSettings)); }

// ---------------------------------------------------------------- firmware-upgrade policy

bool RemLin::isUpgradingPolicyManual() { notAvailable(REMLIN_FUNCTION(isUpgradingPolicyManual)); }

// ---------------------------------------------------------------- engine setting attributes

bool RemLin::getEngineLoggingEnabled() { notAvailable(REMLIN_FUNCTION(getEngineLoggingEnabled)); }

int RemLin::getDFDErrorLocation() { notAvailable(REMLIN_FUNCTION(getDFDErrorLocation)); }

bool RemLin::getEnvelopeKitInstalled() { notAvailable(REMLIN_FUNCTION(getEnvelopeKitInstalled)); }

std::string RemLin::getAutoFirmwareUpgradeBundleName() {
  notAvailable(REMLIN_FUNCTION(getAutoFirmwareUpgradeBundleName));
}

std::list<std::string> RemLin::getEngineSettingsItemIds() {
  notAvailable(REMLIN_FUNCTION(getEngineSettingsItemIds));
}

void RemLin::setMaxFillHeight(int) { notAvailable(REMLIN_FUNCTION(setMaxFillHeight)); }

int RemLin::getMaxFillHeight() { notAvailable(REMLIN_FUNCTION(getMaxFillHeight)); }

void RemLin::setMinFillLevelPercentage(int) {
  notAvailable(REMLIN_FUNCTION(setMinFillLevelPercentage));
}

int RemLin::getMinFillLevelPercentage() {
  notAvailable(REMLIN_FUNCTION(getMinFillLevelPercentage));
}

int RemLin::getShiftingOffset() { notAvailable(REMLIN_FUNCTION(getShiftingOffset)); }

void RemLin::setShiftingOffset(int) { notAvailable(REMLIN_FUNCTION(setShiftingOffset)); }

void RemLin::setDateTimeLastShadingCorrection(boost::posix_time::ptime) {
  notAvailable(REMLIN_FUNCTION(setDateTimeLastShadingCorrection));
}

boost::posix_time::ptime RemLin::getDateTimeLastShadingCorrection() {
  notAvailable(REMLIN_FUNCTION(getDateTimeLastShadingCorrection));
}

void RemLin::setDateTimeLastAutoGradationAdjustment(boost::posix_time::ptime) {
  notAvailable(REMLIN_FUNCTION(setDateTimeLastAutoGradationAdjustment));
}

boost::posix_time::ptime RemLin::getDateTimeLastAutoGradationAdjustment() {
  notAvailable(REMLIN_FUNCTION(getDateTimeLastAutoGradationAdjustment));
}

bool RemLin::getHighVolumeModeEnabled() { notAvailable(REMLIN_FUNCTION(getHighVolumeModeEnabled)); }

void RemLin::setHighVolumeModeEnabled(bool) {
  notAvailable(REMLIN_FUNCTION(setHighVolumeModeEnabled));
}

bool RemLin::getLongSheetsSupported() { notAvailable(REMLIN_FUNCTION(getLongSheetsSupported)); }

void RemLin::setLongSheetsSupported(bool) { notAvailable(REMLIN_FUNCTION(setLongSheetsSupported)); }

// ---------------------------------------------------------------- trays and media

std::map<int, TrayInfo> RemLin::getTrays() { notAvailable(REMLIN_FUNCTION(getTrays)); }

void RemLin::setTray(int, TrayInfo) { notAvailable(REMLIN_FUNCTION(setTray)); }

// ---------------------------------------------------------------- consumables and finisher states

TonerLevel RemLin::getReplacementLevel(Consumable) {
  notAvailable(REMLIN_FUNCTION(getReplacementLevel));
}

void RemLin::setReplacementLevel(Consumable, TonerLevel) {
  notAvailable(REMLIN_FUNCTION(setReplacementLevel));
}

DeathMensSwitchState RemLin::getDeathMensSwitchState() {
  notAvailable(REMLIN_FUNCTION(getDeathMensSwitchState));
}

void RemLin::setDeathMensSwitchState(DeathMensSwitchState) {
  notAvailable(REMLIN_FUNCTION(setDeathMensSwitchState));
}

KoltraDieConfiguration RemLin::getKoltraDieConfiguration() {
  notAvailable(REMLIN_FUNCTION(getKoltraDieConfiguration));
}

}  // namespace zel::dvcprx::vosk_morvek
