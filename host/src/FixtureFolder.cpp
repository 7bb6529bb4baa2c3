// The fallback folder of model fixtures, found relative to the program.
#include "FixtureFolder.h"

#include <filesystem>

#include "ModuleLoader.h"

namespace vm::host {

std::string fixtureFolder() {
  return std::filesystem::path(besideExecutable(VM_INSTALLED_FIXTURE_DIR))
      .lexically_normal()
      .string();
}

}  // namespace vm::host
