// The two full sends, an operator's change and a DFD item's update, against
// their baselines (BaselineSettings.cpp) on the same model. The module's side
// is entered where the connector or the platform enters it: the sends
// through IRemAccess, a change through the handler the module subscribed
// (as the persistence client's delivery calls it), an update through the
// observer the module attached to the item.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Baselines.h"
#include "Harness.h"
#include "Tables.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"

namespace vm::bench {
namespace {

namespace persist = zel::ctlrsvc::persistlib::control;
namespace engineinfo = com_zel::si::EngineInformation::control;
using com_zel::si::EngineInformation::EngineInformationItem;
using zel::ctlrsvc::persistlib::Resource;
using zel::iface::persisti::INotifyAttribute;
using zel::iface::persisti::NotifyAttributeData;

zel::dvcprx::vosk_morvek::IRemAccess& module() { return *gRemAccess; }
IBaselines& baseline() { return *gBaselines; }

Resource engineSettings() { return Resource::getRoot().getResource(RemResourceTypeID{165}, false); }

// ---- an operator's change, handed to the subscribed handler

const NotifyAttributeData& changeOfBlack() {
  static const NotifyAttributeData data(RemResourceTypeID{165}, ATTR_COLOR_CAST_CORRECTION_BLACK, 7,
                                        "7");
  return data;
}

// The one handler subscribed to the engine settings: the module's while it
// holds its dynamic sink, the baseline's while that one has taken its place.
std::shared_ptr<INotifyAttribute> engineSettingsSubscriber() {
  const auto subscribers = persist::subscribersOf(engineSettings());
  if (subscribers.size() != 1) {
    throw std::logic_error("the engine settings have " + std::to_string(subscribers.size()) +
                           " subscribers, not one");
  }
  return subscribers.front();
}

// The module's handler, found after the model is loaded (a new model makes
// the module subscribe anew) and held while its side runs.
struct SubscribedHandler {
  std::shared_ptr<INotifyAttribute> handler;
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

// The baseline's handler takes the module's place on the engine settings.
class BareSubscription {
 public:
  BareSubscription() : mSubscriber(baseline().engineSettingsHandler()) {}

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
  std::shared_ptr<INotifyAttribute> mSubscriber;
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
  counted.delivers = true;
  counted.beforeBaseline = [subscription] { subscription->take(); };
  counted.afterBaseline = [subscription] { subscription->giveBack(); };
  countedOperations().push_back(std::move(counted));
}

// ---- a DFD item's change, handed to the item's observer

const zel::lang::UpdateArguments kNoArguments;

EngineInformationItem* dfdItem() {
  return World::instance().engineInformation().getAllEngineInformationItems().at(
      kDfdEntries[20].name);
}

// The observer the module attached to the item, past the module's first
// full send (before it, an update is not forwarded); the baseline's own
// observer past its own first full send. Null when the item has no single
// observer.
zel::lang::IObserver<EngineInformationItem>* moduleDfdObserver() {
  module().sendAllDFDSettings();
  const auto observers = engineinfo::observersOf(kDfdEntries[20].name);
  return observers.size() == 1 ? observers.front() : nullptr;
}

zel::lang::IObserver<EngineInformationItem>* baselineDfdObserver() {
  baseline().sendAllDFDSettings();
  return baseline().dfdObserver(kDfdEntries[20].name);
}

void registerNotification() {
  const ModelShape standard;
  const auto subscribed = std::make_shared<SubscribedHandler>();
  const std::shared_ptr<INotifyAttribute> bare = baseline().engineSettingsHandler();
  const NotifyAttributeData* const change = &changeOfBlack();
  registerPairWithModuleFixture(
      "notification", standard,
      [subscribed, standard] {
        World::instance().use(standard);
        subscribed->handler = engineSettingsSubscriber();
      },
      [subscribed] { subscribed->handler.reset(); },
      [subscribed, change] { subscribed->handler->attributeChanged(*change); },
      [bare, change] { bare->attributeChanged(*change); });
}

}  // namespace

void registerSettings() {
  const ModelShape standard;
  registerPair(
      "sendAllDynamicDeviceSettings", standard, [] { module().sendAllDynamicDeviceSettings(); },
      [] { baseline().sendAllDynamicDeviceSettings(); });
  // The table's attributes split over both resources: the first half in the
  // engine settings, the second in the secondary settings.
  ModelShape split;
  split.tableEntries = kDynamicSettingEntries.size() / 2;
  split.secondaryEntries = kDynamicSettingEntries.size() - split.tableEntries;
  registerPair(
      "sendAllDynamicDeviceSettings(29+29)", split, [] { module().sendAllDynamicDeviceSettings(); },
      [] { baseline().sendAllDynamicDeviceSettings(); });
  registerPair(
      "sendAllDFDSettings(42+2)", standard, [] { module().sendAllDFDSettings(); },
      [] { baseline().sendAllDFDSettings(); });
  if (World::instance().dynamicSettingsAvailable()) {
    registerNotification();
    registerNotificationDelivered();
    registerCountedDelivery();
  } else {
    unavailableOperations().push_back("notification");
  }
  zel::lang::IObserver<EngineInformationItem>* const observer = moduleDfdObserver();
  zel::lang::IObserver<EngineInformationItem>* const bareObserver = baselineDfdObserver();
  EngineInformationItem* const item = dfdItem();
  if (observer != nullptr && bareObserver != nullptr) {
    registerPair(
        "dfdUpdate", standard, [observer, item] { observer->update(*item, 0, kNoArguments); },
        [bareObserver, item] { bareObserver->update(*item, 0, kNoArguments); });
  } else {
    unavailableOperations().push_back("dfdUpdate");
  }

  for (const std::size_t entries : {std::size_t{0}, std::size_t{29}, std::size_t{58}}) {
    ModelShape shape;
    shape.tableEntries = entries;
    registerGrowth(
        "sendAllDynamicDeviceSettings", static_cast<int>(entries), shape,
        [] { module().sendAllDynamicDeviceSettings(); },
        [] { baseline().sendAllDynamicDeviceSettings(); });
  }
}

}  // namespace vm::bench
