// The consumables: toner levels read and written as named levels, unsupported
// toners refused, and the die configuration stored and read back.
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
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"
#include "remlin.h"
#include "vosk_morvek/FatalError.h"

namespace vm::test {
namespace {

using dml::dus::control::RecordKind;
using zel::ctlrsvc::persistlib::Resource;
using zel::dvcprx::vosk_morvek::FatalError;
using zel::dvcprx::vosk_morvek::IRemAccess;
using namespace zel::dvcprx::vosk_morvek;
using namespace zel::iface::tepi;

// Cases print as their names; GoogleTest finds the operator by argument-dependent
// lookup, which the unused-declaration check does not see.
// NOLINTNEXTLINE(misc-unused-using-decls)
using printing::operator<<;

// The fixture stores the toner levels C 0, M 1, Y 2, K 3, the dead-man's
// switch 2 and the die configuration 1.
class ConsumablesTest : public ModuleTest {
 protected:
  // The model is loaded again for each test, since GoogleTest makes a new fixture object every
  // time. A test may therefore remove or overwrite attributes without disturbing the next one.
  void SetUp() override {
    ModuleTest::SetUp();
    loadModel("trays_and_consumables.json");
    Resource::RegisterPersistClient("RemLin");
  }

  // Runs the call with the call log on; expects it to end with the fatal error
  // report of that message, made by that operation.
  void expectRefused(const std::function<void()>& call, const std::string& message,
                     const std::string& operation, int payload = 0) {
    // The log is emptied before logging starts, so that afterwards it holds what this one call
    // did. Tests read it after this helper returns, through logHas or callLog.
    persist::clearCallLog();
    persist::setCallLogging(true);
    // ADD_FAILURE records the failure without leaving the function, so logging is switched off and
    // the records are checked even when the call raised nothing.
    try {
      call();
      ADD_FAILURE() << "no error raised";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.what(), message);
      EXPECT_EQ(error.payload(), payload);
    }
    // Logging ends here, but the log keeps its entries; what the test itself does to the model
    // later stays out of it.
    persist::setCallLogging(false);
    const auto fatal = recordsOf(RecordKind::Fatal);
    // The assertion guards the indexing below. It leaves only this helper on failure, not the test
    // that called it, so the caller's later statements still run.
    ASSERT_EQ(fatal.size(), 1U);
    EXPECT_EQ(fatal[0].message, message);
    EXPECT_EQ(fatal[0].function, operation);
    EXPECT_EQ(fatal[0].component, kComponent);
  }

