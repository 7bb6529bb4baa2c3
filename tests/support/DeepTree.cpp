// Deep chains of directories, built and cleared by descriptors.
#include "DeepTree.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <set>
#include <string>

namespace vm::test {

namespace {
// With O_NOFOLLOW, a symbolic link standing in for a level fails to open instead of leading the
// chain elsewhere.
constexpr int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
}  // namespace

boost::filesystem::path quickTemporaryDirectory() {
  const boost::filesystem::path memory("/dev/shm");
  boost::system::error_code error;
  // The error code keeps a missing /dev/shm from throwing; it then counts as no directory.
  return boost::filesystem::is_directory(memory, error) && ::access(memory.c_str(), W_OK) == 0
             ? memory
             : boost::filesystem::temp_directory_path();
}

bool makeDirectoryChain(const boost::filesystem::path& top, std::size_t depth,
                        const std::string& name) {
  int directory = ::open(top.c_str(), kOpenDirectory);
  // Each parent is closed once its child is open, so at most two descriptors are held at any
  // depth. A refused step yields -1, which ends the loop and leaves the levels already made.
  for (std::size_t level = 0; directory >= 0 && level < depth; ++level) {
    const int next = ::mkdirat(directory, name.c_str(), 0700) == 0
                         ? ::openat(directory, name.c_str(), kOpenDirectory)
                         : -1;
    ::close(directory);
    directory = next;
  }
  if (directory < 0) {
    return false;
  }
  const int file = ::openat(directory, "deepest", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
  ::close(directory);
  return file >= 0 && ::close(file) == 0;
}

void removeChainLeftovers(const boost::filesystem::path& top) {
  boost::system::error_code error;
  // The link itself is examined, not its target, so a dangling link still counts as present.
  if (boost::filesystem::exists(boost::filesystem::symlink_status(top, error))) {
    const std::string command = "rm -rf '" + top.string() + "'";
    static_cast<void>(std::system(command.c_str()));
  }
}

// The limit is set where exactly `left` numbers below it are free: a test
// program may hold descriptors of high numbers with gaps below them.
FewDescriptorsLeft::FewDescriptorsLeft(rlim_t left) {
  ::getrlimit(RLIMIT_NOFILE, &mBefore);
  std::set<rlim_t> open;
  for (const boost::filesystem::directory_entry& entry :
       boost::filesystem::directory_iterator("/proc/self/fd")) {
    open.insert(std::stoul(entry.path().filename().string()));
  }
  rlim_t limit = 0;
  // With 0, 1, 2 and 5 open and `left` 3, the free numbers are 3, 4 and 6, so the limit ends at 7.
  for (rlim_t free = 0; free < left; ++limit) {
    free += open.count(limit) == 0 ? 1 : 0;
  }
  rlimit few = mBefore;
  // Only the soft limit changes; the hard limit stays, so the destructor can raise the soft one
  // again without privilege.
  few.rlim_cur = limit;
  mHeld = ::setrlimit(RLIMIT_NOFILE, &few) == 0;
}

FewDescriptorsLeft::~FewDescriptorsLeft() { ::setrlimit(RLIMIT_NOFILE, &mBefore); }

}  // namespace vm::test
#endif
