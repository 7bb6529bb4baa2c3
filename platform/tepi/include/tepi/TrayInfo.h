#pragma once

/// @file
/// The state of one input tray (device-management interface library tepi):
/// TrayInfo.

#include "tepi/Enums.h"
#include "tepi/MediaInfo.h"

namespace zel::iface::tepi {

/// The state of one input tray and the medium in it, as
/// IRemAccess::getTrays() reads it and IRemAccess::setTray() writes it. The
/// slider positions pass unscaled, in the units the tray's attributes keep.
/// How the enumerations are stored is given with their enumerators.
class TrayInfo {
 public:
  /// @return whether the tray is present; true for every tray getTrays()
  ///   returns (setTray() does not read it).
  bool getIsPresent() const { return mIsPresent; }
  /// @param present whether the tray is present.
  void setIsPresent(bool present) { mIsPresent = present; }
  /// @return whether a sheet is defined for the tray, or its input disabled.
  AssignState getAssignState() const { return mAssignState; }
  /// @param state whether a sheet is defined for the tray, or its input disabled.
  void setAssignState(AssignState state) { mAssignState = state; }
  /// @return the medium; getTrays() reads it only when a sheet is defined
  ///   and leaves the default MediaInfo otherwise.
  const MediaInfo& getMedia() const { return mMedia; }
  /// @param media the medium; setTray() writes it whatever the assign state.
  void setMedia(const MediaInfo& media) { mMedia = media; }
  /// @return the slider's minimum X (`ATTR_SLIDER_MIN_X`, 374).
  int getSliderMinX() const { return mSliderMinX; }
  /// @param value the slider's minimum X (`ATTR_SLIDER_MIN_X`, 374).
  void setSliderMinX(int value) { mSliderMinX = value; }
  /// @return the slider's maximum X (`ATTR_SLIDER_MAX_X`, 375).
  int getSliderMaxX() const { return mSliderMaxX; }
  /// @param value the slider's maximum X (`ATTR_SLIDER_MAX_X`, 375).
  void setSliderMaxX(int value) { mSliderMaxX = value; }
  /// @return the slider's minimum Z (`ATTR_SLIDER_MIN_Z`, 376).
  int getSliderMinZ() const { return mSliderMinZ; }
  /// @param value the slider's minimum Z (`ATTR_SLIDER_MIN_Z`, 376).
  void setSliderMinZ(int value) { mSliderMinZ = value; }
  /// @return the slider's maximum Z (`ATTR_SLIDER_MAX_Z`, 377).
  int getSliderMaxZ() const { return mSliderMaxZ; }
  /// @param value the slider's maximum Z (`ATTR_SLIDER_MAX_Z`, 377).
  void setSliderMaxZ(int value) { mSliderMaxZ = value; }
  /// @return the feed direction (`ATTR_FEED_DIRECTION`, 50).
  FeedDirection getDirection() const { return mDirection; }
  /// @param direction the feed direction (`ATTR_FEED_DIRECTION`, 50).
  void setDirection(FeedDirection direction) { mDirection = direction; }
  /// @return the lift's position (`ATTR_TRAY_POSITION`, 135).
  TrayLiftState getLiftState() const { return mLiftState; }
  /// @param state the lift's position (`ATTR_TRAY_POSITION`, 135).
  void setLiftState(TrayLiftState state) { mLiftState = state; }
  /// @return the drawer's state (`ATTR_TRAY_STATUS`, 386).
  TrayDrawerState getDrawerState() const { return mDrawerState; }
  /// @param state the drawer's state (`ATTR_TRAY_STATUS`, 386).
  void setDrawerState(TrayDrawerState state) { mDrawerState = state; }
  /// @return whether separation is enabled (`ATTR_CURRENT_SEPARATION_ENABLED`,
  ///   402); read by getTrays() only, setTray() does not write it.
  bool getSeparationEnabled() const { return mSeparationEnabled; }
  /// @param enabled whether separation is enabled.
  void setSeparationEnabled(bool enabled) { mSeparationEnabled = enabled; }
  /// @return whether the tray is in use (`ATTR_IN_USE`, 404).
  bool getInUse() const { return mInUse; }
  /// @param inUse whether the tray is in use (`ATTR_IN_USE`, 404).
  void setInUse(bool inUse) { mInUse = inUse; }

  /// @param other the tray to compare with.
  /// @return whether every field, the medium included, equals the other's.
  bool operator==(const TrayInfo& other) const;
  /// @param other the tray to compare with.
  /// @return whether any field differs from the other's.
  bool operator!=(const TrayInfo& other) const { return !(*this == other); }

 private:
  bool mIsPresent = false;
  // A fresh tray starts as absent and without a sheet. This must be set explicitly, because the
  // enumeration's zero value means that a sheet is defined.
  AssignState mAssignState = ASSIGN_STATE_NO_SHEET;
  MediaInfo mMedia;
  int mSliderMinX = 0;
  int mSliderMaxX = 0;
  int mSliderMinZ = 0;
  int mSliderMaxZ = 0;
  FeedDirection mDirection = FEED_DIRECTION_LONG_EDGE;
  // The lift starts as down, not as unknown, while the drawer starts as unknown.
  TrayLiftState mLiftState = TRAY_LIFT_DOWN;
  TrayDrawerState mDrawerState = TRAY_DRAWER_UNKNOWN;
  bool mSeparationEnabled = false;
  bool mInUse = false;
};

}  // namespace zel::iface::tepi
