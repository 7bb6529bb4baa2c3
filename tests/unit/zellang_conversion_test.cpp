// The language library's enumeration conversion: look-ups over close and spread
// keys, the first pair deciding, and the fatal assertion on an unknown key.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Cases.h"
#include "SharedNames.h"
#include "StandIns.h"
#include "converters.h"
#include "interfaces/zellang_conversion.h"
#include "zellang/Assertion.h"

namespace vm::test {

// Exercises the two-way enumeration converter with small local enumerations and with the module's
// own conversion tables. Look-ups that succeed are compared across find, canConvert and convert,
// while missing keys are passed through a helper that catches the assertion error and returns the
// fatal record it left. The parameterised suites then compare that record's message and function
// name with exact texts. Those texts depend on the stream operator and the type-name
// specialisations declared here, which must be visible before a converter of these types is used.
// The last suite varies the key's printed length around the size limit of the message.
enum Colour : int { RED = 1, GREEN = 2, BLUE = 3 };
enum Shade : int { LIGHT = 10, DARK = 11, PALE = 12 };

// Keys close together, with gaps, below zero and far apart.
enum Spread : int { FAR_BELOW = -400, BELOW = -1, ZERO = 0, ONE = 1, THREE = 3, FAR = 100000 };

// A key whose stream text is as long as its value, or a text that looks like a format.
enum Label : int { LABEL_FORMAT_LIKE = -1 };
// Lets the converter print a Label by its text instead of its number; argument-dependent lookup
// finds the operator because it shares the enumeration's namespace.
std::ostream& operator<<(std::ostream& out, Label label) {
  if (label == LABEL_FORMAT_LIKE) {
    return out << "%s%n%d";
  }
  // A label of 3 prints as "kkk", which lets a test choose the length of the message through the
  // key. Values other than -1 must not be negative, as the cast would turn them into an enormous
  // length.
  return out << std::string(static_cast<std::size_t>(label), 'k');
}

}  // namespace vm::test

namespace zel::lang {
// Supplies the type's spelling, including the word "enum", for the function name in the fatal
// record: with Shade it yields "zel::lang::Converter<enum vm::test::Colour,enum
// vm::test::Shade>::convert". The specialisations for the other enumerations serve the same
// purpose.
template <>
struct ConversionTypeName<vm::test::Colour> {
  static constexpr const char* kText = "enum vm::test::Colour";
};
template <>
struct ConversionTypeName<vm::test::Shade> {
  static constexpr const char* kText = "enum vm::test::Shade";
};
template <>
struct ConversionTypeName<vm::test::Spread> {
  static constexpr const char* kText = "enum vm::test::Spread";
};
template <>
struct ConversionTypeName<vm::test::Label> {
  static constexpr const char* kText = "enum vm::test::Label";
};
}  // namespace zel::lang

