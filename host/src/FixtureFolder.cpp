// The fallback folder of model fixtures: the installed one, else the build's.
#include "FixtureFolder.h"

#include <filesystem>
#include <system_error>

#include "ModuleLoader.h"

namespace vm::host {

std::string fixtureFolder() {
  namespace fs = std::filesystem;
  const auto installed = fs::path(besideExecutable(VM_INSTALLED_FIXTURE_DIR)).lexically_normal();
  std::error_code error;
  if (fs::is_directory(installed, error)) {
    return installed.string();
  }
  return VM_FIXTURE_DIR;
}

}  // namespace vm::host