  // Matches the start of a log entry, whatever follows it. An entry shorter than the prefix does
  // not match, and an empty log gives false.
  static bool logHas(const std::string& prefix) {
    const auto log = persist::callLog();
    return std::any_of(log.begin(), log.end(), [&prefix](const std::string& entry) {
      return entry.compare(0, prefix.size(), prefix) == 0;
    });
  }
};

// ---- toner replacement levels

struct TonerCase {
  const char* name;
  Consumable toner;
  RemAttributeIDEnum attribute;
  // The level the fixture's model holds for this toner, as its named value: cyan 0 is NORMAL,
  // magenta 1 is LOW, yellow 2 is NEAR_EMPTY, black 3 is EMPTY.
  TonerLevel stored;
};

class TonerLevelTest : public ConsumablesTest, public ::testing::WithParamInterface<TonerCase> {};

// The four stored levels all differ, so a toner looked up under another toner's attribute gives a
// wrong level: magenta read through cyan's attribute would yield NORMAL instead of LOW.
TEST_P(TonerLevelTest, ReadsTheTonersOwnAttribute) {
  EXPECT_EQ(access().getReplacementLevel(GetParam().toner), GetParam().stored);
  EXPECT_TRUE(recordsOf(RecordKind::Fatal).empty());
}

// Writes one toner and then inspects all four attributes in the model. Magenta is already stored
// as 1, the number of LOW, so the number alone would not show a write; the kind 167 and the
// level's name do.
TEST_P(TonerLevelTest, WritesTheTonersOwnAttributeAsANamedLevel) {
  access().setReplacementLevel(GetParam().toner, TONER_LEVEL_LOW);

  const Resource levels = tonerLevels();
  for (const RemAttributeIDEnum attribute :
       {ATTR_TONER_REPLACEMENT_LEVEL_C, ATTR_TONER_REPLACEMENT_LEVEL_M,
        ATTR_TONER_REPLACEMENT_LEVEL_Y, ATTR_TONER_REPLACEMENT_LEVEL_K}) {
    const auto value = persist::readAttribute(levels, attribute);
    // An assertion rather than an expectation, because the optional is dereferenced below and must
    // not be empty.
    ASSERT_TRUE(value.has_value());
    if (attribute == GetParam().attribute) {
      EXPECT_EQ(*value, (persist::StoredValue{167, 1, "TONER_REPLACEMENT_LEVEL_LOW"}));
    } else {
      // The model's own levels are not of kind 167, so finding that kind on another toner means
      // the call wrote an attribute it had no business with.
      EXPECT_NE(value->kind, 167) << ToString(attribute) << " written";
    }
  }
  EXPECT_EQ(access().getReplacementLevel(GetParam().toner), TONER_LEVEL_LOW);
}

// The last argument is GoogleTest's name generator. The names it yields must be unique within the
// instantiation and consist of letters, digits and underscores, so keep new case names in that
// form.
INSTANTIATE_TEST_SUITE_P(
    Toners, TonerLevelTest,
    ::testing::Values(TonerCase{"Cyan", CONSUMABLE_TONER_CYAN, ATTR_TONER_REPLACEMENT_LEVEL_C,
                                TONER_LEVEL_NORMAL},
                      TonerCase{"Magenta", CONSUMABLE_TONER_MAGENTA, ATTR_TONER_REPLACEMENT_LEVEL_M,
                                TONER_LEVEL_LOW},
                      TonerCase{"Yellow", CONSUMABLE_TONER_YELLOW, ATTR_TONER_REPLACEMENT_LEVEL_Y,
                                TONER_LEVEL_NEAR_EMPTY},
                      TonerCase{"Black", CONSUMABLE_TONER_BLACK, ATTR_TONER_REPLACEMENT_LEVEL_K,
                                TONER_LEVEL_EMPTY}),
    caseName<TonerCase>);

TEST_F(ConsumablesTest, EmptyBlackTonerIsStoredAsLevelThreeWithItsName) {
  access().setReplacementLevel(CONSUMABLE_TONER_BLACK, TONER_LEVEL_EMPTY);

  // The optional is compared with a plain value: an absent attribute compares unequal and fails
  // the test without a separate check.
  EXPECT_EQ(persist::readAttribute(tonerLevels(), ATTR_TONER_REPLACEMENT_LEVEL_K),
            (persist::StoredValue{167, 3, "TONER_REPLACEMENT_LEVEL_EMPTY"}));
}

struct RefusedCase {
  const char* name;
  std::function<void(IRemAccess&)> call;
  // Changes the model before the call. It is a function and not a ready state because the cases
  // are built before any fixture has loaded its model.
  std::function<void()> prepare;
  const char* message;
  // The qualified function name expected in the fatal record, which shows that the refusal comes
  // from the operation called and not from a helper beneath it.
  const char* operation;
};

// Does nothing, but gives the case something to call: invoking an empty std::function would throw
// std::bad_function_call.
void keepModel() {}
// Removes the attribute itself, so the module finds no level at all, as opposed to a level with a
// number it cannot name.
void removeCyanLevel() {
  Resource levels = tonerLevels();
  persist::removeAttribute(levels, ATTR_TONER_REPLACEMENT_LEVEL_C);
}

constexpr const char* kGetLevel = "zel::dvcprx::vosk_morvek::RemLin::getReplacementLevel";
constexpr const char* kSetLevel = "zel::dvcprx::vosk_morvek::RemLin::setReplacementLevel";
constexpr const char* kSetSwitch = "zel::dvcprx::vosk_morvek::RemLin::setDeathMensSwitchState";

class RefusedCallTest : public ConsumablesTest,
                        public ::testing::WithParamInterface<RefusedCase> {};

// The snapshot is taken after the preparation, so that the removal made there does not count as a
// change. The log check also catches a write that stores the value already present, which the
// comparison of the dumps could not show.
TEST_P(RefusedCallTest, IsReportedAndWritesNothing) {
  GetParam().prepare();
  const std::string before = persist::dumpModelJson();

  expectRefused([this] { GetParam().call(access()); }, GetParam().message, GetParam().operation);

  EXPECT_FALSE(logHas("setAttribute"));
  EXPECT_EQ(persist::dumpModelJson(), before);
}

// For a missing level the two operations word their message differently: the read names the
// consumable, the write names the attribute.
INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedCallTest,
    ::testing::Values(
        RefusedCase{"GetUnknownConsumable",
                    [](IRemAccess& a) { a.getReplacementLevel(CONSUMABLE_UNKNOWN); }, keepModel,
                    "Unsupported toner: CONSUMABLE_UNKNOWN", kGetLevel},
        RefusedCase{"GetWasteToner",
                    [](IRemAccess& a) { a.getReplacementLevel(CONSUMABLE_WASTE_TONER); }, keepModel,
                    "Unsupported toner: CONSUMABLE_WASTE_TONER", kGetLevel},
        RefusedCase{"SetDrum",
                    [](IRemAccess& a) { a.setReplacementLevel(CONSUMABLE_DRUM, TONER_LEVEL_LOW); },
                    keepModel, "Unsupported toner: CONSUMABLE_DRUM", kSetLevel},
        RefusedCase{"GetMissingLevel",
                    [](IRemAccess& a) { a.getReplacementLevel(CONSUMABLE_TONER_CYAN); },
                    removeCyanLevel, "No toner replacement level defined for CONSUMABLE_TONER_CYAN",
                    kGetLevel},
        RefusedCase{
            "SetMissingLevel",
            [](IRemAccess& a) { a.setReplacementLevel(CONSUMABLE_TONER_CYAN, TONER_LEVEL_EMPTY); },
            removeCyanLevel,
            "No toner replacement level defined for ATTR_TONER_REPLACEMENT_LEVEL_C", kSetLevel},
        RefusedCase{"SetLevelFour",
                    [](IRemAccess& a) {
                      // 4 is the first number after TONER_LEVEL_EMPTY, which is stored as 3.
                      a.setReplacementLevel(CONSUMABLE_TONER_BLACK, static_cast<TonerLevel>(4));
                    },
                    keepModel, "Unsupported level: 4", kSetLevel},
        RefusedCase{
            "SetSwitchThree",
            [](IRemAccess& a) { a.setDeathMensSwitchState(static_cast<DeathMensSwitchState>(3)); },
            keepModel, "Unsupported deathMensSwitch: 3", kSetSwitch}),
    caseName<RefusedCase>);

