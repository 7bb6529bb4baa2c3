/*
 * Plain enumerations with fixed int values that describe an input tray and its medium.
 */
#pragma once

namespace zel::iface::tepi {

enum AssignState : int {
  ASSIGN_STATE_SHEET_DEFINED = 0,
  ASSIGN_STATE_NO_SHEET = 1,
  ASSIGN_STATE_INPUT_DISABLED = 2
};

enum FeedDirection : int { FEED_DIRECTION_LONG_EDGE = 0, FEED_DIRECTION_SHORT_EDGE = 1 };

// Zero means down here, whereas zero in TrayDrawerState means unknown; a zero-filled value
// therefore reads differently in each.
enum TrayLiftState : int {
  TRAY_LIFT_DOWN = 0,
  TRAY_LIFT_MOVING_UP = 1,
  TRAY_LIFT_MOVING_DOWN = 2,
  TRAY_LIFT_UNKNOWN = 3,
  TRAY_LIFT_UP = 4
};

enum TrayDrawerState : int {
  TRAY_DRAWER_UNKNOWN = 0,
  TRAY_DRAWER_OPEN = 1,
  TRAY_DRAWER_CLOSED = 2
};

enum InsertType : int { INSERT_TYPE_NONE = 0, INSERT_TYPE_INSERT = 1 };

}  // namespace zel::iface::tepi
