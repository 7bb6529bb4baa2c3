#pragma once

// The persistence's change notifications: one attribute change, and the
// handler its resource's subscribers implement.

#include <string>

#include "persisttypes/PersistTypes.h"

namespace zel::iface::persisti {

// One attribute change, as delivered to the subscribers of its resource.
class NotifyAttributeData {
 public:
  NotifyAttributeData(RemResourceTypeID resourceType, RemAttributeIDEnum id, int intValue,
                      std::string text)
      : mResourceType(resourceType), mId(id), mIntValue(intValue), mText(std::move(text)) {}

  RemResourceTypeID getResourceType() const { return mResourceType; }
  RemAttributeIDEnum getId() const { return mId; }
  int getIntValue() const { return mIntValue; }
  const std::string& getText() const { return mText; }

 private:
  RemResourceTypeID mResourceType;
  RemAttributeIDEnum mId;
  int mIntValue;
  std::string mText;
};

// Receives the attribute changes of the resources it is subscribed to, on the
// persistence client's notification thread.
class INotifyAttribute {
 public:
  virtual void attributeChanged(const NotifyAttributeData& data) = 0;
  virtual ~INotifyAttribute() = default;
};

}  // namespace zel::iface::persisti
