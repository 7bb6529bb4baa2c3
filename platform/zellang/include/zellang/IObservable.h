#pragma once

// The language library's observable subject, which reports its changes to the
// observers attached to it.

#include "zellang/IObserver.h"

namespace zel::lang {

// A subject that reports its changes to the observers attached to it.
template <typename T>
class IObservable {
 public:
  virtual void attach(IObserver<T>* observer) = 0;
  virtual void detach(IObserver<T>* observer) = 0;
  virtual ~IObservable() = default;
};

}  // namespace zel::lang
