#pragma once

#include <boost/config.hpp>

#include "persistlib/Resource.h"

// The walks the module makes through the resource model, each named for the
// resource it ends at. A walk starts at the root and takes one child by type
// per step; every call walks afresh, so no handle outlives the operation that
// asked for it. The type numbers are the model's and are written here only.
// The walks are inline: each is a few persistence calls, and a call of its own
// would cost a getter a share of its time.
namespace zel::dvcprx::vosk_morvek::walks {

namespace types {

constexpr RemResourceTypeID kEngineSettings{165};
constexpr RemResourceTypeID kDeathMensSwitch{166};
constexpr RemResourceTypeID kTonerLevels{297};
constexpr RemResourceTypeID kEngineSettingsItemList{193};
constexpr RemResourceTypeID kPaperInput{19};
constexpr RemResourceTypeID kTrayList{31};
constexpr RemResourceTypeID kSheet{17};
constexpr RemResourceTypeID kFillLevelParent{113};
constexpr RemResourceTypeID kFillLevel{112};
constexpr RemResourceTypeID kSecondarySettingsParent{38};
constexpr RemResourceTypeID kSecondarySettings{39};
constexpr RemResourceTypeID kSecurity{160};
constexpr RemResourceTypeID kShredder{102};
constexpr RemResourceTypeID kShreddingSettings{101};

}  // namespace types

// Root, engine settings.
BOOST_FORCEINLINE ctlrsvc::persistlib::Resource engineSettings() {
  return ctlrsvc::persistlib::Resource::getRoot().getResource(types::kEngineSettings, false);
}

// Root, engine settings, engine settings item list: its children are the
// items. The one walk whose lookups pass true.
inline ctlrsvc::persistlib::Resource engineSettingsItemList() {
  return ctlrsvc::persistlib::Resource::getRoot()
      .getResource(types::kEngineSettings, true)
      .getResource(types::kEngineSettingsItemList, true);
}

// Root, engine settings, toner levels.
inline ctlrsvc::persistlib::Resource tonerLevels() {
  return engineSettings().getResource(types::kTonerLevels, false);
}

// Root, engine settings, dead-man's switch.
inline ctlrsvc::persistlib::Resource deathMensSwitch() {
  return engineSettings().getResource(types::kDeathMensSwitch, false);
}

// Root, paper input: the parent of the tray list and of the fill level's parent.
inline ctlrsvc::persistlib::Resource paperInput() {
  return ctlrsvc::persistlib::Resource::getRoot().getResource(types::kPaperInput, false);
}

// Root, paper input, tray list: its children are the trays.
inline ctlrsvc::persistlib::Resource trayList() {
  return paperInput().getResource(types::kTrayList, false);
}

// A tray's sheet, and whether the tray has one.
inline ctlrsvc::persistlib::Resource sheetOf(ctlrsvc::persistlib::Resource& tray) {
  return tray.getResource(types::kSheet, false);
}
inline bool hasSheet(ctlrsvc::persistlib::Resource& tray) {
  return tray.hasResource(types::kSheet);
}

// Root, paper input, fill-level parent, fill level.
inline ctlrsvc::persistlib::Resource fillLevel() {
  return paperInput()
      .getResource(types::kFillLevelParent, false)
      .getResource(types::kFillLevel, false);
}

// Root, secondary settings parent, secondary settings.
inline ctlrsvc::persistlib::Resource secondarySettings() {
  return ctlrsvc::persistlib::Resource::getRoot()
      .getResource(types::kSecondarySettingsParent, false)
      .getResource(types::kSecondarySettings, false);
}

// Root, security, shredder, shredding settings.
inline ctlrsvc::persistlib::Resource shreddingSettings() {
  return ctlrsvc::persistlib::Resource::getRoot()
      .getResource(types::kSecurity, false)
      .getResource(types::kShredder, false)
      .getResource(types::kShreddingSettings, false);
}

}  // namespace zel::dvcprx::vosk_morvek::walks
