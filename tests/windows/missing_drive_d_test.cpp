// Run in a Wine prefix that has no drive D:, as on a controller without that
// drive: the marker directory "D:\manualfirmwareinstalled" cannot be reached.
// The directory utilities must end every failure in its trace, never in an
// exception, and the policy change must still be reported.

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <string>

#include "SharedNames.h"
#include "StandIns.h"
#include "fileutils.h"

namespace vm::test {
namespace {

namespace fileutils = zel::dvcprx::vosk_morvek;
using dml::dus::control::RecordKind;

class MissingDriveDTest : public StandInTest {};

TEST_F(MissingDriveDTest, CreatingTheMarkerFailsAndIsTraced) {
  ASSERT_FALSE(boost::filesystem::exists("D:\\")) << "this test needs a system without drive D:";

  fileutils::createDir(kMarker);

  const auto traces = recordsOf(RecordKind::Trace, "::createDir");
  ASSERT_EQ(traces.size(), 2U);
  EXPECT_EQ(traces[0].level, 3);
  EXPECT_EQ(traces[0].message, std::string("Path: [") + kMarker + "] being created");
  EXPECT_EQ(traces[1].level, 2);
  EXPECT_EQ(traces[1].message.rfind("ERROR: [", 0), 0U) << traces[1].message;
}

TEST_F(MissingDriveDTest, TheMarkerIsNotThereAndRemovingItDoesNothing) {
  EXPECT_FALSE(fileutils::existsDir(kMarker));
  fileutils::removeDir(std::string(kMarker));
  fileutils::emptyDir(boost::filesystem::path(kMarker));

  // A missing path is no error: nothing to trace.
  EXPECT_TRUE(recordsOf(RecordKind::Trace).empty());
}

}  // namespace
}  // namespace vm::test
