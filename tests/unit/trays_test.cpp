// The trays: the tray list read from the model, stored codes to field values and
// back, and a tray's medium written in one batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Cases.h"
#include "ModuleTest.h"
#include "Resources.h"
#include "SharedNames.h"
#include "fixedcodes.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"
#include "remlin.h"
#include "trays.h"
#include "vosk_morvek/FatalError.h"

namespace vm::test {
namespace {

using dml::dus::control::RecordKind;
using zel::ctlrsvc::persistlib::AttributeItemByPath;
using zel::ctlrsvc::persistlib::Resource;
using zel::dvcprx::vosk_morvek::FatalError;
using namespace zel::iface::tepi;
using namespace zel::dvcprx::vosk_morvek::fixed;

// The fixture's tray list, in order: tray 1 (present, sheet defined), tray 2
// (absent), tray 3 (present, no sheet defined, but a sheet resource), tray 4
// (present, no sheet resource), tray 5 twice (present, no sheet defined).
constexpr std::size_t kTray1 = 0;
// A position among all children of the list, with absent tray 2 counted. The map from getTrays()
// is keyed by tray number instead, so tray 3 is trayChild(2) but at(3).
constexpr std::size_t kTray3 = 2;

// Cases print as their names; GoogleTest finds the operator by argument-dependent
// lookup, which the unused-declaration check does not see.
// NOLINTNEXTLINE(misc-unused-using-decls)
using printing::operator<<;

// The helpers go to the stored model directly, so the write tests can check what setTray stored
// without relying on getTrays to read it correctly.
class TraysTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    loadModel("trays_and_consumables.json");
    Resource::RegisterPersistClient("RemLin");
  }

  // Steps an iterator forward without a bounds check, so index must be below the number of
  // children. Attributes put through the returned Resource reach the model: the read tests change
  // tray 1 this way and then see the change in getTrays().
  static Resource trayChild(std::size_t index) {
    Resource list = trayList();
    auto child = list.begin();
    for (std::size_t i = 0; i < index; ++i) {
      ++child;
    }
    return *child;
  }

  // Type 17 is the sheet, the same lookup that appears in the call log as "getResource(17,false)".
  static Resource sheetOf(std::size_t index) {
    return trayChild(index).getResource(RemResourceTypeID{17}, false);
  }

  // Two steps down, through the list of configured media types to the media type inside it. This
  // is the second place where a tray's media type code is stored.
  static Resource configuredMediaTypeOf(std::size_t index) {
    return trayChild(index)
        .getResource(RemResourceTypeID{10}, false)
        .getResource(RemResourceTypeID{11}, false);
  }

  // A missing attribute fails the test but does not dereference the empty optional; the -1 lets
  // the remaining checks go on.
  static int storedInt(const Resource& resource, RemAttributeIDEnum id) {
    const auto value = persist::readAttribute(resource, id);
    EXPECT_TRUE(value.has_value()) << ToString(id);
    return value ? value->intValue : -1;
  }

  static std::string storedText(const Resource& resource, RemAttributeIDEnum id) {
    const auto value = persist::readAttribute(resource, id);
    EXPECT_TRUE(value.has_value()) << ToString(id);
    return value ? value->text : std::string();
  }
};

// Insert and tab are both set, so the expected media type code is kMediaTypeInsertWithTab.
// Oriented is true here although the write tests expect ATTR_ORIENTED to be stored as 0, so that
// stored value does not follow this field.
MediaInfo glossyInsert() {
  MediaInfo media;
  media.setName("Glossy tab");
  media.setMediaColor("blue");
  media.setDescription("coated, 5-cut");
  media.setWeight(170);
  media.setPunchcount(2);
  media.setCycleCount(5);
  media.setWidth(2230);
  media.setLength(2970);
  media.setInsertType(INSERT_TYPE_INSERT);
  media.setTab(true);
  media.setOriented(true);
  return media;
}