// Stricter than the refused calls above, which forbid writes only: here the log must be empty, so
// the toner has to be checked before even a read of the model.
TEST_F(ConsumablesTest, UnsupportedTonerIsRefusedBeforeTheModelIsReached) {
  expectRefused([this] { access().getReplacementLevel(CONSUMABLE_FUSER); },
                "Unsupported toner: CONSUMABLE_FUSER", kGetLevel);
  EXPECT_TRUE(persist::callLog().empty());
}

// ---- stored values outside the enumerations

struct UnnamedCase {
  const char* name;
  // Fetched through a function inside the test, since the resource can be looked up only once
  // SetUp has loaded the model.
  std::function<Resource()> resource;
  RemAttributeIDEnum attribute;
  int stored;
  std::function<void(IRemAccess&)> call;
};

class UnnamedStoredValueTest : public ConsumablesTest,
                               public ::testing::WithParamInterface<UnnamedCase> {};

// Puts the bare integer into the model, past the module's setters, and lets the module read it.
// The error then arises in the conversion to a name, so the record carries the function ToString
// and, for a stored 4, the message "Cannot convert 4".
TEST_P(UnnamedStoredValueTest, CannotBeNamedAndEndsTheOperationWithPayloadZero) {
  Resource resource = GetParam().resource();
  persist::putAttribute(resource, GetParam().attribute, persist::integerValue(GetParam().stored));

  expectRefused([this] { GetParam().call(access()); },
                "Cannot convert " + std::to_string(GetParam().stored), "ToString", 0);
  // Indexing relies on expectRefused having found exactly one fatal record; nothing has cleared
  // the records since.
  EXPECT_EQ(recordsOf(RecordKind::Fatal)[0].source, "proglibs/interfaces/persisttypes");
}

// The setters refuse 4 and 3 with messages of their own, as the refused calls show; here the same
// numbers are already stored and fail on reading. The -1 covers the side below the enumeration.
INSTANTIATE_TEST_SUITE_P(
    Values, UnnamedStoredValueTest,
    ::testing::Values(
        UnnamedCase{"TonerLevelFour", tonerLevels, ATTR_TONER_REPLACEMENT_LEVEL_M, 4,
                    [](IRemAccess& a) { a.getReplacementLevel(CONSUMABLE_TONER_MAGENTA); }},
        UnnamedCase{"TonerLevelNegative", tonerLevels, ATTR_TONER_REPLACEMENT_LEVEL_K, -1,
                    [](IRemAccess& a) { a.getReplacementLevel(CONSUMABLE_TONER_BLACK); }},
        UnnamedCase{"SwitchThree", deathMensSwitch, ATTR_DEATH_MENS_SWITCH, 3,
                    [](IRemAccess& a) { a.getDeathMensSwitchState(); }}),
    caseName<UnnamedCase>);

