// The marker removal walk, written once over a platform's primitives: a
// directory tree emptied depth first without recursion, in bounded stack,
// descriptors and memory, whatever the tree's depth or what is swapped into it.
#pragma once

#include <boost/core/noncopyable.hpp>
#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "walkprimitives.h"

namespace zel::dvcprx::vosk_morvek::walk {

// How the walk holds to what it may touch:
//
// - A level is one directory on the way from the top to where the walk is: its
//   name in the level above, its identity as opened on the way down, the
//   length of its path (for a trace), the names tried and left in it, and its
//   stream or handle while it is one of the nearest levels. The levels are a
//   vector, never the call stack.
// - At most `openLevels` levels have their stream open, the nearest ones
//   (mFirstOpen and below). Room is made before a directory is opened, so the
//   count never goes past it; a farther level's stream may be closed at any
//   time, since it is re-opened by identity. With no descriptor left, the
//   walk closes farther levels and keeps that many fewer, down to two: the
//   level it empties and its parent, which it needs to go back up.
// - A level's stream is closed only after the rest of its listing has been
//   read into the level: a re-opened level is never listed again, so each
//   directory is listed once however many deep subdirectories it holds, and
//   the names kept are at most the tree's. An entry made in a level after
//   that is not removed, and the level's own removal fails and is traced.
// - A level whose stream was closed is re-opened from its child (the child's
//   "..", or by the identity recorded on the way down) and must show that
//   identity and be a directory: then it is the directory gone down through,
//   wherever it is now, and nothing outside it is reached. If it is not, the
//   tree was moved under the walk, which traces it and stops.
// - An entry is looked at as itself relative to its level's stream, never
//   through a link or by path; what the look shows decides what is done:
//   a link goes as itself, a file with other names goes without a change to
//   its mode or attributes, a directory on another device or at the root of
//   a mount is left, any other directory is opened, checked to be the one
//   looked at, made writable and entered.
// - Between the look and the use an entry may be swapped. Each use refuses
//   what the look did not see: an open or a mode change by name refuses a
//   link (no-follow), a directory opened is checked against the look's
//   identity, and on Windows every use goes through the handle of the look.
//   A file swapped for a new name of an outside file between the look and
//   its mode change would lend that file the mode: making such a name needs
//   the outside file's owner, who may change its mode anyway.
// - Every trace is made only when its level is on, and its path is cut in
//   the middle past a few hundred bytes, read from the ends of the levels:
//   a walk failing at every level costs linear time and trace volume.
class TreeWalk : private boost::noncopyable {
 public:
  // The top is named `top` in traces; with removeTop it goes once emptied,
  // from topParent where the platform needs one.
  TreeWalk(IWalkPrimitives& primitives, boost::filesystem::path top, IOpen* topParent,
           bool removeTop);

  // Empties the top, opened and made writable by the caller, then removes it
  // when asked to.
  void run(const Name& topName, Opened top);

  // Removes the entry of that name in the directory, which is the top's
  // parent: a file or link, or a directory with everything in it.
  void removeEntry(IOpen& parent, const Name& name);

 private:
  struct Level {
    Name name;
    std::size_t pathBytes = 0;
    Identity identity;
    OpenPtr directory;
    std::set<Name> left;
    bool ended = false;  // its listing failed: the rest of it is not visited
    // The rest of its listing, read before its stream was closed.
    bool read = false;
    std::vector<Name> unread;
    std::size_t nextUnread = 0;
  };

  // What became of one entry: gone, left (traced), or a directory to enter.
  struct Outcome {
    bool left = false;
    Opened directory;
  };

  bool step();
  bool nextEntry(std::size_t index, Name& name);
  bool listNext(std::size_t index, Name& name);
  Outcome handleEntry(IOpen& parent, const Name& name);
  Outcome removeFile(IOpen& parent, const Name& name, Entry& entry);
  Outcome openDirectoryEntry(IOpen& parent, const Name& name, Entry& entry);
  bool staysInside(const Identity& identity, bool mountRoot) const;
  void enter(const Name& name, Opened directory);
  bool leaveLevel();
  bool reopenParent();
  void makeRoomForOneMore();
  void closeFarthestOpenLevel();
  bool closeFarthestLevel();
  template <typename Call>
  auto withRoom(const Call& call);

  std::string pathOfLevel(std::size_t index, const Name& entry = Name()) const;
  std::string pathOf(const Name& entry) const;
  std::string entryPath(const Name& name) const;

  IWalkPrimitives& mPrimitives;
  const boost::filesystem::path mTop;
  IOpen* const mTopParent;
  const bool mRemoveTop;
  std::vector<Level> mLevels;
  std::size_t mFirstOpen = 0;  // the levels above it have their streams closed
  std::size_t mOpenLevels;
  bool mInTree = false;  // false while the entry handled is the one given
};

// The levels a walk keeps open, and the fewest it may: a level and the
// parent it is re-opened from.
std::size_t openLevels();
constexpr std::size_t kFewestOpenLevels = 2;

// The text the failed call would carry as a filesystem_error.
std::string describeFailure(const char* operation, const boost::filesystem::path& path, int error);

}  // namespace zel::dvcprx::vosk_morvek::walk
