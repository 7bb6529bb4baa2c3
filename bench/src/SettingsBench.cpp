// The two full sends and the forwarding of an operator's change, against
// baselines that make the same platform calls and the same sink calls.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Baselines.h"
#include "Harness.h"
#include "Tables.h"
#include "dmldus/dus.h"
#include "dynamicdevicesettings.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"
#include "remdfdsettings.h"

namespace vm::bench {
namespace {

namespace persist = zel::ctlrsvc::persistlib::control;
namespace engineinfo = com_zel::si::EngineInformation::control;
using com_zel::si::EngineInformation::EngineInformationItem;
using zel::ctlrsvc::persistlib::Resource;
using zel::dvcprx::vosk_morvek::DynamicDeviceSettings;
using zel::dvcprx::vosk_morvek::RemDFDSettings;
using zel::iface::persisti::INotifyAttribute;
using zel::iface::persisti::NotifyAttributeData;

zel::dvcprx::vosk_morvek::IRemAccess& module() { return *gRemAccess; }

Resource engineSettings() { return Resource::getRoot().getResource(RemResourceTypeID{165}, false); }

int intAt(Resource& resource, RemAttributeIDEnum id) {
  return resource.getAttribute(id, false).getIntValue();
}

// ---- the full send of the dynamic device settings

bool isRcon(RemAttributeIDEnum attribute) {
  return attribute == ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_LEFT ||
         attribute == ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_RIGHT;
}

// ---- the full send of the DFD settings

// The items of the table as an implementation records them when it attaches
// to them (outside the count), and the table for the names of other items.
struct RecordedDfdItems {
  std::vector<std::pair<EngineInformationItem*, int>> items;
  std::map<std::string, int> table;

  RecordedDfdItems() {
    for (const DfdEntry& entry : kDfdEntries) {
      table.emplace(entry.name, entry.number);
    }
    for (const auto& [name, item] :
         World::instance().engineInformation().getAllEngineInformationItems()) {
      const auto found = table.find(name);
      if (found != table.end()) {
        items.emplace_back(item, found->second);
      }
    }
  }
};

const RecordedDfdItems& recordedDfdItems() {
  static const RecordedDfdItems recorded;
  return recorded;
}

// The least a full send does: one trace-level check, a copy of the platform's
// map, each item matched against the items recorded at attach (in the map's
// order), the name of any other item tested against the table, each value
// read once and sent, then setting 0.
void baselineSendAllDFDSettings() {
  CountingDfdSink& sink = World::instance().dfdSink();
  const RecordedDfdItems& recorded = recordedDfdItems();
  benchmark::DoNotOptimize(::trace_enabled(2));
  const std::map<std::string, EngineInformationItem*> items =
      World::instance().engineInformation().getAllEngineInformationItems();
  auto next = recorded.items.begin();
  for (const auto& entry : items) {
    EngineInformationItem* item = entry.second;
    if (next != recorded.items.end() && next->first == item) {
      sink.setDFDSetting((next++)->second, item->getValue());
      continue;
    }
    const auto found = recorded.table.find(item->getName());
    if (found != recorded.table.end()) {
      sink.setDFDSetting(found->second, item->getValue());
    }
  }
  sink.setDFDSetting(0, World::instance().dfdConfigFlag() ? 0 : 1);
}

// ---- an operator's change, handed to the handler directly

// The least any handler does: find the attribute's settings in a table indexed
// by attribute number, built once, and hand the value to each.
class SettingsByAttribute {
 public:
  SettingsByAttribute() {
    for (const DynamicSettingEntry& entry : kDynamicSettingEntries) {
      const auto index = static_cast<std::size_t>(entry.attribute);
      if (index >= mFirst.size()) {
        mFirst.resize(index + 1, kNone);
        mCount.resize(index + 1, 0);
      }
      if (mCount[index]++ == 0) {
        mFirst[index] = static_cast<int>(mSettings.size());
      }
      mSettings.push_back(entry.setting);
    }
  }

