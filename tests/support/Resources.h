// The resources of the model that the module reads and writes, by name.
#pragma once

#include "persistlib/Resource.h"

namespace vm::test {

// The resources of the model the module reads and writes, each reached the
// way the module walks to it from the root. A resource the model lacks
// comes back as an empty handle.

// The engine settings (165), below the root.
zel::ctlrsvc::persistlib::Resource engineSettings();
// The toner replacement levels (297), below the engine settings.
zel::ctlrsvc::persistlib::Resource tonerLevels();
// The dead-man's switch (166), below the engine settings.
zel::ctlrsvc::persistlib::Resource deathMensSwitch();
// The secondary engine settings (38, then 39).
zel::ctlrsvc::persistlib::Resource secondarySettings();
// The shredding settings (160, 102, then 101).
zel::ctlrsvc::persistlib::Resource shreddingSettings();
// The fill level (19, 113, then 112).
zel::ctlrsvc::persistlib::Resource fillLevel();
// The tray list (19, then 31), whose children are the trays in order.
zel::ctlrsvc::persistlib::Resource trayList();

}  // namespace vm::test
