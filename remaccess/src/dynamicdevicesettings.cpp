// DynamicDeviceSettings: its subscriptions, the table walk of the full send, the
// forwarding of one changed attribute, and the settings the module derives
// itself (shredding, gradation, high volume, shifting offset).

#include "dynamicdevicesettings.h"

#include <algorithm>
#include <boost/bind/bind.hpp>
#include <cstddef>
#include <exception>
#include <utility>
#include <vector>

#include "interfaces/reporting.h"
#include "resourcereads.h"
#include "resourcewalks.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

constexpr const char* kSourceName =
    "dvcprx/morvek/dvcstatus/vosk_morvek/remaccess/src/dynamicdevicesettings";

using ctlrsvc::persistlib::Resource;
using iface::persisti::NotifyAttributeData;

// Settings the table does not carry: the module derives them itself.
constexpr int kShreddingSetting = 13;
constexpr int kShreddingPassesSetting = 15;
constexpr int kShiftingOffsetSetting = 29;
constexpr int kShiftingOffsetSecondSetting = 30;
constexpr int kHighVolumeModeSetting = 54;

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

// The table as the hot paths read it: its entries as an array in the table's
// order, for the full send, and for each attribute number the run of its
// entries (the multimap keeps an attribute's entries together), for a
// notification. Read from the multimap instead, the full send walks a tree
// (about 1,200 instructions more a send) and a notification searches one
// (about 50 more).
class FlatSettingTable {
 public:
  struct Entry {
    RemAttributeIDEnum attribute;
    int setting;
  };
  struct Run {
    std::size_t first = 0;
    std::size_t count = 0;
  };

  FlatSettingTable() {
    for (const auto& [attribute, setting] : DynamicSettingTable) {
      const auto index = static_cast<std::size_t>(attribute);
      if (index >= mRuns.size()) {
        mRuns.resize(index + 1);
      }
      if (mRuns[index].count++ == 0) {
        mRuns[index].first = mEntries.size();
      }
      mEntries.push_back(Entry{attribute, setting});
    }
  }

  const std::vector<Entry>& entries() const { return mEntries; }

  Run runOf(RemAttributeIDEnum attribute) const {
    const auto index = static_cast<std::size_t>(attribute);
    return index < mRuns.size() ? mRuns[index] : Run{};
  }

 private:
  std::vector<Entry> mEntries;
  std::vector<Run> mRuns;
};

namespace {

// Built on first use, by the first settings object made; each object finds
// it once, when it is made (mTable), not on every send.
const FlatSettingTable& flatSettingTable() {
  static const FlatSettingTable table;
  return table;
}

}  // namespace

ChangedAttributeHandler::ChangedAttributeHandler(Callback callback)
    : mCallback(std::move(callback)) {}

// A notification runs on the persistence client's delivery thread, where no
// caller could take an error: whatever ends its forwarding (a read-back from
// the model failing, the sink raising) is traced here, so that it neither
// reaches the delivery thread nor keeps the next notification from being
// forwarded.
void ChangedAttributeHandler::attributeChanged(const NotifyAttributeData& data) {
  try {
    mCallback(data);
  } catch (...) {
    VM_TRACE2(VM_SITE(VM_FUNCTION(ChangedAttributeHandler::attributeChanged)),
              "Change of attribute %d not forwarded to the engine: %s",
              static_cast<int>(data.getId()), diag::describe(std::current_exception()).c_str());
  }
}

ChangedAttributeHandler::~ChangedAttributeHandler() = default;

DynamicDeviceSettings::DynamicDeviceSettings(std::shared_ptr<IDynamicDeviceSettingsSink> sink,
                                             bool shreddingAllowed)
    : mSink(std::move(sink)),
      mShreddingAllowed(shreddingAllowed),
      mPrinterOnly(false),
      mRconSettings{ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_LEFT,
                    ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_RIGHT},
      mSubscriptions(),
      mTable(flatSettingTable()) {
  // A resource that is missing ends the construction; the subscriptions made
  // by then must not outlive the object their handlers point into, and one
  // whose removal fails finds the gate closed.
  try {
    subscribe(&DynamicDeviceSettings::onEngineSettingsChanged, &walks::engineSettings);
    subscribe(&DynamicDeviceSettings::onSecondarySettingsChanged, &walks::secondarySettings);
    subscribe(&DynamicDeviceSettings::onShreddingSettingsChanged, &walks::shreddingSettings);
  } catch (...) {
    mSink.gate().close();
    unsubscribeEachTracingFailures();
    throw;
  }
}

DynamicDeviceSettings::~DynamicDeviceSettings() {
  mSink.gate().close();
  unsubscribeEachTracingFailures();
}