  // The table keeps equal attributes together, so an attribute's settings are one run.
  template <typename Send>
  void forEach(RemAttributeIDEnum attribute, Send send) const {
    const auto index = static_cast<std::size_t>(attribute);
    if (index >= mFirst.size()) {
      return;
    }
    for (int offset = 0; offset < mCount[index]; ++offset) {
      send(mSettings[static_cast<std::size_t>(mFirst[index]) + static_cast<std::size_t>(offset)]);
    }
  }

 private:
  static constexpr int kNone = -1;
  std::vector<int> mFirst;
  std::vector<int> mCount;
  std::vector<int> mSettings;
};

// Receives the notification and hands the value to the sink, nothing more.
class BareSubscriber : public INotifyAttribute {
 public:
  // The gradation attribute is read back and sent on its own; a printer-only
  // engine is sent no scanner recalibration setting.
  void attributeChanged(const NotifyAttributeData& data) override {
    const RemAttributeIDEnum attribute = data.getId();
    if (attribute == ATTR_GRADATION_ADJ_DURING_PRINTING) {
      return;
    }
    CountingDynamicSink& sink = mSink;
    const bool withheld = mPrinterOnly && isRcon(attribute);
    mTable.forEach(attribute, [&sink, &data, withheld](int setting) {
      if (!withheld) {
        sink.setDynamicDeviceSetting(setting, data.getIntValue());
      }
    });
  }

 private:
  CountingDynamicSink& mSink = World::instance().dynamicSink();
  SettingsByAttribute mTable;
  bool mPrinterOnly = false;
};

const NotifyAttributeData& changeOfBlack() {
  static const NotifyAttributeData data(RemResourceTypeID{165}, ATTR_COLOR_CAST_CORRECTION_BLACK, 7,
                                        "7");
  return data;
}

// A settings object of the module's own kind on the bench's sink, made for
// the measurement and dropped after it: its handler is called as the delivery
// thread calls it, but on this thread, so the persistence's dispatch stays
// out. No operator writes the model meanwhile, so its subscriptions stay idle.
struct DirectSettings {
  std::shared_ptr<DynamicDeviceSettings> settings;
};

// ---- an operator's change, delivered through the persistence client

// One operator write of a table attribute and its delivery to the sink.
void forwardOne(Resource& settings, int& value) {
  persist::writeAttribute(settings, ATTR_COLOR_CAST_CORRECTION_BLACK,
                          persist::integerValue(++value & 0xFF));
  persist::waitForNotifications();
}

// Allocations are counted on every thread: the delivery thread does the work.
void deliverEach(benchmark::State& state) {
  Resource settings = engineSettings();
  int value = 0;
  const std::uint64_t before = allocationsOnAllThreads();
  for (auto _ : state) {
    forwardOne(settings, value);
  }
  state.counters["allocs"] = benchmark::Counter(
      static_cast<double>(allocationsOnAllThreads() - before), benchmark::Counter::kAvgIterations);
}

// The baseline's subscriber takes the module's place on the engine settings.
class BareSubscription {
 public:
  BareSubscription() : mSubscriber(std::make_shared<BareSubscriber>()) {}

  void take() {
    World::instance().handDynamicSink(false);
    Resource settings = engineSettings();
    settings.subscribeAttributeChanged(mSubscriber);
  }

  void giveBack() {
    Resource settings = engineSettings();
    settings.unsubscribeAttributeChanged(mSubscriber);
    World::instance().handDynamicSink(true);
  }

