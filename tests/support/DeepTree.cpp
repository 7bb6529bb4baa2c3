// Deep chains of directories, built and cleared by descriptors.
#include "DeepTree.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cstdlib>

namespace vm::test {

namespace {
constexpr int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
}  // namespace

boost::filesystem::path quickTemporaryDirectory() {
  const boost::filesystem::path memory("/dev/shm");
  boost::system::error_code error;
  return boost::filesystem::is_directory(memory, error) && ::access(memory.c_str(), W_OK) == 0
             ? memory
             : boost::filesystem::temp_directory_path();
}

bool makeDirectoryChain(const boost::filesystem::path& top, std::size_t depth,
                        const std::string& name) {
  int directory = ::open(top.c_str(), kOpenDirectory);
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
  if (boost::filesystem::exists(boost::filesystem::symlink_status(top, error))) {
    const std::string command = "rm -rf '" + top.string() + "'";
    static_cast<void>(std::system(command.c_str()));
  }
}

}  // namespace vm::test
#endif
