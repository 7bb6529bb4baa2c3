// Whole-file writes of reports, recordings and model dumps: a fresh side file
// made beside the target and renamed into place, or, for a device, a pipe or
// a link the user named, the text written straight to it.
#include "OutputFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vm::host {

namespace {

namespace fs = std::filesystem;

// Names tried for the side file before giving up: each is fresh unless
// another writer picked the same random suffix.
constexpr int kSideFileAttempts = 100;
// The longest file name the file systems in use take (ext4, tmpfs, NTFS).
constexpr std::size_t kMaxFileNameBytes = 255;
// What the side file's name adds to the target's: "." before, and
// "." + 12 digits + ".partial" after.
constexpr std::size_t kSideFileNameExtra = 22;

enum class Target { Missing, RegularFile, Directory, Stream, Link, DanglingLink };

[[noreturn]] void refuseWrite(const std::string& path, int error) {
  throw OutputError("cannot write " + path + ": " +
                    std::error_code(error, std::generic_category()).message());
}

std::string randomSuffix() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static const char* const kDigits = "0123456789abcdef";
  std::uint64_t bits = generator();
  std::string suffix;
  for (int digit = 0; digit < 12; ++digit, bits >>= 4) {
    suffix += kDigits[bits & 0xF];
  }
  return suffix;
}

#if defined(_WIN32)

// A device name (NUL, CON) or a pipe is a stream; a link is judged by what
// it leads to, as on POSIX.
Target targetOf(const std::string& path) {
  std::error_code error;
  const auto own = fs::symlink_status(fs::u8path(path), error);
  if (error || own.type() == fs::file_type::not_found) {
    return Target::Missing;
  }
  if (own.type() == fs::file_type::symlink) {
    const auto led = fs::status(fs::u8path(path), error);
    if (error || led.type() == fs::file_type::not_found) {
      return Target::DanglingLink;
    }
    return led.type() == fs::file_type::directory ? Target::Directory : Target::Link;
  }
  if (own.type() == fs::file_type::directory) {
    return Target::Directory;
  }
  return own.type() == fs::file_type::regular ? Target::RegularFile : Target::Stream;
}

// Never creates: what was looked at is what is written.
int openDirect(const std::string& path, bool throughLink) {
  int fd = -1;
  const int truncate = throughLink ? _O_TRUNC : 0;
  const auto error = _wsopen_s(&fd, fs::u8path(path).c_str(), _O_WRONLY | _O_BINARY | truncate,
                               _SH_DENYNO, _S_IWRITE);
  return error == 0 ? fd : -1;
}

