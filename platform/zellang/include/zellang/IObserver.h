#pragma once

// The language library's observer, and the further arguments of an update.

#include <map>
#include <string>

#include "zellang/Any.h"
#include "zellang/IObject.h"

namespace zel::lang {

// Further arguments of an update, by name.
using UpdateArguments = std::map<std::string, Any>;

// Observes subjects of type T. Observers implement the first update; the
// shorter forms fill in the defaults and end there.
template <typename T>
class IObserver : public virtual IObject {
 public:
  virtual void update(const T& subject, unsigned timeout, const UpdateArguments& arguments) = 0;
  virtual void update(const T& subject, unsigned timeout) {
    update(subject, timeout, UpdateArguments());
  }
  virtual void update(const T& subject) { update(subject, IObject::getInfinite()); }
};

}  // namespace zel::lang
