// The removal walk's primitives on Windows: handles, every entry opened
// relative to its directory's handle as itself (reparse points too), and
// whatever the handle shows decides what is done with it.
#include <windows.h>
#include <winternl.h>

#include <boost/core/noncopyable.hpp>
#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/file_status.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platformwalk.h"
#include "treewalk.h"

namespace zel::dvcprx::vosk_morvek::walk {
namespace {

namespace fs = boost::filesystem;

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
// The disposition that deletes a read-only file as it is (Windows 10 1809
// and later); older systems refuse the class.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDeleteIgnoringReadOnly = 0x1U | 0x10U;
// Room for one listed entry with the longest name.
constexpr std::size_t kListingBuffer = sizeof(FILE_ID_BOTH_DIR_INFO) + 256 * sizeof(wchar_t);

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE routine,
                                               PVOID context, PIO_STATUS_BLOCK status,
                                               PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS kind, BOOLEAN singleEntry,
                                               PUNICODE_STRING pattern, BOOLEAN restart);

[[noreturn]] void failWith(const char* operation, const fs::path& path, DWORD error) {
  throw fs::filesystem_error(
      operation, path,
      boost::system::error_code(static_cast<int>(error), boost::system::system_category()));
}

Failure failed(const char* operation) {
  return Failure{operation, static_cast<int>(::GetLastError())};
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

// An entry or a level the walk holds, with the attributes its handle showed.
class WindowsOpen : public IOpen {
 public:
  WindowsOpen(Handle handle, DWORD attributes)
      : mHandle(std::move(handle)), mAttributes(attributes) {}

  HANDLE handle() const { return mHandle.get(); }
  DWORD attributes() const { return mAttributes; }

 private:
  Handle mHandle;
  DWORD mAttributes;
};

WindowsOpen& held(IOpen& open) { return static_cast<WindowsOpen&>(open); }

// What a handle shows of its entry.
struct Information {
  DWORD attributes = 0;
  Identity identity;
  std::uint32_t links = 1;
};

bool identify(HANDLE handle, Information& information) {
  BY_HANDLE_FILE_INFORMATION shown{};
  if (!::GetFileInformationByHandle(handle, &shown)) {
    return false;
  }
  information.attributes = shown.dwFileAttributes;
  information.identity.device = shown.dwVolumeSerialNumber;
  information.identity.number = (std::uint64_t{shown.nFileIndexHigh} << 32U) | shown.nFileIndexLow;
  information.links = shown.nNumberOfLinks;
  return true;
}

bool isPlainDirectory(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// The entry of that name in the directory, opened as itself; on failure the
// Win32 error is in GetLastError.
Handle openEntryAt(HANDLE parent, const std::wstring& name, ACCESS_MASK access) {
  UNICODE_STRING objectName{};
  objectName.Buffer = const_cast<PWSTR>(name.c_str());
  objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  objectName.MaximumLength = objectName.Length;
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, parent, nullptr);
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
Handle openAnyEntryAt(HANDLE parent, const std::wstring& name) {
  Handle entry = openEntryAt(parent, name, kEntryAccess);
  return entry ? std::move(entry) : openEntryAt(parent, name, kFileAccess);
}

Handle openPath(const fs::path& path) {
  return Handle(::CreateFileW(path.wstring().c_str(), kEntryAccess, kShareAll, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool setAttributes(HANDLE handle, DWORD attributes) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

// The read-only attribute binds even the owner: cleared through the handle.
bool clearReadOnly(HANDLE handle, DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
         setAttributes(handle, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

// The entry goes when its handle closes.
bool markForDeletion(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

bool markForDeletionAsItIs(HANDLE handle) {
  DWORD flags = kDeleteIgnoringReadOnly;
  return ::SetFileInformationByHandle(handle, kDispositionInfoEx, &flags, sizeof flags) != 0;
}

// A file whose other names share its attributes: deleted without clearing
// its read-only attribute where the system can, else with the attribute
// cleared for the deletion and set again on the file the other names keep.
bool deleteSharedFile(HANDLE handle, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return markForDeletion(handle);
  }
  if (markForDeletionAsItIs(handle)) {
    return true;
  }
  if (!clearReadOnly(handle, attributes)) {
    return false;
  }
  const bool marked = markForDeletion(handle);
  const DWORD error = ::GetLastError();
  setAttributes(handle, attributes);
  ::SetLastError(error);
  return marked;
}

Failure succeededOr(bool succeeded, const char* operation) {
  return succeeded ? Failure{} : failed(operation);
}

class WindowsPrimitives : public IWalkPrimitives {
 public:
  Failure look(IOpen& directory, const Name& name, Entry& entry) override {
    Handle handle = openAnyEntryAt(held(directory).handle(), name);
    if (!handle) {
      return failed("NtOpenFile");
    }
    Information information;
    if (!identify(handle.get(), information)) {
      return failed("GetFileInformationByHandle");
    }
    entry.kind = isPlainDirectory(information.attributes)                       ? Kind::Directory
                 : (information.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? Kind::Link
                                                                                : Kind::Other;
    entry.identity = information.identity;
    entry.links = information.links;
    entry.readOnly = (information.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    entry.held = std::make_unique<WindowsOpen>(std::move(handle), information.attributes);
    return {};
  }

  // The handle of the look, opened for listing already.
  Opened openDirectory(IOpen&, const Name&, Entry& entry) override {
    Opened opened;
    opened.identity = entry.identity;
    opened.directory = std::move(entry.held);
    return opened;
  }

  Failure makeDirectoryWritable(IOpen& directory) override {
    return succeededOr(clearReadOnly(held(directory).handle(), held(directory).attributes()),
                       "SetFileInformationByHandle");
  }

  Failure makeWritable(IOpen&, const Name&, Entry& entry) override {
    return makeDirectoryWritable(*entry.held);
  }

  Failure remove(IOpen&, const Name&, Entry& entry) override {
    return succeededOr(markForDeletion(held(*entry.held).handle()), "SetFileInformationByHandle");
  }

  Failure removeAsItIs(IOpen&, const Name&, Entry& entry) override {
    return succeededOr(deleteSharedFile(held(*entry.held).handle(), held(*entry.held).attributes()),
                       "SetFileInformationByHandle");
  }

  // One entry at a time: the handle keeps the place in the listing.
  Failure next(IOpen& directory, Name& name) override {
    alignas(8) unsigned char buffer[kListingBuffer];
    for (;;) {
      IO_STATUS_BLOCK status{};
      const NTSTATUS result =
          NtQueryDirectoryFile(held(directory).handle(), nullptr, nullptr, nullptr, &status, buffer,
                               sizeof buffer, kIdBothDirectoryInformation, TRUE, nullptr, FALSE);
      if (result == kNoMoreFiles || result == kNoSuchFile) {
        name.clear();
        return {};
      }
      if (!NT_SUCCESS(result)) {
        return Failure{"NtQueryDirectoryFile", static_cast<int>(::RtlNtStatusToDosError(result))};
      }
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer);
      name.assign(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        return {};
      }
    }
  }

  // Through its own handle; it goes when that closes.
  Failure removeDirectory(IOpen*, IOpen& directory, const Name&) override {
    return succeededOr(markForDeletion(held(directory).handle()), "SetFileInformationByHandle");
  }

  // By the file ID seen on the way down, the child's handle naming the
  // volume; anything there but a plain directory shows no identity.
  Opened reopenParent(IOpen& directory, const Identity& expected) override {
    Opened opened;
    FILE_ID_DESCRIPTOR descriptor{};
    descriptor.dwSize = sizeof descriptor;
    descriptor.Type = FileIdType;
    descriptor.FileId.QuadPart = static_cast<LONGLONG>(expected.number);
    Handle parent(::OpenFileById(held(directory).handle(), &descriptor, kEntryAccess, kShareAll,
                                 nullptr,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
    Information information;
    if (!parent || !identify(parent.get(), information)) {
      opened.failure = failed("OpenFileById");
      return opened;
    }
    if (isPlainDirectory(information.attributes)) {
      opened.identity = information.identity;
    }
    opened.directory = std::make_unique<WindowsOpen>(std::move(parent), information.attributes);
    return opened;
  }

  bool outOfDescriptors(int error) const override {
    return error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NO_SYSTEM_RESOURCES ||
           error == ERROR_NOT_ENOUGH_MEMORY;
  }
};

// Opens the path as itself and, when it is a plain directory, empties it and
// with removeTop removes it too; anything else there is left alone.
void walkTree(const fs::path& path, bool removeTop) {
  Handle top = openPath(path);
  if (!top) {
    failWith("CreateFileW", path, ::GetLastError());
  }
  Information information;
  if (!identify(top.get(), information)) {
    failWith("GetFileInformationByHandle", path, ::GetLastError());
  }
  if (!isPlainDirectory(information.attributes)) {
    return;
  }
  if (!clearReadOnly(top.get(), information.attributes)) {
    failWith("SetFileInformationByHandle", path, ::GetLastError());
  }
  Opened opened;
  opened.identity = information.identity;
  opened.directory = std::make_unique<WindowsOpen>(std::move(top), information.attributes);
  WindowsPrimitives primitives;
  TreeWalk(primitives, path, nullptr, removeTop).run(Name(), std::move(opened));
}

}  // namespace

void removeTree(const fs::path& path) { walkTree(path, true); }

void emptyTree(const fs::path& path) {
  // Missing, not a directory, or a link: nothing of the tree to empty.
  if (fs::is_directory(fs::symlink_status(path))) {
    walkTree(path, false);
  }
}

void removeEntryAt(const fs::path& path) {
  if (fs::is_directory(fs::symlink_status(path))) {
    removeTree(path);
    return;
  }
  fs::remove(path);
}

}  // namespace zel::dvcprx::vosk_morvek::walk
