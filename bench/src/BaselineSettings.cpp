// The settings baselines: the two full sends, the handler of an operator's
// change and the observer of a DFD item. Beside each, what it does and why
// that is the floor. None passes a gate: the gated paths are judged against
// their baseline plus one gate pass (Instructions.cpp).

#include <cstddef>
#include <exception>
#include <map>
#include <stdexcept>
#include <utility>

#include "BaselineAccess.h"
#include "Tables.h"
#include "World.h"
#include "dmldus/dus.h"
#include "persistlib/Resource.h"
#include "zellang/Object.h"

namespace vm::bench {
namespace {

using com_zel::si::EngineInformation::EngineInformationItem;
using zel::ctlrsvc::persistlib::Resource;
using zel::iface::persisti::NotifyAttributeData;

constexpr const char* kSource = "bench/src/BaselineSettings";
constexpr const char* kComponent = "VOSK_MORVEK";
constexpr const char* kSendAllDfd = "zel::dvcprx::vosk_morvek::RemDFDSettings::sendAllDFDSettings";
constexpr const char* kDfdUpdate = "zel::dvcprx::vosk_morvek::RemDFDSettings::update";
constexpr const char* kSendOne = "zel::dvcprx::vosk_morvek::DynamicDeviceSettings::sendOne";
constexpr const char* kShredding =
    "zel::dvcprx::vosk_morvek::DynamicDeviceSettings::updateShreddingSettings";
constexpr const char* kWithheld =
    "Setting for RCON cannot be sent to the engine when it is a printer-only.";

void writeTrace(int line, const char* function, const char* message) {
  dus_trc_log(kSource, line, function, kComponent, message);
}

Resource engineSettings() { return Resource::getRoot().getResource(RemResourceTypeID{165}, false); }

Resource secondarySettings() {
  return Resource::getRoot()
      .getResource(RemResourceTypeID{38}, false)
      .getResource(RemResourceTypeID{39}, false);
}

Resource shreddingSettings() {
  return Resource::getRoot()
      .getResource(RemResourceTypeID{160}, false)
      .getResource(RemResourceTypeID{102}, false)
      .getResource(RemResourceTypeID{101}, false);
}

inline int intAt(Resource& resource, RemAttributeIDEnum id) {
  return resource.getAttribute(id, false).getIntValue();
}

bool isRcon(RemAttributeIDEnum attribute) {
  return attribute == ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_LEFT ||
         attribute == ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_RIGHT;
}

// The least any handler's look-up does: the attribute's settings in a table
// indexed by attribute number, built once; an attribute's settings are one
// run, since the table keeps equal attributes together.
class SettingsByAttribute {
 public:
  struct Run {
    std::size_t first = 0;
    std::size_t count = 0;
  };

  SettingsByAttribute() {
    for (const DynamicSettingEntry& entry : kDynamicSettingEntries) {
      const auto index = static_cast<std::size_t>(entry.attribute);
      if (index >= mRuns.size()) {
        mRuns.resize(index + 1);
      }
      if (mRuns[index].count++ == 0) {
        mRuns[index].first = mSettings.size();
      }
      mSettings.push_back(entry.setting);
    }
  }

  Run runOf(RemAttributeIDEnum attribute) const {
    const auto index = static_cast<std::size_t>(attribute);
    return index < mRuns.size() ? mRuns[index] : Run{};
  }

  int setting(std::size_t entry) const { return mSettings[entry]; }

 private:
  std::vector<Run> mRuns;
  std::vector<int> mSettings;
};

// The DFD table by item name, as the module keeps it: only the items outside
// the recorded ones are looked up in it.
const std::map<std::string, int>& dfdTable() {
  static const std::map<std::string, int> table = [] {
    std::map<std::string, int> byName;
    for (const DfdEntry& entry : kDfdEntries) {
      byName.emplace(entry.name, entry.number);
    }
    return byName;
  }();
  return table;
}

}  // namespace

// An operator's change of the engine settings, as the persistence client
// delivers it: a virtual call of the subscribed handler, which is this
// object itself (no callback behind it). The gradation attribute is read
// back and sent on its own; any other is looked up and each of its settings
// sent with the value, but for a scanner setting on a printer-only engine,
// which is traced instead; an attribute outside the table is traced.
class BaselineAccess::Handler : public zel::iface::persisti::INotifyAttribute {
 public:
  explicit Handler(BaselineAccess& owner) : mOwner(owner) {}

  void attributeChanged(const NotifyAttributeData& data) override {
    try {
      forward(data);
    } catch (const std::exception&) {
      if (trace_enabled(2) != 0) {
        writeTrace(__LINE__, kSendOne, dus_trc_msg("Change not forwarded"));
      }
    }
  }

