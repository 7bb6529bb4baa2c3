#pragma once

/// @file
/// The enumerations of the tray state that TrayInfo and MediaInfo carry
/// (device-management interface library tepi). How IRemAccess::getTrays()
/// and IRemAccess::setTray() store each value in the resource model is given
/// with each enumerator.

namespace zel::iface::tepi {

/// Whether a sheet is defined for a tray. Stored in `ATTR_SHEET_DEFINED`
/// (328) and `ATTR_INPUT_DISABLED_REASON` (253).
enum AssignState : int {
  /// A sheet is defined: written as sheet defined 1, disabled reason 0; read
  /// from sheet defined true.
  ASSIGN_STATE_SHEET_DEFINED = 0,
  /// No sheet is defined: written as sheet defined 0, disabled reason 0; read
  /// from sheet defined false.
  ASSIGN_STATE_NO_SHEET = 1,
  /// The tray's input is disabled: written as sheet defined 0, disabled
  /// reason 3; never read back (it reads as ASSIGN_STATE_NO_SHEET).
  ASSIGN_STATE_INPUT_DISABLED = 2
};

/// The feed direction of a tray, stored in `ATTR_FEED_DIRECTION` (50).
enum FeedDirection : int {
  /// Written as 1; read from any code but 2.
  FEED_DIRECTION_LONG_EDGE = 0,
  /// Written as 2; read from 2.
  FEED_DIRECTION_SHORT_EDGE = 1
};

/// The position of a tray's lift, stored in `ATTR_TRAY_POSITION` (135). The
/// two directions are not inverses: TRAY_LIFT_MOVING_UP and
/// TRAY_LIFT_MOVING_DOWN are written as 3 and read back as TRAY_LIFT_UNKNOWN.
enum TrayLiftState : int {
  /// Written as 1; read from 1.
  TRAY_LIFT_DOWN = 0,
  /// Written as 3; read from 4.
  TRAY_LIFT_MOVING_UP = 1,
  /// Written as 3; read from 2.
  TRAY_LIFT_MOVING_DOWN = 2,
  /// Written as 3; read from 3 and from any code not named here.
  TRAY_LIFT_UNKNOWN = 3,
  /// Written as 5; read from 5.
  TRAY_LIFT_UP = 4
};

/// The state of a tray's drawer, stored in `ATTR_TRAY_STATUS` (386). The two
/// directions are not inverses: TRAY_DRAWER_OPEN is written as 3 and read
/// back as TRAY_DRAWER_UNKNOWN.
enum TrayDrawerState : int {
  /// Written as 3; read from any code but 1 and 2.
  TRAY_DRAWER_UNKNOWN = 0,
  /// Written as 3; read from 2.
  TRAY_DRAWER_OPEN = 1,
  /// Written as 1; read from 1.
  TRAY_DRAWER_CLOSED = 2
};

/// Whether a medium is an insert. Stored together with MediaInfo's tab flag
/// as one media type code in `ATTR_MEDIA_TYPE_ID` (44): insert with tab 16,
/// insert 2, tab 15, neither 1.
enum InsertType : int {
  /// Not an insert.
  INSERT_TYPE_NONE = 0,
  /// An insert; any value other than 0 is written as an insert too.
  INSERT_TYPE_INSERT = 1
};

}  // namespace zel::iface::tepi
