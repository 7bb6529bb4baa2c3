// A scenario's resource paths, resolved by the persistence stand-in.
#include "ModelPaths.h"

#include "persist_control/ModelControl.h"

namespace vm::host {

namespace pcontrol = zel::ctlrsvc::persistlib::control;

zel::ctlrsvc::persistlib::Resource resolveResource(const std::string& path) {
  return pcontrol::resolveControlPath(path);
}

std::string pathFault(const std::string& path) { return pcontrol::checkControlPath(path); }

}  // namespace vm::host
