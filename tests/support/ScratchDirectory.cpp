// Scratch and working directories, and files with given permissions.
#include "ScratchDirectory.h"

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <stdexcept>

#include "SharedNames.h"

namespace vm::test {
namespace fs = boost::filesystem;

namespace {

// Lets the removal into every directory of the tree; links are not followed.
void makeTreeRemovable(const fs::path& root) {
  // Errors are dropped throughout: this is best-effort preparation for a removal that runs from
  // destructors.
  boost::system::error_code ignored;
  fs::permissions(root, fs::owner_all | fs::add_perms, ignored);
  for (fs::recursive_directory_iterator entry(root, ignored), end; entry != end;
       entry.increment(ignored)) {
    // The entry's own status is read, so a link counts as neither directory nor file and its
    // target, perhaps outside the tree, keeps its permissions. A directory gets its bits before
    // increment() descends into it, which needs them.
    const fs::file_status status = entry->symlink_status(ignored);
    if (fs::is_directory(status) || fs::is_regular_file(status)) {
      fs::permissions(entry->path(), fs::owner_all | fs::add_perms, ignored);
    }
  }
}

void removeTree(const fs::path& root) {
  makeTreeRemovable(root);
  boost::system::error_code ignored;
  fs::remove_all(root, ignored);
}

#if defined(_WIN32)
const fs::path kDriveMarker(kMarker);
#endif

}  // namespace

ScratchDirectory::ScratchDirectory() : ScratchDirectory(fs::temp_directory_path()) {}

ScratchDirectory::ScratchDirectory(const fs::path& base) {
  // create_directory reports an existing directory as not created, so a name
  // that is already taken is never shared.
  do {
    mPath = base / fs::unique_path("vosk-remaccess-%%%%-%%%%-%%%%");
  } while (!fs::create_directory(mPath));
  // Replaces whatever the umask left with exactly 0700.
  fs::permissions(mPath, fs::owner_all);
}

ScratchDirectory::~ScratchDirectory() { removeTree(mPath); }

// The previous directory is recorded in the initializer, before the change below, so that the
// destructor can return to it.
WorkingDirectory::WorkingDirectory(const fs::path& directory) : mPrevious(fs::current_path()) {
  fs::current_path(directory);
#if defined(_WIN32)
  removeTree(kDriveMarker);
#endif
}

WorkingDirectory::~WorkingDirectory() {
#if defined(_WIN32)
  removeTree(kDriveMarker);
#endif
  // The error code overload keeps a failed return from throwing out of the destructor.
  boost::system::error_code ignored;
  fs::current_path(mPrevious, ignored);
}

fs::path markerPathIn(const fs::path& workingDirectory) {
#if defined(_WIN32)
  static_cast<void>(workingDirectory);
  return kDriveMarker;
#else
  return workingDirectory / kMarker;
#endif
}

bool canMakeSymbolicLinks() {
  const ScratchDirectory probe;
  boost::system::error_code error;
  fs::create_directory_symlink(probe.path(), probe.path() / "link", error);
  // The link itself is examined as well as the error, since a call that reports success may have
  // made nothing. The probe directory takes the link with it when it goes.
  return !error && fs::is_symlink(fs::symlink_status(probe.path() / "link", error));
}

void writeFile(const fs::path& path, unsigned mode) {
  // The temporary stream is closed at the end of this statement, so the content is written before
  // a read-only mode such as 0444 applies.
  std::ofstream(path.string()) << "content of " << path.filename().string() << '\n';
  setPermissions(path, mode);
}

void makeDirectory(const fs::path& path, unsigned mode) {
  if (!fs::create_directory(path)) {
    throw std::runtime_error("already there: " + path.string());
  }
  setPermissions(path, mode);
}

void setPermissions(const fs::path& path, unsigned mode) {
  // Without add_perms or remove_perms the given bits replace the old ones.
  fs::permissions(path, static_cast<fs::perms>(mode));
}

unsigned permissionsOf(const fs::path& path) {
  // The mask keeps the nine read, write and execute bits plus set-user-ID, set-group-ID and
  // sticky.
  return static_cast<unsigned>(fs::symlink_status(path).permissions()) & 07777U;
}

}  // namespace vm::test