int createExclusive(const fs::path& path) {
  int fd = -1;
  const auto error = _wsopen_s(&fd, path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                               _SH_DENYNO, _S_IREAD | _S_IWRITE);
  return error == 0 ? fd : -1;
}

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(text.size() - done, 1U << 20));
    const int written = _write(fd, text.data() + done, chunk);
    if (written <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool closeFile(int fd) { return _close(fd) == 0; }

void removeFile(const fs::path& path) { _wunlink(path.c_str()); }

// MoveFileExW replaces the name itself: a link there is replaced, not followed.
int replaceWith(const fs::path& side, const std::string& target) {
  if (MoveFileExW(side.c_str(), fs::u8path(target).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return 0;
  }
  return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
}

#else

// A link is judged by what it leads to: to a directory it is refused, to
// nothing too, and to anything else (a file, or /dev/stdout's device or
// pipe) it is written through, since the user named it; a link itself is
// never replaced, for it is not a regular file.
Target targetOf(const std::string& path) {
  struct stat own {};
  if (lstat(path.c_str(), &own) != 0) {
    return Target::Missing;
  }
  if (S_ISLNK(own.st_mode)) {
    struct stat led {};
    if (stat(path.c_str(), &led) != 0) {
      return Target::DanglingLink;
    }
    return S_ISDIR(led.st_mode) ? Target::Directory : Target::Link;
  }
  if (S_ISDIR(own.st_mode)) {
    return Target::Directory;
  }
  return S_ISREG(own.st_mode) ? Target::RegularFile : Target::Stream;
}

// Never creates: what was looked at is what is written, truncated through a
// link as the shell's ">" would. A pipe nobody reads is refused at once
// instead of waiting for a reader; a stream that has become a regular file
// since it was looked at is not written in place.
int openDirect(const std::string& path, bool throughLink) {
  const int truncate = throughLink ? O_TRUNC : 0;
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | truncate);
  if (fd < 0) {
    return -1;
  }
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || (S_ISREG(opened.st_mode) && !throughLink) ||
      S_ISDIR(opened.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// O_EXCL with O_CREAT never follows a link: an existing name, link or not, fails.
int createExclusive(const fs::path& path) {
  return open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const auto written = write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool closeFile(int fd) { return close(fd) == 0; }

void removeFile(const fs::path& path) { unlink(path.c_str()); }

// rename replaces the name itself: a link there is replaced, not followed.
int replaceWith(const fs::path& side, const std::string& target) {
  return rename(side.c_str(), target.c_str()) == 0 ? 0 : errno;
}

#endif

void writeDirect(const std::string& path, const std::string& text, bool throughLink) {
  const int fd = openDirect(path, throughLink);
  if (fd < 0) {
    refuseWrite(path, errno);
  }
  const bool written = writeAll(fd, text);
  const int writeError = errno;
  if (!closeFile(fd) || !written) {
    refuseWrite(path, written ? errno : writeError);
  }
}

// The target's name as the side file's name holds it: cut short where the
// whole would pass the name limit, at the start of a UTF-8 character.
std::string sideFileStem(std::string name) {
  constexpr std::size_t kLongest = kMaxFileNameBytes - kSideFileNameExtra;
  if (name.size() <= kLongest) {
    return name;
  }
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0U) == 0x80U) {
    --cut;
  }
  name.resize(cut);
  return name;
}

// A fresh name beside the target, made with O_EXCL so that nothing already
// there (a planted link above all) is opened; within the name limit whatever
// the target's length.
std::pair<fs::path, int> createSideFile(const std::string& path) {
  const fs::path target = fs::u8path(path);
  const auto name = sideFileStem(target.filename().u8string());
  for (int attempt = 0; attempt < kSideFileAttempts; ++attempt) {
    auto side = target.parent_path() / fs::u8path("." + name + "." + randomSuffix() + ".partial");
    const int fd = createExclusive(side);
    if (fd >= 0) {
      return {side, fd};
    }
    if (errno != EEXIST) {
      break;
    }
  }
  refuseWrite(path, errno);
}

void writeReplacing(const std::string& path, const std::string& text) {
  const auto [side, fd] = createSideFile(path);
  const bool written = writeAll(fd, text);
  const int writeError = errno;
  if (!closeFile(fd) || !written) {
    const int error = written ? errno : writeError;
    removeFile(side);
    refuseWrite(path, error);
  }
  if (const int error = replaceWith(side, path)) {
    removeFile(side);
    refuseWrite(path, error);
  }
}

}  // namespace

void writeOutputFile(const std::string& path, const std::string& text) {
  switch (targetOf(path)) {
    case Target::Directory:
      throw OutputError("expected a file to write, found the directory " + path);
    case Target::DanglingLink:
      throw OutputError("cannot write " + path + ": " + kDanglingLinkReason);
    case Target::Stream:
      writeDirect(path, text, false);
      return;
    case Target::Link:
      writeDirect(path, text, true);
      return;
    case Target::Missing:
    case Target::RegularFile:
      writeReplacing(path, text);
      return;
  }
}

std::string recordingText(const YAML::Node& recording) {
  YAML::Emitter out;
  out << recording;
  // YAML reads the heading as a comment, so it does not alter the recording.
  return std::string("# Recorded by remaccess-host --record.\n") + out.c_str() + "\n";
}

}  // namespace vm::host
