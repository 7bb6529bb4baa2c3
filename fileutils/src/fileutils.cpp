#include "fileutils.h"

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/file_status.hpp>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <exception>

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#endif

#include "interfaces/reporting.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

namespace fs = boost::filesystem;

constexpr const char* kSourceName = "dvcprx/morvek/dvcstatus/vosk_morvek/fileutils/src/fileutils";

#define FILEUTILS_FUNCTION(name) "zel::dvcprx::vosk_morvek::" #name

// The entry itself, not what a link points to: the removal must never leave
// the tree it was given.
bool isDirectoryEntry(const fs::path& path) { return fs::is_directory(fs::symlink_status(path)); }

// Lets the owner remove the entry and, for a directory, list and empty it.
// A link is left as it is: changing it would change its target.
bool makeWritable(const fs::path& path, const fs::file_status& status) {
  if (fs::is_symlink(status)) {
    return true;
  }
#if defined(_WIN32)
  // Clears the read-only attribute.
  return ::_wchmod(path.c_str(), _S_IREAD | _S_IWRITE) == 0;
#else
  const mode_t mode = fs::is_directory(status) ? S_IRWXU : (S_IRUSR | S_IWUSR);
  return ::chmod(path.c_str(), mode) == 0;
#endif
}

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
    if (!isDirectoryEntry(path)) {
      return;
    }
    emptyDir(path);
    fs::remove(path);
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(removeDir)), "ERROR: [%s]", error.what());
  }
}

void emptyDir(const fs::path& path) {
  try {
    if (!isDirectoryEntry(path)) {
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
    const fs::file_status status = fs::symlink_status(path);
    if (!makeWritable(path, status)) {
      const int error = errno;
      VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(removeNode)), "ERROR: [path=%s] [errno=%d]",
                path.string().c_str(), error);
      return;
    }
    if (fs::is_directory(status)) {
      removeDir(path);
      return;
    }
    fs::remove(path);
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(FILEUTILS_FUNCTION(removeNode)), "ERROR: [%s]", error.what());
  }
}

}  // namespace zel::dvcprx::vosk_morvek
