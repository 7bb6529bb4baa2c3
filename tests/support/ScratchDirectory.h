#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

namespace vm::test {

// A fresh directory of its own under the system's temporary directory,
// removed with everything in it (read-only entries included) at the end.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const boost::filesystem::path& path() const { return mPath; }
  std::string operator/(const std::string& name) const { return (mPath / name).string(); }

 private:
  boost::filesystem::path mPath;
};

// Runs the test in the given directory and goes back to where it was: the
// module's marker directory is a relative name on this platform.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const boost::filesystem::path& directory);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  boost::filesystem::path mPrevious;
};

// Test files and directories with the given permission bits.
void writeFile(const boost::filesystem::path& path, unsigned mode = 0644);
void makeDirectory(const boost::filesystem::path& path, unsigned mode = 0755);
unsigned permissionsOf(const boost::filesystem::path& path);

}  // namespace vm::test
