// The simulator's output-path rules on arbitrary names, in a scratch folder
// of their own: the first byte chooses what stands at the name (nothing, a
// file, a folder, a link to a file, a link to a folder, a link that leads
// nowhere), the rest is the name. The check before a run and the write after
// it agree: a name the check accepts is written whole (through a link, to
// what it leads to), one it refuses is refused by the write too and left as
// it was, and nothing is left beside the target nor changed elsewhere. Any
// other outcome, or a crash, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "OutputFiles.h"
#include "OutputTargets.h"

namespace {

namespace fs = std::filesystem;

enum class Standing { Nothing, File, Folder, LinkToFile, LinkToFolder, DanglingLink, Kinds };

// A folder of its own, removed when the fuzzer ends.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "fuzz-output-path-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    mPath = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(mPath, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& path() const { return mPath; }

 private:
  fs::path mPath;
};

const fs::path& scratch() {
  static const Scratch folder;
  return folder.path();
}

// The folder emptied, and what the case needs beside its name: a file and a
// folder that links may lead to.
void prepare() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(scratch())) {
    fs::remove_all(entry.path(), ignored);
  }
  std::ofstream(scratch() / "..aim") << "aim";
  fs::create_directory(scratch() / "..aim-folder");
}

// False when the system refuses to make it (a name too long, say).
bool place(Standing standing, const fs::path& at) {
  std::error_code error;
  switch (standing) {
    case Standing::Nothing:
    case Standing::Kinds:
      return true;
    case Standing::File:
      return static_cast<bool>(std::ofstream(at) << "old");
    case Standing::Folder:
      return fs::create_directory(at, error);
    case Standing::LinkToFile:
      fs::create_symlink(scratch() / "..aim", at, error);
      break;
    case Standing::LinkToFolder:
      fs::create_symlink(scratch() / "..aim-folder", at, error);
      break;
    case Standing::DanglingLink:
      fs::create_symlink(scratch() / "..nowhere", at, error);
      break;
  }
  return !error;
}

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in the folder besides the two aims and the target.
std::size_t othersBeside(const fs::path& target) {
  std::size_t others = 0;
  for (const auto& entry : fs::directory_iterator(scratch())) {
    const auto name = entry.path().filename();
    if (name != "..aim" && name != "..aim-folder" && name != target.filename()) {
      ++others;
    }
  }
  return others;
}

bool accepted(void (*attempt)(const std::string&), const std::string& path) {
  try {
    attempt(path);
    return true;
  } catch (const vm::host::OutputError&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const auto standing = static_cast<Standing>(data[0] % static_cast<int>(Standing::Kinds));
  std::string name(reinterpret_cast<const char*>(data) + 1, size - 1);
  // One name in the folder: no separator, no NUL, not "." or "..", and not
  // the aims'.
  for (char& character : name) {
    character = character == '/' || character == '\0' ? '_' : character;
  }
  if (name == "." || name == ".." || name.rfind("..aim", 0) == 0 || name == "..nowhere") {
    return 0;
  }
  prepare();
  const fs::path target = scratch() / name;
  if (!place(standing, target)) {
    return 0;
  }
  const bool checked =
      accepted([](const std::string& path) { vm::host::checkOutputTarget(path); }, target);
  const bool written =
      accepted([](const std::string& path) { vm::host::writeOutputFile(path, "report"); }, target);
  const bool throughLink = standing == Standing::LinkToFile;
  const bool kept = standing != Standing::File || contentOf(target) == (written ? "report" : "old");
  if (checked != written || othersBeside(target) != 0 || !kept ||
      (written && contentOf(throughLink ? scratch() / "..aim" : target) != "report") ||
      contentOf(scratch() / "..aim") != (written && throughLink ? "report" : "aim") ||
      !fs::is_empty(scratch() / "..aim-folder")) {
    __builtin_trap();
  }
  return 0;
}
