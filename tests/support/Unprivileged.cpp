// Handing trees to the unprivileged user, and dropping a child process to it.
#include "Unprivileged.h"

#if !defined(_WIN32)
#include <grp.h>
#include <unistd.h>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <stdexcept>

namespace vm::test {
namespace fs = boost::filesystem;

namespace {

void chownEntry(const fs::path& path, uid_t user) {
  if (::lchown(path.c_str(), user, user) != 0) {
    throw std::runtime_error("cannot hand over " + path.string());
  }
}

}  // namespace

void chownTree(const fs::path& root, uid_t user) {
  chownEntry(root, user);
  for (fs::recursive_directory_iterator entry(root), end; entry != end; ++entry) {
    chownEntry(entry->path(), user);
  }
}

bool becomeNobody() {
  // The user goes last: once setuid has given up root, the groups could no longer be changed.
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

}  // namespace vm::test
#endif
