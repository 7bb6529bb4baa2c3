#pragma once

// The two-way enumeration converter (Converter) the module's tables are built
// on, with the assertions it reports a missing pair by.

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dmldus/dus.h"
#include "interfaces/reporting.h"
#include "zellang/Assertion.h"

namespace zel::lang {

// The name a type goes by in the qualified operation names of a Converter's
// reports, for example "enum RemTonerReplacementLevelEnum". C++ has no
// portable spelling of a type's name, so every type a Converter is built over
// names itself with a specialisation:
//
//   template <> struct ConversionTypeName<MyEnum> {
//     static constexpr const char* kText = "enum MyEnum";
//   };
template <typename T>
struct ConversionTypeName;

namespace conversion {

constexpr const char* kSourceName = "proglibs/interfaces/zellang_conversion";

// The assertion messages are formatted into a buffer of this many bytes; a
// message that does not fit is replaced by the fallback text.
constexpr std::size_t kMessageCapacity = 8192;
constexpr const char* kMessageFallback =
    "<malformed format string, incorrect number of arguments or msg doesn't fit in buffer>";

// printf-style formatting into at most kMessageCapacity bytes. A result of
// kMessageCapacity characters or more, or a formatting error, gives the
// fallback text instead: a cut message would pass for a whole one.
inline std::string boundedFormat(const char* format, ...) DUS_PRINTF(1, 2);

inline std::string boundedFormat(const char* format, ...) {
  char buffer[kMessageCapacity];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0 || static_cast<std::size_t>(length) >= kMessageCapacity) {
    return kMessageFallback;
  }
  return std::string(buffer, static_cast<std::size_t>(length));
}

// A key as the stream writes it: an enumeration as its decimal number, a type
// with its own stream operator through that operator.
template <typename T>
std::string keyText(const T& key) {
  std::ostringstream text;
  text << key;
  return text.str();
}

}  // namespace conversion

// The assertion's format: the report's format joined with the condition that failed.
#define ZEL_LANG_ASSERTION_FORMAT(format, condition) format ": [" condition "]"

// A two-way conversion between two enumerations, built once from a fixed list
// of pairs and only read afterwards, so that concurrent readers need no lock.
// Where a value occurs in more than one pair, its first pair decides, in
// either direction.
template <typename A, typename B>
class Converter {
 public:
  explicit Converter(std::initializer_list<std::pair<A, B>> pairs) : mConversion(), mRConversion() {
    for (const auto& pair : pairs) {
      mConversion.insert(pair);
    }
    for (const auto& pair : pairs) {
      mRConversion.insert(std::make_pair(pair.second, pair.first));
    }
    indexDensely();
  }

  Converter(const Converter& other)
      : mConversion(other.mConversion), mRConversion(other.mRConversion) {
    indexDensely();
  }

  Converter& operator=(const Converter& other) {
    if (this != &other) {
      mConversion = other.mConversion;
      mRConversion = other.mRConversion;
      indexDensely();
    }
    return *this;
  }

  ~Converter() = default;

  // The B paired with a; a fatal assertion when there is none.
  B convert(A a) const {
    const auto index = mConversion.find(a);
    if (index == mConversion.end()) {
      fail("convert", __LINE__,
           conversion::boundedFormat(ZEL_LANG_ASSERTION_FORMAT("Conversion from %s not found",
                                                               "index != mConversion.end()"),
                                     conversion::keyText(a).c_str()));
    }
    return index->second;
  }

  // The A paired with b; a fatal assertion when there is none.
  A rconvert(B b) const {
    const auto index = mRConversion.find(b);
    if (index == mRConversion.end()) {
      fail("rconvert", __LINE__,
           conversion::boundedFormat(ZEL_LANG_ASSERTION_FORMAT("Conversion from %s not found",
                                                               "index != mRConversion.end()"),
                                     conversion::keyText(b).c_str()));
    }
    return index->second;
  }

  bool canConvert(A a) const { return mConversion.count(a) != 0; }
  bool canRConvert(B b) const { return mRConversion.count(b) != 0; }

  // The B paired with a, or null when there is none: the check and the
  // conversion in one look-up, for the callers that report a miss themselves.
  const B* find(A a) const {
    // A value below the first key wraps round to a large offset.
    const auto offset = static_cast<unsigned long long>(static_cast<long long>(a) - mFirstKey);
    if (offset < mDenseSize) {
      return mDense[static_cast<std::size_t>(offset)];
    }
    return mDenseSize != 0 ? nullptr : findInMap(a);
  }

 private:
  [[noreturn]] static void fail(const char* operation, int line, const std::string& message) {
    const std::string function = std::string("zel::lang::Converter<") +
                                 ConversionTypeName<A>::kText + "," + ConversionTypeName<B>::kText +
                                 ">::" + operation;
    Assertion::fatal(zel::dvcprx::vosk_morvek::diag::kComponent, conversion::kSourceName, function,
                     line, message);
  }

  // Enumerations mostly number their values closely: then find indexes an
  // array by the value instead of searching the map.
  static constexpr long long kDenseSpan = 256;

  void indexDensely() {
    mDense.clear();
    mDenseSize = 0;
    if (mConversion.empty()) {
      return;
    }
    mFirstKey = static_cast<long long>(mConversion.begin()->first);
    const long long span = static_cast<long long>(mConversion.rbegin()->first) - mFirstKey + 1;
    if (span > kDenseSpan) {
      return;
    }
    mDense.assign(static_cast<std::size_t>(span), nullptr);
    for (const auto& pair : mConversion) {
      mDense[static_cast<std::size_t>(static_cast<long long>(pair.first) - mFirstKey)] =
          &pair.second;
    }
    mDenseSize = static_cast<unsigned long long>(span);
  }

  const B* findInMap(A a) const {
    const auto index = mConversion.find(a);
    return index == mConversion.end() ? nullptr : &index->second;
  }

  std::map<A, B> mConversion;
  std::map<B, A> mRConversion;
  // Into mConversion: null where the value has no pair, empty when the
  // values spread too far. A copy builds its own.
  std::vector<const B*> mDense;
  unsigned long long mDenseSize = 0;
  long long mFirstKey = 0;
};

#undef ZEL_LANG_ASSERTION_FORMAT

}  // namespace zel::lang