void DynamicDeviceSettings::subscribe(Handler handler, Resource (*resourceOf)()) {
  auto changedAttributeHandler = std::make_shared<ChangedAttributeHandler>(boost::bind(
      &DynamicDeviceSettings::deliver, mSink.sharedGate(), this, handler, boost::placeholders::_1));
  Resource resource = resourceOf();
  resource.subscribeAttributeChanged(changedAttributeHandler);
  mSubscriptions.emplace(changedAttributeHandler, resource);
}

void DynamicDeviceSettings::deliver(const std::shared_ptr<InFlightGate>& gate,
                                    DynamicDeviceSettings* settings, Handler handler,
                                    const NotifyAttributeData& data) {
  const Pass pass(*gate);
  if (pass) {
    (settings->*handler)(pass, data);
  }
}

template <class Operation>
void DynamicDeviceSettings::withPass(Operation operation) {
  const Pass pass(mSink.gate());
  if (pass) {
    operation(pass);
  }
}

// Returns once no delivery runs in any of the handlers: the persistence
// client waits for a running one before unsubscribe returns. A subscription
// leaves the map only once it is removed.
void DynamicDeviceSettings::unsubscribeAll() {
  while (!mSubscriptions.empty()) {
    const auto first = mSubscriptions.begin();
    Resource subscribed(first->second);
    subscribed.unsubscribeAttributeChanged(first->first);
    mSubscriptions.erase(first);
  }
}

void DynamicDeviceSettings::unsubscribeEachTracingFailures() noexcept {
  for (const auto& [handler, resource] : mSubscriptions) {
    try {
      Resource subscribed(resource);
      subscribed.unsubscribeAttributeChanged(handler);
    } catch (...) {
      VM_TRACE2(VM_SITE(VM_FUNCTION(DynamicDeviceSettings::~DynamicDeviceSettings)),
                "Subscription not removed, left without its settings object: %s",
                diag::describe(std::current_exception()).c_str());
    }
  }
  mSubscriptions.clear();
}

// Silent first, then unsubscribed: a persistence error while unsubscribing
// reaches the setter's caller, with the old sink already out of reach. A
// retire that did not wait leaves the unsubscribing to the destructor, which
// runs as the last call in the object ends: unsubscribing here would wait for
// a delivery still running in the object, the very wait the retire avoided.
void DynamicDeviceSettings::retire(const std::shared_ptr<DynamicDeviceSettings>& settings,
                                   bool mayWait) {
  if (settings && settings->gate().retire(settings, mayWait)) {
    settings->unsubscribeAll();
  }
}

bool DynamicDeviceSettings::forward(const Pass& pass, int setting, int value) {
  return mSink.call<&IDynamicDeviceSettingsSink::setDynamicDeviceSetting>(pass, setting, value);
}

bool DynamicDeviceSettings::isWithheld(RemAttributeIDEnum attribute) const {
  return mPrinterOnly.load() &&
         std::find(mRconSettings.begin(), mRconSettings.end(), attribute) != mRconSettings.end();
}

// The public operations take one pass each (see inflightgate.h) and hand it
// down; a retired object refuses it and sends nothing.

void DynamicDeviceSettings::sendAll() {
  withPass([this](const Pass& pass) { sendAll(pass); });
}

void DynamicDeviceSettings::sendAll(Resource& engineSettings, Resource& secondarySettings) {
  withPass([&](const Pass& pass) { sendTable(pass, engineSettings, secondarySettings); });
}

bool DynamicDeviceSettings::sendOne(RemAttributeIDEnum attribute, int value) {
  const Pass pass(mSink.gate());
  return sendOne(pass, attribute, value);
}

void DynamicDeviceSettings::updateShreddingSettings() {
  withPass([this](const Pass& pass) { updateShreddingSettings(pass); });
}

void DynamicDeviceSettings::updateGradationAdjustmentSetting() {
  withPass([this](const Pass& pass) { updateGradationAdjustmentSetting(pass); });
}

void DynamicDeviceSettings::setHighVolumeMode(bool enabled) {
  withPass([&](const Pass& pass) { forward(pass, kHighVolumeModeSetting, enabled ? 1 : 0); });
}

void DynamicDeviceSettings::setShiftingOffset(int offset) {
  withPass([&](const Pass& pass) {
    if (forward(pass, kShiftingOffsetSetting, offset)) {
      forward(pass, kShiftingOffsetSecondSetting, offset);
    }
  });
}

void DynamicDeviceSettings::disableScannerSettings() { mPrinterOnly.store(true); }

void DynamicDeviceSettings::onEngineSettingsChanged(const NotifyAttributeData& data) {
  withPass([&](const Pass& pass) { onEngineSettingsChanged(pass, data); });
}

