#include "remlin.h"

#include <algorithm>
#include <atomic>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/function.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "connector/IVoskMorvekConnector.h"
#include "converters.h"
#include "dynamicdevicesettings.h"
#include "fileutils.h"
#include "interfaces/persistattributevalue.h"
#include "interfaces/reporting.h"
#include "persistlib/Resource.h"
#include "remdfdsettings.h"
#include "trays.h"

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

}  // namespace

RemLin::RemLin()
    : kesh2::Module(kModuleName),
      mDynamicDeviceSettings(),
      mDFDSettings(),
      mActiveObject(createActiveObject()),
      mOuter(mActiveObject) {}

RemLin::~RemLin() = default;

// ---------------------------------------------------------------- life cycle

// Holds the module by a shared pointer: the module lives at least as long as
// the system configuration keeps this client.
struct RemLin::SystemConfigControllerConfigClient : iface::sysconfig::IControllerConfigClient {
  explicit SystemConfigControllerConfigClient(std::shared_ptr<RemLin> module)
      : mModule(std::move(module)) {}

  void controllerConfigurationLoaded() override {}
  void upgradingPolicyChanged() override { mModule->upgradingAllowedChanged(); }
  void controllerStateChanged(std::int32_t) override {}

  std::shared_ptr<RemLin> mModule;
};

