// What the marker removal walk asks of a platform: an entry looked at
// relative to its directory as itself, a directory opened and listed, an
// entry made writable and deleted, and a closed level re-opened by identity.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <memory>

namespace zel::dvcprx::vosk_morvek::walk {

// An entry's name in its directory, in the platform's own characters.
using Name = boost::filesystem::path::string_type;

// A failed platform call: its name and error number (errno, or the Win32
// error code). No operation: the call succeeded.
struct Failure {
  const char* operation = nullptr;
  int error = 0;

  explicit operator bool() const { return operation != nullptr; }
};

// Which file an entry is: its device (volume) and its number there.
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;

  bool operator==(const Identity& other) const {
    return device == other.device && number == other.number;
  }
  bool operator!=(const Identity& other) const { return !(*this == other); }
};

enum class Kind {
  Directory,  // a plain directory, to be entered
  Link,       // a symbolic link, junction or other reparse point: never entered
  Other,      // a file, or whatever else is not a directory
};

// Something the platform holds open for the walk: a directory's stream or
// handle, or an entry's handle. Closed when destroyed.
class IOpen {
 public:
  virtual ~IOpen() = default;
};

using OpenPtr = std::unique_ptr<IOpen>;

// An entry as its directory shows it, never through a link.
struct Entry {
  Kind kind = Kind::Other;
  Identity identity;
  std::uint32_t links = 1;  // names the file has, this one included
  bool mountRoot = false;   // the root of a mount, maybe of the same device
  bool readOnly = false;    // must be made writable before it can go
  OpenPtr held;             // what the look left open of it, if anything
};

// A directory opened for listing, and what it proved to be once opened.
struct Opened {
  OpenPtr directory;
  Identity identity;
  bool mountRoot = false;
  Failure failure;
};

// The calls the walk makes, each on one entry or one open directory, never
// by a path: a name is looked up in its directory's stream or handle.
class IWalkPrimitives {
 public:
  virtual ~IWalkPrimitives() = default;

  // The entry of that name in the directory, looked at as itself.
  virtual Failure look(IOpen& directory, const Name& name, Entry& entry) = 0;
  // The directory entry looked at, opened for listing.
  virtual Opened openDirectory(IOpen& parent, const Name& name, Entry& entry) = 0;
  virtual Failure makeDirectoryWritable(IOpen& directory) = 0;
  // A file or link made writable, then deleted.
  virtual Failure makeWritable(IOpen& parent, const Name& name, Entry& entry) = 0;
  virtual Failure remove(IOpen& parent, const Name& name, Entry& entry) = 0;
  // A file with other names deleted without a change to its mode or
  // attributes, which its other names share.
  virtual Failure removeAsItIs(IOpen& parent, const Name& name, Entry& entry) = 0;
  // The next name of the listing, "." and ".." left out; empty at its end.
  virtual Failure next(IOpen& directory, Name& name) = 0;
  // The emptied directory, named so in its parent, removed. The parent of
  // the top may be unknown (null) where a directory goes through its own handle.
  virtual Failure removeDirectory(IOpen* parent, IOpen& directory, const Name& name) = 0;
  // The directory the open one is in, opened for listing from its start;
  // `expected` is the identity it had on the way down.
  virtual Opened reopenParent(IOpen& directory, const Identity& expected) = 0;
  // Whether the error says the process has no descriptor or handle left.
  virtual bool outOfDescriptors(int error) const = 0;
};

}  // namespace zel::dvcprx::vosk_morvek::walk
