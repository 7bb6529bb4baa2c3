// The removal walk's primitives on POSIX: directory descriptors and their
// streams, one name at a time relative to them, never by path.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/core/noncopyable.hpp>
#include <boost/filesystem/exception.hpp>
#include <boost/system/error_code.hpp>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platformwalk.h"
#include "treewalk.h"

namespace zel::dvcprx::vosk_morvek::walk {
namespace {

namespace fs = boost::filesystem;

constexpr int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kWritableDirectory = S_IRWXU;
constexpr mode_t kWritableFile = S_IRUSR | S_IWUSR;

[[noreturn]] void fail(const char* operation, const fs::path& path) {
  throw fs::filesystem_error(operation, path,
                             boost::system::error_code(errno, boost::system::system_category()));
}

Failure failed(const char* operation) { return Failure{operation, errno}; }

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

using Entries = std::unique_ptr<DIR, int (*)(DIR*)>;

// A directory the walk holds: a level's stream, or the descriptor of the
// directory the top is in.
class PosixOpen : public IOpen {
 public:
  explicit PosixOpen(Entries entries) : mEntries(std::move(entries)) {}
  explicit PosixOpen(Descriptor descriptor) : mDescriptor(std::move(descriptor)) {}

  int descriptor() const { return mEntries ? ::dirfd(mEntries.get()) : mDescriptor.get(); }
  DIR* entries() const { return mEntries.get(); }

