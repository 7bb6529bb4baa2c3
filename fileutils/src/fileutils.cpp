// The directory helpers: existence, creation and removal; every error ends in
// a trace.

#include "fileutils.h"

#include <algorithm>
#include <boost/core/noncopyable.hpp>
#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/file_status.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>
#include <cerrno>
#include <cstddef>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <winternl.h>

#include <cstdint>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#endif

#include "interfaces/reporting.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

namespace fs = boost::filesystem;

constexpr const char* kSourceName = "dvcprx/morvek/dvcstatus/vosk_morvek/fileutils/src/fileutils";

// The walk keeps the streams or handles of at most this many levels open, the
// nearest ones; a level farther up is opened again when the walk comes back
// to it. Whoever writes into the tree chooses its depth, so neither
// descriptors, handles nor stack may grow with it.
constexpr std::size_t kOpenLevels = 16;
// Two: a level and the parent it is re-opened from.
constexpr std::size_t kFewestOpenLevels = 2;
std::size_t gOpenLevels = kOpenLevels;

std::size_t openLevels() { return gOpenLevels; }

boost::system::error_code systemError(int error) {
  return boost::system::error_code(error, boost::system::system_category());
}

// The text the failed call would carry as a filesystem_error.
std::string describeFailure(const char* operation, const fs::path& path, int error) {
  return fs::filesystem_error(operation, path, systemError(error)).what();
}

// The walks' traces: a directory that could not be listed, and a directory
// that could not be removed or re-opened. The text is made only when level-2
// traces are on: a walk that fails at every level of a deep tree pays nothing
// for it with tracing off.
template <typename Text>
void traceListingFailureOf(const Text& directory, const char* operation, int error) {
  VM_TRACE2(VM_SITE(VM_FUNCTION(emptyDir)), "ERROR: [%s]",
            describeFailure(operation, fs::path(directory()), error).c_str());
}

template <typename Text>
void traceRemovalFailure(const Text& text) {
  VM_TRACE2(VM_SITE(VM_FUNCTION(removeDir)), "ERROR: [%s]", text().c_str());
}

// A path in a trace keeps its start and its end and loses its middle past
// this many bytes, so that every trace of a walk is short whatever the depth
// it fails at, and a walk failing at every level traces in linear volume.
constexpr std::size_t kTracedPathBytes = 320;
constexpr std::size_t kTracedPartBytes = (kTracedPathBytes - 3) / 2;
constexpr const char* kCutMark = "...";

#if defined(_WIN32)
std::string textOf(const std::wstring& name) { return fs::path(name).string(); }
#else
std::string textOf(const std::string& name) { return name; }
#endif

// The bytes the path of a level takes, kept in each level as the walk goes
// down, so that a trace knows whether to cut without reading every level.
std::size_t pathBytesBelow(std::size_t parentBytes, const std::string& nameText) {
  return parentBytes + 1 + nameText.size();
}

// The path of the level of that index (0: the top) in a walk's stack of
// levels, each holding its name and its path's length, with the entry of that
// name in it when the name is not empty: whole when short, else its first and
// last bytes around a cut. Reads at most as many levels as fit in the bytes
// kept, from each end.
template <typename Levels, typename Name>
std::string tracedPathIn(const fs::path& top, const Levels& levels, std::size_t index,
                         const Name& entry) {
  const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
  const std::string leaf = textOf(entry);
  const std::size_t total = levels[index].pathBytes + (leaf.empty() ? 0 : 1 + leaf.size());
  std::string head = top.string();
  for (std::size_t level = 1; level <= index && head.size() <= kTracedPathBytes; ++level) {
    head += separator + textOf(levels[level].name);
  }
  if (!leaf.empty() && head.size() <= kTracedPathBytes) {
    head += separator + leaf;
  }
  if (total <= kTracedPathBytes) {
    return head;
  }
  std::vector<std::string> parts;
  std::size_t tailBytes = 0;
  if (!leaf.empty()) {
    tailBytes += 1 + leaf.size();
    parts.push_back(leaf);
  }
  for (std::size_t level = index; level >= 1 && tailBytes < kTracedPartBytes; --level) {
    parts.push_back(textOf(levels[level].name));
    tailBytes += 1 + parts.back().size();
  }
  std::string tail;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    tail += separator + *part;
  }
  return head.substr(0, kTracedPartBytes) + kCutMark +
         tail.substr(tail.size() - std::min(tail.size(), kTracedPartBytes));
}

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
  VM_TRACE3(VM_SITE(VM_FUNCTION(removeDir)),
            "Path: [%s] is a link to a directory: the link removed, its target kept",
            path.string().c_str());
}

