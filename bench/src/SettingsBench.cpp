// The two full sends and the forwarding of an operator's change, against
// baselines that make the same platform calls and the same sink calls.

#include <map>
#include <memory>
#include <string>

#include "Harness.h"
#include "Tables.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"

namespace vm::bench {
namespace {

namespace persist = zel::ctlrsvc::persistlib::control;
using com_zel::si::EngineInformation::EngineInformationItem;
using zel::ctlrsvc::persistlib::Resource;
using zel::iface::persisti::INotifyAttribute;
using zel::iface::persisti::NotifyAttributeData;

zel::dvcprx::vosk_morvek::IRemAccess& module() { return World::instance().module(); }

Resource engineSettings() { return Resource::getRoot().getResource(RemResourceTypeID{165}, false); }

int intAt(Resource& resource, RemAttributeIDEnum id) {
  return resource.getAttribute(id, false).getIntValue();
}

// ---- the full send of the dynamic device settings

bool isRcon(RemAttributeIDEnum attribute) {
  return attribute == ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_LEFT ||
         attribute == ATTR_EXPOSURE_RECALIBRATION_WHEN_SCANNING_RIGHT;
}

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

// ---- the full send of the DFD settings

void baselineSendAllDFDSettings() {
  CountingDfdSink& sink = World::instance().dfdSink();
  // The walk goes over a copy of the platform's map.
  const std::map<std::string, EngineInformationItem*> items =
      World::instance().engineInformation().getAllEngineInformationItems();
  auto entry = kDfdEntries.begin();
  for (const auto& item : items) {
    const std::string name = item.second->getName();
    benchmark::DoNotOptimize(name);
    sink.setDFDSetting((entry++)->number, item.second->getValue());
  }
  sink.setDFDSetting(0, World::instance().dfdConfigFlag() ? 0 : 1);
}

// ---- an operator's change, forwarded

// Receives the notification and hands the value to the sink, nothing more.
class BareSubscriber : public INotifyAttribute {
 public:
  void attributeChanged(const NotifyAttributeData& data) override {
    World::instance().dynamicSink().setDynamicDeviceSetting(0, data.getIntValue());
  }
};

// One operator write of a table attribute and its delivery to the sink.
void forwardOne(Resource& settings, int& value) {
  persist::writeAttribute(settings, ATTR_COLOR_CAST_CORRECTION_BLACK,
                          persist::integerValue(++value & 0xFF));
  persist::waitForNotifications();
}

void moduleNotification(benchmark::State& state) {
  World::instance().use(ModelShape{});
  World::instance().handDynamicSink(true);
  Resource settings = engineSettings();
  int value = 0;
  const std::uint64_t before = allocationsOnThisThread();
  for (auto _ : state) {
    forwardOne(settings, value);
  }
  state.counters["allocs"] = benchmark::Counter(
      static_cast<double>(allocationsOnThisThread() - before), benchmark::Counter::kAvgIterations);
}

void baselineNotification(benchmark::State& state) {
  World::instance().use(ModelShape{});
  World::instance().handDynamicSink(false);
  Resource settings = engineSettings();
  const auto subscriber = std::make_shared<BareSubscriber>();
  settings.subscribeAttributeChanged(subscriber);
  int value = 0;
  const std::uint64_t before = allocationsOnThisThread();
  for (auto _ : state) {
    forwardOne(settings, value);
  }
  state.counters["allocs"] = benchmark::Counter(
      static_cast<double>(allocationsOnThisThread() - before), benchmark::Counter::kAvgIterations);
  settings.unsubscribeAttributeChanged(subscriber);
  World::instance().handDynamicSink(true);
}

}  // namespace

void registerSettings() {
  const ModelShape standard;
  registerPair(
      "sendAllDynamicDeviceSettings", standard, [] { module().sendAllDynamicDeviceSettings(); },
      baselineSendAllDynamicDeviceSettings);
  registerPair(
      "sendAllDFDSettings(42)", standard, [] { module().sendAllDFDSettings(); },
      baselineSendAllDFDSettings);
  if (World::instance().dynamicSettingsAvailable()) {
    benchmark::RegisterBenchmark("pair/notification/module", moduleNotification)
        ->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("pair/notification/baseline", baselineNotification)
        ->Unit(benchmark::kNanosecond);
  } else {
    unavailableOperations().push_back("notification");
  }

  for (const std::size_t entries : {std::size_t{0}, std::size_t{29}, std::size_t{58}}) {
    ModelShape shape;
    shape.tableEntries = entries;
    registerGrowth(
        "sendAllDynamicDeviceSettings", static_cast<int>(entries), shape,
        [] { module().sendAllDynamicDeviceSettings(); }, baselineSendAllDynamicDeviceSettings);
  }
}

}  // namespace vm::bench
