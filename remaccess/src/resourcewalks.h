#pragma once

// The walks the module makes through the resource model, each named for the
// resource it ends at. A walk starts at the root and takes one child by type
// per step; every call walks afresh, so no handle outlives the operation that
// asked for it. The type numbers are the model's and are written here only.

#include "persistlib/Resource.h"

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
ctlrsvc::persistlib::Resource engineSettings();

// Root, engine settings, engine settings item list: its children are the
// items. The one walk whose lookups pass true.
ctlrsvc::persistlib::Resource engineSettingsItemList();

// Root, engine settings, toner levels.
ctlrsvc::persistlib::Resource tonerLevels();

// Root, engine settings, dead-man's switch.
ctlrsvc::persistlib::Resource deathMensSwitch();

// Root, paper input: the parent of the tray list and of the fill level's parent.
ctlrsvc::persistlib::Resource paperInput();

// Root, paper input, tray list: its children are the trays.
ctlrsvc::persistlib::Resource trayList();

// A tray's sheet, and whether the tray has one.
ctlrsvc::persistlib::Resource sheetOf(ctlrsvc::persistlib::Resource& tray);
bool hasSheet(ctlrsvc::persistlib::Resource& tray);

// Root, paper input, fill-level parent, fill level.
ctlrsvc::persistlib::Resource fillLevel();

// Root, secondary settings parent, secondary settings.
ctlrsvc::persistlib::Resource secondarySettings();

// Root, security, shredder, shredding settings.
ctlrsvc::persistlib::Resource shreddingSettings();

}  // namespace zel::dvcprx::vosk_morvek::walks
