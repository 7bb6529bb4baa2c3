#pragma once

// The marker interface of the platform's interfaces handed between libraries by
// shared pointer.

namespace zel::iface {

// Marker for interfaces handed between libraries by shared pointer.
class IReference {
 public:
  virtual ~IReference() = default;

 protected:
  IReference() = default;
  IReference(const IReference&) = default;
  IReference& operator=(const IReference&) = default;
};

}  // namespace zel::iface
