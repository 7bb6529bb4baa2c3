// The module's traces and fatal reports: written only at their level, ending the
// operation with their text, Boost assertions, and no outside text as a format.
#include <gtest/gtest.h>

#include <boost/assert.hpp>
#include <string>

#include "SharedNames.h"
#include "StandIns.h"
#include "interfaces/persistattributevalue.h"
#include "interfaces/reporting.h"
#include "vosk_morvek/FatalError.h"

namespace vm::test {
namespace {

using dml::dus::control::RecordKind;
using zel::dvcprx::vosk_morvek::FatalError;

// Raises traces, events, fatal reports and assertions, then reads back what was recorded, filtered
// by kind. Fatal reports are checked twice: as the FatalError that reaches the caller and as the
// record left behind. The source name is this test's path without its extension, the form in which
// trace records carry it.
constexpr const char* kSourceName = "tests/unit/reporting_test";

class ReportingTest : public StandInTest {};

TEST_F(ReportingTest, TraceIsFormattedAndWrittenOnlyWhenItsLevelIsOn) {
  // Counts how often the trace argument is evaluated. With two trace calls and a final count of 1,
  // the arguments of the trace that is switched off are proven not to run at all.
  int formatted = 0;
  const auto countFormatting = [&formatted] { return ++formatted; };

  dml::dus::control::setTraceLevel(2, false);
  VM_TRACE2(VM_SITE("fn"), "value %d", countFormatting());
  VM_TRACE3(VM_SITE("fn"), "value %d", countFormatting());

  EXPECT_EQ(formatted, 1);
  const auto traces = recordsOf(RecordKind::Trace);
  ASSERT_EQ(traces.size(), 1U);
  // The recorded level is not the number in the macro's name: VM_TRACE2 is recorded here as level
  // 3.
  EXPECT_EQ(traces[0].level, 3);
  EXPECT_EQ(traces[0].message, "value 1");
  EXPECT_EQ(traces[0].function, "fn");
  EXPECT_EQ(traces[0].source, kSourceName);
  EXPECT_EQ(traces[0].component, kComponent);
}

TEST_F(ReportingTest, FatalReportIsRecordedAndEndsTheOperationWithItsText) {
  const auto fail = [] { VM_FATAL(VM_SITE("fn"), "REM Tray %d not found!", 4); };

  try {
    fail();
    // Reached only if the fatal report returns to its caller instead of throwing.
    FAIL() << "no error raised";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "REM Tray 4 not found!");
  }
  const auto fatal = recordsOf(RecordKind::Fatal);
  ASSERT_EQ(fatal.size(), 1U);
  EXPECT_EQ(fatal[0].message, "REM Tray 4 not found!");
  EXPECT_EQ(fatal[0].code, 11504);
}

TEST_F(ReportingTest, OutsideTextIsNeverTakenAsAFormat) {
  // Used as a format, this text would read arguments that were not passed, and %n would write
  // through one. It must come out unchanged between the brackets.
  const std::string outside = "%s%n%x";
  VM_TRACE2(VM_SITE("fn"), "Path: [%s] being created", outside.c_str());

  EXPECT_EQ(messagesOf(RecordKind::Trace),
            std::vector<std::string>{"Path: [%s%n%x] being created"});
}

TEST_F(ReportingTest, EventReportCarriesCode23) {
  // The site is written out by hand instead of with VM_SITE, so the line number 260 is fixed and
  // can be checked below.
  zel::dvcprx::vosk_morvek::diag::reportEvent({kSourceName, 260, "fn"},
                                              "Upgrading policy is manual");

  const auto events = recordsOf(RecordKind::Event);
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].code, 23);
  EXPECT_EQ(events[0].line, 260);
  EXPECT_EQ(events[0].message, "Upgrading policy is manual");
}

TEST_F(ReportingTest, BoostAssertionIsReportedUnderBoostAndEndsTheOperation) {
  EXPECT_THROW(BOOST_ASSERT_MSG(1 == 2, "attempt to dereference end iterator"), FatalError);

  const auto fatal = recordsOf(RecordKind::Fatal);
  ASSERT_EQ(fatal.size(), 1U);
  EXPECT_EQ(fatal[0].component, "BOOST");
  EXPECT_EQ(fatal[0].message, "assertion (1 == 2) failed: attempt to dereference end iterator");
  // Only the file name is searched for, because the path in front of it depends on how the build
  // names the source.
  EXPECT_NE(fatal[0].source.find("reporting_test.cpp"), std::string::npos);
}

TEST_F(ReportingTest, AttributeValueConstructorsGiveKindIntegerTextAndTheirTrace) {
  struct Case {
    RemAttributeValue value;
    int kind;
    int integer;
    const char* text;
    const char* trace;
  };
  // Clears earlier records so that only the constructors in the table below leave traces. A braced
  // list is evaluated in order, so trace i belongs to case i.
  dml::dus::control::clearRecords();
  // Text values keep their whole text while the integer comes from the leading digits: "42abc"
  // gives 42 and "" gives 0. Enumeration values give their number and their enumerator's name.
  const Case cases[] = {
      {RemAttributeValue(-5), 0, -5, "-5", " Constructor(int) -5"},
      {RemAttributeValue("42abc"), 10, 42, "42abc", "Constructor (string) 42abc"},
      {RemAttributeValue(""), 10, 0, "", "Constructor (string) "},
      {RemAttributeValue(TONER_REPLACEMENT_LEVEL_EMPTY), 167, 3, "TONER_REPLACEMENT_LEVEL_EMPTY",
       "Constructor ( RemTonerReplacementLevelEnum )  3"},
      {RemAttributeValue(REM_DEATH_MENS_SWITCH_INACTIVE), 182, 1, "REM_DEATH_MENS_SWITCH_INACTIVE",
       "Constructor ( RemDeathMensSwitchEnum )  1"},
  };
  const auto traces = messagesOf(RecordKind::Trace, 3);
  // Stops the test on a mismatch, since the loop indexes traces by case number.
  ASSERT_EQ(traces.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].value.getKind(), cases[i].kind) << i;
    EXPECT_EQ(cases[i].value.getIntValue(), cases[i].integer) << i;
    EXPECT_EQ(cases[i].value.getText(), cases[i].text) << i;
    EXPECT_EQ(traces[i], cases[i].trace) << i;
  }

  dml::dus::control::clearRecords();
  // The single trace expected below is the conversion's, so stored() itself adds none at that
  // level, unlike the constructors above.
  EXPECT_EQ(static_cast<std::string>(RemAttributeValue::stored(10, 0, "Plain")), "Plain");
  EXPECT_EQ(messagesOf(RecordKind::Trace, 3), std::vector<std::string>{"typecast string Plain"});
}

TEST_F(ReportingTest, EnumerationNameOutsideTheEnumerationIsFatalWithPayloadZero) {
  try {
    // The cast forces in the value 3, which has no name to return; the fatal message must quote
    // that number.
    ToString(static_cast<RemDeathMensSwitchEnum>(3));
    FAIL() << "no error raised";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.payload(), 0);
  }
  const auto fatal = recordsOf(RecordKind::Fatal);
  ASSERT_EQ(fatal.size(), 1U);
  EXPECT_EQ(fatal[0].message, "Cannot convert 3");
  EXPECT_EQ(fatal[0].function, "ToString");
}

}  // namespace
}  // namespace vm::test
