#include "dynamicdevicesettings.h"

#include <algorithm>
#include <boost/bind/bind.hpp>
#include <utility>

#include "interfaces/reporting.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

constexpr const char* kSourceName =
    "dvcprx/morvek/dvcstatus/vosk_morvek/remaccess/src/dynamicdevicesettings";

#define DDS_FUNCTION(name) "zel::dvcprx::vosk_morvek::DynamicDeviceSettings::" #name

using ctlrsvc::persistlib::Resource;
using iface::persisti::NotifyAttributeData;

// Settings the table does not carry: the module derives them itself.
constexpr int kShreddingSetting = 13;
constexpr int kShreddingPassesSetting = 15;
constexpr int kShiftingOffsetSetting = 29;
constexpr int kShiftingOffsetSecondSetting = 30;
constexpr int kHighVolumeModeSetting = 54;

constexpr RemResourceTypeID kEngineSettingsType{165};
constexpr RemResourceTypeID kSecondarySettingsParentType{38};
constexpr RemResourceTypeID kSecondarySettingsType{39};
constexpr RemResourceTypeID kSecurityType{160};
constexpr RemResourceTypeID kShredderType{102};
constexpr RemResourceTypeID kShreddingSettingsType{101};

Resource engineSettingsResource() {
  return Resource::getRoot().getResource(kEngineSettingsType, false);
}

Resource secondarySettingsResource() {
  return Resource::getRoot()
      .getResource(kSecondarySettingsParentType, false)
      .getResource(kSecondarySettingsType, false);
}

Resource shreddingResource() {
  return Resource::getRoot()
      .getResource(kSecurityType, false)
      .getResource(kShredderType, false)
      .getResource(kShreddingSettingsType, false);
}

int integerOf(Resource& resource, RemAttributeIDEnum attribute) {
  return resource.getAttribute(attribute, false).getIntValue();
}

// The engine knows one to three shredding passes.
int clampedPasses(int passes) {
  if (passes > 2) {
    return 3;
  }
  if (passes == 2) {
    return 2;
  }
  return 1;
}

}  // namespace

ChangedAttributeHandler::ChangedAttributeHandler(Callback callback)
    : mCallback(std::move(callback)) {}

void ChangedAttributeHandler::attributeChanged(const NotifyAttributeData& data) { mCallback(data); }

ChangedAttributeHandler::~ChangedAttributeHandler() = default;

DynamicDeviceSettings::DynamicDeviceSettings(std::shared_ptr<IDynamicDeviceSettingsSink> sink,
                                             bool shreddingAllowed)
    : mSink(std::move(sink)),
      mShreddingAllowed(shreddingAllowed),
      mPrinterOnly(false),
      mRconSettings{ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_LEFT,
                    ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_RIGHT},
      mSubscriptions() {
  // A resource that is missing ends the construction; the subscriptions made
  // by then must not outlive the object their handlers point into.
  try {
    subscribe(&DynamicDeviceSettings::onEngineSettingsChanged, &engineSettingsResource);
    subscribe(&DynamicDeviceSettings::onSecondarySettingsChanged, &secondarySettingsResource);
    subscribe(&DynamicDeviceSettings::onShreddingSettingsChanged, &shreddingResource);
  } catch (...) {
    unsubscribeAll();
    throw;
  }
}

DynamicDeviceSettings::~DynamicDeviceSettings() { unsubscribeAll(); }

void DynamicDeviceSettings::subscribe(Handler handler, Resource (*resourceOf)()) {
  auto changedAttributeHandler = std::make_shared<ChangedAttributeHandler>(
      boost::bind(handler, this, boost::placeholders::_1));
  Resource resource = resourceOf();
  resource.subscribeAttributeChanged(changedAttributeHandler);
  mSubscriptions.emplace(changedAttributeHandler, resource);
}

// Returns once no delivery runs in any of the handlers: the persistence
// client waits for a running one before unsubscribe returns.
void DynamicDeviceSettings::unsubscribeAll() {
  for (const auto& [handler, resource] : mSubscriptions) {
    Resource subscribed(resource);
    subscribed.unsubscribeAttributeChanged(handler);
  }
  mSubscriptions.clear();
}

// Silent first, then unsubscribed: a persistence error while unsubscribing
// reaches the setter's caller, with the old sink already out of reach.
void DynamicDeviceSettings::retire(const std::shared_ptr<DynamicDeviceSettings>& settings) {
  if (!settings) {
    return;
  }
  settings->mGate.retire(settings);
  settings->unsubscribeAll();
}

bool DynamicDeviceSettings::forward(int setting, int value) {
  if (!mGate.isOpen()) {
    return false;
  }
  mSink->setDynamicDeviceSetting(setting, value);
  return true;
}

bool DynamicDeviceSettings::isWithheld(RemAttributeIDEnum attribute) const {
  return mPrinterOnly.load() &&
         std::find(mRconSettings.begin(), mRconSettings.end(), attribute) != mRconSettings.end();
}

