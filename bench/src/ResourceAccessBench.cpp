// The resource-model operations against their baselines (BaselineResources.cpp)
// on the same model; what the module does beyond a baseline is its overhead.
// Both sides are called through a virtual function, with arguments the
// compiler cannot see through.

#include <string>

#include "Baselines.h"
#include "Harness.h"
#include "tepi/Consumable.h"
#include "tepi/TrayInfo.h"

namespace vm::bench {
namespace {

using namespace zel::iface::tepi;

// The tray the setTray runs write. It differs from the model's own trays, for example in weight
// (120 against 80) and width (2970 against 2100), so the first write changes the model and later
// ones repeat the same values.
TrayInfo benchTray() {
  MediaInfo media;
  media.setName("Coated A3");
  media.setMediaColor("white");
  media.setDescription("gloss");
  media.setWeight(120);
  media.setPunchcount(0);
  media.setCycleCount(1);
  media.setWidth(2970);
  media.setLength(4200);
  media.setInsertType(INSERT_TYPE_INSERT);
  media.setTab(true);
  TrayInfo tray;
  tray.setIsPresent(true);
  tray.setAssignState(ASSIGN_STATE_SHEET_DEFINED);
  tray.setMedia(media);
  tray.setSliderMinX(1000);
  tray.setSliderMaxX(3000);
  tray.setSliderMinZ(900);
  tray.setSliderMaxZ(4500);
  tray.setDirection(FEED_DIRECTION_SHORT_EDGE);
  tray.setLiftState(TRAY_LIFT_UP);
  tray.setDrawerState(TRAY_DRAWER_CLOSED);
  tray.setInUse(true);
  return tray;
}

zel::dvcprx::vosk_morvek::IRemAccess& module() { return *gRemAccess; }
IBaselines& baseline() { return *gBaselines; }

// The toner both sides ask for, read at run time so that neither can fold it.
Consumable toner() {
  static volatile Consumable kToner = CONSUMABLE_TONER_YELLOW;
  return kToner;
}

// ---- the getters, shared by the pairs and the threaded runs

const auto moduleGetMaxFillHeight = [] { benchmark::DoNotOptimize(module().getMaxFillHeight()); };
const auto baseGetMaxFillHeight = [] { benchmark::DoNotOptimize(baseline().getMaxFillHeight()); };

const std::wstring kItemName = kEngineInformationItemWide;
const auto moduleGetEngineInformationValue = [] {
  benchmark::DoNotOptimize(module().getEngineInformationValue(kItemName));
};
const auto baseGetEngineInformationValue = [] {
  benchmark::DoNotOptimize(baseline().getEngineInformationValue(kItemName));
};

const auto moduleGetTrays = [] { benchmark::DoNotOptimize(module().getTrays()); };
const auto baseGetTrays = [] { benchmark::DoNotOptimize(baseline().getTrays()); };

const auto moduleGetReplacementLevel = [] {
  benchmark::DoNotOptimize(module().getReplacementLevel(toner()));
};
const auto baseGetReplacementLevel = [] {
  benchmark::DoNotOptimize(baseline().getReplacementLevel(toner()));
};

const auto moduleGetDate = [] {
  benchmark::DoNotOptimize(module().getDateTimeLastShadingCorrection());
};
const auto baseGetDate = [] {
  benchmark::DoNotOptimize(baseline().getDateTimeLastShadingCorrection());
};

}  // namespace

void registerResourceAccess() {
  const ModelShape standard;
  registerPair("getMaxFillHeight", standard, moduleGetMaxFillHeight, baseGetMaxFillHeight);
  registerPair(
      "setMaxFillHeight", standard,
      [height = 0]() mutable { module().setMaxFillHeight(++height & 0xFFF); },
      [height = 0]() mutable { baseline().setMaxFillHeight(++height & 0xFFF); });
  registerPair("getEngineInformationValue", standard, moduleGetEngineInformationValue,
               baseGetEngineInformationValue);
  registerPair("getTrays(8)", standard, moduleGetTrays, baseGetTrays);
  const TrayInfo tray = benchTray();
  registerPair(
      "setTray", standard, [tray] { module().setTray(3, tray); },
      [tray] { baseline().setTray(3, tray); });
  registerPair("getReplacementLevel", standard, moduleGetReplacementLevel, baseGetReplacementLevel);
  registerPair("getDateTimeLastShadingCorrection", standard, moduleGetDate, baseGetDate);

  for (const int trays : {8, 64, 512}) {
    ModelShape shape;
    shape.trays = trays;
    registerGrowth("getTrays", trays, shape, moduleGetTrays, baseGetTrays);
  }
  // The last tray: the stand-in looks trays up by number in list order.
  for (const int trays : {8, 64, 512}) {
    ModelShape shape;
    shape.trays = trays;
    registerGrowth(
        "setTray", trays, shape, [tray, trays] { module().setTray(trays, tray); },
        [tray, trays] { baseline().setTray(trays, tray); });
  }

  registerThreads("getMaxFillHeight", standard, moduleGetMaxFillHeight, baseGetMaxFillHeight);
  registerThreads("getEngineInformationValue", standard, moduleGetEngineInformationValue,
                  baseGetEngineInformationValue);
  registerThreads("getTrays(8)", standard, moduleGetTrays, baseGetTrays);
  registerThreads("getReplacementLevel", standard, moduleGetReplacementLevel,
                  baseGetReplacementLevel);
  registerThreads("getDateTimeLastShadingCorrection", standard, moduleGetDate, baseGetDate);

  registerWriterAmongReaders(
      "oneWriter", standard, "module",
      [height = 0]() mutable { module().setMaxFillHeight(++height & 0xFFF); },
      [] {
        benchmark::DoNotOptimize(module().getMaxFillHeight());
        module().sendAllDynamicDeviceSettings();
      });
  registerWriterAmongReaders(
      "oneWriter", standard, "baseline",
      [height = 0]() mutable { baseline().setMaxFillHeight(++height & 0xFFF); },
      [] {
        benchmark::DoNotOptimize(baseline().getMaxFillHeight());
        baseline().sendAllDynamicDeviceSettings();
      });
}

}  // namespace vm::bench
