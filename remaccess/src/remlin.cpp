#include "remlin.h"

#include <boost/date_time/posix_time/posix_time.hpp>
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

void RemLin::setDynamicDeviceSettingsSink(std::shared_ptr<IDynamicDeviceSettingsSink>) {
  notAvailable(REMLIN_FUNCTION(setDynamicDeviceSettingsSink));
}

void RemLin::sendAllDynamicDeviceSettings() {
  notAvailable(REMLIN_FUNCTION(sendAllDynamicDeviceSettings));
}

void RemLin::disableEngineScannerSettings() {
  notAvailable(REMLIN_FUNCTION(disableEngineScannerSettings));
}

// ---------------------------------------------------------------- DFD finisher settings

void RemLin::setDFDSettingsSink(std::shared_ptr<IDFDSettingsSink>) {
  notAvailable(REMLIN_FUNCTION(setDFDSettingsSink));
}

void RemLin::sendAllDFDSettings() { notAvailable(REMLIN_FUNCTION(sendAllDFDSettings)); }

// ---------------------------------------------------------------- firmware-upgrade policy

bool RemLin::isUpgradingPolicyManual() { notAvailable(REMLIN_FUNCTION(isUpgradingPolicyManual)); }

// ---------------------------------------------------------------- engine setting attributes

namespace {

constexpr const char* kOemErrorLocationPath =
    "RES_PRINT_ENGINE/RES_ENGINE_SETTINGS/RES_LIST_OEM_ERROR_LOCATIONS/RES_VALUE";
// The kind the persistence service gives an attribute added for a date text.
constexpr int kDateAttributeKind = 8;

Resource engineSettings() { return Resource::getRoot().getResource(RemResourceTypeID{165}, false); }

Resource fillLevel() {
  return Resource::getRoot()
      .getResource(RemResourceTypeID{19}, false)
      .getResource(RemResourceTypeID{113}, false)
      .getResource(RemResourceTypeID{112}, false);
}

int integerOf(Resource resource, RemAttributeIDEnum id) {
  return resource.getAttribute(id, false).getIntValue();
}

// Every step takes the engine settings resource afresh: no handle is kept
// between the persistence calls.
void writeDate(const char* function, RemAttributeIDEnum id, boost::posix_time::ptime time) {
  const std::wstring text = boost::posix_time::to_iso_wstring(time);
  if (!engineSettings().hasAttribute(id)) {
    VM_TRACE2(VM_SITE(function), "Adding attribute");
    const RemAttributeValue initial("");
    engineSettings().addAttribute(id, initial, kDateAttributeKind, false, false);
  }
  VM_TRACE2(VM_SITE(function), "Setting attribute");
  engineSettings().setStdWStringAttribute(id, text, false);
}

boost::posix_time::ptime readDate(const char* function, RemAttributeIDEnum id) {
  std::string text;
  if (engineSettings().hasAttribute(id)) {
    VM_TRACE2(VM_SITE(function), "Found attribute");
    text = engineSettings().getStdStringAttribute(id, false);
  }
  if (!text.empty()) {
    VM_TRACE2(VM_SITE(function), "Converting date");
    return boost::posix_time::from_iso_string(text);
  }
  VM_TRACE2(VM_SITE(function), "Empty date");
  return boost::posix_time::ptime(boost::posix_time::not_a_date_time);
}

}  // namespace

bool RemLin::getEngineLoggingEnabled() {
  return engineSettings().getBoolAttribute(ATTR_ENGINE_LOGGING_ENABLED, false);
}

int RemLin::getDFDErrorLocation() {
  bool found = false;
  Resource location = Resource::getResourceByPath(kOemErrorLocationPath, found);
  if (!found) {
    return -1;
  }
  const int configured = integerOf(location, ATTR_ID);
  VM_TRACE2(VM_SITE(REMLIN_FUNCTION(getDFDErrorLocation)), "Configured OEM error location: %d",
            configured);
  return configured;
}

bool RemLin::getEnvelopeKitInstalled() {
  return engineSettings().getBoolAttribute(ATTR_QUARLINE_ENVELOPEKIT_INSTALLED, false);
}

