// Where the simulator looks for the module when it is given none: beside
// itself (the build tree), else in the installed library folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ModuleLoader.h"

namespace vm::host {
namespace {

namespace fs = std::filesystem;

TEST(ModuleLoaderTest, TheDefaultModuleIsTheOneBesideTheProgramWhenThereIsOne) {
  // The test program lies in the build's program folder, beside its own file.
  const auto program = fs::path(besideExecutable("x")).parent_path();
  const auto self = fs::directory_iterator(program)->path().filename().string();
  EXPECT_EQ(defaultModule(self, "../lib"), besideExecutable(self));
}

TEST(ModuleLoaderTest, WithoutOneBesideItTheDefaultModuleIsInTheLibraryFolder) {
  const auto program = fs::path(besideExecutable("x")).parent_path();
  const std::string missing = "no-such-module.so";
  EXPECT_EQ(fs::path(defaultModule(missing, "../lib")),
            (program.parent_path() / "lib" / missing).lexically_normal());
  EXPECT_EQ(fs::path(defaultModule(missing, "")), (program / missing).lexically_normal());
}

}  // namespace
}  // namespace vm::host
