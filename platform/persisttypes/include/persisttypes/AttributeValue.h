#pragma once

// The attribute value the persistence service exchanges, with the level-3 trace
// of the constructors the module uses.

#include <string>

#include "persisttypes/PersistTypes.h"

// An attribute value as the persistence service exchanges it: a kind code, an
// integer and a text. The constructors the module uses make a level-3 trace.
class RemAttributeValue {
 public:
  static constexpr int kKindInteger = 0;
  static constexpr int kKindString = 10;
  static constexpr int kKindTonerReplacementLevel = 167;
  static constexpr int kKindDeathMensSwitch = 182;

  // Kind 0, the decimal text of the value.
  explicit RemAttributeValue(int value);
  // Kind 10, the integer atoi makes of the text; a number beyond the range of
  // int gives the nearer end of the range.
  explicit RemAttributeValue(const char* text);
  // Kind 167 (toner level) or 182 (dead-man's switch): the enumerator and its name.
  explicit RemAttributeValue(RemTonerReplacementLevelEnum value);
  explicit RemAttributeValue(RemDeathMensSwitchEnum value);

  // A value exactly as the persistence service holds it; no trace.
  static RemAttributeValue stored(int kind, int value, std::string text);

  int getKind() const { return mKind; }
  int getIntValue() const { return mInt; }
  const std::string& getText() const { return mText; }

  // The text, with a level-3 trace.
  explicit operator std::string() const;

  bool operator==(const RemAttributeValue& other) const {
    return mKind == other.mKind && mInt == other.mInt && mText == other.mText;
  }

 private:
  RemAttributeValue(int kind, int value, std::string text);

  int mKind;
  int mInt;
  std::string mText;
};
