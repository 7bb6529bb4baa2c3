/*
 * Builds attribute values that carry a kind, an integer and a text side by side. The constructors
 * that take one value derive the other form from it at once, so that later reads need no
 * conversion, while stored() takes all three parts as given. The one-value constructors and the
 * string conversion also write a level-3 trace.
 */
#include "interfaces/persistattributevalue.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "interfaces/reporting.h"

namespace {
constexpr const char* kSourceName = "proglibs/interfaces/persistattributevalue";
constexpr const char* kConstructor = "RemAttributeValue::RemAttributeValue";

// What atoi gives for the text wherever atoi is defined; a number that does not
// fit an int (where atoi's result is undefined, and in practice wraps around)
// saturates at the nearer end of the range.
int integerOfText(const char* text) {
  // Parsing stops at the first character that cannot continue the number: "12abc" gives 12 and
  // "abc" gives 0. strtoll saturates as well, so the clamp below holds for digits of any length;
  // "3000000000" becomes 2147483647.
  const long long value = std::strtoll(text, nullptr, 10);
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

}  // namespace

RemAttributeValue::RemAttributeValue(int kind, int value, std::string text)
    : mKind(kind), mInt(value), mText(std::move(text)) {}

RemAttributeValue::RemAttributeValue(int value)
    : mKind(kKindInteger), mInt(value), mText(std::to_string(value)) {
  VM_TRACE3(VM_SITE(kConstructor), " Constructor(int) %d", value);
}

// The text must not be null, since both the integer and the string are read from it.
RemAttributeValue::RemAttributeValue(const char* text)
    : mKind(kKindString), mInt(integerOfText(text)), mText(text) {
  VM_TRACE3(VM_SITE(kConstructor), "Constructor (string) %s", text);
}

RemAttributeValue::RemAttributeValue(RemTonerReplacementLevelEnum value)
    : mKind(kKindTonerReplacementLevel), mInt(value), mText(ToString(value)) {
  VM_TRACE3(VM_SITE(kConstructor), "Constructor ( RemTonerReplacementLevelEnum )  %d", mInt);
}

RemAttributeValue::RemAttributeValue(RemDeathMensSwitchEnum value)
    : mKind(kKindDeathMensSwitch), mInt(value), mText(ToString(value)) {
  VM_TRACE3(VM_SITE(kConstructor), "Constructor ( RemDeathMensSwitchEnum )  %d", mInt);
}

// Does not check that value and text agree; that is up to the caller.
RemAttributeValue RemAttributeValue::stored(int kind, int value, std::string text) {
  return RemAttributeValue(kind, value, std::move(text));
}

RemAttributeValue::operator std::string() const {
  VM_TRACE3(VM_SITE("RemAttributeValue::operator std::string"), "typecast string %s",
            mText.c_str());
  return mText;
}