// A fully filled tray that the write tests start from. They change one aspect and leave the rest,
// so a case's result depends on the values here wherever it does not override them.
TrayInfo loadedTray() {
  TrayInfo tray;
  tray.setIsPresent(true);
  tray.setAssignState(ASSIGN_STATE_SHEET_DEFINED);
  tray.setMedia(glossyInsert());
  tray.setSliderMinX(1480);
  tray.setSliderMaxX(3300);
  tray.setSliderMinZ(980);
  tray.setSliderMaxZ(4870);
  tray.setDirection(FEED_DIRECTION_SHORT_EDGE);
  tray.setLiftState(TRAY_LIFT_UP);
  tray.setDrawerState(TRAY_DRAWER_CLOSED);
  tray.setInUse(true);
  return tray;
}

// ---- getTrays

TEST_F(TraysTest, ReadsEveryPresentTrayAndTheLaterOfTwoWithOneNumber) {
  const auto trays = access().getTrays();

  std::vector<int> numbers;
  for (const auto& [number, tray] : trays) {
    numbers.push_back(number);
    EXPECT_TRUE(tray.getIsPresent()) << number;
  }
  // Compared in iteration order, so the map must run upwards by number. Tray 2 is missing because
  // it is absent, and the two children numbered 5 share one entry.
  EXPECT_EQ(numbers, (std::vector<int>{1, 3, 4, 5}));
  EXPECT_EQ(trays.at(5).getSliderMinX(), 502);
}

// The expected tray is built whole, so a single == covers tray and sheet fields together. A
// failure tells only that something differs, not which field.
TEST_F(TraysTest, ReadsATrayWithItsSheet) {
  MediaInfo media;
  media.setName("Plain A4");
  media.setMediaColor("white");
  media.setDescription("office paper");
  media.setWeight(80);
  media.setPunchcount(3);
  media.setCycleCount(1);
  media.setWidth(2100);
  media.setLength(2970);
  media.setInsertType(INSERT_TYPE_NONE);
  media.setTab(false);
  TrayInfo expected;
  expected.setIsPresent(true);
  expected.setAssignState(ASSIGN_STATE_SHEET_DEFINED);
  expected.setMedia(media);
  expected.setSliderMinX(1000);
  expected.setSliderMaxX(3000);
  expected.setSliderMinZ(900);
  expected.setSliderMaxZ(4500);
  expected.setDirection(FEED_DIRECTION_SHORT_EDGE);
  expected.setLiftState(TRAY_LIFT_UP);
  expected.setDrawerState(TRAY_DRAWER_CLOSED);
  expected.setSeparationEnabled(true);
  expected.setInUse(true);

  EXPECT_TRUE(access().getTrays().at(1) == expected);
}

TEST_F(TraysTest, TrayWithoutDefinedSheetKeepsTheDefaultMediumAndItsSheetIsNotRead) {
  // Logging is on only around getTrays(), so that the counts below cover that call's reads and
  // nothing the test does itself.
  persist::setCallLogging(true);
  const auto trays = access().getTrays();
  persist::setCallLogging(false);

  EXPECT_EQ(trays.at(3).getAssignState(), ASSIGN_STATE_NO_SHEET);
  EXPECT_TRUE(trays.at(3).getMedia() == MediaInfo());
  // Tray 1 is the only present tray with a sheet defined: one sheet, one name read.
  const auto log = persist::callLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "getResource(17,false)"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "getAttribute(62,false)"), 1);
}

TEST_F(TraysTest, TrayListWithoutTraysReadsAsNoTrays) {
  Resource list = trayList();
  // Six children, because tray 5 is in the list twice. The first child is fetched anew on each
  // pass, as the previous one has just been removed.
  for (std::size_t left = 6; left > 0; --left) {
    Resource first = *list.begin();
    persist::removeChild(list, first);
  }

  EXPECT_TRUE(access().getTrays().empty());
}

struct MediaTypeReadCase {
  const char* name;
  int code;
  InsertType insertType;
  bool tab;
};

class TraysMediaTypeReadTest : public TraysTest,
                               public ::testing::WithParamInterface<MediaTypeReadCase> {};

TEST_P(TraysMediaTypeReadTest, StoredCodeGivesInsertAndTab) {
  // Tray 1 is used because its sheet is defined; for a tray without a defined sheet getTrays()
  // would not read the code at all.
  Resource sheet = sheetOf(kTray1);
  persist::putAttribute(sheet, ATTR_MEDIA_TYPE_ID, persist::integerValue(GetParam().code));

  const MediaInfo media = access().getTrays().at(1).getMedia();

  EXPECT_EQ(media.getInsertType(), GetParam().insertType);
  EXPECT_EQ(media.getTab(), GetParam().tab);
}

