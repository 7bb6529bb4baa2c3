// The directory helpers: existence, creation and removal; every error ends in
// a trace.

#include "fileutils.h"

#include <boost/filesystem/file_status.hpp>
#include <boost/filesystem/operations.hpp>
#include <exception>
#include <string>

#include "interfaces/reporting.h"
#include "platformwalk.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

namespace fs = boost::filesystem;

constexpr const char* kSourceName = "dvcprx/morvek/dvcstatus/vosk_morvek/fileutils/src/fileutils";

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

}  // namespace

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
      walk::removeTree(path);
    }
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(VM_FUNCTION(removeDir)), "ERROR: [%s]", error.what());
  }
}

void emptyDir(const fs::path& path) {
  try {
    walk::emptyTree(path);
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(VM_FUNCTION(emptyDir)), "ERROR: [%s]", error.what());
  }
}

void removeNode(const fs::path& path) {
  try {
    walk::removeEntryAt(path);
  } catch (const std::exception& error) {
    VM_TRACE2(VM_SITE(VM_FUNCTION(removeNode)), "ERROR: [%s]", error.what());
  }
}

}  // namespace zel::dvcprx::vosk_morvek