std::string RemLin::getAutoFirmwareUpgradeBundleName() {
  return engineSettings().getStdStringAttribute(ATTR_AUTO_FW_UPGRADE_BUNDLE_NAME, false);
}

std::list<std::string> RemLin::getEngineSettingsItemIds() {
  std::list<std::string> ids;
  Resource items = Resource::getRoot()
                       .getResource(RemResourceTypeID{165}, true)
                       .getResource(RemResourceTypeID{193}, true);
  for (auto item = items.begin(); item != items.end(); ++item) {
    ids.push_back(item->getStdStringAttribute(ATTR_ID_STRING, false));
  }
  return ids;
}

void RemLin::setMaxFillHeight(int height) {
  const RemAttributeValue value(height);
  fillLevel().setAttribute(ATTR_MAX_FILL_HEIGHT_VALUE, value, false);
}

int RemLin::getMaxFillHeight() { return integerOf(fillLevel(), ATTR_MAX_FILL_HEIGHT_VALUE); }

void RemLin::setMinFillLevelPercentage(int percentage) {
  const RemAttributeValue value(percentage);
  fillLevel().setAttribute(ATTR_MIN_FILL_LEVEL_PERCENTAGE, value, false);
}

int RemLin::getMinFillLevelPercentage() {
  return integerOf(fillLevel(), ATTR_MIN_FILL_LEVEL_PERCENTAGE);
}

int RemLin::getShiftingOffset() { return integerOf(engineSettings(), ATTR_SET_SHIFTING_OFFSET); }

// The engine gets the offset before the model holds it, so the model never
// holds an offset the engine was not sent.
void RemLin::setShiftingOffset(int offset) {
  requireDynamicDeviceSettings(REMLIN_FUNCTION(setShiftingOffset))->setShiftingOffset(offset);
  const RemAttributeValue value(offset);
  engineSettings().setAttribute(ATTR_SET_SHIFTING_OFFSET, value, false);
}

void RemLin::setDateTimeLastShadingCorrection(boost::posix_time::ptime time) {
  writeDate(REMLIN_FUNCTION(setDateTimeLastShadingCorrection),
            ATTR_DATE_TIME_LAST_SHADING_CORRECTION, time);
}

boost::posix_time::ptime RemLin::getDateTimeLastShadingCorrection() {
  return readDate(REMLIN_FUNCTION(getDateTimeLastShadingCorrection),
                  ATTR_DATE_TIME_LAST_SHADING_CORRECTION);
}

void RemLin::setDateTimeLastAutoGradationAdjustment(boost::posix_time::ptime time) {
  writeDate(REMLIN_FUNCTION(setDateTimeLastAutoGradationAdjustment),
            ATTR_DATE_TIME_LAST_AUTO_GRADATION_ADJUSTMENT, time);
}

boost::posix_time::ptime RemLin::getDateTimeLastAutoGradationAdjustment() {
  return readDate(REMLIN_FUNCTION(getDateTimeLastAutoGradationAdjustment),
                  ATTR_DATE_TIME_LAST_AUTO_GRADATION_ADJUSTMENT);
}

bool RemLin::getHighVolumeModeEnabled() {
  return engineSettings().getBoolAttribute(ATTR_HIGH_VOLUME_MODE_ENABLED, false);
}

void RemLin::setHighVolumeModeEnabled(bool enabled) {
  requireDynamicDeviceSettings(REMLIN_FUNCTION(setHighVolumeModeEnabled))
      ->setHighVolumeMode(enabled);
  engineSettings().setBoolAttribute(ATTR_HIGH_VOLUME_MODE_ENABLED, enabled, false);
}

bool RemLin::getLongSheetsSupported() {
  return engineSettings().getBoolAttribute(ATTR_LONG_SHEETS_SUPPORTED, false);
}

void RemLin::setLongSheetsSupported(bool supported) {
  engineSettings().setBoolAttribute(ATTR_LONG_SHEETS_SUPPORTED, supported, false);
}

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