// One stored code carries two independent fields, hence four combinations. The unlisted code 7
// reads like the plain one: no insert and no tab.
INSTANTIATE_TEST_SUITE_P(
    Codes, TraysMediaTypeReadTest,
    ::testing::Values(MediaTypeReadCase{"InsertWithTab", kMediaTypeInsertWithTab,
                                        INSERT_TYPE_INSERT, true},
                      MediaTypeReadCase{"Insert", kMediaTypeInsert, INSERT_TYPE_INSERT, false},
                      MediaTypeReadCase{"Tab", kMediaTypeTab, INSERT_TYPE_NONE, true},
                      MediaTypeReadCase{"Plain", kMediaTypePlain, INSERT_TYPE_NONE, false},
                      MediaTypeReadCase{"Other", 7, INSERT_TYPE_NONE, false}),
    caseName<MediaTypeReadCase>);

// The getter returns int so that fields of different enum types fit in one table; expected holds
// the enum's numeric value.
struct CodeReadCase {
  const char* name;
  RemAttributeIDEnum attribute;
  int code;
  std::function<int(const TrayInfo&)> field;
  int expected;
};

int direction(const TrayInfo& tray) { return tray.getDirection(); }
int liftState(const TrayInfo& tray) { return tray.getLiftState(); }
int drawerState(const TrayInfo& tray) { return tray.getDrawerState(); }

class TraysCodeReadTest : public TraysTest, public ::testing::WithParamInterface<CodeReadCase> {};

TEST_P(TraysCodeReadTest, StoredCodeGivesTheFieldValue) {
  Resource tray = trayChild(kTray1);
  persist::putAttribute(tray, GetParam().attribute, persist::integerValue(GetParam().code));

  EXPECT_EQ(GetParam().field(access().getTrays().at(1)), GetParam().expected);
}

// Stored codes and field values are numbered differently, so neither can be cast to the other:
// position 5 reads as lift state 4, but position 4 as 1. Code 0 falls back to a fixed value in
// each field: direction 0, lift state 3 (the same as kTrayBetween) and drawer state 0 (the same as
// kDrawerNotClosed).
INSTANTIATE_TEST_SUITE_P(
    Codes, TraysCodeReadTest,
    ::testing::Values(CodeReadCase{"Feed2", ATTR_FEED_DIRECTION, kFeedShortEdge, direction, 1},
                      CodeReadCase{"Feed1", ATTR_FEED_DIRECTION, kFeedLongEdge, direction, 0},
                      CodeReadCase{"Feed0", ATTR_FEED_DIRECTION, 0, direction, 0},
                      CodeReadCase{"Position1", ATTR_TRAY_POSITION, kTrayDown, liftState, 0},
                      CodeReadCase{"Position2", ATTR_TRAY_POSITION, kTrayMovingDown, liftState, 2},
                      CodeReadCase{"Position3", ATTR_TRAY_POSITION, kTrayBetween, liftState, 3},
                      CodeReadCase{"Position4", ATTR_TRAY_POSITION, kTrayMovingUp, liftState, 1},
                      CodeReadCase{"Position5", ATTR_TRAY_POSITION, kTrayUp, liftState, 4},
                      CodeReadCase{"Position0", ATTR_TRAY_POSITION, 0, liftState, 3},
                      CodeReadCase{"Status1", ATTR_TRAY_STATUS, kDrawerClosed, drawerState, 2},
                      CodeReadCase{"Status2", ATTR_TRAY_STATUS, kDrawerOpen, drawerState, 1},
                      CodeReadCase{"Status3", ATTR_TRAY_STATUS, kDrawerNotClosed, drawerState, 0},
                      CodeReadCase{"Status0", ATTR_TRAY_STATUS, 0, drawerState, 0}),
    caseName<CodeReadCase>);

// ---- setTray

