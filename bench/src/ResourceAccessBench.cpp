// The resource-model operations against baselines that make the same
// persistence calls, in the same order, on the same model, and build the same
// result. What the module does beyond that is its overhead.

#include <array>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "Baselines.h"
#include "Harness.h"
#include "persistlib/Resource.h"
#include "tepi/Consumable.h"
#include "tepi/TrayInfo.h"

namespace vm::bench {
namespace {

using zel::ctlrsvc::persistlib::AttributeItemByPath;
using zel::ctlrsvc::persistlib::Resource;
using namespace zel::iface::tepi;
using zel::dvcprx::vosk_morvek::TONER_LEVEL_NORMAL;
using zel::dvcprx::vosk_morvek::TonerLevel;

Resource fillLevel() {
  return Resource::getRoot()
      .getResource(RemResourceTypeID{19}, false)
      .getResource(RemResourceTypeID{113}, false)
      .getResource(RemResourceTypeID{112}, false);
}

Resource engineSettings() { return Resource::getRoot().getResource(RemResourceTypeID{165}, false); }

Resource trayList() {
  return Resource::getRoot()
      .getResource(RemResourceTypeID{19}, false)
      .getResource(RemResourceTypeID{31}, false);
}

// ---- baselines

int baselineGetMaxFillHeight() {
  return fillLevel().getAttribute(ATTR_MAX_FILL_HEIGHT_VALUE, false).getIntValue();
}

// The path must be built from the wide name whatever the caller: one
// concatenation of the fixed pieces and the narrowed name.
int baselineGetEngineInformationValue(const std::wstring& name) {
  static constexpr const char kHead[] =
      "/RES_MODULAR_RESOURCE_MODEL/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=printer]"
      "/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=process]"
      "/RES_LIST_ENGINE_INFORMATION_ITEMS/RES_ENGINE_INFORMATION_ITEM[@ATTR_ID_STRING=";
  static constexpr const char kTail[] = "]/RES_LIST_VALUES/RES_VALUE[@ATTR_ID=0]";
  std::string path;
  path.reserve(sizeof kHead + name.size() + sizeof kTail);
  path += kHead;
  for (const wchar_t character : name) {
    path.push_back(static_cast<char>(static_cast<unsigned long>(character) & 0xFFu));
  }
  path += kTail;
  bool found = false;
  Resource value = Resource::getResourceByPath(path, found);
  return value.getAttribute(ATTR_VALUE, false).getIntValue();
}

int intAt(Resource& resource, RemAttributeIDEnum id) {
  return resource.getAttribute(id, false).getIntValue();
}

TrayLiftState liftState(int code) {
  static constexpr TrayLiftState kByCode[] = {TRAY_LIFT_UNKNOWN,     TRAY_LIFT_DOWN,
                                              TRAY_LIFT_MOVING_DOWN, TRAY_LIFT_UNKNOWN,
                                              TRAY_LIFT_MOVING_UP,   TRAY_LIFT_UP};
  return code >= 0 && code <= 5 ? kByCode[code] : TRAY_LIFT_UNKNOWN;
}

TrayDrawerState drawerState(int code) {
  return code == 1 ? TRAY_DRAWER_CLOSED : code == 2 ? TRAY_DRAWER_OPEN : TRAY_DRAWER_UNKNOWN;
}

MediaInfo baselineMedia(Resource& sheet) {
  MediaInfo media;
  media.setName(sheet.getAttribute(ATTR_NAME, false).getText());
  media.setMediaColor(sheet.getAttribute(ATTR_MEDIA_COLOR, false).getText());
  media.setDescription(sheet.getAttribute(ATTR_MEDIA_DESCRIPTION, false).getText());
  media.setWeight(intAt(sheet, ATTR_WEIGHT));
  media.setPunchcount(intAt(sheet, ATTR_PUNCHCOUNT));
  media.setCycleCount(intAt(sheet, ATTR_CYCLELENGTH));
  media.setWidth(intAt(sheet, ATTR_WIDTH));
  media.setLength(intAt(sheet, ATTR_LENGTH));
  const int code = intAt(sheet, ATTR_MEDIA_TYPE_ID);
  media.setInsertType(code == 2 || code == 16 ? INSERT_TYPE_INSERT : INSERT_TYPE_NONE);
  media.setTab(code == 15 || code == 16);
  media.setOriented(false);
  return media;
}

std::map<int, TrayInfo> baselineGetTrays() {
  std::map<int, TrayInfo> result;
  Resource list = trayList();
  for (Resource& tray : list) {
    if (!tray.getBoolAttribute(ATTR_PRESENT, false)) {
      continue;
    }
    const int number = intAt(tray, ATTR_ID);
    TrayInfo info;
    info.setIsPresent(true);
    const bool sheetDefined = tray.getBoolAttribute(ATTR_SHEET_DEFINED, false);
    info.setAssignState(sheetDefined ? ASSIGN_STATE_SHEET_DEFINED : ASSIGN_STATE_NO_SHEET);
    if (sheetDefined) {
      Resource sheet = tray.getResource(RemResourceTypeID{17}, false);
      info.setMedia(baselineMedia(sheet));
    }
    info.setSliderMinX(intAt(tray, ATTR_SLIDER_MIN_X));
    info.setSliderMaxX(intAt(tray, ATTR_SLIDER_MAX_X));
    info.setSliderMinZ(intAt(tray, ATTR_SLIDER_MIN_Z));
    info.setSliderMaxZ(intAt(tray, ATTR_SLIDER_MAX_Z));
    info.setDirection(intAt(tray, ATTR_FEED_DIRECTION) == 2 ? FEED_DIRECTION_SHORT_EDGE
                                                            : FEED_DIRECTION_LONG_EDGE);
    info.setLiftState(liftState(intAt(tray, ATTR_TRAY_POSITION)));
    info.setDrawerState(drawerState(intAt(tray, ATTR_TRAY_STATUS)));
    info.setSeparationEnabled(tray.getBoolAttribute(ATTR_CURRENT_SEPARATION_ENABLED, false));
    info.setInUse(tray.getBoolAttribute(ATTR_IN_USE, false));
    result.insert_or_assign(number, std::move(info));
  }
  return result;
}

// The paths of the attributes setTray writes, built once: a path string per
// call is work no implementation needs.
enum TrayPath : std::size_t {
  kFeedDirection,
  kSheetDefined,
  kInUse,
  kSliderMinX,
  kSliderMaxX,
  kSliderMinZ,
  kSliderMaxZ,
  kInputDisabledReason,
  kTrayStatus,
  kTrayPosition,
  kSheetOriented,
  kSheetWeight,
  kSheetPunchcount,
  kSheetCyclelength,
  kSheetMediaDescription,
  kSheetMediaTypeId,
  kSheetMediaColor,
  kSheetName,
  kSheetPaperFormatId,
  kSheetWidth,
  kSheetLength,
  kListConfiguredMediaTypesMediaTypeMediaTypeId,
  kTrayPathCount
};

const std::array<std::string, kTrayPathCount>& trayPaths() {
  static const std::array<std::string, kTrayPathCount> paths{
      "ATTR_FEED_DIRECTION",
      "ATTR_SHEET_DEFINED",
      "ATTR_IN_USE",
      "ATTR_SLIDER_MIN_X",
      "ATTR_SLIDER_MAX_X",
      "ATTR_SLIDER_MIN_Z",
      "ATTR_SLIDER_MAX_Z",
      "ATTR_INPUT_DISABLED_REASON",
      "ATTR_TRAY_STATUS",
      "ATTR_TRAY_POSITION",
      "RES_SHEET/ATTR_ORIENTED",
      "RES_SHEET/ATTR_WEIGHT",
      "RES_SHEET/ATTR_PUNCHCOUNT",
      "RES_SHEET/ATTR_CYCLELENGTH",
      "RES_SHEET/ATTR_MEDIA_DESCRIPTION",
      "RES_SHEET/ATTR_MEDIA_TYPE_ID",
      "RES_SHEET/ATTR_MEDIA_COLOR",
      "RES_SHEET/ATTR_NAME",
      "RES_SHEET/ATTR_PAPER_FORMAT_ID",
      "RES_SHEET/ATTR_WIDTH",
      "RES_SHEET/ATTR_LENGTH",
      "RES_LIST_CONFIGURED_MEDIA_TYPES/RES_MEDIA_TYPE/ATTR_MEDIA_TYPE_ID",
  };
  return paths;
}

void baselineSetTray(int number, const TrayInfo& tray) {
  Resource list = trayList();
  const RemAttributeValue id(number);
  if (!list.hasResource(ATTR_ID, id)) {
    return;
  }
  Resource resource = list.getResource(ATTR_ID, id, false);
  if (!resource.hasResource(RemResourceTypeID{17})) {
    return;
  }
  const MediaInfo& media = tray.getMedia();
  const int mediaType = media.getInsertType() != INSERT_TYPE_NONE ? (media.getTab() ? 16 : 2)
                                                                  : (media.getTab() ? 15 : 1);
  std::vector<AttributeItemByPath> items;
  items.reserve(22);
  const auto& paths = trayPaths();
  const auto add = [&items, &paths](TrayPath path, const auto& value) {
    Resource::addMultipleSetAttributeByPath(items, paths[path], value);
  };
  add(kFeedDirection, tray.getDirection() == FEED_DIRECTION_SHORT_EDGE ? 2 : 1);
  add(kSheetDefined, tray.getAssignState() == ASSIGN_STATE_SHEET_DEFINED ? 1 : 0);
  add(kInUse, tray.getInUse() ? 1 : 0);
  add(kSliderMinX, tray.getSliderMinX());
  add(kSliderMaxX, tray.getSliderMaxX());
  add(kSliderMinZ, tray.getSliderMinZ());
  add(kSliderMaxZ, tray.getSliderMaxZ());
  add(kInputDisabledReason, tray.getAssignState() == ASSIGN_STATE_INPUT_DISABLED ? 3 : 0);
  add(kTrayStatus, tray.getDrawerState() == TRAY_DRAWER_CLOSED ? 1 : 3);
  add(kTrayPosition, tray.getLiftState() == TRAY_LIFT_DOWN ? 1
                     : tray.getLiftState() == TRAY_LIFT_UP ? 5
                                                           : 3);
  add(kSheetOriented, 0);
  add(kSheetWeight, media.getWeight());
  add(kSheetPunchcount, media.getPunchcount());
  add(kSheetCyclelength, media.getCycleCount());
  add(kSheetMediaDescription, media.getDescription());
  add(kSheetMediaTypeId, mediaType);
  add(kSheetMediaColor, media.getMediaColor());
  add(kSheetName, media.getName());
  add(kSheetPaperFormatId, 16);
  add(kSheetWidth, media.getWidth());
  add(kSheetLength, media.getLength());
  add(kListConfiguredMediaTypesMediaTypeMediaTypeId, mediaType);
  resource.setMultipleAttributesByPath(items, false);
  resource.update();
}

// The least a replacement-level getter does: find the toner's attribute (only
// the four toners have one), read it and test the stored level for one of the
// four levels, which the connector's enumeration numbers alike.
TonerLevel baselineGetReplacementLevel(Consumable toner) {
  static constexpr RemAttributeIDEnum kByToner[] = {
      ATTR_TONER_REPLACEMENT_LEVEL_C, ATTR_TONER_REPLACEMENT_LEVEL_M,
      ATTR_TONER_REPLACEMENT_LEVEL_Y, ATTR_TONER_REPLACEMENT_LEVEL_K};
  if (toner < CONSUMABLE_TONER_CYAN || toner > CONSUMABLE_TONER_BLACK) {
    return TONER_LEVEL_NORMAL;
  }
  const RemAttributeIDEnum attribute = kByToner[toner - CONSUMABLE_TONER_CYAN];
  Resource levels = engineSettings().getResource(RemResourceTypeID{297}, false);
  if (!levels.hasAttribute(attribute)) {
    return TONER_LEVEL_NORMAL;
  }
  const int stored = levels.getAttribute(attribute, false).getIntValue();
  return stored >= TONER_REPLACEMENT_LEVEL_NORMAL && stored <= TONER_REPLACEMENT_LEVEL_EMPTY
             ? static_cast<TonerLevel>(stored)
             : TONER_LEVEL_NORMAL;
}

// Each step walks to the engine settings afresh, as the date getter does.
boost::posix_time::ptime baselineGetDateTimeLastShadingCorrection() {
  if (!engineSettings().hasAttribute(ATTR_DATE_TIME_LAST_SHADING_CORRECTION)) {
    return boost::posix_time::not_a_date_time;
  }
  const std::string text =
      engineSettings().getStdStringAttribute(ATTR_DATE_TIME_LAST_SHADING_CORRECTION, false);
  if (text.empty()) {
    return boost::posix_time::not_a_date_time;
  }
  return boost::posix_time::from_iso_string(text);
}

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

// ---- the getters, shared by the pairs and the threaded runs

const auto moduleGetMaxFillHeight = [] { benchmark::DoNotOptimize(module().getMaxFillHeight()); };
const auto baseGetMaxFillHeight = [] { benchmark::DoNotOptimize(baselineGetMaxFillHeight()); };

const std::wstring kItemName = kEngineInformationItemWide;
const auto moduleGetEngineInformationValue = [] {
  benchmark::DoNotOptimize(module().getEngineInformationValue(kItemName));
};
const auto baseGetEngineInformationValue = [] {
  benchmark::DoNotOptimize(baselineGetEngineInformationValue(kItemName));
};

const auto moduleGetTrays = [] { benchmark::DoNotOptimize(module().getTrays()); };
const auto baseGetTrays = [] { benchmark::DoNotOptimize(baselineGetTrays()); };

const auto moduleGetReplacementLevel = [] {
  benchmark::DoNotOptimize(module().getReplacementLevel(CONSUMABLE_TONER_YELLOW));
};
const auto baseGetReplacementLevel = [] {
  benchmark::DoNotOptimize(baselineGetReplacementLevel(CONSUMABLE_TONER_YELLOW));
};

const auto moduleGetDate = [] {
  benchmark::DoNotOptimize(module().getDateTimeLastShadingCorrection());
};
const auto baseGetDate = [] {
  benchmark::DoNotOptimize(baselineGetDateTimeLastShadingCorrection());
};

}  // namespace

void baselineSetMaxFillHeight(int height) {
  const RemAttributeValue value(height);
  fillLevel().setAttribute(ATTR_MAX_FILL_HEIGHT_VALUE, value, false);
}

void registerResourceAccess() {
  const ModelShape standard;
  registerPair("getMaxFillHeight", standard, moduleGetMaxFillHeight, baseGetMaxFillHeight);
  registerPair(
      "setMaxFillHeight", standard,
      [height = 0]() mutable { module().setMaxFillHeight(++height & 0xFFF); },
      [height = 0]() mutable { baselineSetMaxFillHeight(++height & 0xFFF); });
  registerPair("getEngineInformationValue", standard, moduleGetEngineInformationValue,
               baseGetEngineInformationValue);
  registerPair("getTrays(8)", standard, moduleGetTrays, baseGetTrays);
  const TrayInfo tray = benchTray();
  registerPair(
      "setTray", standard, [tray] { module().setTray(3, tray); },
      [tray] { baselineSetTray(3, tray); });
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
        [tray, trays] { baselineSetTray(trays, tray); });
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
      [height = 0]() mutable { baselineSetMaxFillHeight(++height & 0xFFF); },
      [] {
        benchmark::DoNotOptimize(baselineGetMaxFillHeight());
        baselineSendAllDynamicDeviceSettings();
      });
}

}  // namespace vm::bench
