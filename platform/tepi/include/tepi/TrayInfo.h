/*
 * Gathers what is known of one input tray into a value that can be copied and compared. The medium
 * is held by value, so a copied tray carries its own medium. Each setter changes one field only,
 * and keeping related fields consistent is left to the caller.
 */
#pragma once

#include "tepi/Enums.h"
#include "tepi/MediaInfo.h"

namespace zel::iface::tepi {

// The state of one input tray and the medium in it.
class TrayInfo {
 public:
  bool getIsPresent() const { return mIsPresent; }
  void setIsPresent(bool present) { mIsPresent = present; }
  AssignState getAssignState() const { return mAssignState; }
  void setAssignState(AssignState state) { mAssignState = state; }
  // Gives read access only: to change one property of the medium, copy it, change the copy and
  // pass that to setMedia.
  const MediaInfo& getMedia() const { return mMedia; }
  void setMedia(const MediaInfo& media) { mMedia = media; }
  // The four slider limits are stored independently; no setter compares a minimum with its
  // maximum.
  int getSliderMinX() const { return mSliderMinX; }
  void setSliderMinX(int value) { mSliderMinX = value; }
  int getSliderMaxX() const { return mSliderMaxX; }
  void setSliderMaxX(int value) { mSliderMaxX = value; }
  int getSliderMinZ() const { return mSliderMinZ; }
  void setSliderMinZ(int value) { mSliderMinZ = value; }
  int getSliderMaxZ() const { return mSliderMaxZ; }
  void setSliderMaxZ(int value) { mSliderMaxZ = value; }
  FeedDirection getDirection() const { return mDirection; }
  void setDirection(FeedDirection direction) { mDirection = direction; }
  TrayLiftState getLiftState() const { return mLiftState; }
  void setLiftState(TrayLiftState state) { mLiftState = state; }
  TrayDrawerState getDrawerState() const { return mDrawerState; }
  void setDrawerState(TrayDrawerState state) { mDrawerState = state; }
  bool getSeparationEnabled() const { return mSeparationEnabled; }
  void setSeparationEnabled(bool enabled) { mSeparationEnabled = enabled; }
  bool getInUse() const { return mInUse; }
  void setInUse(bool inUse) { mInUse = inUse; }

  bool operator==(const TrayInfo& other) const;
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
