// The check of an output path before a run, so that a run's results are not
// lost to a report that cannot be written after it.

#include "OutputTargets.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "OutputFiles.h"

namespace vm::host {

namespace fs = std::filesystem;

namespace {

constexpr int kWritable = 2;  // W_OK, which the Windows runtime spells as a number

// "" when the process may write there, else the system's reason.
std::string writeRefusal(const fs::path& path) {
#if defined(_WIN32)
  const int result = _access(path.string().c_str(), kWritable);
#else
  const int result = access(path.c_str(), kWritable);
#endif
  return result == 0 ? std::string() : std::generic_category().message(errno);
}

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
  throw OutputError("cannot write " + path + ": " + reason);
}

}  // namespace

void checkOutputTarget(const std::string& path) {
  std::error_code error;
  const auto status = fs::status(path, error);
  // A name the system cannot look up (one too long, a file where a folder
  // should be) cannot be written either; only a missing target is made.
  if (error && error != std::errc::no_such_file_or_directory) {
    refuse(path, error.message());
  }
  const bool isLink = fs::is_symlink(fs::symlink_status(path, error));
  if (isLink && !fs::exists(status)) {
    refuse(path, kDanglingLinkReason);
  }
  if (fs::is_directory(status)) {
    throw OutputError("expected a file to write, found the directory " + path);
  }
  // What is written in place (a device, or a link the user named) must
  // itself take the write.
  if (fs::exists(status) && (isLink || !fs::is_regular_file(status))) {
    const auto reason = writeRefusal(path);
    if (!reason.empty()) {
      refuse(path, reason);
    }
    return;
  }
  auto directory = fs::path(path).parent_path();
  if (directory.empty()) {
    directory = ".";
  }
  const auto directoryStatus = fs::status(directory, error);
  if (!fs::exists(directoryStatus)) {
    refuse(path, std::generic_category().message(ENOENT));
  }
  if (!fs::is_directory(directoryStatus)) {
    refuse(path, std::generic_category().message(ENOTDIR));
  }
  const auto reason = writeRefusal(directory);
  if (!reason.empty()) {
    refuse(path, reason);
  }
}

}  // namespace vm::host