// Each operation below that reaches the sink holds a pass of the gate, taken
// first so that it is let go last (see inflightgate.h); a retired object
// refuses it and sends nothing.

void DynamicDeviceSettings::sendAll() {
  const InFlightGate::Pass pass(mGate);
  if (!pass) {
    return;
  }
  Resource secondarySettings = secondarySettingsResource();
  Resource engineSettings = engineSettingsResource();
  sendAll(engineSettings, secondarySettings);
  updateShreddingSettings();
  updateGradationAdjustmentSetting();
}

// The engine settings win over the secondary ones; only the secondary ones
// come from the scanner side, so only they are withheld in printer-only mode.
// A retirement during the walk ends it at the next setting.
void DynamicDeviceSettings::sendAll(Resource& engineSettings, Resource& secondarySettings) {
  const InFlightGate::Pass pass(mGate);
  if (!pass) {
    return;
  }
  for (const auto& [attribute, setting] : DynamicSettingTable) {
    if (engineSettings.hasAttribute(attribute)) {
      if (!forward(setting, integerOf(engineSettings, attribute))) {
        return;
      }
    } else if (secondarySettings.hasAttribute(attribute)) {
      if (isWithheld(attribute)) {
        VM_TRACE2(VM_SITE(DDS_FUNCTION(sendAll)),
                  "Setting for RCON cannot be sent to the engine when it is a printer-only.");
      } else if (!forward(setting, integerOf(secondarySettings, attribute))) {
        return;
      }
    }
  }
}

bool DynamicDeviceSettings::sendOne(RemAttributeIDEnum attribute, int value) {
  const InFlightGate::Pass pass(mGate);
  const auto [first, last] = DynamicSettingTable.equal_range(attribute);
  if (first == last) {
    VM_TRACE2(VM_SITE(DDS_FUNCTION(sendOne)), "Ignored setting %d", static_cast<int>(attribute));
    return false;
  }
  if (!pass) {
    return true;
  }
  for (auto entry = first; entry != last; ++entry) {
    if (isWithheld(attribute)) {
      VM_TRACE2(VM_SITE(DDS_FUNCTION(sendOne)),
                "Setting for RCON cannot be sent to the engine when it is a printer-only.");
      continue;
    }
    if (!forward(entry->second, value)) {
      break;
    }
  }
  return true;
}

void DynamicDeviceSettings::updateShreddingSettings() {
  const InFlightGate::Pass pass(mGate);
  if (!pass) {
    return;
  }
  Resource shredding = shreddingResource();
  const bool on = integerOf(shredding, ATTR_ENABLED) == 1 && mShreddingAllowed;
  VM_TRACE2(VM_SITE(DDS_FUNCTION(updateShreddingSettings)), "Engine Shredding set to [%s]",
            on ? "true" : "false");
  if (!forward(kShreddingSetting, on ? 1 : 0) || !on) {
    return;
  }
  forward(kShreddingPassesSetting, clampedPasses(integerOf(shredding, ATTR_SHRED_NB_PASSES)));
}

void DynamicDeviceSettings::updateGradationAdjustmentSetting() {
  const InFlightGate::Pass pass(mGate);
  if (!pass) {
    return;
  }
  Resource engineSettings = engineSettingsResource();
  const int value = integerOf(engineSettings, ATTR_GRADATION_ADJ_DURING_PRINTING);
  if (!mGate.isOpen()) {
    return;
  }
  mSink->setGradationAdjustmentDuringPrinting(value);
}

void DynamicDeviceSettings::setHighVolumeMode(bool enabled) {
  const InFlightGate::Pass pass(mGate);
  if (pass) {
    forward(kHighVolumeModeSetting, enabled ? 1 : 0);
  }
}

void DynamicDeviceSettings::setShiftingOffset(int offset) {
  const InFlightGate::Pass pass(mGate);
  if (pass && forward(kShiftingOffsetSetting, offset)) {
    forward(kShiftingOffsetSecondSetting, offset);
  }
}

void DynamicDeviceSettings::disableScannerSettings() { mPrinterOnly.store(true); }

// The gradation value is read back from the resource rather than taken from
// the notification, so the engine gets what the model holds. The handlers
// touch nothing of the object after the operation they pass the change to,
// whose pass keeps the object alive.
void DynamicDeviceSettings::onEngineSettingsChanged(const NotifyAttributeData& data) {
  if (data.getId() == ATTR_GRADATION_ADJ_DURING_PRINTING) {
    updateGradationAdjustmentSetting();
    return;
  }
  sendOne(data.getId(), data.getIntValue());
}

void DynamicDeviceSettings::onSecondarySettingsChanged(const NotifyAttributeData& data) {
  sendOne(data.getId(), data.getIntValue());
}

// Shredding depends on two attributes and the permission: any change re-sends it whole.
void DynamicDeviceSettings::onShreddingSettingsChanged(const NotifyAttributeData&) {
  updateShreddingSettings();
}

}  // namespace zel::dvcprx::vosk_morvek
