#include "interfaces/persistattributevalue.h"

#include <cstdlib>
#include <utility>

#include "interfaces/reporting.h"

namespace {
constexpr const char* kSourceName = "proglibs/interfaces/persistattributevalue";
constexpr const char* kConstructor = "RemAttributeValue::RemAttributeValue";
}  // namespace

RemAttributeValue::RemAttributeValue(int kind, int value, std::string text)
    : mKind(kind), mInt(value), mText(std::move(text)) {}

RemAttributeValue::RemAttributeValue(int value)
    : mKind(kKindInteger), mInt(value), mText(std::to_string(value)) {
  VM_TRACE3(VM_SITE(kConstructor), " Constructor(int) %d", value);
}

RemAttributeValue::RemAttributeValue(const char* text)
    : mKind(kKindString), mInt(std::atoi(text)), mText(text) {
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

RemAttributeValue RemAttributeValue::stored(int kind, int value, std::string text) {
  return RemAttributeValue(kind, value, std::move(text));
}

RemAttributeValue::operator std::string() const {
  VM_TRACE3(VM_SITE("RemAttributeValue::operator std::string"), "typecast string %s",
            mText.c_str());
  return mText;
}
