/*
 * Finds resources in the persistence model by stepping from the root to one child by type number
 * at a time. Longer walks build on shorter ones: tonerLevels and deathMensSwitch continue from
 * engineSettings, trayList and fillLevel from paperInput. sheetOf and hasSheet start instead from
 * a tray the caller already holds, such as one taken from trayList.
 */
#include "resourcewalks.h"

namespace zel::dvcprx::vosk_morvek::walks {

using ctlrsvc::persistlib::Resource;

namespace {

constexpr RemResourceTypeID kEngineSettingsType{165};
constexpr RemResourceTypeID kDeathMensSwitchType{166};
constexpr RemResourceTypeID kTonerLevelsType{297};
constexpr RemResourceTypeID kEngineSettingsItemListType{193};
constexpr RemResourceTypeID kPaperInputType{19};
constexpr RemResourceTypeID kTrayListType{31};
constexpr RemResourceTypeID kSheetType{17};
constexpr RemResourceTypeID kFillLevelParentType{113};
constexpr RemResourceTypeID kFillLevelType{112};
constexpr RemResourceTypeID kSecondarySettingsParentType{38};
constexpr RemResourceTypeID kSecondarySettingsType{39};
constexpr RemResourceTypeID kSecurityType{160};
constexpr RemResourceTypeID kShredderType{102};
constexpr RemResourceTypeID kShreddingSettingsType{101};

Resource paperInput() { return Resource::getRoot().getResource(kPaperInputType, false); }

}  // namespace

Resource engineSettings() { return Resource::getRoot().getResource(kEngineSettingsType, false); }

Resource engineSettingsItemList() {
  // Both steps pass true where the other walks pass false, so this walk starts at the root again
  // and cannot build on engineSettings().
  return Resource::getRoot()
      .getResource(kEngineSettingsType, true)
      .getResource(kEngineSettingsItemListType, true);
}

Resource tonerLevels() { return engineSettings().getResource(kTonerLevelsType, false); }

Resource deathMensSwitch() { return engineSettings().getResource(kDeathMensSwitchType, false); }

Resource trayList() { return paperInput().getResource(kTrayListType, false); }

Resource sheetOf(Resource& tray) { return tray.getResource(kSheetType, false); }

// Tests for the sheet without fetching it; setTray calls this before it writes to paths that lead
// into the sheet.
bool hasSheet(Resource& tray) { return tray.hasResource(kSheetType); }

Resource fillLevel() {
  return paperInput().getResource(kFillLevelParentType, false).getResource(kFillLevelType, false);
}

Resource secondarySettings() {
  return Resource::getRoot()
      .getResource(kSecondarySettingsParentType, false)
      .getResource(kSecondarySettingsType, false);
}

Resource shreddingSettings() {
  return Resource::getRoot()
      .getResource(kSecurityType, false)
      .getResource(kShredderType, false)
      .getResource(kShreddingSettingsType, false);
}

}  // namespace zel::dvcprx::vosk_morvek::walks