TEST_F(TraysTest, BatchHoldsTheTwentyTwoWritesInTheirOrder) {
  TrayInfo tray = loadedTray();
  // Input disabled changes two entries at once: ATTR_SHEET_DEFINED becomes 0 and the reason
  // becomes kInputDisabled. With the state from loadedTray() they would be 1 and kInputEnabled.
  tray.setAssignState(ASSIGN_STATE_INPUT_DISABLED);

  // Calls the function that builds the batch directly, so the order and content are checked
  // without storing anything in the model.
  const std::vector<AttributeItemByPath> writes = zel::dvcprx::vosk_morvek::trays::trayWrites(tray);

  // isText selects which of the two values is compared; the other is only a filler.
  struct Expected {
    const char* path;
    bool isText;
    int intValue;
    const char* textValue;
  };
  // The order is part of what is checked: ten attributes of the tray, eleven under RES_SHEET and
  // one under the configured media type make 22. The media type code appears twice, and both
  // entries must agree.
  const std::vector<Expected> expected{
      {"ATTR_FEED_DIRECTION", false, kFeedShortEdge, ""},
      {"ATTR_SHEET_DEFINED", false, 0, ""},
      {"ATTR_IN_USE", false, 1, ""},
      {"ATTR_SLIDER_MIN_X", false, 1480, ""},
      {"ATTR_SLIDER_MAX_X", false, 3300, ""},
      {"ATTR_SLIDER_MIN_Z", false, 980, ""},
      {"ATTR_SLIDER_MAX_Z", false, 4870, ""},
      {"ATTR_INPUT_DISABLED_REASON", false, kInputDisabled, ""},
      {"ATTR_TRAY_STATUS", false, kDrawerClosed, ""},
      {"ATTR_TRAY_POSITION", false, kTrayUp, ""},
      {"RES_SHEET/ATTR_ORIENTED", false, 0, ""},
      {"RES_SHEET/ATTR_WEIGHT", false, 170, ""},
      {"RES_SHEET/ATTR_PUNCHCOUNT", false, 2, ""},
      {"RES_SHEET/ATTR_CYCLELENGTH", false, 5, ""},
      {"RES_SHEET/ATTR_MEDIA_DESCRIPTION", true, 0, "coated, 5-cut"},
      {"RES_SHEET/ATTR_MEDIA_TYPE_ID", false, kMediaTypeInsertWithTab, ""},
      {"RES_SHEET/ATTR_MEDIA_COLOR", true, 0, "blue"},
      {"RES_SHEET/ATTR_NAME", true, 0, "Glossy tab"},
      {"RES_SHEET/ATTR_PAPER_FORMAT_ID", false, kPaperFormat, ""},
      {"RES_SHEET/ATTR_WIDTH", false, 2230, ""},
      {"RES_SHEET/ATTR_LENGTH", false, 2970, ""},
      {"RES_LIST_CONFIGURED_MEDIA_TYPES/RES_MEDIA_TYPE/ATTR_MEDIA_TYPE_ID", false,
       kMediaTypeInsertWithTab, ""}};
  // Stops the test on a size mismatch, since the loop indexes both vectors by the same i.
  ASSERT_EQ(writes.size(), expected.size());
  for (std::size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(writes[i].path, expected[i].path);
    EXPECT_EQ(writes[i].isText, expected[i].isText);
    if (expected[i].isText) {
      EXPECT_EQ(writes[i].textValue, expected[i].textValue);
    } else {
      EXPECT_EQ(writes[i].intValue, expected[i].intValue);
    }
  }
}