namespace vm::test {
namespace {

using dml::dus::control::Record;
using dml::dus::control::RecordKind;
using zel::lang::Converter;

// The one fatal record the failing call left; its message is also the error's text.
Record fatalRecordOf(const std::function<void()>& call) {
  // Catches the assertion error alone; another exception type passes through to the test framework
  // and fails the test there.
  try {
    call();
    // Reached only if the call returns normally. The empty record returned afterwards then fails
    // the caller's comparisons too.
    ADD_FAILURE() << "no error raised";
  } catch (const zel::lang::AssertionError& error) {
    const auto fatal = recordsOf(RecordKind::Fatal);
    EXPECT_EQ(fatal.size(), 1U);
    // The count above is a non-fatal check and does not stop the function, so this guard keeps an
    // empty list from being indexed.
    if (!fatal.empty()) {
      EXPECT_EQ(fatal[0].message, error.what());
      return fatal[0];
    }
  }
  return Record{};
}

// Cases print as their names; GoogleTest finds the operator by argument-dependent
// lookup, which the unused-declaration check does not see.
// NOLINTNEXTLINE(misc-unused-using-decls)
using printing::operator<<;

class ConverterTest : public StandInTest {};

// find is the check and the conversion in one, whether the keys lie close
// enough to be indexed or spread so far that the map is searched.
TEST_F(ConverterTest, FindAgreesWithCanConvertAndConvertForCloseAndSpreadKeys) {
  // In order: a duplicate key ONE, a range that starts below zero, keys spread from -400 to
  // 100000, and no pairs at all. For ONE the first converter must give LIGHT, not PALE.
  const std::vector<Converter<Spread, Shade>> converters = {
      Converter<Spread, Shade>{{ONE, LIGHT}, {THREE, DARK}, {ONE, PALE}},
      Converter<Spread, Shade>{{BELOW, LIGHT}, {THREE, DARK}},
      Converter<Spread, Shade>{{FAR_BELOW, LIGHT}, {FAR, DARK}, {ZERO, PALE}},
      Converter<Spread, Shade>{}};
  for (std::size_t index = 0; index < converters.size(); ++index) {
    const Converter<Spread, Shade>& converter = converters[index];
    // The value 2 has no enumerator and falls in the gap between ONE and THREE, where an indexed
    // table has a slot but no pair. The cast is valid because the enumeration has int as its fixed
    // underlying type.
    for (const Spread key : {FAR_BELOW, BELOW, ZERO, ONE, static_cast<Spread>(2), THREE, FAR}) {
      SCOPED_TRACE("converter " + std::to_string(index) + ", key " + std::to_string(key));
      const Shade* found = converter.find(key);
      // Stops the test on a disagreement, because the next step would otherwise call convert with
      // a key that may be missing and raise the assertion.
      ASSERT_EQ(found != nullptr, converter.canConvert(key));
      if (found != nullptr) {
        EXPECT_EQ(*found, converter.convert(key));
      }
    }
  }
  // Asking with find or canConvert for a missing key reports nothing; the fatal record belongs to
  // convert and rconvert.
  EXPECT_TRUE(recordsOf(RecordKind::Fatal).empty());
}

TEST_F(ConverterTest, FirstPairOfAValueDecidesInEitherDirection) {
  // Each direction keeps the first pair with a given key. Forwards, RED gives LIGHT and its second
  // pair is ignored. Backwards, LIGHT gives RED although GREEN also maps to it, and DARK still
  // gives RED through the pair that was ignored forwards.
  const Converter<Colour, Shade> converter{{RED, LIGHT}, {RED, DARK}, {GREEN, LIGHT}};

  EXPECT_EQ(converter.convert(RED), LIGHT);
  EXPECT_EQ(converter.convert(GREEN), LIGHT);
  EXPECT_EQ(converter.rconvert(LIGHT), RED);
  EXPECT_EQ(converter.rconvert(DARK), RED);
  EXPECT_TRUE(converter.canConvert(GREEN));
  EXPECT_FALSE(converter.canConvert(BLUE));
  EXPECT_TRUE(converter.canRConvert(DARK));
  EXPECT_FALSE(converter.canRConvert(PALE));
  EXPECT_TRUE(recordsOf(RecordKind::Fatal).empty());
}

struct MissingKeyCase {
  const char* name;
  // Holds the call back until the helper runs it inside its try block; calling it while the
  // parameters are built would raise the error outside any test.
  std::function<void()> call;
  const char* function;
  const char* message;
};

class ConverterMissingKeyTest : public StandInTest,
                                public ::testing::WithParamInterface<MissingKeyCase> {};

TEST_P(ConverterMissingKeyTest, RaisesTheFatalAssertionWithTheKeyAndTheQualifiedName) {
  const Record record = fatalRecordOf(GetParam().call);

  EXPECT_EQ(record.message, GetParam().message);
  EXPECT_EQ(record.function, GetParam().function);
  EXPECT_EQ(record.source, "proglibs/interfaces/zellang_conversion");
  EXPECT_EQ(record.component, kComponent);
  EXPECT_EQ(record.severity, 1);
  EXPECT_EQ(record.code, 11504);
  // The record's line number is just required to be positive, not pinned to a value.
  EXPECT_GT(record.line, 0);
}

// Has static storage duration, so the lambdas below can use it without capturing it.
const Converter<Colour, Shade> kColours{{RED, LIGHT}};

// A key without a text operator appears as its number, so BLUE gives 3, while CONSUMABLE_DRUM
// appears by name. The quoted condition tells the directions apart: mConversion for convert,
// mRConversion for rconvert.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConverterMissingKeyTest,
    ::testing::Values(
        MissingKeyCase{"TestConvert", [] { kColours.convert(BLUE); },
                       "zel::lang::Converter<enum vm::test::Colour,enum vm::test::Shade>::convert",
                       "Conversion from 3 not found: [index != mConversion.end()]"},
        MissingKeyCase{"TestRConvert", [] { kColours.rconvert(PALE); },
                       "zel::lang::Converter<enum vm::test::Colour,enum vm::test::Shade>::rconvert",
                       "Conversion from 12 not found: [index != mRConversion.end()]"},
        MissingKeyCase{"TonerLevelRConvert",
                       [] { vosk::TonerLevelConverter.rconvert(static_cast<vosk::TonerLevel>(9)); },
                       "zel::lang::Converter<enum RemTonerReplacementLevelEnum,enum "
                       "zel::dvcprx::vosk_morvek::TonerLevel>::rconvert",
                       "Conversion from 9 not found: [index != mRConversion.end()]"},
        MissingKeyCase{"ConsumableConvert",
                       [] { vosk::ConsumableConverter.convert(zel::iface::tepi::CONSUMABLE_DRUM); },
                       "zel::lang::Converter<enum zel::iface::tepi::Consumable,enum "
                       "RemAttributeIDEnum>::convert",
                       "Conversion from CONSUMABLE_DRUM not found: [index != mConversion.end()]"},
        MissingKeyCase{
            "DeathMensSwitchConvert",
            [] { vosk::DeathMensSwitchConverter.convert(static_cast<RemDeathMensSwitchEnum>(-4)); },
            "zel::lang::Converter<enum RemDeathMensSwitchEnum,enum "
            "zel::dvcprx::vosk_morvek::DeathMensSwitchState>::convert",
            "Conversion from -4 not found: [index != mConversion.end()]"},
        MissingKeyCase{"KoltraDieConfigurationRConvert",
                       [] {
                         // Converts backwards, yet the expected function name lists the type
                         // arguments in the converter's declared order.
                         vosk::KoltraDieConfigurationConverter.rconvert(
                             static_cast<vosk::KoltraDieConfiguration>(3));
                       },
                       "zel::lang::Converter<enum RemKoltraDieConfigurationEnum,enum "
                       "zel::dvcprx::vosk_morvek::KoltraDieConfiguration>::rconvert",
                       "Conversion from 3 not found: [index != mRConversion.end()]"},
        MissingKeyCase{"KeyTextIsNeverTakenAsAFormat",
                       [] {
                         // The converter is empty, so every key is missing. The key's text must
                         // come out unchanged: if it were used as a format, %s, %n and %d would
                         // look for arguments that were never passed.
                         const Converter<Label, Shade> labels{};
                         labels.convert(LABEL_FORMAT_LIKE);
                       },
                       "zel::lang::Converter<enum vm::test::Label,enum vm::test::Shade>::convert",
                       "Conversion from %s%n%d not found: [index != mConversion.end()]"}),
    caseName<MissingKeyCase>);

// The message around the key: "Conversion from " + key + " not found: [index !=
// mConversion.end()]".
constexpr std::size_t kMessageWithoutKey =
    sizeof("Conversion from  not found: [index != mConversion.end()]") - 1;

struct LengthCase {
  const char* name;
  std::size_t messageLength;
  bool fits;
};

class ConverterMessageLengthTest : public StandInTest,
                                   public ::testing::WithParamInterface<LengthCase> {};

TEST_P(ConverterMessageLengthTest, MessageOf8192CharactersOrMoreIsReplacedByTheFixedText) {
  // Works back from the wanted message length to the key. The fixed text has 56 characters, so a
  // message of 100 needs a key of 44, which prints as 44 letters.
  const auto key = static_cast<Label>(GetParam().messageLength - kMessageWithoutKey);
  const Converter<Label, Shade> labels{};

  const Record record = fatalRecordOf([&] { labels.convert(key); });

  const std::string whole = "Conversion from " + std::string(static_cast<std::size_t>(key), 'k') +
                            " not found: [index != mConversion.end()]";
  // Confirms the arithmetic behind the key, so a change to the fixed wording fails here instead of
  // quietly moving the boundary being tested.
  ASSERT_EQ(whole.size(), GetParam().messageLength);
  EXPECT_EQ(record.message, GetParam().fits
                                ? whole
                                : "<malformed format string, incorrect number of arguments or msg "
                                  "doesn't fit in buffer>");
}

// The limit lies between 8191 and 8192: the longest message that fits leaves one place of an
// 8192-character buffer for the terminator. One character more replaces the whole message by the
// fixed text; it is not cut short.
INSTANTIATE_TEST_SUITE_P(Lengths, ConverterMessageLengthTest,
                         ::testing::Values(LengthCase{"Short", 100, true},
                                           LengthCase{"LongestThatFits", 8191, true},
                                           LengthCase{"ExactlyTheBuffer", 8192, false},
                                           LengthCase{"Longer", 20000, false}),
                         caseName<LengthCase>);

}  // namespace
}  // namespace vm::test
