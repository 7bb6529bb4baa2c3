// The attribute value's constructors, accessors and their traces.
#include "persisttypes/AttributeValue.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "dmldus/dus.h"

// Built into the module, so its traces are the module's: its component and
// the source name of the interface code.
#define ATTRIBUTE_VALUE_TRACE3(function, ...)                                                 \
  do {                                                                                        \
    if (::trace_enabled(3) != 0) {                                                            \
      ::dus_trc_log(kSourceName, __LINE__, function, kComponent, ::dus_trc_msg(__VA_ARGS__)); \
    }                                                                                         \
  } while (false)

namespace {
constexpr const char* kSourceName = "proglibs/interfaces/persistattributevalue";
constexpr const char* kComponent = "VOSK_MORVEK";
constexpr const char* kConstructor = "RemAttributeValue::RemAttributeValue";

// What atoi gives for the text wherever atoi is defined; a number that does not
// fit an int (where atoi's result is undefined, and in practice wraps around)
// saturates at the nearer end of the range.
int integerOfText(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

}  // namespace

RemAttributeValue::RemAttributeValue(int kind, int value, std::string text)
    : mKind(kind), mInt(value), mText(std::move(text)) {}

RemAttributeValue::RemAttributeValue(int value)
    : mKind(kKindInteger), mInt(value), mText(std::to_string(value)) {
  ATTRIBUTE_VALUE_TRACE3(kConstructor, " Constructor(int) %d", value);
}

RemAttributeValue::RemAttributeValue(const char* text)
    : mKind(kKindString), mInt(integerOfText(text)), mText(text) {
  ATTRIBUTE_VALUE_TRACE3(kConstructor, "Constructor (string) %s", text);
}

RemAttributeValue::RemAttributeValue(RemTonerReplacementLevelEnum value)
    : mKind(kKindTonerReplacementLevel), mInt(value), mText(ToString(value)) {
  ATTRIBUTE_VALUE_TRACE3(kConstructor, "Constructor ( RemTonerReplacementLevelEnum )  %d", mInt);
}

RemAttributeValue::RemAttributeValue(RemDeathMensSwitchEnum value)
    : mKind(kKindDeathMensSwitch), mInt(value), mText(ToString(value)) {
  ATTRIBUTE_VALUE_TRACE3(kConstructor, "Constructor ( RemDeathMensSwitchEnum )  %d", mInt);
}

RemAttributeValue RemAttributeValue::stored(int kind, int value, std::string text) {
  return RemAttributeValue(kind, value, std::move(text));
}

RemAttributeValue::operator std::string() const {
  ATTRIBUTE_VALUE_TRACE3("RemAttributeValue::operator std::string", "typecast string %s",
                         mText.c_str());
  return mText;
}
