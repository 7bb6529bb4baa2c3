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
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>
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
// attribute through that handle before it removes the entry. It recurses
// once per level, 176 bytes of stack a level in the 32-bit build: a 2 MiB
// thread stack holds about 11,900 levels, fewer than path calls can make
// (about 16,383) and far fewer than handle-relative creation can (no limit).
// docs/architecture.md has the figures.
void removeTree(const fs::path& path) { fs::remove_all(path); }

#else

// The walk below the directory it was given goes by descriptors, one name at
// a time, never by path: a name swapped for a link while the walk runs is
// removed as that link or refused, and nothing outside the tree is reached.
constexpr int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kWritableDirectory = S_IRWXU;
constexpr mode_t kWritableFile = S_IRUSR | S_IWUSR;

// The walk keeps the streams of at most this many levels open, the nearest
// ones; a level farther up is read again through ".." from its child when the
// walk comes back to it. Whoever writes into the tree chooses its depth, so
// neither descriptors nor stack may grow with it.
constexpr std::size_t kOpenLevels = 16;

[[noreturn]] void fail(const char* operation, const fs::path& path) {
  throw fs::filesystem_error(operation, path,
                             boost::system::error_code(errno, boost::system::system_category()));
}

// The text the failed call would carry as a filesystem_error.
std::string describeFailure(const char* operation, const fs::path& path, int error) {
  return fs::filesystem_error(operation, path,
                              boost::system::error_code(error, boost::system::system_category()))
      .what();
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

using Entries = std::unique_ptr<DIR, int (*)(DIR*)>;

// The stream over an opened directory; empty when fdopendir fails, the
// descriptor then closed.
Entries streamOf(Descriptor directory) {
  Entries entries(::fdopendir(directory.get()), &::closedir);
  if (entries) {
    directory.release();
  }
  return entries;
}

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

bool isDotOrDotDot(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The path of an entry, built only when a trace needs it.
using PathOf = std::function<fs::path()>;

void traceNotWritable(const PathOf& path, int error) {
  VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(removeNode)), "ERROR: [path=%s] [errno=%d]",
            path().string().c_str(), error);
}

void traceEntryFailure(const char* operation, const PathOf& path, int error) {
  VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(removeNode)), "ERROR: [%s]",
            describeFailure(operation, path(), error).c_str());
}

// What became of one entry: removed, left where it is (traced), or a
// directory opened and made writable, to be emptied and then removed.
struct EntryOutcome {
  bool left = false;
  Descriptor directory{-1};
};

EntryOutcome keep() {
  EntryOutcome outcome;
  outcome.left = true;
  return outcome;
}

EntryOutcome unlinkEntry(int parent, const char* name, const PathOf& path) {
  if (::unlinkat(parent, name, 0) != 0) {
    traceEntryFailure("unlinkat", path, errno);
    return keep();
  }
  return {};
}