void DynamicDeviceSettings::onSecondarySettingsChanged(const NotifyAttributeData& data) {
  withPass([&](const Pass& pass) { onSecondarySettingsChanged(pass, data); });
}

void DynamicDeviceSettings::onShreddingSettingsChanged(const NotifyAttributeData& data) {
  withPass([&](const Pass& pass) { onShreddingSettingsChanged(pass, data); });
}

// ---------------------------------------------------------------- under a pass

void DynamicDeviceSettings::sendAll(const Pass& pass) {
  Resource secondarySettings = walks::secondarySettings();
  Resource engineSettings = walks::engineSettings();
  sendTable(pass, engineSettings, secondarySettings);
  updateShreddingSettings(pass);
  updateGradationAdjustmentSetting(pass);
}

// The engine settings win over the secondary ones; only the secondary ones
// come from the scanner side, so only they are withheld in printer-only mode.
// A retirement during the walk ends it at the next setting.
void DynamicDeviceSettings::sendTable(const Pass& pass, Resource& engineSettings,
                                      Resource& secondarySettings) {
  for (const auto& [attribute, setting] : mTable.entries()) {
    if (engineSettings.hasAttribute(attribute)) {
      if (!forward(pass, setting, integerOf(engineSettings, attribute))) {
        return;
      }
    } else if (secondarySettings.hasAttribute(attribute)) {
      if (isWithheld(attribute)) {
        VM_TRACE2(VM_SITE(VM_FUNCTION(DynamicDeviceSettings::sendAll)),
                  "Setting for RCON cannot be sent to the engine when it is a printer-only.");
      } else if (!forward(pass, setting, integerOf(secondarySettings, attribute))) {
        return;
      }
    }
  }
}

bool DynamicDeviceSettings::sendOne(const Pass& pass, RemAttributeIDEnum attribute, int value) {
  const FlatSettingTable::Run run = mTable.runOf(attribute);
  if (run.count == 0) {
    VM_TRACE2(VM_SITE(VM_FUNCTION(DynamicDeviceSettings::sendOne)), "Ignored setting %d",
              static_cast<int>(attribute));
    return false;
  }
  for (std::size_t entry = run.first; entry != run.first + run.count; ++entry) {
    if (isWithheld(attribute)) {
      VM_TRACE2(VM_SITE(VM_FUNCTION(DynamicDeviceSettings::sendOne)),
                "Setting for RCON cannot be sent to the engine when it is a printer-only.");
      continue;
    }
    if (!forward(pass, mTable.entries()[entry].setting, value)) {
      break;
    }
  }
  return true;
}

void DynamicDeviceSettings::updateShreddingSettings(const Pass& pass) {
  Resource shredding = walks::shreddingSettings();
  const bool on = integerOf(shredding, ATTR_ENABLED) == 1 && mShreddingAllowed;
  VM_TRACE2(VM_SITE(VM_FUNCTION(DynamicDeviceSettings::updateShreddingSettings)),
            "Engine Shredding set to [%s]", on ? "true" : "false");
  if (!forward(pass, kShreddingSetting, on ? 1 : 0) || !on) {
    return;
  }
  forward(pass, kShreddingPassesSetting, clampedPasses(integerOf(shredding, ATTR_SHRED_NB_PASSES)));
}

void DynamicDeviceSettings::updateGradationAdjustmentSetting(const Pass& pass) {
  Resource engineSettings = walks::engineSettings();
  const int value = integerOf(engineSettings, ATTR_GRADATION_ADJ_DURING_PRINTING);
  mSink.call<&IDynamicDeviceSettingsSink::setGradationAdjustmentDuringPrinting>(pass, value);
}

// The gradation value is read back from the resource rather than taken from
// the notification, so the engine gets what the model holds. The handlers
// touch nothing of the object after the operation they pass the change to.
void DynamicDeviceSettings::onEngineSettingsChanged(const Pass& pass,
                                                    const NotifyAttributeData& data) {
  if (data.getId() == ATTR_GRADATION_ADJ_DURING_PRINTING) {
    updateGradationAdjustmentSetting(pass);
    return;
  }
  sendOne(pass, data.getId(), data.getIntValue());
}

void DynamicDeviceSettings::onSecondarySettingsChanged(const Pass& pass,
                                                       const NotifyAttributeData& data) {
  sendOne(pass, data.getId(), data.getIntValue());
}

// Shredding depends on two attributes and the permission: any change re-sends it whole.
void DynamicDeviceSettings::onShreddingSettingsChanged(const Pass& pass,
                                                       const NotifyAttributeData&) {
  updateShreddingSettings(pass);
}

}  // namespace zel::dvcprx::vosk_morvek
