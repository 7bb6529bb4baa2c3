/*
 * Holds the properties of one medium as a plain value, which TrayInfo embeds and hands on by copy.
 * The setters store what they are given without checking it, and equality looks at the whole set
 * of properties.
 */
#pragma once

#include <string>

#include "tepi/Enums.h"

namespace zel::iface::tepi {

// The medium loaded in a tray.
class MediaInfo {
 public:
  // The text getters return references into this object, so a caller must copy the text if it is
  // to outlive the object or a later call of the setter.
  const std::string& getName() const { return mName; }
  void setName(const std::string& name) { mName = name; }
  const std::string& getMediaColor() const { return mMediaColor; }
  void setMediaColor(const std::string& color) { mMediaColor = color; }
  const std::string& getDescription() const { return mDescription; }
  void setDescription(const std::string& description) { mDescription = description; }
  int getWeight() const { return mWeight; }
  void setWeight(int weight) { mWeight = weight; }
  int getPunchcount() const { return mPunchcount; }
  void setPunchcount(int punchcount) { mPunchcount = punchcount; }
  int getCycleCount() const { return mCycleCount; }
  void setCycleCount(int cycleCount) { mCycleCount = cycleCount; }
  int getWidth() const { return mWidth; }
  void setWidth(int width) { mWidth = width; }
  int getLength() const { return mLength; }
  void setLength(int length) { mLength = length; }
  InsertType getInsertType() const { return mInsertType; }
  void setInsertType(InsertType insertType) { mInsertType = insertType; }
  bool getTab() const { return mTab; }
  void setTab(bool tab) { mTab = tab; }
  bool getOriented() const { return mOriented; }
  void setOriented(bool oriented) { mOriented = oriented; }

  bool operator==(const MediaInfo& other) const;
  // Defined through operator==, so the two can't disagree when a field is added.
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
