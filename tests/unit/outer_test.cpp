// The guard of the module's state: given only while the calling thread holds the
// active-object lock, with a fatal report for each broken precondition.
#include <gtest/gtest.h>

#include <memory>

#include "SharedNames.h"
#include "StandIns.h"
#include "activeobject/ActiveObject.h"
#include "interfaces/active_object.h"
#include "vosk_morvek/FatalError.h"

namespace vm::test {
namespace {

using dml::dus::control::RecordKind;
using zel::dvcprx::vosk_morvek::FatalError;
using zel::iface::ao::IActiveObject;
using zel::iface::ao::IObjectFactory;
using zel::iface::ao::kUnboundReportLine;
using zel::iface::ao::kUnlockedReportLine;
using zel::iface::ao::Outer;

struct Guarded {
  // Appears in the reported function name, Outer<struct Guarded>::get.
  static constexpr const char* kOuterTypeName = "struct Guarded";
  int mValue = 7;
};

class OuterTest : public StandInTest {};

TEST_F(OuterTest, GivesTheStateOnlyWhileTheCallingThreadHoldsTheLock) {
  const auto object = IObjectFactory::GetObjectFactory()->createActiveObject("outer test");
  Outer<Guarded> outer(object);

  EXPECT_THROW(outer.get(), FatalError);

  IActiveObject::scoped_lock lock(object);
  EXPECT_EQ(outer.get().mValue, 7);
}

TEST_F(OuterTest, EachBrokenPreconditionMakesItsFatalErrorReport) {
  struct Case {
    bool bound;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {false, kUnboundReportLine, "The outer data is not associated with an active object."},
      {true, kUnlockedReportLine, "The active object must be locked to access its outer data."},
  };
  for (const auto& c : cases) {
    dml::dus::control::clearRecords();
    Outer<Guarded> outer(
        c.bound ? IObjectFactory::GetObjectFactory()->createActiveObject("outer test") : nullptr);

    EXPECT_THROW(outer.get(), FatalError);

    const auto fatal = recordsOf(RecordKind::Fatal);
    ASSERT_EQ(fatal.size(), 1U);
    EXPECT_EQ(fatal[0].message, c.message);
    EXPECT_EQ(fatal[0].line, c.line);
    EXPECT_EQ(fatal[0].source, "proglibs/interfaces/active_object");
    EXPECT_EQ(fatal[0].function, "zel::iface::ao::Outer<struct Guarded>::get");
    EXPECT_EQ(fatal[0].component, kComponent);
    EXPECT_EQ(fatal[0].severity, 1);
    EXPECT_EQ(fatal[0].code, 11504);
  }
}

}  // namespace
}  // namespace vm::test
