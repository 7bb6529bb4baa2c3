#pragma once

// The translation between a tray resource of the model and the connector's
// TrayInfo. Several fields change their encoding on the way, and reading is
// not the inverse of writing: the stored codes are the model's, the field
// values the engine's.

#include <vector>

#include "persistlib/Resource.h"
#include "tepi/TrayInfo.h"

namespace zel::dvcprx::vosk_morvek::trays {

// A present tray as its resource describes it. Its sheet is read only when
// the tray has a sheet defined; otherwise the medium stays the default one.
iface::tepi::TrayInfo readTray(ctlrsvc::persistlib::Resource& tray);

// The writes that store the tray's state and medium into its resource, in the
// order the model takes them. Every write is made whatever the AssignState:
// the sheet attributes follow the medium passed in.
std::vector<ctlrsvc::persistlib::AttributeItemByPath> trayWrites(const iface::tepi::TrayInfo& tray);

}  // namespace zel::dvcprx::vosk_morvek::trays
