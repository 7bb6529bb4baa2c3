// The directory helpers: existence, creation and removal; every error ends in
// a trace.

#include "fileutils.h"

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/file_status.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>
#include <cerrno>
#include <exception>
#include <string>

#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/core/noncopyable.hpp>
#include <cstring>
#include <memory>
#include <utility>
#endif

#include "interfaces/reporting.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

namespace fs = boost::filesystem;

constexpr const char* kSourceName = "dvcprx/morvek/dvcstatus/vosk_morvek/fileutils/src/fileutils";

#define FILEUTILS_FUNCTION(name) "zel::dvcprx::vosk_morvek::" #name

// A link in the place of an entry. Boost reports a Windows junction as a
// symbolic link and any other reparse point as a reparse file; each is
// removed as itself, never entered.
bool isLink(const fs::file_status& status) {
  return fs::is_symlink(status) || status.type() == fs::reparse_file;
}

// existsDir counts a marker that is a link to a directory, so removing the
// marker must make it go: the link goes, what it points to stays.
void removeLinkToDirectory(const fs::path& path) {
  if (!fs::is_directory(fs::status(path))) {
    return;
  }
  fs::remove(path);
  VM_TRACE3(VM_SITE(FILEUTILS_FUNCTION(removeDir)),
            "Path: [%s] is a link to a directory: the link removed, its target kept",
            path.string().c_str());
}

#if defined(_WIN32)

// Boost opens every entry as a handle relative to its directory's handle,
// with reparse points opened as themselves, and clears the read-only
// attribute through that handle before it removes the entry.
void removeTree(const fs::path& path) { fs::remove_all(path); }

#else

// The walk below the directory it was given goes by descriptors, one name at
// a time, never by path: a name swapped for a link while the walk runs is
// removed as that link or refused, and nothing outside the tree is reached.
constexpr int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kWritableDirectory = S_IRWXU;
constexpr mode_t kWritableFile = S_IRUSR | S_IWUSR;

[[noreturn]] void fail(const char* operation, const fs::path& path) {
  throw fs::filesystem_error(operation, path,
                             boost::system::error_code(errno, boost::system::system_category()));
}

class Descriptor : private boost::noncopyable {
 public:
  explicit Descriptor(int descriptor) : mDescriptor(descriptor) {}
  Descriptor(Descriptor&& other) noexcept : mDescriptor(std::exchange(other.mDescriptor, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (mDescriptor >= 0) {
      ::close(mDescriptor);
    }
  }

  explicit operator bool() const { return mDescriptor >= 0; }
  int get() const { return mDescriptor; }
  int release() { return std::exchange(mDescriptor, -1); }

 private:
  int mDescriptor;
};

// "a/b/" and "a/b/." name the directory "b" in "a".
fs::path withoutTrailingDot(const fs::path& path) {
  return path.filename() == "." && path.has_parent_path() ? path.parent_path() : path;
}

// The directory the path's last name is in. Links on the way there are the
// system's own layout and are followed; only the last name is the tree's.
Descriptor openParent(const fs::path& path) {
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  Descriptor directory(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory) {
    fail("open", parent);
  }
  return directory;
}

// Opens the directory of that name itself, never a link standing there. A
// directory that even its owner may not read is made accessible first,
// again without following a link.
int openDirectoryAt(int parent, const char* name) {
  int directory = ::openat(parent, name, kOpenDirectory);
  if (directory < 0 && errno == EACCES &&
      ::fchmodat(parent, name, kWritableDirectory, AT_SYMLINK_NOFOLLOW) == 0) {
    directory = ::openat(parent, name, kOpenDirectory);
  }
  return directory;
}

void removeNodeAt(int parent, const char* name, const fs::path& path);

void traceNotWritable(const fs::path& path, int error) {
  VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(removeNode)), "ERROR: [path=%s] [errno=%d]",
            path.string().c_str(), error);
}

bool isDotOrDotDot(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

void emptyDirAt(Descriptor directory, const fs::path& path) {
  try {
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(directory.get()), &::closedir);
    if (!entries) {
      fail("fdopendir", path);
    }
    directory.release();
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(entries.get());
      if (entry == nullptr) {
        if (errno != 0) {
          fail("readdir", path);
        }
        return;
      }
      if (!isDotOrDotDot(entry->d_name)) {
        removeNodeAt(::dirfd(entries.get()), entry->d_name, path / entry->d_name);
      }
    }
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(emptyDir)), "ERROR: [%s]", error.what());
  }
}