 private:
  void forward(const NotifyAttributeData& data) {
    const RemAttributeIDEnum attribute = data.getId();
    if (attribute == ATTR_GRADATION_ADJ_DURING_PRINTING) {
      Resource settings = engineSettings();
      mOwner.dynamicSink().setGradationAdjustmentDuringPrinting(
          intAt(settings, ATTR_GRADATION_ADJ_DURING_PRINTING));
      return;
    }
    const SettingsByAttribute::Run run = mTable.runOf(attribute);
    if (run.count == 0) {
      if (trace_enabled(2) != 0) {
        writeTrace(__LINE__, kSendOne,
                   dus_trc_msg("Ignored setting %d", static_cast<int>(attribute)));
      }
      return;
    }
    const bool withheld = mOwner.printerOnly() && isRcon(attribute);
    for (std::size_t entry = run.first; entry != run.first + run.count; ++entry) {
      if (withheld) {
        if (trace_enabled(2) != 0) {
          writeTrace(__LINE__, kSendOne, dus_trc_msg("%s", kWithheld));
        }
        continue;
      }
      mOwner.dynamicSink().setDynamicDeviceSetting(mTable.setting(entry), data.getIntValue());
    }
  }

  BaselineAccess& mOwner;
  // Built with the handler, before any change reaches it.
  const SettingsByAttribute mTable;
};

// The update of one DFD item, as the engine information delivers it: a
// virtual call of the observer attached to the item, which knows its
// setting. Whether the first full send ran, whether the item's change is
// forwarded and whether it is numeric, the value read once, the update's
// trace (its level check), the sink call; whatever raises is traced, never
// passed to the delivery thread.
class BaselineAccess::DfdObserver : public zel::lang::Object,
                                    public zel::lang::IObserver<EngineInformationItem> {
 public:
  DfdObserver(BaselineAccess& owner, const DfdItem& item) : mOwner(owner), mItem(item) {}

  using zel::lang::IObserver<EngineInformationItem>::update;
  void update(const EngineInformationItem& item, unsigned,
              const zel::lang::UpdateArguments&) override {
    try {
      forward(item);
    } catch (const std::exception&) {
      if (trace_enabled(2) != 0) {
        writeTrace(__LINE__, kDfdUpdate, dus_trc_msg("REM update not forwarded"));
      }
    }
  }

 private:
  void forward(const EngineInformationItem& item) {
    const bool initialized = mOwner.dfdInitialized();
    const int method = item.getSetValueMethod();
    if (!initialized || method == com_zel::si::EngineInformation::SET_VALUE_METHOD_ENGINE) {
      if (trace_enabled(2) != 0) {
        writeTrace(
            __LINE__, kDfdUpdate,
            dus_trc_msg("Ignoring REM update [mInitialized=%d, SetValueMethod=%d, "
                        "name=%s, value=%d]",
                        initialized ? 1 : 0, method, item.getName().c_str(), item.getValue()));
      }
      return;
    }
    if (item.getValueType() != com_zel::si::EngineInformation::EI_VALUE_TYPE_NUMERIC) {
      throw std::invalid_argument("Only numeric values are supported for DFD presets");
    }
    const int value = item.getValue();
    if (trace_enabled(2) != 0) {
      writeTrace(__LINE__, kDfdUpdate,
                 dus_trc_msg("Received REM update, sending update to engine [%s = %d]",
                             mItem.name.c_str(), value));
    }
    mOwner.dfdSink().setDFDSetting(mItem.setting, value);
  }

  BaselineAccess& mOwner;
  const DfdItem& mItem;
};

// The table's items recorded once, in the platform map's order, as the
// module records them when it attaches (outside every count).
BaselineAccess::BaselineAccess(
    std::shared_ptr<zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink> dynamicSink,
    std::shared_ptr<zel::dvcprx::vosk_morvek::IDFDSettingsSink> dfdSink,
    com_zel::si::EngineInformation::EngineInformation& engineInformation)
    : mDynamicSink(std::move(dynamicSink)),
      mDfdSink(std::move(dfdSink)),
      mEngineInformation(engineInformation) {
  for (const auto& [name, item] : mEngineInformation.getAllEngineInformationItems()) {
    const auto found = dfdTable().find(name);
    if (found != dfdTable().end()) {
      mDfdItems.push_back(DfdItem{item, name, found->second});
    }
  }
  for (const DfdItem& item : mDfdItems) {
    mDfdObservers.push_back(std::make_unique<DfdObserver>(*this, item));
  }
  mHandler = std::make_shared<Handler>(*this);
}

BaselineAccess::~BaselineAccess() = default;

// Every table entry's presence tested in the engine settings, then in the
// secondary settings (whose scanner settings a printer-only engine is not
// sent), each present one read and sent; then shredding (its trace's level
// check, the setting, the passes when it is on), the gradation value read
// back, and the shifting offset read and sent as its two settings. Each
// resource is walked to as the module's steps walk to it.
void BaselineAccess::sendAllDynamicDeviceSettings() {
  Resource secondary = secondarySettings();
  Resource settings = engineSettings();
  for (const DynamicSettingEntry& entry : kDynamicSettingEntries) {
    if (settings.hasAttribute(entry.attribute)) {
      mDynamicSink->setDynamicDeviceSetting(entry.setting, intAt(settings, entry.attribute));
    } else if (secondary.hasAttribute(entry.attribute)) {
      if (mPrinterOnly.load() && isRcon(entry.attribute)) {
        if (trace_enabled(2) != 0) {
          writeTrace(__LINE__, kSendOne, dus_trc_msg("%s", kWithheld));
        }
      } else {
        mDynamicSink->setDynamicDeviceSetting(entry.setting, intAt(secondary, entry.attribute));
      }
    }
  }

  Resource shredding = shreddingSettings();
  const bool shreddingOn = intAt(shredding, ATTR_ENABLED) == 1 && mShreddingAllowed;
  if (trace_enabled(2) != 0) {
    writeTrace(__LINE__, kShredding,
               dus_trc_msg("Engine Shredding set to [%s]", shreddingOn ? "true" : "false"));
  }
  mDynamicSink->setDynamicDeviceSetting(13, shreddingOn ? 1 : 0);
  if (shreddingOn) {
    const int passes = intAt(shredding, ATTR_SHRED_NB_PASSES);
    mDynamicSink->setDynamicDeviceSetting(15, passes > 2 ? 3 : passes == 2 ? 2 : 1);
  }

  Resource forGradation = engineSettings();
  mDynamicSink->setGradationAdjustmentDuringPrinting(
      intAt(forGradation, ATTR_GRADATION_ADJ_DURING_PRINTING));

  Resource forOffset = engineSettings();
  const int offset = intAt(forOffset, ATTR_SET_SHIFTING_OFFSET);
  mDynamicSink->setDynamicDeviceSetting(29, offset);
  mDynamicSink->setDynamicDeviceSetting(30, offset);
}

// The send's own trace (its level check), a copy of the platform's map, the
// trace level asked once for the items (and again before each trace when it
// is on), each item matched against the items
// recorded at attach (in the map's order) or, for any other, its name tested
// against the table; each value read once, traced when the level is on, and
// sent; then setting 0 from the configuration flag, and the first full send
// marked done for the updates.
void BaselineAccess::sendAllDFDSettings() {
  if (trace_enabled(2) != 0) {
    writeTrace(__LINE__, kSendAllDfd, dus_trc_msg("%s", ""));
  }
  const std::map<std::string, EngineInformationItem*> items =
      mEngineInformation.getAllEngineInformationItems();
  const bool traced = trace_enabled(2) != 0;
  const auto send = [this, traced](const std::string& name, int setting, int value) {
    // The facility files a trace under the level last asked on the thread,
    // so each trace is asked for again just before it is written.
    if (traced && trace_enabled(2) != 0) {
      writeTrace(__LINE__, kSendAllDfd,
                 dus_trc_msg("Sending initial DFD setting value to engine [%s = %d]", name.c_str(),
                             value));
    }
    mDfdSink->setDFDSetting(setting, value);
  };
  auto next = mDfdItems.begin();
  for (const auto& entry : items) {
    EngineInformationItem* item = entry.second;
    if (next != mDfdItems.end() && next->item == item) {
      send(next->name, next->setting, item->getValue());
      ++next;
      continue;
    }
    const std::string name = item->getName();
    const auto found = dfdTable().find(name);
    if (found != dfdTable().end()) {
      send(name, found->second, item->getValue());
    }
  }
  mDfdSink->setDFDSetting(0, mDfdConfigFlag.load() ? 0 : 1);
  mDfdInitialized = true;
}

std::shared_ptr<zel::iface::persisti::INotifyAttribute> BaselineAccess::engineSettingsHandler() {
  return mHandler;
}

zel::lang::IObserver<EngineInformationItem>* BaselineAccess::dfdObserver(const std::string& name) {
  for (std::size_t index = 0; index < mDfdItems.size(); ++index) {
    if (mDfdItems[index].name == name) {
      return mDfdObservers[index].get();
    }
  }
  return nullptr;
}

std::unique_ptr<IBaselines> makeBaselines() {
  return std::make_unique<BaselineAccess>(World::instance().dynamicSinkShared(),
                                          World::instance().dfdSinkShared(),
                                          World::instance().engineInformation());
}

}  // namespace vm::bench