// Tray 3 has a sheet resource but no defined sheet, which separates the two conditions: the
// resource must exist for the write, while the assign state only decides what ATTR_SHEET_DEFINED
// gets.
TEST_F(TraysTest, WritesTheWholeMediumInOneBatchEvenWithoutADefinedSheet) {
  TrayInfo tray = loadedTray();
  tray.setAssignState(ASSIGN_STATE_NO_SHEET);

  persist::setCallLogging(true);
  access().setTray(3, tray);
  persist::setCallLogging(false);

  const auto log = persist::callLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "setMultipleAttributesByPath(22,false)"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "update"), 1);
  // log.size() is unsigned, so size() - 2 would wrap around on a shorter log. The two positions
  // then prove that the update directly follows the batch and that nothing comes after it.
  ASSERT_GE(log.size(), 2U);
  EXPECT_EQ(log[log.size() - 2], "setMultipleAttributesByPath(22,false)");
  EXPECT_EQ(log.back(), "update");

  const Resource trayResource = trayChild(kTray3);
  // No sheet and input disabled both store 0 here; only the reason on the next line tells them
  // apart, and for no sheet it stays kInputEnabled.
  EXPECT_EQ(storedInt(trayResource, ATTR_SHEET_DEFINED), 0);
  EXPECT_EQ(storedInt(trayResource, ATTR_INPUT_DISABLED_REASON), kInputEnabled);
  EXPECT_EQ(storedInt(trayResource, ATTR_IN_USE), 1);
  EXPECT_EQ(storedInt(trayResource, ATTR_SLIDER_MIN_X), 1480);
  EXPECT_EQ(storedInt(trayResource, ATTR_SLIDER_MAX_X), 3300);
  EXPECT_EQ(storedInt(trayResource, ATTR_SLIDER_MIN_Z), 980);
  EXPECT_EQ(storedInt(trayResource, ATTR_SLIDER_MAX_Z), 4870);
  EXPECT_EQ(storedInt(trayResource, ATTR_FEED_DIRECTION), kFeedShortEdge);
  EXPECT_EQ(storedInt(trayResource, ATTR_TRAY_STATUS), kDrawerClosed);
  EXPECT_EQ(storedInt(trayResource, ATTR_TRAY_POSITION), kTrayUp);
  const Resource sheet = sheetOf(kTray3);
  EXPECT_EQ(storedInt(sheet, ATTR_ORIENTED), 0);
  EXPECT_EQ(storedInt(sheet, ATTR_WEIGHT), 170);
  EXPECT_EQ(storedInt(sheet, ATTR_PUNCHCOUNT), 2);
  EXPECT_EQ(storedInt(sheet, ATTR_CYCLELENGTH), 5);
  EXPECT_EQ(storedText(sheet, ATTR_MEDIA_DESCRIPTION), "coated, 5-cut");
  EXPECT_EQ(storedInt(sheet, ATTR_MEDIA_TYPE_ID), kMediaTypeInsertWithTab);
  EXPECT_EQ(storedText(sheet, ATTR_MEDIA_COLOR), "blue");
  EXPECT_EQ(storedText(sheet, ATTR_NAME), "Glossy tab");
  EXPECT_EQ(storedInt(sheet, ATTR_PAPER_FORMAT_ID), kPaperFormat);
  EXPECT_EQ(storedInt(sheet, ATTR_WIDTH), 2230);
  EXPECT_EQ(storedInt(sheet, ATTR_LENGTH), 2970);
  // The same code as in the sheet, written by the last entry of the batch.
  EXPECT_EQ(storedInt(configuredMediaTypeOf(kTray3), ATTR_MEDIA_TYPE_ID), kMediaTypeInsertWithTab);
  EXPECT_TRUE(recordsOf(RecordKind::Fatal).empty());
}

// insertType is an int so that a case can also give a number other than the 0 and 1 of the plain
// cases; the test casts it to the enum.
struct MediaTypeWriteCase {
  const char* name;
  int insertType;
  bool tab;
  int code;
};

class TraysMediaTypeWriteTest : public TraysTest,
                                public ::testing::WithParamInterface<MediaTypeWriteCase> {};

TEST_P(TraysMediaTypeWriteTest, InsertAndTabGiveTheStoredCodeInBothPlaces) {
  TrayInfo tray = loadedTray();
  // Works on a copy of the medium, so the change takes effect only once setMedia() puts it back
  // into the tray.
  MediaInfo media = tray.getMedia();
  media.setInsertType(static_cast<InsertType>(GetParam().insertType));
  media.setTab(GetParam().tab);
  tray.setMedia(media);

  access().setTray(1, tray);

  EXPECT_EQ(storedInt(sheetOf(kTray1), ATTR_MEDIA_TYPE_ID), GetParam().code);
  EXPECT_EQ(storedInt(configuredMediaTypeOf(kTray1), ATTR_MEDIA_TYPE_ID), GetParam().code);
}

