#pragma once

/// @file
/// The medium loaded in a tray (device-management interface library tepi):
/// MediaInfo.

#include <string>

#include "tepi/Enums.h"

namespace zel::iface::tepi {

/// The medium loaded in a tray, as TrayInfo carries it. IRemAccess::setTray()
/// writes every field but Oriented into the tray's sheet (`RES_SHEET`);
/// IRemAccess::getTrays() reads them back when the tray has a sheet defined.
/// Numbers pass unscaled, in the units the sheet's attributes keep.
class MediaInfo {
 public:
  /// @return the medium's name (`ATTR_NAME`, 62).
  const std::string& getName() const { return mName; }
  /// @param name the medium's name (`ATTR_NAME`, 62).
  void setName(const std::string& name) { mName = name; }
  /// @return the medium's colour (`ATTR_MEDIA_COLOR`, 409).
  const std::string& getMediaColor() const { return mMediaColor; }
  /// @param color the medium's colour (`ATTR_MEDIA_COLOR`, 409).
  void setMediaColor(const std::string& color) { mMediaColor = color; }
  /// @return the medium's description (`ATTR_MEDIA_DESCRIPTION`, 408).
  const std::string& getDescription() const { return mDescription; }
  /// @param description the medium's description (`ATTR_MEDIA_DESCRIPTION`, 408).
  void setDescription(const std::string& description) { mDescription = description; }
  /// @return the medium's weight (`ATTR_WEIGHT`, 58).
  int getWeight() const { return mWeight; }
  /// @param weight the medium's weight (`ATTR_WEIGHT`, 58).
  void setWeight(int weight) { mWeight = weight; }
  /// @return the number of punched holes (`ATTR_PUNCHCOUNT`, 410).
  int getPunchcount() const { return mPunchcount; }
  /// @param punchcount the number of punched holes (`ATTR_PUNCHCOUNT`, 410).
  void setPunchcount(int punchcount) { mPunchcount = punchcount; }
  /// @return the cycle length of the medium (`ATTR_CYCLELENGTH`, 411).
  int getCycleCount() const { return mCycleCount; }
  /// @param cycleCount the cycle length of the medium (`ATTR_CYCLELENGTH`, 411).
  void setCycleCount(int cycleCount) { mCycleCount = cycleCount; }
  /// @return the medium's width (`ATTR_WIDTH`, 90).
  int getWidth() const { return mWidth; }
  /// @param width the medium's width (`ATTR_WIDTH`, 90).
  void setWidth(int width) { mWidth = width; }
  /// @return the medium's length (`ATTR_LENGTH`, 91).
  int getLength() const { return mLength; }
  /// @param length the medium's length (`ATTR_LENGTH`, 91).
  void setLength(int length) { mLength = length; }
  /// @return whether the medium is an insert (part of the media type code,
  ///   `ATTR_MEDIA_TYPE_ID`, 44).
  InsertType getInsertType() const { return mInsertType; }
  /// @param insertType whether the medium is an insert; any value but
  ///   INSERT_TYPE_NONE is written as an insert.
  void setInsertType(InsertType insertType) { mInsertType = insertType; }
  /// @return whether the medium has a tab (part of the media type code).
  bool getTab() const { return mTab; }
  /// @param tab whether the medium has a tab.
  void setTab(bool tab) { mTab = tab; }
  /// @return whether the medium is oriented; getTrays() always gives false.
  bool getOriented() const { return mOriented; }
  /// @param oriented whether the medium is oriented; setTray() does not read
  ///   it and always writes `ATTR_ORIENTED` 0.
  void setOriented(bool oriented) { mOriented = oriented; }

  /// @param other the medium to compare with.
  /// @return whether every field equals the other's.
  bool operator==(const MediaInfo& other) const;
  /// @param other the medium to compare with.
  /// @return whether any field differs from the other's.
  bool operator!=(const MediaInfo& other) const { return !(*this == other); }

 private:
  std::string mName;
  std::string mMediaColor;
  std::string mDescription;
  // The initialisers make a default-constructed medium well defined: empty texts, zero numbers, no
  // insert, and both flags false.
  int mWeight = 0;
  int mPunchcount = 0;
  int mCycleCount = 0;
  int mWidth = 0;
  int mLength = 0;
  InsertType mInsertType = INSERT_TYPE_NONE;
  bool mTab = false;
  bool mOriented = false;
};

}  // namespace zel::iface::tepi
