// The simulator's codecs: wide texts, dates, enumerations, trays and expected
// results to and from the texts of a scenario.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <string>
#include <vector>

#include "Codecs.h"
#include "InterfaceOperations.h"
#include "Operations.h"
#include "ScenarioError.h"

namespace vm::host {
namespace {

namespace tepi = zel::iface::tepi;
namespace vosk = zel::dvcprx::vosk_morvek;
using boost::posix_time::ptime;

TEST(CodecsTest, WideTextsTakeEveryCodePointAsOneCharacter) {
  // The doubled backslash leaves the escapes to the YAML parser, so the codec receives them
  // already turned into UTF-8.
  EXPECT_EQ(Codec<std::wstring>::decode(YAML::Load("\"caf\\u00e9 \\u0130\"")),
            (std::wstring{L'c', L'a', L'f', wchar_t{0xE9}, L' ', wchar_t{0x130}}));
  EXPECT_EQ(Codec<std::wstring>::decode(YAML::Load("''")), std::wstring());
  // A sequence is refused even when it holds a single text.
  EXPECT_THROW(Codec<std::wstring>::decode(YAML::Load("[a]")), NodeError);
}

TEST(CodecsTest, WideTextsRefuseWhatIsNotUtf8) {
  for (const char* bytes : {"\xC0\xAF",          // "/" in an overlong form
                            "\xE0\x80\xAF",      // the same, three bytes long
                            "\xED\xA0\x80",      // a surrogate, U+D800
                            "\xF4\x90\x80\x80",  // past U+10FFFF
                            "caf\xE9",           // Latin-1
                            "\xE2\x82"}) {       // cut short
    SCOPED_TRACE(bytes);
    // The node is built from the bytes directly rather than parsed, so the refusal tested is the
    // codec's and not the YAML parser's.
    EXPECT_THROW(Codec<std::wstring>::decode(YAML::Node(std::string(bytes))), NodeError);
  }
}

// Where wchar_t has 16 bits (the Windows target) a character past U+FFFF is a
// surrogate pair; either way it comes back as the same UTF-8.
TEST(CodecsTest, WideTextsKeepCharactersPastTheBasicPlane) {
  // The literal is split because a hex escape takes every hex digit after it: written together,
  // the last byte and the letter b would be read as one escape.
  const std::string text =
      "a\xF0\x9F\x98\x80"
      "b";  // U+1F600 between two letters
  const auto wide = Codec<std::wstring>::decode(YAML::Node(text));
  // Outside a template both branches are compiled on every platform, which is why the values are
  // cast: 0x1F600 in braces would be an ill-formed narrowing where wchar_t has 16 bits. For the
  // pair, 0x1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give 0xD83D and its lower ten
  // bits 0x200 give 0xDE00.
  if constexpr (sizeof(wchar_t) == 2) {
    EXPECT_EQ(wide, (std::wstring{L'a', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00),
                                  L'b'}));
  } else {
    EXPECT_EQ(wide, (std::wstring{L'a', static_cast<wchar_t>(0x1F600), L'b'}));
  }
  EXPECT_EQ(utf8(wide), text);
}

// A date as a scenario may write it, and the one text it must come back as.
struct DateCase {
  const char* text;
  const char* canonical;
};

class DateCodecTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateCodecTest, ReadsEachFormAndWritesTheBasicIsoForm) {
  const auto time = Codec<ptime>::decode(YAML::Load(GetParam().text));
  // A fraction is written with six digits, so .25 becomes .250000, while a time on the full second
  // gets no fraction at all. The special values keep their names.
  EXPECT_EQ(canonicalText(Codec<ptime>::encode(time)), GetParam().canonical);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DateCodecTest,
    ::testing::Values(DateCase{"20190131T101500", "20190131T101500"},
                      DateCase{"20190131T101500.25", "20190131T101500.250000"},
                      DateCase{"2019-01-31T10:15:00.25", "20190131T101500.250000"},
                      DateCase{"not-a-date-time", "not-a-date-time"},
                      DateCase{"+infinity", "+infinity"}, DateCase{"-infinity", "-infinity"}));

TEST(CodecsTest, AnUnreadableDateIsRefusedAtItsLine) {
  try {
    // Month 13 makes the date unreadable, and the two line breaks put it on the third line. The
    // expected 3 thus pins that lines are counted from one.
    Codec<ptime>::decode(YAML::Load("\n\n20191331T101500"));
    FAIL() << "accepted";
  } catch (const NodeError& error) {
    EXPECT_EQ(error.line(), 3);
  }
}