// An insert type of 7 gives the same codes as 1, so on writing it counts as an insert. Reading
// leans the other way: an unlisted stored code gives no insert.
INSTANTIATE_TEST_SUITE_P(
    Media, TraysMediaTypeWriteTest,
    ::testing::Values(MediaTypeWriteCase{"InsertWithTab", 1, true, kMediaTypeInsertWithTab},
                      MediaTypeWriteCase{"Insert", 1, false, kMediaTypeInsert},
                      MediaTypeWriteCase{"Tab", 0, true, kMediaTypeTab},
                      MediaTypeWriteCase{"Plain", 0, false, kMediaTypePlain},
                      MediaTypeWriteCase{"OtherInsertWithTab", 7, true, kMediaTypeInsertWithTab},
                      MediaTypeWriteCase{"OtherInsert", 7, false, kMediaTypeInsert}),
    caseName<MediaTypeWriteCase>);

// set changes one field of loadedTray(), and attribute names the stored value that must then equal
// code.
struct CodeWriteCase {
  const char* name;
  std::function<void(TrayInfo&)> set;
  RemAttributeIDEnum attribute;
  int code;
};

class TraysCodeWriteTest : public TraysTest, public ::testing::WithParamInterface<CodeWriteCase> {};

// Checks the stored code itself rather than reading it back with getTrays(), so two mistakes that
// cancel each other out in writing and reading cannot pass.
TEST_P(TraysCodeWriteTest, FieldValueGivesTheStoredCode) {
  TrayInfo tray = loadedTray();
  GetParam().set(tray);

  access().setTray(1, tray);

  EXPECT_EQ(storedInt(trayChild(kTray1), GetParam().attribute), GetParam().code);
}

// The value is captured by copy because the returned function is kept in the case table and runs
// long after this call has ended; a reference to the parameter would dangle.
std::function<void(TrayInfo&)> withDirection(int value) {
  return [value](TrayInfo& tray) { tray.setDirection(static_cast<FeedDirection>(value)); };
}
std::function<void(TrayInfo&)> withLift(int value) {
  return [value](TrayInfo& tray) { tray.setLiftState(static_cast<TrayLiftState>(value)); };
}
std::function<void(TrayInfo&)> withDrawer(int value) {
  return [value](TrayInfo& tray) { tray.setDrawerState(static_cast<TrayDrawerState>(value)); };
}
std::function<void(TrayInfo&)> withAssign(int value) {
  return [value](TrayInfo& tray) { tray.setAssignState(static_cast<AssignState>(value)); };
}
std::function<void(TrayInfo&)> withInUse(bool value) {
  return [value](TrayInfo& tray) { tray.setInUse(value); };
}

// Several field values share one code: lift states 1, 2 and 3 all store kTrayBetween, and drawer
// states 0 and 1 both store kDrawerNotClosed. Each assign state is listed twice because it drives
// two attributes: 0 gives defined and enabled, 1 undefined and enabled, 2 undefined and disabled.
INSTANTIATE_TEST_SUITE_P(
    Codes, TraysCodeWriteTest,
    ::testing::Values(
        CodeWriteCase{"Direction1", withDirection(1), ATTR_FEED_DIRECTION, kFeedShortEdge},
        CodeWriteCase{"Direction0", withDirection(0), ATTR_FEED_DIRECTION, kFeedLongEdge},
        CodeWriteCase{"Lift0", withLift(0), ATTR_TRAY_POSITION, kTrayDown},
        CodeWriteCase{"Lift1", withLift(1), ATTR_TRAY_POSITION, kTrayBetween},
        CodeWriteCase{"Lift2", withLift(2), ATTR_TRAY_POSITION, kTrayBetween},
        CodeWriteCase{"Lift3", withLift(3), ATTR_TRAY_POSITION, kTrayBetween},
        CodeWriteCase{"Lift4", withLift(4), ATTR_TRAY_POSITION, kTrayUp},
        CodeWriteCase{"Drawer0", withDrawer(0), ATTR_TRAY_STATUS, kDrawerNotClosed},
        CodeWriteCase{"Drawer1", withDrawer(1), ATTR_TRAY_STATUS, kDrawerNotClosed},
        CodeWriteCase{"Drawer2", withDrawer(2), ATTR_TRAY_STATUS, kDrawerClosed},
        CodeWriteCase{"Assign0SheetDefined", withAssign(0), ATTR_SHEET_DEFINED, 1},
        CodeWriteCase{"Assign1SheetDefined", withAssign(1), ATTR_SHEET_DEFINED, 0},
        CodeWriteCase{"Assign2SheetDefined", withAssign(2), ATTR_SHEET_DEFINED, 0},
        CodeWriteCase{"Assign0Disabled", withAssign(0), ATTR_INPUT_DISABLED_REASON, kInputEnabled},
        CodeWriteCase{"Assign1Disabled", withAssign(1), ATTR_INPUT_DISABLED_REASON, kInputEnabled},
        CodeWriteCase{"Assign2Disabled", withAssign(2), ATTR_INPUT_DISABLED_REASON, kInputDisabled},
        CodeWriteCase{"InUse", withInUse(true), ATTR_IN_USE, 1},
        CodeWriteCase{"NotInUse", withInUse(false), ATTR_IN_USE, 0}),
    caseName<CodeWriteCase>);

