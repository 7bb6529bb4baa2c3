// The comparison of the tray and medium value types.
#include "tepi/TrayInfo.h"

#include <tuple>

#include "tepi/MediaInfo.h"

namespace zel::iface::tepi {

// std::tie builds tuples of references, so no string is copied. A new field must be added to both
// lists at the same position, or changes to it go unnoticed.
bool MediaInfo::operator==(const MediaInfo& other) const {
  return std::tie(mName, mMediaColor, mDescription, mWeight, mPunchcount, mCycleCount, mWidth,
                  mLength, mInsertType, mTab, mOriented) ==
         std::tie(other.mName, other.mMediaColor, other.mDescription, other.mWeight,
                  other.mPunchcount, other.mCycleCount, other.mWidth, other.mLength,
                  other.mInsertType, other.mTab, other.mOriented);
}

// mMedia is compared through MediaInfo::operator==.
bool TrayInfo::operator==(const TrayInfo& other) const {
  return std::tie(mIsPresent, mAssignState, mMedia, mSliderMinX, mSliderMaxX, mSliderMinZ,
                  mSliderMaxZ, mDirection, mLiftState, mDrawerState, mSeparationEnabled, mInUse) ==
         std::tie(other.mIsPresent, other.mAssignState, other.mMedia, other.mSliderMinX,
                  other.mSliderMaxX, other.mSliderMinZ, other.mSliderMaxZ, other.mDirection,
                  other.mLiftState, other.mDrawerState, other.mSeparationEnabled, other.mInUse);
}

}  // namespace zel::iface::tepi