EntryOutcome removeUnlessDirectory(int parent, const char* name, const PathOf& path) {
  struct stat entry {};
  if (::fstatat(parent, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    traceEntryFailure("fstatat", path, errno);
    return keep();
  }
  if (S_ISLNK(entry.st_mode)) {
    // Not re-permissioned: that would change its target.
    return unlinkEntry(parent, name, path);
  }
  if (S_ISDIR(entry.st_mode)) {
    Descriptor directory(openDirectoryAt(parent, name));
    if (!directory || ::fchmod(directory.get(), kWritableDirectory) != 0) {
      traceNotWritable(path, errno);
      return keep();
    }
    return EntryOutcome{false, std::move(directory)};
  }
  // Refused for a link swapped in since the look above: the entry is then left.
  if (::fchmodat(parent, name, kWritableFile, AT_SYMLINK_NOFOLLOW) != 0) {
    traceNotWritable(path, errno);
    return keep();
  }
  return unlinkEntry(parent, name, path);
}

// One directory of the walk: its name in the level above, its identity as
// seen on the way down, and its stream while it is one of the nearest levels.
struct Level {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
  Entries entries{nullptr, &::closedir};
  // Entries tried and left here, skipped when the level is read again.
  std::set<std::string> left;
  bool ended = false;  // its listing failed: the rest of it is not visited
};

// Empties a directory depth first without recursion: a stack of levels, each
// holding a name and an identity, and the streams of the nearest levels only.
// A level whose stream was closed is re-opened through ".." from its child and
// must be the directory seen on the way down; if it is not, the tree was moved
// under the walk, and the walk stops there.
class TreeRemoval : private boost::noncopyable {
 public:
  // The top is removed from topParent after it is emptied; with no parent
  // (-1) it stays.
  TreeRemoval(fs::path top, int topParent) : mTop(std::move(top)), mTopParent(topParent) {}

  void run(const std::string& topName, Descriptor top) {
    enter(topName, std::move(top));
    while (!mLevels.empty()) {
      if (!step()) {
        return;
      }
    }
  }

 private:
  // One entry of the nearest level handled, or the level left when it has no
  // more; false when the walk cannot go on.
  bool step() {
    Level& level = mLevels.back();
    const char* const name = nextEntry(level);
    if (name == nullptr) {
      return leaveLevel();
    }
    const std::string entry(name);
    EntryOutcome outcome = removeUnlessDirectory(::dirfd(level.entries.get()), entry.c_str(),
                                                 [this, &entry] { return pathOf(entry); });
    if (outcome.left) {
      level.left.insert(entry);
    } else if (outcome.directory) {
      enter(entry, std::move(outcome.directory));
    }
    return true;
  }

  const char* nextEntry(Level& level) {
    if (!level.entries || level.ended) {
      return nullptr;
    }
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(level.entries.get());
      if (entry == nullptr) {
        if (errno != 0) {
          traceListingFailure("readdir", errno);
          level.ended = true;
        }
        return nullptr;
      }
      if (!isDotOrDotDot(entry->d_name) && level.left.count(entry->d_name) == 0) {
        return entry->d_name;
      }
    }
  }

  void enter(const std::string& name, Descriptor directory) {
    if (mLevels.size() - mFirstOpen >= kOpenLevels) {
      mLevels[mFirstOpen].entries.reset();
      ++mFirstOpen;
    }
    struct stat identity {};
    const bool known = ::fstat(directory.get(), &identity) == 0;
    const int error = errno;
    mLevels.emplace_back();
    Level& level = mLevels.back();
    level.name = name;
    level.device = identity.st_dev;
    level.inode = identity.st_ino;
    if (!known) {
      traceListingFailure("fstat", error);
      return;
    }
    level.entries = streamOf(std::move(directory));
    if (!level.entries) {
      traceListingFailure("fdopendir", errno);
    }
  }

  // The nearest level is empty: it goes, and the walk goes on one level up.
  bool leaveLevel() {
    if (mLevels.size() == 1) {
      mLevels.pop_back();
      if (mTopParent >= 0) {
        removeTop();
      }
      return false;
    }
    if (mLevels.size() - 2 < mFirstOpen && !reopenParent()) {
      return false;
    }
    const std::string name = std::move(mLevels.back().name);
    mLevels.pop_back();
    Level& parent = mLevels.back();
    if (!removeEmptied(::dirfd(parent.entries.get()), name)) {
      parent.left.insert(name);
    }
    return true;
  }

  bool removeEmptied(int parent, const std::string& name) {
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) {
      return true;
    }
    traceRemovalFailure(describeFailure("unlinkat", pathOf(name), errno));
    return false;
  }

  void removeTop() {
    if (::unlinkat(mTopParent, mTop.filename().c_str(), AT_REMOVEDIR) != 0) {
      traceRemovalFailure(describeFailure("unlinkat", mTop, errno));
    }
  }

  // The level above the nearest one, read again from its start through the
  // child's "..", once it has proved to be the directory seen on the way down.
  bool reopenParent() {
    const std::size_t index = mLevels.size() - 2;
    Level& parent = mLevels[index];
    Descriptor directory(::openat(::dirfd(mLevels.back().entries.get()), "..", kOpenDirectory));
    struct stat identity {};
    if (!directory || ::fstat(directory.get(), &identity) != 0) {
      traceRemovalFailure(describeFailure("openat", pathOfLevel(index + 1) / "..", errno));
      return false;
    }
    if (identity.st_dev != parent.device || identity.st_ino != parent.inode) {
      traceRemovalFailure("Path: [" + pathOfLevel(index + 1).string() +
                          "] was moved out of its directory during the removal: the removal "
                          "stops there");
      return false;
    }
    parent.entries = streamOf(std::move(directory));
    if (!parent.entries) {
      traceRemovalFailure(describeFailure("fdopendir", pathOfLevel(index), errno));
      return false;
    }
    mFirstOpen = index;
    return true;
  }

  void traceListingFailure(const char* operation, int error) {
    VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(emptyDir)), "ERROR: [%s]",
              describeFailure(operation, pathOfLevel(mLevels.size() - 1), error).c_str());
  }

  static void traceRemovalFailure(const std::string& text) {
    VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(removeDir)), "ERROR: [%s]", text.c_str());
  }

  // The path of the level of that index (0: the top).
  fs::path pathOfLevel(std::size_t index) const {
    fs::path path = mTop;
    for (std::size_t level = 1; level <= index; ++level) {
      path /= mLevels[level].name;
    }
    return path;
  }

  fs::path pathOf(const std::string& entry) const {
    return pathOfLevel(mLevels.size() - 1) / entry;
  }

  const fs::path mTop;
  const int mTopParent;
  std::vector<Level> mLevels;
  std::size_t mFirstOpen = 0;  // the levels above it have their streams closed
};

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
  TreeRemoval(path, parent.get()).run(name, std::move(directory));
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
    TreeRemoval(path, -1).run(std::string(), std::move(directory));
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(emptyDir)), "ERROR: [%s]", error.what());
  }
}

void removeNode(const fs::path& given) {
  try {
    const fs::path path = withoutTrailingDot(given);
    const Descriptor parent = openParent(path);
    const std::string name = path.filename().string();
    EntryOutcome outcome =
        removeUnlessDirectory(parent.get(), name.c_str(), [&path] { return fs::path(path); });
    if (outcome.directory) {
      TreeRemoval(path, parent.get()).run(name, std::move(outcome.directory));
    }
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(removeNode)), "ERROR: [%s]", error.what());
  }
}

#endif

}  // namespace zel::dvcprx::vosk_morvek
