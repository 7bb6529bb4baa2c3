#include "trays.h"

#include <string>

#include "fixedcodes.h"
#include "resourcewalks.h"

namespace zel::dvcprx::vosk_morvek::trays {

using ctlrsvc::persistlib::AttributeItemByPath;
using ctlrsvc::persistlib::Resource;
using namespace iface::tepi;
using namespace fixed;

namespace {

// The writes of one tray: its state, its medium, its configured media type.
constexpr std::size_t kTrayWrites = 22;

int intAttribute(Resource& resource, RemAttributeIDEnum id) {
  return resource.getAttribute(id, false).getIntValue();
}

std::string textAttribute(Resource& resource, RemAttributeIDEnum id) {
  return static_cast<std::string>(resource.getAttribute(id, false));
}

// ---- media type code

int mediaTypeCode(const MediaInfo& media) {
  // Any insert type but "none" is an insert.
  if (media.getInsertType() != INSERT_TYPE_NONE) {
    return media.getTab() ? kMediaTypeInsertWithTab : kMediaTypeInsert;
  }
  return media.getTab() ? kMediaTypeTab : kMediaTypePlain;
}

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
  media.setWeight(intAttribute(sheet, ATTR_WEIGHT));
  media.setPunchcount(intAttribute(sheet, ATTR_PUNCHCOUNT));
  media.setCycleCount(intAttribute(sheet, ATTR_CYCLELENGTH));
  media.setWidth(intAttribute(sheet, ATTR_WIDTH));
  media.setLength(intAttribute(sheet, ATTR_LENGTH));
  applyMediaTypeCode(intAttribute(sheet, ATTR_MEDIA_TYPE_ID), media);
  media.setOriented(false);
  return media;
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

  info.setSliderMinX(intAttribute(tray, ATTR_SLIDER_MIN_X));
  info.setSliderMaxX(intAttribute(tray, ATTR_SLIDER_MAX_X));
  info.setSliderMinZ(intAttribute(tray, ATTR_SLIDER_MIN_Z));
  info.setSliderMaxZ(intAttribute(tray, ATTR_SLIDER_MAX_Z));
  info.setDirection(feedDirectionFromCode(intAttribute(tray, ATTR_FEED_DIRECTION)));
  info.setLiftState(liftStateFromTrayPosition(intAttribute(tray, ATTR_TRAY_POSITION)));
  info.setDrawerState(drawerStateFromTrayStatus(intAttribute(tray, ATTR_TRAY_STATUS)));
  info.setSeparationEnabled(tray.getBoolAttribute(ATTR_CURRENT_SEPARATION_ENABLED, false));
  info.setInUse(tray.getBoolAttribute(ATTR_IN_USE, false));
  return info;
}

std::vector<AttributeItemByPath> trayWrites(const TrayInfo& tray) {
  const MediaInfo& media = tray.getMedia();
  const int mediaType = mediaTypeCode(media);

  std::vector<AttributeItemByPath> items;
  items.reserve(kTrayWrites);
  const auto add = [&items](const std::string& path, const auto& value) {
    Resource::addMultipleSetAttributeByPath(items, path, value);
  };
  add("ATTR_FEED_DIRECTION", feedDirectionCode(tray.getDirection()));
  add("ATTR_SHEET_DEFINED", sheetDefinedCode(tray.getAssignState()));
  add("ATTR_IN_USE", tray.getInUse() ? 1 : 0);
  add("ATTR_SLIDER_MIN_X", tray.getSliderMinX());
  add("ATTR_SLIDER_MAX_X", tray.getSliderMaxX());
  add("ATTR_SLIDER_MIN_Z", tray.getSliderMinZ());
  add("ATTR_SLIDER_MAX_Z", tray.getSliderMaxZ());
  add("ATTR_INPUT_DISABLED_REASON", inputDisabledReasonCode(tray.getAssignState()));
  add("ATTR_TRAY_STATUS", trayStatusCode(tray.getDrawerState()));
  add("ATTR_TRAY_POSITION", trayPositionCode(tray.getLiftState()));
  // The model's sheet is always stored as not oriented, in the one paper format.
  add("RES_SHEET/ATTR_ORIENTED", 0);
  add("RES_SHEET/ATTR_WEIGHT", media.getWeight());
  add("RES_SHEET/ATTR_PUNCHCOUNT", media.getPunchcount());
  add("RES_SHEET/ATTR_CYCLELENGTH", media.getCycleCount());
  add("RES_SHEET/ATTR_MEDIA_DESCRIPTION", media.getDescription());
  add("RES_SHEET/ATTR_MEDIA_TYPE_ID", mediaType);
  add("RES_SHEET/ATTR_MEDIA_COLOR", media.getMediaColor());
  add("RES_SHEET/ATTR_NAME", media.getName());
  add("RES_SHEET/ATTR_PAPER_FORMAT_ID", kPaperFormat);
  add("RES_SHEET/ATTR_WIDTH", media.getWidth());
  add("RES_SHEET/ATTR_LENGTH", media.getLength());
  add("RES_LIST_CONFIGURED_MEDIA_TYPES/RES_MEDIA_TYPE/ATTR_MEDIA_TYPE_ID", mediaType);
  return items;
}

}  // namespace zel::dvcprx::vosk_morvek::trays