// readBack is kept apart from the value that set writes, because the two differ wherever several
// field values share a stored code.
struct RoundTripCase {
  const char* name;
  std::function<void(TrayInfo&)> set;
  std::function<int(const TrayInfo&)> field;
  int readBack;
};

class TraysRoundTripTest : public TraysTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(TraysRoundTripTest, WrittenFieldReadsBackAsTheTablesGiveIt) {
  TrayInfo tray = loadedTray();
  GetParam().set(tray);

  access().setTray(1, tray);

  EXPECT_EQ(GetParam().field(access().getTrays().at(1)), GetParam().readBack);
}

// Lift state 2 is stored as kTrayBetween, which reads as 3; drawer state 1 is stored as
// kDrawerNotClosed, which reads as 0. The other cases come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Fields, TraysRoundTripTest,
    ::testing::Values(RoundTripCase{"Lift0", withLift(0), liftState, 0},
                      RoundTripCase{"Lift2BecomesUnknown", withLift(2), liftState, 3},
                      RoundTripCase{"Lift4", withLift(4), liftState, 4},
                      RoundTripCase{"Drawer1BecomesUnknown", withDrawer(1), drawerState, 0},
                      RoundTripCase{"Drawer2", withDrawer(2), drawerState, 2},
                      RoundTripCase{"Direction1", withDirection(1), direction, 1}),
    caseName<RoundTripCase>);

struct RefusedTrayCase {
  const char* name;
  int trayNumber;
  const char* message;
};

class TraysRefusedTest : public TraysTest, public ::testing::WithParamInterface<RefusedTrayCase> {};

TEST_P(TraysRefusedTest, MissingTrayOrSheetIsReportedAndNothingIsWritten) {
  // Taken before the call, so that the comparison at the end catches any change to the model,
  // including one made by a call that the log counts do not look for.
  const std::string before = persist::dumpModelJson();
  persist::setCallLogging(true);

  try {
    access().setTray(GetParam().trayNumber, loadedTray());
    // Reached only if setTray returns normally. FAIL leaves the test at once, so the checks below
    // run only after the expected exception.
    FAIL() << "no error raised";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }

  persist::setCallLogging(false);
  const auto fatal = recordsOf(RecordKind::Fatal);
  // Exactly one record is required before fatal[0] is read: the error must be both thrown and
  // recorded, with the same message, and not recorded twice.
  ASSERT_EQ(fatal.size(), 1U);
  EXPECT_EQ(fatal[0].message, GetParam().message);
  EXPECT_EQ(fatal[0].function, "zel::dvcprx::vosk_morvek::RemLin::setTray");
  EXPECT_EQ(fatal[0].source, "dvcprx/morvek/dvcstatus/vosk_morvek/remaccess/src/remlin");
  EXPECT_EQ(fatal[0].component, kComponent);
  const auto log = persist::callLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "setMultipleAttributesByPath(22,false)"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "update"), 0);
  EXPECT_EQ(persist::dumpModelJson(), before);
}

// The two cases fail at different steps: 99 matches no tray in the list, while tray 4 is present
// but has no sheet resource. In both, the refusal must come before the batch, as even the tray's
// own attributes stay unwritten.
INSTANTIATE_TEST_SUITE_P(
    Trays, TraysRefusedTest,
    ::testing::Values(RefusedTrayCase{"NoSuchTray", 99, "REM Tray 99 not found!"},
                      RefusedTrayCase{"NoSheet", 4, "REM Tray 4 has no sheet!"}),
    caseName<RefusedTrayCase>);

}  // namespace
}  // namespace vm::test
