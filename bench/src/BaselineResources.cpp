// The resource-model baselines: the getters, the setters and the tray list.
// Beside each, what it does and why that is the floor: the persistence calls
// the operation's algorithm prescribes, each once, in its order, and the
// conversions and checks its result needs.

#include <array>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BaselineAccess.h"
#include "dmldus/dus.h"
#include "persistlib/Resource.h"

namespace vm::bench {
namespace {

using zel::ctlrsvc::persistlib::AttributeItemByPath;
using zel::ctlrsvc::persistlib::Resource;
using namespace zel::iface::tepi;
using zel::dvcprx::vosk_morvek::TonerLevel;

constexpr const char* kSource = "bench/src/BaselineResources";
constexpr const char* kComponent = "VOSK_MORVEK";

void writeTrace(int line, const char* function, const char* message) {
  dus_trc_log(kSource, line, function, kComponent, message);
}

Resource engineSettings() { return Resource::getRoot().getResource(RemResourceTypeID{165}, false); }

Resource fillLevel() {
  return Resource::getRoot()
      .getResource(RemResourceTypeID{19}, false)
      .getResource(RemResourceTypeID{113}, false)
      .getResource(RemResourceTypeID{112}, false);
}

Resource trayList() {
  return Resource::getRoot()
      .getResource(RemResourceTypeID{19}, false)
      .getResource(RemResourceTypeID{31}, false);
}

// Declared inline as the module's own reader is, so that both sides are built
// with the same inlining boundary around the platform's two calls.
inline int intAt(Resource& resource, RemAttributeIDEnum id) {
  return resource.getAttribute(id, false).getIntValue();
}

// The text through the value's conversion, the platform's one way to a
// std::string (with its level-3 trace check).
inline std::string textAt(Resource& resource, RemAttributeIDEnum id) {
  return static_cast<std::string>(resource.getAttribute(id, false));
}

// ---- the engine information path

// A name goes into the path unescaped, so each character is checked: the
// path's own syntax ("[]/@=") and control characters are refused. One table
// load a character is the least such a check costs.
constexpr std::array<bool, 256> pathCharacters() {
  std::array<bool, 256> fits{};
  for (std::size_t byte = 0x20U; byte < fits.size(); ++byte) {
    fits[byte] = byte != 0x7FU;
  }
  for (const char reserved : std::string_view("[]/@=")) {
    fits[static_cast<unsigned char>(reserved)] = false;
  }
  return fits;
}

constexpr std::array<bool, 256> kFitsInPath = pathCharacters();

// ---- the tray list

TrayLiftState liftState(int code) {
  static constexpr TrayLiftState kByCode[] = {TRAY_LIFT_UNKNOWN,     TRAY_LIFT_DOWN,
                                              TRAY_LIFT_MOVING_DOWN, TRAY_LIFT_UNKNOWN,
                                              TRAY_LIFT_MOVING_UP,   TRAY_LIFT_UP};
  return code >= 0 && code <= 5 ? kByCode[code] : TRAY_LIFT_UNKNOWN;
}

TrayDrawerState drawerState(int code) {
  return code == 1 ? TRAY_DRAWER_CLOSED : code == 2 ? TRAY_DRAWER_OPEN : TRAY_DRAWER_UNKNOWN;
}

MediaInfo readMedia(Resource& sheet) {
  MediaInfo media;
  media.setName(textAt(sheet, ATTR_NAME));
  media.setMediaColor(textAt(sheet, ATTR_MEDIA_COLOR));
  media.setDescription(textAt(sheet, ATTR_MEDIA_DESCRIPTION));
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

TrayInfo readTray(Resource& tray) {
  TrayInfo info;
  info.setIsPresent(true);
  const bool sheetDefined = tray.getBoolAttribute(ATTR_SHEET_DEFINED, false);
  info.setAssignState(sheetDefined ? ASSIGN_STATE_SHEET_DEFINED : ASSIGN_STATE_NO_SHEET);
  if (sheetDefined) {
    Resource sheet = tray.getResource(RemResourceTypeID{17}, false);
    info.setMedia(readMedia(sheet));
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
  return info;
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

}  // namespace

// The walk to the fill level and the one attribute read.
int BaselineAccess::getMaxFillHeight() {
  Resource level = fillLevel();
  return intAt(level, ATTR_MAX_FILL_HEIGHT_VALUE);
}

// The value made (with its level-3 trace), the walk, the one write.
void BaselineAccess::setMaxFillHeight(int height) {
  const RemAttributeValue value(height);
  fillLevel().setAttribute(ATTR_MAX_FILL_HEIGHT_VALUE, value, false);
}

// The path built from the wide name in one reserved string, each character
// narrowed and checked, then the one look-up by path and the read: any
// caller must build the path, and must check what it puts into it.
int BaselineAccess::getEngineInformationValue(const std::wstring& name) {
  static constexpr std::string_view kHead =
      "/RES_MODULAR_RESOURCE_MODEL/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=printer]"
      "/RES_LIST_RESOURCES/RES_RESOURCE[@ATTR_ID_STRING=process]"
      "/RES_LIST_ENGINE_INFORMATION_ITEMS/RES_ENGINE_INFORMATION_ITEM[@ATTR_ID_STRING=";
  static constexpr std::string_view kTail = "]/RES_LIST_VALUES/RES_VALUE[@ATTR_ID=0]";
  std::string path;
  path.reserve(kHead.size() + name.size() + kTail.size());
  path.append(kHead);
  for (const wchar_t character : name) {
    const char narrow = static_cast<char>(static_cast<std::uint32_t>(character) & 0xFFU);
    if (!kFitsInPath[static_cast<unsigned char>(narrow)]) {
      throw std::invalid_argument("a path delimiter or a control character in the name");
    }
    path.push_back(narrow);
  }
  path.append(kTail);
  bool found = false;
  Resource value = Resource::getResourceByPath(path, found);
  return intAt(value, ATTR_VALUE);
}

// The walk over the tray list, each present tray's attributes and its
// sheet read into the same map, the texts through the value's conversion.
std::map<int, TrayInfo> BaselineAccess::getTrays() {
  std::map<int, TrayInfo> result;
  Resource list = trayList();
  for (Resource& tray : list) {
    if (!tray.getBoolAttribute(ATTR_PRESENT, false)) {
      continue;
    }
    const int number = intAt(tray, ATTR_ID);
    result.insert_or_assign(number, readTray(tray));
  }
  return result;
}

// The tray found by number (hasResource, then getResource, as the stand-in's
// list order makes it), its sheet's presence tested, the 22 writes by path
// on paths built once, and the update.
void BaselineAccess::setTray(int number, TrayInfo tray) {
  Resource list = trayList();
  const RemAttributeValue id(number);
  if (!list.hasResource(ATTR_ID, id)) {
    throw std::invalid_argument("no such tray");
  }
  Resource resource = list.getResource(ATTR_ID, id, false);
  if (!resource.hasResource(RemResourceTypeID{17})) {
    throw std::invalid_argument("a tray without a sheet");
  }
  const MediaInfo& media = tray.getMedia();
  const int mediaType = media.getInsertType() != INSERT_TYPE_NONE ? (media.getTab() ? 16 : 2)
                                                                  : (media.getTab() ? 15 : 1);
  std::vector<AttributeItemByPath> items;
  items.reserve(kTrayPathCount);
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

// The toner's attribute found (only the four toners have one: a range test
// and an array), the walk, the presence test, the read and the test of the
// stored value for one of the four levels, which the connector's enumeration
// numbers alike. The toner is the caller's, known only at run time.
TonerLevel BaselineAccess::getReplacementLevel(Consumable toner) {
  static constexpr RemAttributeIDEnum kByToner[] = {
      ATTR_TONER_REPLACEMENT_LEVEL_C, ATTR_TONER_REPLACEMENT_LEVEL_M,
      ATTR_TONER_REPLACEMENT_LEVEL_Y, ATTR_TONER_REPLACEMENT_LEVEL_K};
  if (toner < CONSUMABLE_TONER_CYAN || toner > CONSUMABLE_TONER_BLACK) {
    throw std::invalid_argument("not a toner");
  }
  const RemAttributeIDEnum attribute = kByToner[toner - CONSUMABLE_TONER_CYAN];
  Resource levels = engineSettings().getResource(RemResourceTypeID{297}, false);
  if (!levels.hasAttribute(attribute)) {
    throw std::invalid_argument("no level for the toner");
  }
  const int stored = intAt(levels, attribute);
  if (stored < TONER_REPLACEMENT_LEVEL_NORMAL || stored > TONER_REPLACEMENT_LEVEL_EMPTY) {
    throw std::invalid_argument("not a level");
  }
  return static_cast<TonerLevel>(stored);
}

// Each step walks to the engine settings afresh, as the date getter does,
// with the getter's two traces (their level checks); the ptime through
// from_iso_string.
boost::posix_time::ptime BaselineAccess::getDateTimeLastShadingCorrection() {
  static constexpr const char* kFunction =
      "zel::dvcprx::vosk_morvek::RemLin::getDateTimeLastShadingCorrection";
  std::string text;
  if (engineSettings().hasAttribute(ATTR_DATE_TIME_LAST_SHADING_CORRECTION)) {
    if (trace_enabled(2) != 0) {
      writeTrace(__LINE__, kFunction, dus_trc_msg("Found attribute"));
    }
    text = engineSettings().getStdStringAttribute(ATTR_DATE_TIME_LAST_SHADING_CORRECTION, false);
  }
  if (text.empty()) {
    if (trace_enabled(2) != 0) {
      writeTrace(__LINE__, kFunction, dus_trc_msg("Empty date"));
    }
    return boost::posix_time::not_a_date_time;
  }
  if (trace_enabled(2) != 0) {
    writeTrace(__LINE__, kFunction, dus_trc_msg("Converting date"));
  }
  return boost::posix_time::from_iso_string(text);
}

}  // namespace vm::bench