// Empties the directory already opened and made writable, then removes its name.
void removeOpenedDir(int parent, const char* name, Descriptor directory, const fs::path& path) {
  try {
    emptyDirAt(std::move(directory), path);
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) {
      fail("unlinkat", path);
    }
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(removeDir)), "ERROR: [%s]", error.what());
  }
}

void removeNodeAt(int parent, const char* name, const fs::path& path) {
  try {
    struct stat entry {};
    if (::fstatat(parent, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      fail("fstatat", path);
    }
    if (S_ISLNK(entry.st_mode)) {
      // Not re-permissioned: that would change its target.
      if (::unlinkat(parent, name, 0) != 0) {
        fail("unlinkat", path);
      }
      return;
    }
    if (S_ISDIR(entry.st_mode)) {
      Descriptor directory(openDirectoryAt(parent, name));
      if (!directory || ::fchmod(directory.get(), kWritableDirectory) != 0) {
        traceNotWritable(path, errno);
        return;
      }
      removeOpenedDir(parent, name, std::move(directory), path);
      return;
    }
    // Refused for a link swapped in since the look above: the entry is then left.
    if (::fchmodat(parent, name, kWritableFile, AT_SYMLINK_NOFOLLOW) != 0) {
      traceNotWritable(path, errno);
      return;
    }
    if (::unlinkat(parent, name, 0) != 0) {
      fail("unlinkat", path);
    }
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(removeNode)), "ERROR: [%s]", error.what());
  }
}

// The top directory is made writable like every entry below it: a read-only
// marker of the controller's own user still goes.
void removeTree(const fs::path& given) {
  const fs::path path = withoutTrailingDot(given);
  const Descriptor parent = openParent(path);
  const std::string name = path.filename().string();
  Descriptor directory(openDirectoryAt(parent.get(), name.c_str()));
  if (!directory) {
    fail("open", path);
  }
  if (::fchmod(directory.get(), kWritableDirectory) != 0) {
    fail("fchmod", path);
  }
  removeOpenedDir(parent.get(), name.c_str(), std::move(directory), path);
}

#endif

}  // namespace

bool existsDir(const std::string& path) {
  try {
    return fs::is_directory(fs::status(fs::path(path)));
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(existsDir)), "ERROR: [%s]", error.what());
    return false;
  }
}

void createDir(const std::string& path) {
  try {
    const fs::path directory(path);
    if (fs::is_directory(fs::status(directory))) {
      VM_TRACE3(VM_SITE(FILEUTILS_FUNCTION(createDir)), "Path: [%s] already exists", path.c_str());
      return;
    }
    VM_TRACE3(VM_SITE(FILEUTILS_FUNCTION(createDir)), "Path: [%s] being created", path.c_str());
    fs::create_directory(directory);
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(createDir)), "ERROR: [%s]", error.what());
  }
}

void removeDir(const std::string& path) { removeDir(fs::path(path)); }

void removeDir(const fs::path& path) {
  try {
    const fs::file_status own = fs::symlink_status(path);
    if (isLink(own)) {
      removeLinkToDirectory(path);
      return;
    }
    if (fs::is_directory(own)) {
      removeTree(path);
    }
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(removeDir)), "ERROR: [%s]", error.what());
  }
}

#if defined(_WIN32)

void emptyDir(const fs::path& path) {
  try {
    if (!fs::is_directory(fs::symlink_status(path))) {
      return;
    }
    for (fs::directory_iterator entry(path), end; entry != end; ++entry) {
      removeNode(entry->path());
    }
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(emptyDir)), "ERROR: [%s]", error.what());
  }
}

void removeNode(const fs::path& path) {
  try {
    if (fs::is_directory(fs::symlink_status(path))) {
      removeTree(path);
      return;
    }
    fs::remove(path);
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(removeNode)), "ERROR: [%s]", error.what());
  }
}

#else

void emptyDir(const fs::path& path) {
  try {
    Descriptor directory(::open(path.c_str(), kOpenDirectory));
    if (!directory) {
      // Missing, not a directory, or a link: nothing of the tree to empty.
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
        return;
      }
      fail("open", path);
    }
    emptyDirAt(std::move(directory), path);
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(emptyDir)), "ERROR: [%s]", error.what());
  }
}

void removeNode(const fs::path& given) {
  try {
    const fs::path path = withoutTrailingDot(given);
    const Descriptor parent = openParent(path);
    removeNodeAt(parent.get(), path.filename().c_str(), path);
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(removeNode)), "ERROR: [%s]", error.what());
  }
}

#endif

}  // namespace zel::dvcprx::vosk_morvek
