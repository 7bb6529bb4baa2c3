// Scratch directories, working directories and test files for the
// file-system cases.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

namespace vm::test {

// A fresh directory of its own under the system's temporary directory,
// removed with everything in it (read-only entries included) at the end.
class ScratchDirectory {
 public:
  ScratchDirectory();
  // The same under another directory than the system's temporary one.
  explicit ScratchDirectory(const boost::filesystem::path& base);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const boost::filesystem::path& path() const { return mPath; }
  std::string operator/(const std::string& name) const { return (mPath / name).string(); }

 private:
  boost::filesystem::path mPath;
};

// Runs the test in the given directory and goes back to where it was: the
// module's marker directory is a relative name on POSIX. On Windows the
// marker is the real D:\manualfirmwareinstalled whatever the working
// directory, shared by every test (ctest serialises them with a resource
// lock), so it is removed before and after the test instead.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const boost::filesystem::path& directory);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  boost::filesystem::path mPrevious;
};

// Where the module's marker directory lands when the module runs in that
// working directory: inside it on POSIX, on drive D: on Windows.
boost::filesystem::path markerPathIn(const boost::filesystem::path& workingDirectory);

// Whether this system makes symbolic links: Windows needs a privilege for
// them, and Wine reports success without making one.
bool canMakeSymbolicLinks();

// Test files and directories with the given permission bits. On Windows only
// the owner's write bit counts: without it the entry is read-only.
void writeFile(const boost::filesystem::path& path, unsigned mode = 0644);
void makeDirectory(const boost::filesystem::path& path, unsigned mode = 0755);
void setPermissions(const boost::filesystem::path& path, unsigned mode);
// The entry's own permission bits (a link's, not its target's).
unsigned permissionsOf(const boost::filesystem::path& path);

}  // namespace vm::test