TEST(CodecsTest, EnumerationsAreTakenByNameOrNumberAndWrittenByName) {
  EXPECT_EQ(Codec<tepi::Consumable>::decode(YAML::Load("CONSUMABLE_TONER_BLACK")),
            tepi::CONSUMABLE_TONER_BLACK);
  // A number stands for the enumerator's own value.
  EXPECT_EQ(Codec<vosk::TonerLevel>::decode(YAML::Load("2")), vosk::TONER_LEVEL_NEAR_EMPTY);
  EXPECT_EQ(canonicalText(Codec<vosk::TonerLevel>::encode(vosk::TONER_LEVEL_LOW)),
            "TONER_LEVEL_LOW");
  // Unsupported values pass on purpose and come back as numbers.
  EXPECT_EQ(static_cast<int>(Codec<vosk::DeathMensSwitchState>::decode(YAML::Load("7"))), 7);
  EXPECT_EQ(canonicalText(Codec<vosk::DeathMensSwitchState>::encode(
                static_cast<vosk::DeathMensSwitchState>(7))),
            "7");
  // An unknown name is refused, although an unknown number passes.
  EXPECT_THROW(Codec<vosk::KoltraDieConfiguration>::decode(YAML::Load("FOLD")), NodeError);
}

TEST(CodecsTest, TraysAreNestedMapsWhoseMissingFieldsKeepTheirDefaults) {
  // The 4 is the enumerator's value for a raised tray, not the model's stored position code, where
  // up is 5.
  const auto tray = Codec<tepi::TrayInfo>::decode(
      YAML::Load("{assignState: ASSIGN_STATE_INPUT_DISABLED, sliderMaxZ: 9, liftState: 4,"
                 " media: {name: Plain, insertType: INSERT_TYPE_INSERT, tab: true}}"));
  tepi::TrayInfo expected;
  expected.setAssignState(tepi::ASSIGN_STATE_INPUT_DISABLED);
  expected.setSliderMaxZ(9);
  expected.setLiftState(tepi::TRAY_LIFT_UP);
  tepi::MediaInfo media;
  media.setName("Plain");
  media.setInsertType(tepi::INSERT_TYPE_INSERT);
  media.setTab(true);
  expected.setMedia(media);
  EXPECT_EQ(tray, expected);
  // Encoding and decoding again must lose no field that the comparison of trays looks at.
  EXPECT_EQ(Codec<tepi::TrayInfo>::decode(Codec<tepi::TrayInfo>::encode(tray)), tray);
  // A field that is present but unreadable is an error, even inside a nested map; only a missing
  // one falls back to its default.
  EXPECT_THROW(Codec<tepi::TrayInfo>::decode(YAML::Load("{media: {weight: heavy}}")), NodeError);
}

TEST(OperationsTest, TheTableHoldsTheInterfaceInItsOrder) {
  const auto& table = operations();
  ASSERT_EQ(table.size(), 36u);
  EXPECT_EQ(table.front().name, "setEngineInformationValue");
  EXPECT_EQ(table[5].name, "setDynamicDeviceSettingsSink");
  EXPECT_EQ(table[26].name, "setTray");
  EXPECT_EQ(table.back().name, "getKoltraDieConfiguration");
  EXPECT_EQ(findOperation("getTrays"), &table[25]);
  EXPECT_EQ(findOperation("getTray"), nullptr);
  EXPECT_EQ(operationNames(), vm::test::interfaceOperations());
}

TEST(OperationsTest, ExpectedResultsAreComparedInTheirCanonicalForm) {
  const auto* level = findOperation("getReplacementLevel");
  // The operation's result type decides how the expected text is read: 1 becomes the name of a
  // toner level here, while a list of ids stays as it is.
  EXPECT_EQ(canonicalText(level->canonicalResult(YAML::Load("1"))), "TONER_LEVEL_LOW");
  const auto* ids = findOperation("getEngineSettingsItemIds");
  EXPECT_EQ(canonicalText(ids->canonicalResult(YAML::Load("[a, b]"))), "[a, b]");
  EXPECT_THROW(findOperation("getMaxFillHeight")->canonicalResult(YAML::Load("high")), NodeError);
}

}  // namespace
}  // namespace vm::host
