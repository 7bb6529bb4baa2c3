// The walks through the resource model, one step per type.

#include "resourcewalks.h"

namespace zel::dvcprx::vosk_morvek::walks {

using ctlrsvc::persistlib::Resource;

Resource engineSettings() { return Resource::getRoot().getResource(types::kEngineSettings, false); }

Resource engineSettingsItemList() {
  return Resource::getRoot()
      .getResource(types::kEngineSettings, true)
      .getResource(types::kEngineSettingsItemList, true);
}

Resource tonerLevels() { return engineSettings().getResource(types::kTonerLevels, false); }

Resource deathMensSwitch() { return engineSettings().getResource(types::kDeathMensSwitch, false); }

Resource paperInput() { return Resource::getRoot().getResource(types::kPaperInput, false); }

Resource trayList() { return paperInput().getResource(types::kTrayList, false); }

Resource sheetOf(Resource& tray) { return tray.getResource(types::kSheet, false); }

bool hasSheet(Resource& tray) { return tray.hasResource(types::kSheet); }

Resource fillLevel() {
  return paperInput()
      .getResource(types::kFillLevelParent, false)
      .getResource(types::kFillLevel, false);
}

Resource secondarySettings() {
  return Resource::getRoot()
      .getResource(types::kSecondarySettingsParent, false)
      .getResource(types::kSecondarySettings, false);
}

Resource shreddingSettings() {
  return Resource::getRoot()
      .getResource(types::kSecurity, false)
      .getResource(types::kShredder, false)
      .getResource(types::kShreddingSettings, false);
}

}  // namespace zel::dvcprx::vosk_morvek::walks