 private:
  Entries mEntries{nullptr, &::closedir};
  Descriptor mDescriptor{-1};
};

int descriptorOf(IOpen& open) { return static_cast<PosixOpen&>(open).descriptor(); }

Identity identityOf(const struct stat& status) {
  return Identity{static_cast<std::uint64_t>(status.st_dev),
                  static_cast<std::uint64_t>(status.st_ino)};
}

// The root of a mount, also a bind mount of a directory of the same device.
bool isMountRoot(int directory, const char* name, int flags) {
  struct statx status {};
  return ::statx(directory, name, flags | AT_NO_AUTOMOUNT, STATX_TYPE, &status) == 0 &&
         (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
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

// An opened directory's stream and what it is; the descriptor is closed when
// any of it fails.
Opened openedFrom(Descriptor directory, const char* openOperation) {
  Opened opened;
  struct stat status {};
  if (::fstat(directory.get(), &status) != 0) {
    opened.failure = failed(openOperation);
    return opened;
  }
  opened.identity = identityOf(status);
  opened.mountRoot = isMountRoot(directory.get(), "", AT_EMPTY_PATH);
  Entries entries(::fdopendir(directory.get()), &::closedir);
  if (!entries) {
    opened.failure = failed("fdopendir");
    return opened;
  }
  directory.release();
  opened.directory = std::make_unique<PosixOpen>(std::move(entries));
  return opened;
}

bool isDotOrDotDot(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

class PosixPrimitives : public IWalkPrimitives {
 public:
  Failure look(IOpen& directory, const Name& name, Entry& entry) override {
    struct stat status {};
    const int parent = descriptorOf(directory);
    if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return failed("fstatat");
    }
    entry.identity = identityOf(status);
    entry.links = static_cast<std::uint32_t>(status.st_nlink);
    if (S_ISLNK(status.st_mode)) {
      // Never re-permissioned: that would change its target.
      entry.kind = Kind::Link;
    } else if (S_ISDIR(status.st_mode)) {
      entry.kind = Kind::Directory;
      entry.mountRoot = isMountRoot(parent, name.c_str(), AT_SYMLINK_NOFOLLOW);
    } else {
      entry.kind = Kind::Other;
      entry.readOnly = true;
    }
    return {};
  }

  Opened openDirectory(IOpen& parent, const Name& name, Entry&) override {
    Descriptor directory(openDirectoryAt(descriptorOf(parent), name.c_str()));
    if (!directory) {
      Opened opened;
      opened.failure = failed("openat");
      return opened;
    }
    return openedFrom(std::move(directory), "fstat");
  }

  Failure makeDirectoryWritable(IOpen& directory) override {
    return ::fchmod(descriptorOf(directory), kWritableDirectory) == 0 ? Failure{}
                                                                      : failed("fchmod");
  }

  // Refused for a link swapped in since the look: the entry is then left.
  Failure makeWritable(IOpen& parent, const Name& name, Entry&) override {
    return ::fchmodat(descriptorOf(parent), name.c_str(), kWritableFile, AT_SYMLINK_NOFOLLOW) == 0
               ? Failure{}
               : failed("fchmodat");
  }

  Failure remove(IOpen& parent, const Name& name, Entry&) override {
    return ::unlinkat(descriptorOf(parent), name.c_str(), 0) == 0 ? Failure{} : failed("unlinkat");
  }

  // Unlinking needs no permission on the file itself.
  Failure removeAsItIs(IOpen& parent, const Name& name, Entry& entry) override {
    return remove(parent, name, entry);
  }

  Failure next(IOpen& directory, Name& name) override {
    DIR* const entries = static_cast<PosixOpen&>(directory).entries();
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(entries);
      if (entry == nullptr) {
        return errno == 0 ? Failure{} : failed("readdir");
      }
      if (!isDotOrDotDot(entry->d_name)) {
        name = entry->d_name;
        return {};
      }
    }
  }

  Failure removeDirectory(IOpen* parent, IOpen&, const Name& name) override {
    if (parent == nullptr) {
      return Failure{"unlinkat", EBADF};
    }
    return ::unlinkat(descriptorOf(*parent), name.c_str(), AT_REMOVEDIR) == 0 ? Failure{}
                                                                              : failed("unlinkat");
  }

  // Through the child's "..": whatever directory the child is in now.
  Opened reopenParent(IOpen& directory, const Identity&) override {
    Descriptor parent(::openat(descriptorOf(directory), "..", kOpenDirectory));
    if (!parent) {
      Opened opened;
      opened.failure = failed("openat");
      return opened;
    }
    return openedFrom(std::move(parent), "openat");
  }

  bool outOfDescriptors(int error) const override { return error == EMFILE || error == ENFILE; }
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

Opened openedOrFail(Descriptor directory, const fs::path& path) {
  Opened opened = openedFrom(std::move(directory), "fstat");
  if (opened.failure) {
    errno = opened.failure.error;
    fail(opened.failure.operation, path);
  }
  return opened;
}

}  // namespace

// The top directory is made writable like every entry below it: a read-only
// marker of the controller's own user still goes.
void removeTree(const fs::path& given) {
  const fs::path path = withoutTrailingDot(given);
  PosixOpen parent(openParent(path));
  const std::string name = path.filename().string();
  Descriptor directory(openDirectoryAt(parent.descriptor(), name.c_str()));
  if (!directory) {
    fail("open", path);
  }
  if (::fchmod(directory.get(), kWritableDirectory) != 0) {
    fail("fchmod", path);
  }
  PosixPrimitives primitives;
  TreeWalk(primitives, path, &parent, true).run(name, openedOrFail(std::move(directory), path));
}

void emptyTree(const fs::path& path) {
  Descriptor directory(::open(path.c_str(), kOpenDirectory));
  if (!directory) {
    // Missing, not a directory, or a link: nothing of the tree to empty.
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
      return;
    }
    fail("open", path);
  }
  PosixPrimitives primitives;
  TreeWalk(primitives, path, nullptr, false).run(Name(), openedOrFail(std::move(directory), path));
}

void removeEntryAt(const fs::path& given) {
  const fs::path path = withoutTrailingDot(given);
  PosixOpen parent(openParent(path));
  PosixPrimitives primitives;
  TreeWalk(primitives, path, &parent, true).removeEntry(parent, path.filename().string());
}

}  // namespace zel::dvcprx::vosk_morvek::walk
