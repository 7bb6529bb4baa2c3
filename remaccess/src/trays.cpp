// The tray translation: a tray resource read into a TrayInfo, and a TrayInfo
// turned into the writes that store it.

#include "trays.h"

#include <string>

#include "fixedcodes.h"
#include "resourcereads.h"
#include "resourcewalks.h"

namespace zel::dvcprx::vosk_morvek::trays {

using ctlrsvc::persistlib::AttributeItemByPath;
using ctlrsvc::persistlib::Resource;
using namespace iface::tepi;
using namespace fixed;

namespace {

std::string textAttribute(Resource& resource, RemAttributeIDEnum id) {
  return static_cast<std::string>(resource.getAttribute(id, false));
}

// ---- media type code

int mediaTypeCode(const MediaInfo& media) {
  // Any insert type but "none" is an insert.
  if (media.getInsertType() != INSERT_TYPE_NONE) {
    // An insert with a tab gives 16 and one without gives 2; which kind of insert it was is not
    // stored.
    return media.getTab() ? kMediaTypeInsertWithTab : kMediaTypeInsert;
  }
  return media.getTab() ? kMediaTypeTab : kMediaTypePlain;
}

// The reverse of mediaTypeCode as far as the code allows: 16 sets insert and tab, 15 the tab
// alone, 2 the insert alone. A medium written with some other insert type comes back as
// INSERT_TYPE_INSERT. A code outside the four reads like 1, with neither.
void applyMediaTypeCode(int code, MediaInfo& media) {
  const bool insert = code == kMediaTypeInsert || code == kMediaTypeInsertWithTab;
  media.setInsertType(insert ? INSERT_TYPE_INSERT : INSERT_TYPE_NONE);
  media.setTab(code == kMediaTypeTab || code == kMediaTypeInsertWithTab);
}

// ---- stored codes to field values

FeedDirection feedDirectionFromCode(int code) {
  return code == kFeedShortEdge ? FEED_DIRECTION_SHORT_EDGE : FEED_DIRECTION_LONG_EDGE;
}

TrayLiftState liftStateFromTrayPosition(int code) {
  switch (code) {
    case kTrayDown:
      return TRAY_LIFT_DOWN;
    case kTrayMovingDown:
      return TRAY_LIFT_MOVING_DOWN;
    case kTrayMovingUp:
      return TRAY_LIFT_MOVING_UP;
    case kTrayUp:
      return TRAY_LIFT_UP;
    default:
      return TRAY_LIFT_UNKNOWN;
  }
}

TrayDrawerState drawerStateFromTrayStatus(int code) {
  switch (code) {
    case kDrawerClosed:
      return TRAY_DRAWER_CLOSED;
    case kDrawerOpen:
      return TRAY_DRAWER_OPEN;
    default:
      return TRAY_DRAWER_UNKNOWN;
  }
}

// ---- field values to stored codes

int feedDirectionCode(FeedDirection direction) {
  return direction == FEED_DIRECTION_SHORT_EDGE ? kFeedShortEdge : kFeedLongEdge;
}

int trayPositionCode(TrayLiftState state) {
  switch (state) {
    case TRAY_LIFT_DOWN:
      return kTrayDown;
    case TRAY_LIFT_UP:
      return kTrayUp;
    default:
      return kTrayBetween;
  }
}

int trayStatusCode(TrayDrawerState state) {
  return state == TRAY_DRAWER_CLOSED ? kDrawerClosed : kDrawerNotClosed;
}

int sheetDefinedCode(AssignState state) { return state == ASSIGN_STATE_SHEET_DEFINED ? 1 : 0; }

int inputDisabledReasonCode(AssignState state) {
  return state == ASSIGN_STATE_INPUT_DISABLED ? kInputDisabled : kInputEnabled;
}

// ---- reading

MediaInfo readMedia(Resource& sheet) {
  MediaInfo media;
  media.setName(textAttribute(sheet, ATTR_NAME));
  media.setMediaColor(textAttribute(sheet, ATTR_MEDIA_COLOR));
  media.setDescription(textAttribute(sheet, ATTR_MEDIA_DESCRIPTION));
  media.setWeight(integerOf(sheet, ATTR_WEIGHT));
  media.setPunchcount(integerOf(sheet, ATTR_PUNCHCOUNT));
  media.setCycleCount(integerOf(sheet, ATTR_CYCLELENGTH));
  media.setWidth(integerOf(sheet, ATTR_WIDTH));
  media.setLength(integerOf(sheet, ATTR_LENGTH));
  applyMediaTypeCode(integerOf(sheet, ATTR_MEDIA_TYPE_ID), media);
  media.setOriented(false);
  return media;
}

// The paths of the attributes a tray write sets, relative to the tray,
// built once for every write.
struct TrayWritePaths {
  const std::string feedDirection{"ATTR_FEED_DIRECTION"};
  const std::string sheetDefined{"ATTR_SHEET_DEFINED"};
  const std::string inUse{"ATTR_IN_USE"};
  const std::string sliderMinX{"ATTR_SLIDER_MIN_X"};
  const std::string sliderMaxX{"ATTR_SLIDER_MAX_X"};
  const std::string sliderMinZ{"ATTR_SLIDER_MIN_Z"};
  const std::string sliderMaxZ{"ATTR_SLIDER_MAX_Z"};
  const std::string inputDisabledReason{"ATTR_INPUT_DISABLED_REASON"};
  const std::string trayStatus{"ATTR_TRAY_STATUS"};
  const std::string trayPosition{"ATTR_TRAY_POSITION"};
  const std::string sheetOriented{"RES_SHEET/ATTR_ORIENTED"};
  const std::string sheetWeight{"RES_SHEET/ATTR_WEIGHT"};
  const std::string sheetPunchcount{"RES_SHEET/ATTR_PUNCHCOUNT"};
  const std::string sheetCyclelength{"RES_SHEET/ATTR_CYCLELENGTH"};
  const std::string sheetMediaDescription{"RES_SHEET/ATTR_MEDIA_DESCRIPTION"};
  const std::string sheetMediaTypeId{"RES_SHEET/ATTR_MEDIA_TYPE_ID"};
  const std::string sheetMediaColor{"RES_SHEET/ATTR_MEDIA_COLOR"};
  const std::string sheetName{"RES_SHEET/ATTR_NAME"};
  const std::string sheetPaperFormatId{"RES_SHEET/ATTR_PAPER_FORMAT_ID"};
  const std::string sheetWidth{"RES_SHEET/ATTR_WIDTH"};
  const std::string sheetLength{"RES_SHEET/ATTR_LENGTH"};
  const std::string configuredMediaTypeId{
      "RES_LIST_CONFIGURED_MEDIA_TYPES/RES_MEDIA_TYPE/ATTR_MEDIA_TYPE_ID"};
};

// A tray write sets each of those paths once, and the paths are all the
// struct holds: so many paths, so many writes.
constexpr std::size_t kTrayWrites = sizeof(TrayWritePaths) / sizeof(std::string);

const TrayWritePaths& trayWritePaths() {
  static const TrayWritePaths paths;
  return paths;
}

}  // namespace

TrayInfo readTray(Resource& tray) {
  TrayInfo info;
  info.setIsPresent(true);

  const bool sheetDefined = tray.getBoolAttribute(ATTR_SHEET_DEFINED, false);
  info.setAssignState(sheetDefined ? ASSIGN_STATE_SHEET_DEFINED : ASSIGN_STATE_NO_SHEET);
  if (sheetDefined) {
    Resource sheet = walks::sheetOf(tray);
    info.setMedia(readMedia(sheet));
  }

  info.setSliderMinX(integerOf(tray, ATTR_SLIDER_MIN_X));
  info.setSliderMaxX(integerOf(tray, ATTR_SLIDER_MAX_X));
  info.setSliderMinZ(integerOf(tray, ATTR_SLIDER_MIN_Z));
  info.setSliderMaxZ(integerOf(tray, ATTR_SLIDER_MAX_Z));
  info.setDirection(feedDirectionFromCode(integerOf(tray, ATTR_FEED_DIRECTION)));
  info.setLiftState(liftStateFromTrayPosition(integerOf(tray, ATTR_TRAY_POSITION)));
  info.setDrawerState(drawerStateFromTrayStatus(integerOf(tray, ATTR_TRAY_STATUS)));
  info.setSeparationEnabled(tray.getBoolAttribute(ATTR_CURRENT_SEPARATION_ENABLED, false));
  info.setInUse(tray.getBoolAttribute(ATTR_IN_USE, false));
  return info;
}

std::vector<AttributeItemByPath> trayWrites(const TrayInfo& tray) {
  const MediaInfo& media = tray.getMedia();
  const int mediaType = mediaTypeCode(media);

  const TrayWritePaths& paths = trayWritePaths();
  std::vector<AttributeItemByPath> items;
  items.reserve(kTrayWrites);
  const auto add = [&items](const std::string& path, const auto& value) {
    Resource::addMultipleSetAttributeByPath(items, path, value);
  };
  add(paths.feedDirection, feedDirectionCode(tray.getDirection()));
  add(paths.sheetDefined, sheetDefinedCode(tray.getAssignState()));
  add(paths.inUse, tray.getInUse() ? 1 : 0);
  add(paths.sliderMinX, tray.getSliderMinX());
  add(paths.sliderMaxX, tray.getSliderMaxX());
  add(paths.sliderMinZ, tray.getSliderMinZ());
  add(paths.sliderMaxZ, tray.getSliderMaxZ());
  add(paths.inputDisabledReason, inputDisabledReasonCode(tray.getAssignState()));
  add(paths.trayStatus, trayStatusCode(tray.getDrawerState()));
  add(paths.trayPosition, trayPositionCode(tray.getLiftState()));
  // The model's sheet is always stored as not oriented, in the one paper format.
  add(paths.sheetOriented, 0);
  add(paths.sheetWeight, media.getWeight());
  add(paths.sheetPunchcount, media.getPunchcount());
  add(paths.sheetCyclelength, media.getCycleCount());
  add(paths.sheetMediaDescription, media.getDescription());
  add(paths.sheetMediaTypeId, mediaType);
  add(paths.sheetMediaColor, media.getMediaColor());
  add(paths.sheetName, media.getName());
  add(paths.sheetPaperFormatId, kPaperFormat);
  add(paths.sheetWidth, media.getWidth());
  add(paths.sheetLength, media.getLength());
  add(paths.configuredMediaTypeId, mediaType);
  return items;
}

}  // namespace zel::dvcprx::vosk_morvek::trays