#if defined(_WIN32)

// The walk below the directory it was given goes by handles, one name at a
// time: every entry is opened relative to its directory's handle, reparse
// points (symbolic links, junctions) as themselves, and whatever the handle
// shows decides what is done with it, so a name swapped for a link while the
// walk runs is removed as that link and never entered.
constexpr ACCESS_MASK kEntryAccess =
    DELETE | FILE_LIST_DIRECTORY | SYNCHRONIZE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr ACCESS_MASK kFileAccess =
    DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG kOpenAsItself =
    FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT;
constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);
// What a first listing of a directory with no entries at all answers.
constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000FL);
constexpr FILE_INFORMATION_CLASS kIdBothDirectoryInformation =
    static_cast<FILE_INFORMATION_CLASS>(37);

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE routine,
                                               PVOID context, PIO_STATUS_BLOCK status,
                                               PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS kind, BOOLEAN singleEntry,
                                               PUNICODE_STRING pattern, BOOLEAN restart);

[[noreturn]] void failWith(const char* operation, const fs::path& path, DWORD error) {
  throw fs::filesystem_error(operation, path, systemError(static_cast<int>(error)));
}

class Handle : private boost::noncopyable {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : mHandle(handle) {}
  Handle(Handle&& other) noexcept : mHandle(std::exchange(other.mHandle, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    reset(std::exchange(other.mHandle, INVALID_HANDLE_VALUE));
    return *this;
  }
  ~Handle() { reset(); }

  explicit operator bool() const { return mHandle != INVALID_HANDLE_VALUE && mHandle != nullptr; }
  HANDLE get() const { return mHandle; }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (*this) {
      ::CloseHandle(mHandle);
    }
    mHandle = handle;
  }

 private:
  HANDLE mHandle = INVALID_HANDLE_VALUE;
};

// What a handle shows of its entry.
struct Identity {
  DWORD attributes = 0;
  std::uint64_t id = 0;
  DWORD links = 1;
};

bool identify(const Handle& handle, Identity& identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle.get(), &information)) {
    return false;
  }
  identity.attributes = information.dwFileAttributes;
  identity.id = (std::uint64_t{information.nFileIndexHigh} << 32U) | information.nFileIndexLow;
  identity.links = information.nNumberOfLinks;
  return true;
}

bool isPlainDirectory(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// The entry of that name in the directory, opened as itself; on failure the
// Win32 error is in GetLastError.
Handle openEntryAt(const Handle& parent, const std::wstring& name, ACCESS_MASK access) {
  UNICODE_STRING objectName{};
  objectName.Buffer = const_cast<PWSTR>(name.c_str());
  objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  objectName.MaximumLength = objectName.Length;
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, parent.get(), nullptr);
  IO_STATUS_BLOCK status{};
  HANDLE handle = INVALID_HANDLE_VALUE;
  const NTSTATUS result =
      ::NtOpenFile(&handle, access, &attributes, &status, kShareAll, kOpenAsItself);
  if (!NT_SUCCESS(result)) {
    ::SetLastError(::RtlNtStatusToDosError(result));
    return Handle();
  }
  return Handle(handle);
}

// A directory entry is opened for listing too; a file or a link refuses
// that right, so it is opened again without it.
Handle openAnyEntryAt(const Handle& parent, const std::wstring& name) {
  Handle entry = openEntryAt(parent, name, kEntryAccess);
  return entry ? std::move(entry) : openEntryAt(parent, name, kFileAccess);
}

