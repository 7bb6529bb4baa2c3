#pragma once

// The one way the module's units read a resource's attribute as an integer,
// for a handle kept by the caller and for one a walk has just returned.

#include "interfaces/persisttypes.h"
#include "persistlib/Resource.h"

namespace zel::dvcprx::vosk_morvek {

inline int integerOf(ctlrsvc::persistlib::Resource& resource, RemAttributeIDEnum attribute) {
  return resource.getAttribute(attribute, false).getIntValue();
}

inline int integerOf(ctlrsvc::persistlib::Resource&& resource, RemAttributeIDEnum attribute) {
  return integerOf(resource, attribute);
}

}  // namespace zel::dvcprx::vosk_morvek