 private:
  std::shared_ptr<BareSubscriber> mSubscriber;
};

void moduleNotificationDelivered(benchmark::State& state) {
  World::instance().use(ModelShape{});
  World::instance().handDynamicSink(true);
  deliverEach(state);
}

void baselineNotificationDelivered(benchmark::State& state) {
  World::instance().use(ModelShape{});
  World::instance().handDynamicSink(true);
  BareSubscription subscription;
  subscription.take();
  deliverEach(state);
  subscription.giveBack();
}

// Timed only, not counted: how much of the hand-off between the writer and the
// delivery thread each side runs (a wait that blocks or finds the delivery
// done) depends on how the threads were scheduled, so its instruction count
// moves by up to a tenth between runs. The handler's own count is
// "notification".
void registerNotificationDelivered() {
  benchmark::RegisterBenchmark("pair/notificationDelivered/module", moduleNotificationDelivered)
      ->Unit(benchmark::kNanosecond);
  benchmark::RegisterBenchmark("pair/notificationDelivered/baseline", baselineNotificationDelivered)
      ->Unit(benchmark::kNanosecond);
}

// Counted all the same: one operator write of a subscribed attribute and its
// delivery through the persistence client, to the module's subscribed
// object or to the bare subscriber in its place. Its count includes the
// hand-off between the threads, which moves between runs.
void registerCountedDelivery() {
  const auto subscription = std::make_shared<BareSubscription>();
  // Each side its own run of values, so that both write the same ones.
  const auto writer = [] {
    return [value = std::make_shared<int>(0)] {
      Resource settings = engineSettings();
      forwardOne(settings, *value);
    };
  };
  CountedOperation counted{"notificationDelivered", ModelShape{}, writer(), writer()};
  counted.beforeBaseline = [subscription] { subscription->take(); };
  counted.afterBaseline = [subscription] { subscription->giveBack(); };
  countedOperations().push_back(std::move(counted));
}

// ---- a DFD item's change, handed to the update directly

const zel::lang::UpdateArguments kNoArguments;

// A DFD settings object of the module's own kind on the bench's sink, past
// its first full send: the update is called as the engine-information thread
// calls it, but on this thread. No item changes meanwhile.
std::shared_ptr<RemDFDSettings> directDfdSettings() {
  auto settings = std::make_shared<RemDFDSettings>(World::instance().dfdSinkShared(), false);
  settings->sendAllDFDSettings();
  World::instance().keepUntilStop(settings);
  return settings;
}

EngineInformationItem* dfdItem() {
  return World::instance().engineInformation().getAllEngineInformationItems().at(
      kDfdEntries[20].name);
}

// The observer the settings object attached to the item: the one that is new
// after the object was made.
zel::lang::IObserver<EngineInformationItem>* observerOf(
    const std::vector<zel::lang::IObserver<EngineInformationItem>*>& before) {
  for (auto* observer : engineinfo::observersOf(kDfdEntries[20].name)) {
    if (std::find(before.begin(), before.end(), observer) == before.end()) {
      return observer;
    }
  }
  return nullptr;
}

// The least an update of an item whose setting the observer knows does:
// whether the change is forwarded, whether it is numeric, the value, the
// trace-level check of its trace, then the sink call.
void baselineDfdUpdate(CountingDfdSink& sink, const EngineInformationItem& item, int setting) {
  if (item.getSetValueMethod() == com_zel::si::EngineInformation::SET_VALUE_METHOD_ENGINE ||
      item.getValueType() != com_zel::si::EngineInformation::EI_VALUE_TYPE_NUMERIC) {
    return;
  }
  const int value = item.getValue();
  benchmark::DoNotOptimize(::trace_enabled(2));
  sink.setDFDSetting(setting, value);
}

}  // namespace

void baselineSendAllDynamicDeviceSettings() {
  CountingDynamicSink& sink = World::instance().dynamicSink();
  Resource secondary = Resource::getRoot()
                           .getResource(RemResourceTypeID{38}, false)
                           .getResource(RemResourceTypeID{39}, false);
  Resource settings = engineSettings();
  const bool printerOnly = false;
  for (const DynamicSettingEntry& entry : kDynamicSettingEntries) {
    if (settings.hasAttribute(entry.attribute)) {
      sink.setDynamicDeviceSetting(entry.setting, intAt(settings, entry.attribute));
    } else if (secondary.hasAttribute(entry.attribute) &&
               !(printerOnly && isRcon(entry.attribute))) {
      sink.setDynamicDeviceSetting(entry.setting, intAt(secondary, entry.attribute));
    }
  }

  Resource shredding = Resource::getRoot()
                           .getResource(RemResourceTypeID{160}, false)
                           .getResource(RemResourceTypeID{102}, false)
                           .getResource(RemResourceTypeID{101}, false);
  const bool shreddingOn = intAt(shredding, ATTR_ENABLED) == 1;
  sink.setDynamicDeviceSetting(13, shreddingOn ? 1 : 0);
  if (shreddingOn) {
    const int passes = intAt(shredding, ATTR_SHRED_NB_PASSES);
    sink.setDynamicDeviceSetting(15, passes > 2 ? 3 : passes == 2 ? 2 : 1);
  }

  Resource forGradation = engineSettings();
  sink.setGradationAdjustmentDuringPrinting(
      intAt(forGradation, ATTR_GRADATION_ADJ_DURING_PRINTING));

  Resource forOffset = engineSettings();
  const int offset = intAt(forOffset, ATTR_SET_SHIFTING_OFFSET);
  sink.setDynamicDeviceSetting(29, offset);
  sink.setDynamicDeviceSetting(30, offset);
}

void registerSettings() {
  const ModelShape standard;
  registerPair(
      "sendAllDynamicDeviceSettings", standard, [] { module().sendAllDynamicDeviceSettings(); },
      baselineSendAllDynamicDeviceSettings);
  // The table's attributes split over both resources: the first half in the
  // engine settings, the second in the secondary settings.
  ModelShape split;
  split.tableEntries = kDynamicSettingEntries.size() / 2;
  split.secondaryEntries = kDynamicSettingEntries.size() - split.tableEntries;
  registerPair(
      "sendAllDynamicDeviceSettings(29+29)", split, [] { module().sendAllDynamicDeviceSettings(); },
      baselineSendAllDynamicDeviceSettings);
  registerPair(
      "sendAllDFDSettings(42+2)", standard, [] { module().sendAllDFDSettings(); },
      baselineSendAllDFDSettings);
  if (World::instance().dynamicSettingsAvailable()) {
    const auto direct = std::make_shared<DirectSettings>();
    const auto subscriber = std::make_shared<BareSubscriber>();
    const NotifyAttributeData* const change = &changeOfBlack();
    registerPairWithModuleFixture(
        "notification", standard,
        [direct] {
          direct->settings =
              std::make_shared<DynamicDeviceSettings>(World::instance().dynamicSinkShared(), true);
        },
        [direct] { direct->settings.reset(); },
        [direct, change] { direct->settings->onEngineSettingsChanged(*change); },
        [subscriber, change] {
          INotifyAttribute& handler = *subscriber;
          handler.attributeChanged(*change);
        });
    registerNotificationDelivered();
    registerCountedDelivery();
  } else {
    unavailableOperations().push_back("notification");
  }
  const auto before = engineinfo::observersOf(kDfdEntries[20].name);
  const std::shared_ptr<RemDFDSettings> dfd = directDfdSettings();
  zel::lang::IObserver<EngineInformationItem>* const observer = observerOf(before);
  EngineInformationItem* const item = dfdItem();
  registerPair(
      "dfdUpdate", standard, [observer, item] { observer->update(*item, 0, kNoArguments); },
      [item, &sink = World::instance().dfdSink()] {
        baselineDfdUpdate(sink, *item, kDfdEntries[20].number);
      });

  for (const std::size_t entries : {std::size_t{0}, std::size_t{29}, std::size_t{58}}) {
    ModelShape shape;
    shape.tableEntries = entries;
    registerGrowth(
        "sendAllDynamicDeviceSettings", static_cast<int>(entries), shape,
        [] { module().sendAllDynamicDeviceSettings(); }, baselineSendAllDynamicDeviceSettings);
  }
}

}  // namespace vm::bench
