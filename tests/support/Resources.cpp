// Walks from the model's root to the resources the tests name.
#include "Resources.h"

namespace vm::test {

using zel::ctlrsvc::persistlib::Resource;

namespace {

// Goes one level down by resource type; the accessors nest these calls, innermost first, so
// fillLevel() goes from the root to 19, then 113, then 112. Each accessor starts again from the
// root, so no handle is kept here between calls.
Resource below(Resource parent, int type) {
  return parent.getResource(RemResourceTypeID{type}, false);
}

}  // namespace

Resource engineSettings() { return below(Resource::getRoot(), 165); }

Resource tonerLevels() { return below(engineSettings(), 297); }

Resource deathMensSwitch() { return below(engineSettings(), 166); }

Resource secondarySettings() { return below(below(Resource::getRoot(), 38), 39); }

Resource shreddingSettings() { return below(below(below(Resource::getRoot(), 160), 102), 101); }

Resource fillLevel() { return below(below(below(Resource::getRoot(), 19), 113), 112); }

Resource trayList() { return below(below(Resource::getRoot(), 19), 31); }

}  // namespace vm::test
