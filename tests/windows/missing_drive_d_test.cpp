// Run in a Wine prefix that has no drive D:, as on a controller without that
// drive: the marker directory "D:\manualfirmwareinstalled" cannot be reached,
// and every directory call on it must end in an error code, not in an
// exception or a crash.

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/system/error_code.hpp>

namespace vm::test {
namespace {

namespace fs = boost::filesystem;

const fs::path kMarker("D:\\manualfirmwareinstalled");

TEST(MissingDriveDTest, MarkerDirectoryCallsFailWithAnErrorCode) {
  boost::system::error_code error;
  EXPECT_FALSE(fs::is_directory(kMarker, error));

  // The exact code differs between Wine and Windows (file or path not found).
  EXPECT_FALSE(fs::create_directory(kMarker, error));
  EXPECT_TRUE(error.failed());

  error.clear();
  fs::remove_all(kMarker, error);
  EXPECT_FALSE(fs::exists(kMarker));
}

}  // namespace
}  // namespace vm::test
