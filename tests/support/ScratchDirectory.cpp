/*
 * Builds directory trees with chosen permission bits for tests and puts the surroundings back
 * through destructors. A directory that cannot be set up raises an exception, while the
 * destructors discard errors because cleanup must not throw. A WorkingDirectory inside a
 * ScratchDirectory belongs after it in the same scope, so that the process leaves the tree before
 * it is removed.
 */
#include "ScratchDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vm::test {
namespace fs = boost::filesystem;

namespace {

void check(int result, const std::string& what) {
  if (result != 0) {
    throw std::system_error(errno, std::generic_category(), what);
  }
}

// Lets the removal into every directory of the tree; links are not followed.
void makeTreeRemovable(const fs::path& root) {
  boost::system::error_code ignored;
  ::chmod(root.c_str(), S_IRWXU);
  // Each directory gets its rights before increment descends into it, so even one of mode 0 can be
  // opened when its turn comes.
  for (fs::recursive_directory_iterator entry(root, ignored), end; entry != end;
       entry.increment(ignored)) {
    if (fs::is_directory(entry->symlink_status(ignored))) {
      ::chmod(entry->path().c_str(), S_IRWXU);
    }
  }
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (fs::temp_directory_path() / "vosk-remaccess-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp rewrites the X characters in place, so it needs a writable buffer with its own
  // terminator.
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  mPath = buffer.data();
}

ScratchDirectory::~ScratchDirectory() {
  makeTreeRemovable(mPath);
  boost::system::error_code ignored;
  fs::remove_all(mPath, ignored);
}

WorkingDirectory::WorkingDirectory(const fs::path& directory) : mPrevious(fs::current_path()) {
  fs::current_path(directory);
}

WorkingDirectory::~WorkingDirectory() {
  boost::system::error_code ignored;
  fs::current_path(mPrevious, ignored);
}

void writeFile(const fs::path& path, unsigned mode) {
  std::ofstream(path.string()) << "content of " << path.filename().string() << '\n';
  // The temporary stream is closed by now, so a read-only mode cannot block the writing of the
  // content.
  check(::chmod(path.c_str(), mode), "chmod " + path.string());
}

void makeDirectory(const fs::path& path, unsigned mode) {
  check(::mkdir(path.c_str(), S_IRWXU), "mkdir " + path.string());
  // The umask can strip bits from the mode given to mkdir; chmod sets them exactly.
  check(::chmod(path.c_str(), mode), "chmod " + path.string());
}

unsigned permissionsOf(const fs::path& path) {
  struct stat status {};
  check(::lstat(path.c_str(), &status), "lstat " + path.string());
  // Drops the file type bits: 0100644 becomes 0644.
  return status.st_mode & 07777U;
}

}  // namespace vm::test