// ---- dead-man's switch

struct SwitchCase {
  const char* name;
  DeathMensSwitchState state;
  const char* storedName;
};

class DeathMensSwitchTest : public ConsumablesTest,
                            public ::testing::WithParamInterface<SwitchCase> {};

// Checks the number, the name and the kind 182 in the model first, then reads back through the
// module, so that a setter and getter sharing the same mistake would still be noticed.
TEST_P(DeathMensSwitchTest, IsStoredAsANamedValueAndReadsBack) {
  access().setDeathMensSwitchState(GetParam().state);

  EXPECT_EQ(persist::readAttribute(deathMensSwitch(), ATTR_DEATH_MENS_SWITCH),
            (persist::StoredValue{182, GetParam().state, GetParam().storedName}));
  EXPECT_EQ(access().getDeathMensSwitchState(), GetParam().state);
  // Narrowed to the setter, so the getter called just before does not disturb the count. One call
  // must leave exactly one trace, at level 2 and without text.
  const auto traces = recordsOf(RecordKind::Trace, "::setDeathMensSwitchState");
  ASSERT_EQ(traces.size(), 1U);
  EXPECT_EQ(traces[0].level, 2);
  EXPECT_EQ(traces[0].message, "");
}

INSTANTIATE_TEST_SUITE_P(States, DeathMensSwitchTest,
                         ::testing::Values(SwitchCase{"NotSupported",
                                                      DEATH_MENS_SWITCH_NOT_SUPPORTED,
                                                      "REM_DEATH_MENS_SWITCH_NOT_SUPPORTED"},
                                           SwitchCase{"Inactive", DEATH_MENS_SWITCH_INACTIVE,
                                                      "REM_DEATH_MENS_SWITCH_INACTIVE"},
                                           SwitchCase{"Active", DEATH_MENS_SWITCH_ACTIVE,
                                                      "REM_DEATH_MENS_SWITCH_ACTIVE"}),
                         caseName<SwitchCase>);

// ---- die configuration

struct DieCase {
  const char* name;
  int stored;
  KoltraDieConfiguration expected;
  // The full trace text. For a known value it ends in the name, for any other in the bare number.
  const char* trace;
};

class KoltraDieConfigurationTest : public ConsumablesTest,
                                   public ::testing::WithParamInterface<DieCase> {};

// Unlike an unnamed toner level, an unknown die value is no error: 5 and -1 both come back as
// PUNCH, with no fatal record and no event. Only the trace tells them from a stored 0, since it
// shows the number that was read.
TEST_P(KoltraDieConfigurationTest, KnownValueIsReturnedAnyOtherFallsBackToPunchWithoutAReport) {
  Resource settings = engineSettings();
  persist::putAttribute(settings, ATTR_KOLTRA_DIE_CONFIGURATION,
                        persist::integerValue(GetParam().stored));

  // The operation is called once only, because the number of its traces is checked below.
  EXPECT_EQ(access().getKoltraDieConfiguration(), GetParam().expected);

  EXPECT_TRUE(recordsOf(RecordKind::Fatal).empty());
  EXPECT_TRUE(recordsOf(RecordKind::Event).empty());
  const auto traces = recordsOf(RecordKind::Trace, "::getKoltraDieConfiguration");
  ASSERT_EQ(traces.size(), 1U);
  EXPECT_EQ(traces[0].level, 2);
  EXPECT_EQ(traces[0].message, GetParam().trace);
}

INSTANTIATE_TEST_SUITE_P(
    Values, KoltraDieConfigurationTest,
    ::testing::Values(
        DieCase{"Punch", 0, KOLTRA_DIE_CONFIGURATION_PUNCH,
                "Koltra Die configuration: REM_KOLTRA_DIE_CONFIGURATION_PUNCH"},
        DieCase{"Crease", 1, KOLTRA_DIE_CONFIGURATION_CREASE,
                "Koltra Die configuration: REM_KOLTRA_DIE_CONFIGURATION_CREASE"},
        DieCase{"PunchOrCrease", 2, KOLTRA_DIE_CONFIGURATION_PUNCH_OR_CREASE,
                "Koltra Die configuration: REM_KOLTRA_DIE_CONFIGURATION_PUNCH_OR_CREASE"},
        DieCase{"Five", 5, KOLTRA_DIE_CONFIGURATION_PUNCH, "Koltra Die configuration: 5"},
        DieCase{"Negative", -1, KOLTRA_DIE_CONFIGURATION_PUNCH, "Koltra Die configuration: -1"}),
    caseName<DieCase>);

}  // namespace
}  // namespace vm::test
