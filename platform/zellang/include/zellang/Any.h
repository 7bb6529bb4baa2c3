#pragma once

// The language library's Any: a value of any copyable type, as passed in the
// further arguments of an update.

#include <any>
#include <utility>

namespace zel::lang {

// A value of any copyable type, as passed in the further arguments of an update.
class Any {
 public:
  Any() = default;
  template <typename T>
  explicit Any(T value) : mValue(std::move(value)) {}

  bool empty() const { return !mValue.has_value(); }

  // The held value; raises std::bad_any_cast when it is of another type.
  template <typename T>
  T get() const {
    return std::any_cast<T>(mValue);
  }

 private:
  std::any mValue;
};

}  // namespace zel::lang