Handle openPath(const fs::path& path) {
  return Handle(::CreateFileW(path.wstring().c_str(), kEntryAccess, kShareAll, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// The read-only attribute binds even the owner: cleared through the handle.
bool makeWritable(const Handle& handle, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return true;
  }
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (basic.FileAttributes == 0) {
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  }
  return ::SetFileInformationByHandle(handle.get(), FileBasicInfo, &basic, sizeof basic) != 0;
}

// The entry goes when its handle closes.
bool markForDeletion(const Handle& handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// The disposition that deletes a read-only file as it is (Windows 10 1809
// and later); older systems refuse the class.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDeleteIgnoringReadOnly = 0x1U | 0x10U;

bool markForDeletionAsItIs(const Handle& handle) {
  DWORD flags = kDeleteIgnoringReadOnly;
  return ::SetFileInformationByHandle(handle.get(), kDispositionInfoEx, &flags, sizeof flags) != 0;
}

bool setAttributes(const Handle& handle, DWORD attributes) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return ::SetFileInformationByHandle(handle.get(), FileBasicInfo, &basic, sizeof basic) != 0;
}

// A file with other names, maybe outside the tree, shares its attributes
// with them: deleted without clearing its read-only attribute where the
// system can, else with the attribute cleared for the deletion and set again
// on the file that the other names keep.
bool deleteSharedFile(const Handle& handle, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0 || markForDeletionAsItIs(handle)) {
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 || markForDeletion(handle);
  }
  if (!makeWritable(handle, attributes)) {
    return false;
  }
  const bool marked = markForDeletion(handle);
  const DWORD error = ::GetLastError();
  setAttributes(handle, attributes);
  ::SetLastError(error);
  return marked;
}

// The path of an entry, made only when a trace needs it.
using PathOf = std::function<std::string()>;

void traceEntryFailure(const char* operation, const PathOf& path, DWORD error) {
  VM_TRACE2(VM_SITE(VM_FUNCTION(removeNode)), "ERROR: [%s]",
            describeFailure(operation, fs::path(path()), static_cast<int>(error)).c_str());
}

// What became of one entry: removed, left where it is (traced), or a
// directory opened and made writable, to be emptied and then removed.
struct EntryOutcome {
  bool left = false;
  Handle directory;
  std::uint64_t id = 0;
};

EntryOutcome keep() {
  EntryOutcome outcome;
  outcome.left = true;
  return outcome;
}

EntryOutcome removeUnlessDirectory(Handle entry, const PathOf& path) {
  Identity identity;
  if (!identify(entry, identity)) {
    traceEntryFailure("GetFileInformationByHandle", path, ::GetLastError());
    return keep();
  }
  if (!isPlainDirectory(identity.attributes) && identity.links > 1) {
    if (!deleteSharedFile(entry, identity.attributes)) {
      traceEntryFailure("SetFileInformationByHandle", path, ::GetLastError());
      return keep();
    }
    return {};
  }
  if (!makeWritable(entry, identity.attributes)) {
    traceEntryFailure("SetFileInformationByHandle", path, ::GetLastError());
    return keep();
  }
  if (isPlainDirectory(identity.attributes)) {
    EntryOutcome outcome;
    outcome.directory = std::move(entry);
    outcome.id = identity.id;
    return outcome;
  }
  if (!markForDeletion(entry)) {
    traceEntryFailure("SetFileInformationByHandle", path, ::GetLastError());
    return keep();
  }
  return {};
}

// One directory of the walk: its name in the level above, its file ID as
// seen on the way down, and its handle while it is one of the nearest levels.
struct Level {
  std::wstring name;
  std::size_t pathBytes = 0;  // of its path, for a trace
  std::uint64_t id = 0;
  Handle handle;
  // Entries tried and left here, skipped when the level is read again.
  std::set<std::wstring> left;
  bool ended = false;  // its listing failed: the rest of it is not visited
};

// Room for one listed entry with the longest name.
constexpr std::size_t kListingBuffer = sizeof(FILE_ID_BOTH_DIR_INFO) + 256 * sizeof(wchar_t);

// Empties a directory depth first without recursion: a stack of levels, each
// holding a name and a file ID, and the handles of the nearest levels only.
// A level whose handle was closed is re-opened by its file ID, the child's
// handle naming the volume, and must be the directory seen on the way down;
// if it is not, the walk stops there.
class TreeRemoval : private boost::noncopyable {
 public:
  // The top is removed after it is emptied, or kept.
  TreeRemoval(fs::path top, bool removeTop) : mTop(std::move(top)), mRemoveTop(removeTop) {}

  void run(Handle top, std::uint64_t id) {
    enter(std::wstring(), std::move(top), id);
    while (!mLevels.empty()) {
      if (!step()) {
        return;
      }
    }
  }

 private:
  bool step() {
    Level& level = mLevels.back();
    std::wstring name;
    if (!nextEntry(level, name)) {
      return leaveLevel();
    }
    const PathOf path = [this, &name] { return pathOf(name); };
    Handle entry = openEntryIn(level, name);
    if (!entry) {
      traceEntryFailure("NtOpenFile", path, ::GetLastError());
      level.left.insert(name);
      return true;
    }
    EntryOutcome outcome = removeUnlessDirectory(std::move(entry), path);
    if (outcome.left) {
      level.left.insert(name);
    } else if (outcome.directory) {
      enter(name, std::move(outcome.directory), outcome.id);
    }
    return true;
  }

  // The next entry of the level not yet tried, one at a time: the handle
  // keeps the place in the listing.
  bool nextEntry(Level& level, std::wstring& name) {
    alignas(8) unsigned char buffer[kListingBuffer];
    while (!level.ended) {
      IO_STATUS_BLOCK status{};
      const NTSTATUS result =
          NtQueryDirectoryFile(level.handle.get(), nullptr, nullptr, nullptr, &status, buffer,
                               sizeof buffer, kIdBothDirectoryInformation, TRUE, nullptr, FALSE);
      if (result == kNoMoreFiles || result == kNoSuchFile) {
        return false;
      }
      if (!NT_SUCCESS(result)) {
        traceListingFailure("NtQueryDirectoryFile", ::RtlNtStatusToDosError(result));
        level.ended = true;
        return false;
      }
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer);
      name.assign(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L".." && level.left.count(name) == 0) {
        return true;
      }
    }
    return false;
  }

  // The entry opened; with no handle left, farther levels give theirs.
  Handle openEntryIn(const Level& level, const std::wstring& name) {
    for (;;) {
      Handle entry = openAnyEntryAt(level.handle, name);
      if (entry || !outOfHandles(::GetLastError()) || !closeFarthestLevel()) {
        return entry;
      }
    }
  }

  static bool outOfHandles(DWORD error) {
    return error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NO_SYSTEM_RESOURCES ||
           error == ERROR_NOT_ENOUGH_MEMORY;
  }

  // The farthest open level gives its handle up, and the walk keeps to fewer
  // levels from then on, down to the entry and its directory.
  bool closeFarthestLevel() {
    if (mLevels.size() - mFirstOpen <= kFewestOpenLevels - 1) {
      return false;
    }
    mLevels[mFirstOpen].handle.reset();
    ++mFirstOpen;
    mOpenLevels = std::max(kFewestOpenLevels, mLevels.size() - mFirstOpen + 1);
    return true;
  }

  void enter(const std::wstring& name, Handle directory, std::uint64_t id) {
    if (mLevels.size() - mFirstOpen >= mOpenLevels) {
      mLevels[mFirstOpen].handle.reset();
      ++mFirstOpen;
    }
    const std::size_t pathBytes = mLevels.empty()
                                      ? mTop.string().size()
                                      : pathBytesBelow(mLevels.back().pathBytes, textOf(name));
    mLevels.emplace_back();
    Level& level = mLevels.back();
    level.name = name;
    level.pathBytes = pathBytes;
    level.id = id;
    level.handle = std::move(directory);
  }

  // The nearest level is empty: it goes, and the walk goes on one level up.
  bool leaveLevel() {
    if (mLevels.size() == 1) {
      if (mRemoveTop && !markForDeletion(mLevels.back().handle)) {
        const DWORD error = ::GetLastError();
        traceRemovalFailure([&] {
          return describeFailure("SetFileInformationByHandle", mTop, static_cast<int>(error));
        });
      }
      mLevels.pop_back();
      return false;
    }
    if (mLevels.size() - 2 < mFirstOpen && !reopenParent()) {
      return false;
    }
    Level child = std::move(mLevels.back());
    mLevels.pop_back();
    if (!markForDeletion(child.handle)) {
      const DWORD error = ::GetLastError();
      traceRemovalFailure([&] {
        return describeFailure("SetFileInformationByHandle", pathOf(child.name),
                               static_cast<int>(error));
      });
      mLevels.back().left.insert(child.name);
    }
    return true;
  }

  // The level above the nearest one, opened by the file ID seen on the way
  // down, read again from its start.
  bool reopenParent() {
    const std::size_t index = mLevels.size() - 2;
    Level& parent = mLevels[index];
    FILE_ID_DESCRIPTOR descriptor{};
    descriptor.dwSize = sizeof descriptor;
    descriptor.Type = FileIdType;
    descriptor.FileId.QuadPart = static_cast<LONGLONG>(parent.id);
    Handle directory(::OpenFileById(mLevels.back().handle.get(), &descriptor, kEntryAccess,
                                    kShareAll, nullptr,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
    Identity identity;
    if (!directory || !identify(directory, identity)) {
      const DWORD error = ::GetLastError();
      traceRemovalFailure([&] {
        return describeFailure("OpenFileById", pathOfLevel(index), static_cast<int>(error));
      });
      return false;
    }
    if (identity.id != parent.id || !isPlainDirectory(identity.attributes)) {
      traceRemovalFailure([&] {
        return "Path: [" + pathOfLevel(index + 1) +
               "] was moved out of its directory during the removal: the removal stops there";
      });
      return false;
    }
    parent.handle = std::move(directory);
    mFirstOpen = index;
    return true;
  }

  void traceListingFailure(const char* operation, DWORD error) const {
    traceListingFailureOf([this] { return pathOfLevel(mLevels.size() - 1); }, operation,
                          static_cast<int>(error));
  }

  std::string pathOfLevel(std::size_t index, const std::wstring& entry = std::wstring()) const {
    return tracedPathIn(mTop, mLevels, index, entry);
  }

  std::string pathOf(const std::wstring& entry) const {
    return pathOfLevel(mLevels.size() - 1, entry);
  }

  const fs::path mTop;
  const bool mRemoveTop;
  std::vector<Level> mLevels;
  std::size_t mFirstOpen = 0;  // the levels above it have their handles closed
  std::size_t mOpenLevels = openLevels();
};

// Opens the path as itself and, when it is a plain directory, empties it and
// with removeTop removes it too; anything else there is left alone.
void walkTree(const fs::path& path, bool removeTop) {
  Handle top = openPath(path);
  if (!top) {
    failWith("CreateFileW", path, ::GetLastError());
  }
  Identity identity;
  if (!identify(top, identity)) {
    failWith("GetFileInformationByHandle", path, ::GetLastError());
  }
  if (!isPlainDirectory(identity.attributes)) {
    return;
  }
  if (!makeWritable(top, identity.attributes)) {
    failWith("SetFileInformationByHandle", path, ::GetLastError());
  }
  TreeRemoval(path, removeTop).run(std::move(top), identity.id);
}

void removeTree(const fs::path& path) { walkTree(path, true); }

#else

// The walk below the directory it was given goes by descriptors, one name at
// a time, never by path: a name swapped for a link while the walk runs is
// removed as that link or refused, and nothing outside the tree is reached.
constexpr int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kWritableDirectory = S_IRWXU;
constexpr mode_t kWritableFile = S_IRUSR | S_IWUSR;

[[noreturn]] void fail(const char* operation, const fs::path& path) {
  throw fs::filesystem_error(operation, path, systemError(errno));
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

// The path of an entry, made only when a trace needs it.
using PathOf = std::function<std::string()>;

void traceNotWritable(const PathOf& path, int error) {
  VM_TRACE2(VM_SITE(VM_FUNCTION(removeNode)), "ERROR: [path=%s] [errno=%d]", path().c_str(), error);
}

void traceEntryFailure(const char* operation, const PathOf& path, int error) {
  VM_TRACE2(VM_SITE(VM_FUNCTION(removeNode)), "ERROR: [%s]",
            describeFailure(operation, fs::path(path()), error).c_str());
}

void traceOtherFileSystem(const PathOf& path) {
  VM_TRACE2(VM_SITE(VM_FUNCTION(removeNode)), "ERROR: [Path: [%s] %s]", path().c_str(),
            "is on another file system: the removal leaves it as it is");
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

// Where a walk stays and how it gets a descriptor when the process has few
// left. The walk stays on the file system of the directory it was given: a
// directory mounted inside it, whether of another device or a bind mount of
// the same one, holds what the tree does not own.
struct WalkBounds {
  bool bounded = false;  // false: the entry is the one given, no tree yet
  dev_t device = 0;
  // Closes the stream of a farther level; false when none may be closed.
  std::function<bool()> makeRoom;
};

bool isMountRoot(int directory, const char* name, int flags) {
  struct statx status {};
  return ::statx(directory, name, flags | AT_NO_AUTOMOUNT, STATX_TYPE, &status) == 0 &&
         (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

bool staysInside(int parent, const char* name, const struct stat& entry, const WalkBounds& bounds) {
  return !bounds.bounded ||
         (entry.st_dev == bounds.device && !isMountRoot(parent, name, AT_SYMLINK_NOFOLLOW));
}

bool outOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

// A call that needs a descriptor of its own (an open, or a mode change by
// name, which the C library makes through one), made again after a farther
// level gave its descriptor up while the process has none left.
template <typename Call>
int withRoom(const WalkBounds& bounds, const Call& call) {
  for (;;) {
    const int result = call();
    if (result >= 0 || !outOfDescriptors(errno) || !bounds.makeRoom || !bounds.makeRoom()) {
      return result;
    }
  }
}

Descriptor openDirectoryIn(int parent, const char* name, const WalkBounds& bounds) {
  return Descriptor(withRoom(bounds, [parent, name] { return openDirectoryAt(parent, name); }));
}

// The directory opened is the one looked at, not one mounted or swapped
// there since.
bool isTheDirectoryLookedAt(const Descriptor& directory, const struct stat& entry) {
  struct stat opened {};
  return ::fstat(directory.get(), &opened) == 0 && opened.st_dev == entry.st_dev &&
         opened.st_ino == entry.st_ino && !isMountRoot(directory.get(), "", AT_EMPTY_PATH);
}

EntryOutcome openDirectoryEntry(int parent, const char* name, const struct stat& entry,
                                const PathOf& path, const WalkBounds& bounds) {
  if (!staysInside(parent, name, entry, bounds)) {
    traceOtherFileSystem(path);
    return keep();
  }
  Descriptor directory(openDirectoryIn(parent, name, bounds));
  if (!directory) {
    traceNotWritable(path, errno);
    return keep();
  }
  if (bounds.bounded && !isTheDirectoryLookedAt(directory, entry)) {
    traceOtherFileSystem(path);
    return keep();
  }
  if (::fchmod(directory.get(), kWritableDirectory) != 0) {
    traceNotWritable(path, errno);
    return keep();
  }
  return EntryOutcome{false, std::move(directory)};
}

EntryOutcome removeUnlessDirectory(int parent, const char* name, const PathOf& path,
                                   const WalkBounds& bounds) {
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
    return openDirectoryEntry(parent, name, entry, path, bounds);
  }
  if (entry.st_nlink > 1) {
    // Its mode is also that of its other names, which may be outside the
    // tree; unlinking needs no permission on the file itself.
    return unlinkEntry(parent, name, path);
  }
  // Refused for a link swapped in since the look above: the entry is then left.
  if (withRoom(bounds, [parent, name] {
        return ::fchmodat(parent, name, kWritableFile, AT_SYMLINK_NOFOLLOW);
      }) != 0) {
    traceNotWritable(path, errno);
    return keep();
  }
  return unlinkEntry(parent, name, path);
}

// One directory of the walk: its name in the level above, its identity as
// seen on the way down, and its stream while it is one of the nearest levels.
struct Level {
  std::string name;
  std::size_t pathBytes = 0;  // of its path, for a trace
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
    if (!mLevels.empty()) {
      mBounds.bounded = true;
      mBounds.device = mLevels.front().device;
      mBounds.makeRoom = [this] { return closeFarthestLevel(); };
    }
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
    EntryOutcome outcome = removeUnlessDirectory(
        ::dirfd(level.entries.get()), entry.c_str(), [this, &entry] { return pathOf(entry); },
        mBounds);
    if (outcome.left) {
      mLevels.back().left.insert(entry);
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

  // The process ran out of descriptors while the walk opened a level: the
  // farthest open level gives its stream up, and the walk keeps to fewer
  // levels from then on, down to the child and its parent.
  bool closeFarthestLevel() {
    if (mLevels.size() - mFirstOpen <= kFewestOpenLevels - 1) {
      return false;
    }
    mLevels[mFirstOpen].entries.reset();
    ++mFirstOpen;
    mOpenLevels = std::max(kFewestOpenLevels, mLevels.size() - mFirstOpen + 1);
    return true;
  }

  void enter(const std::string& name, Descriptor directory) {
    if (mLevels.size() - mFirstOpen >= mOpenLevels) {
      mLevels[mFirstOpen].entries.reset();
      ++mFirstOpen;
    }
    struct stat identity {};
    const bool known = ::fstat(directory.get(), &identity) == 0;
    const int error = errno;
    const std::size_t pathBytes =
        mLevels.empty() ? mTop.string().size() : pathBytesBelow(mLevels.back().pathBytes, name);
    mLevels.emplace_back();
    Level& level = mLevels.back();
    level.name = name;
    level.pathBytes = pathBytes;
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
    const int error = errno;
    traceRemovalFailure([&] { return describeFailure("unlinkat", pathOf(name), error); });
    return false;
  }

  void removeTop() {
    if (::unlinkat(mTopParent, mTop.filename().c_str(), AT_REMOVEDIR) != 0) {
      const int error = errno;
      traceRemovalFailure([&] { return describeFailure("unlinkat", mTop, error); });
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
      const int error = errno;
      traceRemovalFailure([&] {
        return describeFailure("openat", pathOfLevel(index + 1, std::string("..")), error);
      });
      return false;
    }
    if (identity.st_dev != parent.device || identity.st_ino != parent.inode) {
      traceRemovalFailure([&] {
        return "Path: [" + pathOfLevel(index + 1) +
               "] was moved out of its directory during the removal: the removal stops there";
      });
      return false;
    }
    parent.entries = streamOf(std::move(directory));
    if (!parent.entries) {
      const int error = errno;
      traceRemovalFailure([&] { return describeFailure("fdopendir", pathOfLevel(index), error); });
      return false;
    }
    mFirstOpen = index;
    return true;
  }

  void traceListingFailure(const char* operation, int error) const {
    traceListingFailureOf([this] { return pathOfLevel(mLevels.size() - 1); }, operation, error);
  }

  std::string pathOfLevel(std::size_t index, const std::string& entry = std::string()) const {
    return tracedPathIn(mTop, mLevels, index, entry);
  }

  std::string pathOf(const std::string& entry) const {
    return pathOfLevel(mLevels.size() - 1, entry);
  }

  const fs::path mTop;
  const int mTopParent;
  std::vector<Level> mLevels;
  std::size_t mFirstOpen = 0;  // the levels above it have their streams closed
  std::size_t mOpenLevels = openLevels();
  WalkBounds mBounds;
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

void setOpenLevelsForTesting(std::size_t levels) {
  gOpenLevels = levels == 0 ? kOpenLevels : std::max(levels, kFewestOpenLevels);
}

bool existsDir(const std::string& path) {
  try {
    return fs::is_directory(fs::status(fs::path(path)));
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(VM_FUNCTION(existsDir)), "ERROR: [%s]", error.what());
    return false;
  }
}

void createDir(const std::string& path) {
  try {
    const fs::path directory(path);
    if (fs::is_directory(fs::status(directory))) {
      VM_TRACE3(VM_SITE(VM_FUNCTION(createDir)), "Path: [%s] already exists", path.c_str());
      return;
    }
    VM_TRACE3(VM_SITE(VM_FUNCTION(createDir)), "Path: [%s] being created", path.c_str());
    fs::create_directory(directory);
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(VM_FUNCTION(createDir)), "ERROR: [%s]", error.what());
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
    VM_TRACE2(VM_SITE(VM_FUNCTION(removeDir)), "ERROR: [%s]", error.what());
  }
}

#if defined(_WIN32)

void emptyDir(const fs::path& path) {
  try {
    // Missing, not a directory, or a link: nothing of the tree to empty.
    if (fs::is_directory(fs::symlink_status(path))) {
      walkTree(path, false);
    }
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(VM_FUNCTION(emptyDir)), "ERROR: [%s]", error.what());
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
    VM_TRACE2(VM_SITE(VM_FUNCTION(removeNode)), "ERROR: [%s]", error.what());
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
    VM_TRACE2(VM_SITE(VM_FUNCTION(emptyDir)), "ERROR: [%s]", error.what());
  }
}

void removeNode(const fs::path& given) {
  try {
    const fs::path path = withoutTrailingDot(given);
    const Descriptor parent = openParent(path);
    const std::string name = path.filename().string();
    EntryOutcome outcome = removeUnlessDirectory(
        parent.get(), name.c_str(), [&path] { return path.string(); }, WalkBounds());
    if (outcome.directory) {
      TreeRemoval(path, parent.get()).run(name, std::move(outcome.directory));
    }
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(VM_FUNCTION(removeNode)), "ERROR: [%s]", error.what());
  }
}

#endif

}  // namespace zel::dvcprx::vosk_morvek