void RemLin::registerModule() {
  // Holds the module by a plain pointer, so that it does not keep it alive.
  struct RemLinEngineConfigClient : iface::sysconfig::IEngineConfigClient {
    explicit RemLinEngineConfigClient(boost::function<void()> callback)
        : mCallback(std::move(callback)) {}

    void engineConfigurationLoaded() override {}
    void engineModelChanged() override {}
    void engineOptionsChanged() override {}
    void engineConfigurationReplaced(
        std::shared_ptr<iface::sysconfig::IEngineConfiguration>) override {}
    void finisherConfigurationChanged() override {}
    void inputConfigurationChanged() override {}
    void engineStateChanged(std::int32_t) override {}
    void outputConfigurationChanged() override {}
    void scannerConfigurationChanged() override {}
    void colorConfigurationChanged() override {}
    void dfdConfigurationChanged() override { mCallback(); }
    void engineConfigurationCleared() override {}

    boost::function<void()> mCallback;
  };

  IActiveObject::scoped_lock lock(mActiveObject);
  OuterData& outer = mOuter.get();
  outer.mSystemConfig = iface::sysconfig::ISystemConfig::Connect();
  outer.mSystemConfigAccess = outer.mSystemConfig->openAccess(kClientName);
  outer.mSystemConfigAccess->addControllerConfigClient(
      std::make_shared<SystemConfigControllerConfigClient>(shared_from_this()));
  Resource::RegisterPersistClient(kClientName);
  applyStoredUpgradePolicy();
  outer.mSystemConfigAccess->addEngineConfigClient(std::make_shared<RemLinEngineConfigClient>(
      [module = this] { module->refreshDfdConfigFlag(); }));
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

namespace {

constexpr std::string_view kModelRoot = "/RES_MODULAR_RESOURCE_MODEL";
constexpr std::string_view kPrinterStep =
    "/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=printer]";
constexpr std::string_view kProcessStep =
    "/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=process]";
constexpr std::string_view kPaperOutputStep =
    "/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=paperOutput]";
constexpr std::string_view kOutputStepOpen = "/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=";
constexpr std::string_view kItemStepOpen =
    "/RES_LIST_ENGINE_INFORMATION_ITEMS/RES_ENGINE_INFORMATION_ITEM[@ATTR_ID_STRING=";
constexpr std::string_view kStepClose = "]";
constexpr std::string_view kFirstValueStep = "/RES_LIST_VALUES/RES_VALUE[@ATTR_ID=0]";

// The model's names are single-byte text: each wide character keeps its low
// eight bits, without any code-page conversion.
char narrowed(wchar_t character) {
  return static_cast<char>(static_cast<std::uint32_t>(character) & 0xFFU);
}

// Names go into the path unescaped, so a name holding the path's own syntax
// would address another resource than the one named, and a control character
// (NUL included) would cut or garble the path.
bool fitsInPath(char character) {
  const std::string_view reserved = "[]/@=";
  const auto byte = static_cast<unsigned char>(character);
  return byte >= 0x20U && byte != 0x7FU && reserved.find(character) == std::string_view::npos;
}

// Narrows the name into the path; false, with the path cut short, when a
// character does not fit.
bool appendNarrowed(std::string& path, const std::wstring& name) {
  for (const wchar_t character : name) {
    const char narrow = narrowed(character);
    if (!fitsInPath(narrow)) {
      return false;
    }
    path.push_back(narrow);
  }
  return true;
}

void appendItemName(std::string& path, const std::wstring& name, const char* function) {
  if (!appendNarrowed(path, name)) {
    VM_FATAL(VM_SITE(function),
             "Refused engine information item name: it holds a path delimiter or a control "
             "character");
  }
}

void appendOutputId(std::string& path, const std::wstring& outputId, const char* function) {
  if (!appendNarrowed(path, outputId)) {
    VM_FATAL(VM_SITE(function),
             "Refused paper output identifier: it holds a path delimiter or a control character");
  }
}

// The path is the one text these operations must build: it is built in place,
// in one allocation.
std::string processItemPath(const std::wstring& item, const char* function) {
  std::string path;
  path.reserve(kModelRoot.size() + kPrinterStep.size() + kProcessStep.size() +
               kItemStepOpen.size() + item.size() + kStepClose.size() + kFirstValueStep.size());
  path.append(kModelRoot).append(kPrinterStep).append(kProcessStep).append(kItemStepOpen);
  appendItemName(path, item, function);
  path.append(kStepClose).append(kFirstValueStep);
  return path;
}

std::string paperOutputItemPath(const std::wstring& output, const std::wstring& item,
                                const char* function) {
  std::string path;
  path.reserve(kModelRoot.size() + kPrinterStep.size() + kPaperOutputStep.size() +
               kOutputStepOpen.size() + output.size() + kItemStepOpen.size() + item.size() +
               2 * kStepClose.size() + kFirstValueStep.size());
  path.append(kModelRoot).append(kPrinterStep).append(kPaperOutputStep).append(kOutputStepOpen);
  appendOutputId(path, output, function);
  path.append(kStepClose).append(kItemStepOpen);
  appendItemName(path, item, function);
  path.append(kStepClose).append(kFirstValueStep);
  return path;
}

// The lookup's found flag is not consulted: a path that names nothing gives a
// handle whose accessors report that themselves.
void writeValueAt(const std::string& path, int value) {
  const RemAttributeValue attributeValue(value);
  bool found = false;
  Resource resource = Resource::getResourceByPath(path, found);
  resource.setAttribute(ATTR_VALUE, attributeValue, false);
}

int readValueAt(const std::string& path) {
  bool found = false;
  Resource resource = Resource::getResourceByPath(path, found);
  return resource.getAttribute(ATTR_VALUE, false).getIntValue();
}

}  // namespace

void RemLin::setEngineInformationValue(const std::wstring& name, int value) {
  const char* function = REMLIN_FUNCTION(setEngineInformationValue);
  writeValueAt(processItemPath(name, function), value);
}

int RemLin::getEngineInformationValue(const std::wstring& name) {
  const char* function = REMLIN_FUNCTION(getEngineInformationValue);
  return readValueAt(processItemPath(name, function));
}

void RemLin::setPaperOutputEngineInformationValue(const std::wstring& outputId,
                                                  const std::wstring& name, int value) {
  const char* function = REMLIN_FUNCTION(setPaperOutputEngineInformationValue);
  writeValueAt(paperOutputItemPath(outputId, name, function), value);
}

int RemLin::getPaperOutputEngineInformationValue(const std::wstring& outputId,
                                                 const std::wstring& name) {
  const char* function = REMLIN_FUNCTION(getPaperOutputEngineInformationValue);
  return readValueAt(paperOutputItemPath(outputId, name, function));
}

// ---------------------------------------------------------------- dynamic device settings

// The sink-driven objects are replaced under the active-object lock (with a
// new sink) or without it (with none), and read without it by the operations
// that use them, so every access goes through the atomic shared-pointer
// operations. The replaced object is retired after the lock is released:
// the setter returns once no call runs in it on another thread, and from then
// on the old sink hears nothing, from any thread. Retiring under the lock
// could deadlock against a sink that takes the lock from within its call.
// The object itself goes when its last holder lets go: here, or at the end of
// a call that still held it.
void RemLin::setDynamicDeviceSettingsSink(std::shared_ptr<IDynamicDeviceSettingsSink> sink) {
  if (!sink) {
    DynamicDeviceSettings::retire(
        std::atomic_exchange(&mDynamicDeviceSettings, std::shared_ptr<DynamicDeviceSettings>()));
    return;
  }
  IActiveObject::scoped_lock lock(mActiveObject);
  const bool shreddingAllowed =
      lockedSystemConfigAccess(REMLIN_FUNCTION(setDynamicDeviceSettingsSink))
          .getShreddingConfiguration()
          ->isShreddingAllowed();
  auto replacement = std::make_shared<DynamicDeviceSettings>(std::move(sink), shreddingAllowed);
  const std::shared_ptr<DynamicDeviceSettings> previous =
      std::atomic_exchange(&mDynamicDeviceSettings, std::move(replacement));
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
  std::shared_ptr<DynamicDeviceSettings> settings = std::atomic_load(&mDynamicDeviceSettings);
  if (!settings) {
    VM_FATAL(VM_SITE(function), "mDynamicDeviceSettings not set");
  }
  return settings;
}

// ---------------------------------------------------------------- DFD finisher settings

// Replaced and retired as the dynamic-device-settings object is, above.
void RemLin::setDFDSettingsSink(std::shared_ptr<IDFDSettingsSink> sink) {
  if (!sink) {
    RemDFDSettings::retire(std::atomic_exchange(&mDFDSettings, std::shared_ptr<RemDFDSettings>()));
    return;
  }
  IActiveObject::scoped_lock lock(mActiveObject);
  const int configurationValue = lockedSystemConfigAccess(REMLIN_FUNCTION(setDFDSettingsSink))
                                     .getDfdConfiguration()
                                     ->getDfdConfigurationValue();
  const std::shared_ptr<RemDFDSettings> previous = std::atomic_exchange(
      &mDFDSettings, std::make_shared<RemDFDSettings>(std::move(sink), configurationValue == 1));
  lock.unlock();
  RemDFDSettings::retire(previous);
}

void RemLin::sendAllDFDSettings() {
  const std::shared_ptr<RemDFDSettings> settings = std::atomic_load(&mDFDSettings);
  if (settings) {
    settings->sendAllDFDSettings();
  }
}

// ---------------------------------------------------------------- firmware-upgrade policy

bool RemLin::isUpgradingPolicyManual() {
  return !upgradingAllowed(REMLIN_FUNCTION(isUpgradingPolicyManual));
}

void RemLin::upgradingAllowedChanged() {
  constexpr const char* function = REMLIN_FUNCTION(upgradingAllowedChanged);
  // The directory work runs without the lock: it may be slow, and it touches
  // nothing the lock guards.
  if (!upgradingAllowed(function)) {
    diag::reportEvent(diag::Site{kSourceName, 260, function}, "Upgrading policy is manual");
    if (!existsDir(gManualFirmwareMarkerPath)) {
      createDir(gManualFirmwareMarkerPath);
    }
    return;
  }
  diag::reportEvent(diag::Site{kSourceName, 268, function}, "Upgrading policy is automatic");
  if (existsDir(gManualFirmwareMarkerPath)) {
    removeDir(gManualFirmwareMarkerPath);
  }
}

void RemLin::applyStoredUpgradePolicy() {
  IActiveObject::scoped_lock lock(mActiveObject);
  const auto configuration = lockedSystemConfigAccess(REMLIN_FUNCTION(applyStoredUpgradePolicy))
                                 .getControllerConfiguration();
  configuration->setUpgradingAllowed(!existsDir(gManualFirmwareMarkerPath));
}

bool RemLin::upgradingAllowed(const char* function) {
  IActiveObject::scoped_lock lock(mActiveObject);
  return lockedSystemConfigAccess(function).getControllerConfiguration()->isUpgradingAllowed();
}

void RemLin::refreshDfdConfigFlag() {
  IActiveObject::scoped_lock lock(mActiveObject);
  // The connector may empty it at any time on its own thread.
  const std::shared_ptr<RemDFDSettings> settings = std::atomic_load(&mDFDSettings);
  if (!settings) {
    return;
  }
  const int value = lockedSystemConfigAccess(REMLIN_FUNCTION(refreshDfdConfigFlag))
                        .getDfdConfiguration()
                        ->getDfdConfigurationValue();
  settings->setDfdConfigFlag(value == 1);
}

// ---------------------------------------------------------------- engine setting attributes

namespace {

constexpr const char* kOemErrorLocationPath =
    "RES_PRINT_ENGINE/RES_ENGINE_SETTINGS/RES_LIST_OEM_ERROR_LOCATIONS/RES_VALUE";
// The kind the persistence service gives an attribute added for a date text.
constexpr int kDateAttributeKind = 8;

// Root, then the engine settings (165); also used by the consumables below.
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

namespace {

// Root, then the paper input (19), then its tray list (31): the trays are its children.
Resource trayList() {
  return Resource::getRoot()
      .getResource(RemResourceTypeID{19}, false)
      .getResource(RemResourceTypeID{31}, false);
}

}  // namespace

std::map<int, TrayInfo> RemLin::getTrays() {
  std::map<int, TrayInfo> result;
  Resource list = trayList();
  for (Resource& tray : list) {
    if (!tray.getBoolAttribute(ATTR_PRESENT, false)) {
      continue;
    }
    const int trayNumber = tray.getAttribute(ATTR_ID, false).getIntValue();
    // Of two trays with the same number, the later one is kept.
    result.insert_or_assign(trayNumber, trays::readTray(tray));
  }
  return result;
}

void RemLin::setTray(int trayNumber, TrayInfo tray) {
  const char* const function = REMLIN_FUNCTION(setTray);
  Resource list = trayList();
  const RemAttributeValue trayId(trayNumber);
  if (!list.hasResource(ATTR_ID, trayId)) {
    VM_FATAL(VM_SITE(function), "REM Tray %d not found!", trayNumber);
  }
  Resource trayResource = list.getResource(ATTR_ID, trayId, false);
  // The medium is written by path into the sheet, which must be there.
  if (!trayResource.hasResource(RemResourceTypeID{17})) {
    VM_FATAL(VM_SITE(function), "REM Tray %d has no sheet!", trayNumber);
  }

  auto writes = trays::trayWrites(tray);
  trayResource.setMultipleAttributesByPath(writes, false);
  trayResource.update();
}

// ---------------------------------------------------------------- consumables and finisher states

namespace {

// The engine settings' toner levels (297).
Resource tonerLevels() { return engineSettings().getResource(RemResourceTypeID{297}, false); }

// The engine settings' dead-man's switch (166).
Resource deathMensSwitch() { return engineSettings().getResource(RemResourceTypeID{166}, false); }

// The attribute that holds the toner's replacement level; only toners have one.
RemAttributeIDEnum tonerAttribute(Consumable toner, const char* function) {
  if (!ConsumableConverter.canConvert(toner)) {
    const std::string name = ToString(toner);
    VM_FATAL(VM_SITE(function), "Unsupported toner: %s", name.c_str());
  }
  return ConsumableConverter.convert(toner);
}

}  // namespace

TonerLevel RemLin::getReplacementLevel(Consumable toner) {
  const char* const function = REMLIN_FUNCTION(getReplacementLevel);
  const RemAttributeIDEnum attribute = tonerAttribute(toner, function);
  Resource levels = tonerLevels();
  if (!levels.hasAttribute(attribute)) {
    const std::string name = ToString(toner);
    VM_FATAL(VM_SITE(function), "No toner replacement level defined for %s", name.c_str());
  }
  const auto stored = static_cast<RemTonerReplacementLevelEnum>(
      levels.getAttribute(attribute, false).getIntValue());
  if (!TonerLevelConverter.canConvert(stored)) {
    // A stored value outside the enumeration has no name: naming it makes the
    // "Cannot convert" report and ends the operation.
    ToString(stored);
  }
  return TonerLevelConverter.convert(stored);
}

void RemLin::setReplacementLevel(Consumable toner, TonerLevel level) {
  const char* const function = REMLIN_FUNCTION(setReplacementLevel);
  const RemAttributeIDEnum attribute = tonerAttribute(toner, function);
  if (!TonerLevelConverter.canRConvert(level)) {
    VM_FATAL(VM_SITE(function), "Unsupported level: %d", static_cast<int>(level));
  }
  const RemTonerReplacementLevelEnum stored = TonerLevelConverter.rconvert(level);
  Resource levels = tonerLevels();
  if (!levels.hasAttribute(attribute)) {
    const std::string name = ToString(attribute);
    VM_FATAL(VM_SITE(function), "No toner replacement level defined for %s", name.c_str());
  }
  levels.setAttribute(attribute, RemAttributeValue(stored), false);
}

DeathMensSwitchState RemLin::getDeathMensSwitchState() {
  const auto stored = static_cast<RemDeathMensSwitchEnum>(
      deathMensSwitch().getAttribute(ATTR_DEATH_MENS_SWITCH, false).getIntValue());
  if (!DeathMensSwitchConverter.canConvert(stored)) {
    // As for a toner level: naming the unknown value reports and ends the operation.
    ToString(stored);
  }
  return DeathMensSwitchConverter.convert(stored);
}

void RemLin::setDeathMensSwitchState(DeathMensSwitchState state) {
  const char* const function = REMLIN_FUNCTION(setDeathMensSwitchState);
  VM_TRACE2(VM_SITE(function), "%s", "");
  if (!DeathMensSwitchConverter.canRConvert(state)) {
    VM_FATAL(VM_SITE(function), "Unsupported deathMensSwitch: %d", static_cast<int>(state));
  }
  const RemDeathMensSwitchEnum stored = DeathMensSwitchConverter.rconvert(state);
  deathMensSwitch().setAttribute(ATTR_DEATH_MENS_SWITCH, RemAttributeValue(stored), false);
}

KoltraDieConfiguration RemLin::getKoltraDieConfiguration() {
  const char* const function = REMLIN_FUNCTION(getKoltraDieConfiguration);
  const auto stored = static_cast<RemKoltraDieConfigurationEnum>(
      engineSettings().getAttribute(ATTR_KOLTRA_DIE_CONFIGURATION, false).getIntValue());
  const bool known = KoltraDieConfigurationConverter.canConvert(stored);
  // A value without a name is traced as its number: naming it would end the operation.
  const std::string name = known ? ToString(stored) : std::to_string(static_cast<int>(stored));
  VM_TRACE2(VM_SITE(function), "Koltra Die configuration: %s", name.c_str());
  if (!known) {
    return KOLTRA_DIE_CONFIGURATION_PUNCH;
  }
  return KoltraDieConfigurationConverter.convert(stored);
}

}  // namespace zel::dvcprx::vosk_morvek
