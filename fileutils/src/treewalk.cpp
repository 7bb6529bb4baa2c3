// The marker removal walk over a platform's primitives, and its traces.
#include "treewalk.h"

#include <algorithm>
#include <boost/filesystem/exception.hpp>
#include <boost/system/error_code.hpp>
#include <string>
#include <utility>

#include "fileutilstesting.h"
#include "interfaces/reporting.h"

namespace zel::dvcprx::vosk_morvek {
namespace walk {
namespace {

namespace fs = boost::filesystem;

constexpr const char* kSourceName = "dvcprx/morvek/dvcstatus/vosk_morvek/fileutils/src/fileutils";

// Whoever writes into the tree chooses its depth, so neither descriptors,
// handles nor stack may grow with it.
constexpr std::size_t kOpenLevels = 16;
std::size_t gOpenLevels = kOpenLevels;

// A path in a trace keeps its start and its end and loses its middle past
// this many bytes.
constexpr std::size_t kTracedPathBytes = 320;
constexpr std::size_t kTracedPartBytes = (kTracedPathBytes - 3) / 2;
constexpr const char* kCutMark = "...";

std::string textOf(const Name& name) { return fs::path(name).string(); }

// The traces of the walk. Each takes what it says as a function, called only
// when level-2 traces are on.
template <typename Path>
void traceEntryFailure(const Failure& failure, const Path& path) {
  VM_TRACE2(VM_SITE(VM_FUNCTION(removeNode)), "ERROR: [%s]",
            describeFailure(failure.operation, fs::path(path()), failure.error).c_str());
}

template <typename Path>
void traceNotWritable(const Failure& failure, const Path& path) {
  VM_TRACE2(VM_SITE(VM_FUNCTION(removeNode)), "ERROR: [path=%s] [errno=%d]", path().c_str(),
            failure.error);
}

template <typename Path>
void traceOtherFileSystem(const Path& path) {
  VM_TRACE2(VM_SITE(VM_FUNCTION(removeNode)), "ERROR: [Path: [%s] %s]", path().c_str(),
            "is on another file system: the removal leaves it as it is");
}

template <typename Path>
void traceListingFailure(const Failure& failure, const Path& path) {
  VM_TRACE2(VM_SITE(VM_FUNCTION(emptyDir)), "ERROR: [%s]",
            describeFailure(failure.operation, fs::path(path()), failure.error).c_str());
}

template <typename Text>
void traceRemovalFailure(const Text& text) {
  VM_TRACE2(VM_SITE(VM_FUNCTION(removeDir)), "ERROR: [%s]", text().c_str());
}

const Failure& failureOf(const Failure& failure) { return failure; }
const Failure& failureOf(const Opened& opened) { return opened.failure; }

}  // namespace

std::size_t openLevels() { return gOpenLevels; }

std::string describeFailure(const char* operation, const fs::path& path, int error) {
  return fs::filesystem_error(operation, path,
                              boost::system::error_code(error, boost::system::system_category()))
      .what();
}

TreeWalk::TreeWalk(IWalkPrimitives& primitives, fs::path top, IOpen* topParent, bool removeTop)
    : mPrimitives(primitives),
      mTop(std::move(top)),
      mTopParent(topParent),
      mRemoveTop(removeTop),
      mOpenLevels(openLevels()) {}

// A call that needs a descriptor of its own, made again after a farther
// level gave its descriptor up while the process has none left.
template <typename Call>
auto TreeWalk::withRoom(const Call& call) {
  for (;;) {
    auto result = call();
    const Failure& failure = failureOf(result);
    if (!failure || !mPrimitives.outOfDescriptors(failure.error) || !closeFarthestLevel()) {
      return result;
    }
  }
}

void TreeWalk::run(const Name& topName, Opened top) {
  enter(topName, std::move(top));
  mInTree = true;
  while (!mLevels.empty() && step()) {
  }
}

void TreeWalk::removeEntry(IOpen& parent, const Name& name) {
  Outcome outcome = handleEntry(parent, name);
  if (outcome.directory.directory) {
    run(name, std::move(outcome.directory));
  }
}

// One entry of the nearest level handled, or the level left when it has no
// more; false when the walk cannot go on.
bool TreeWalk::step() {
  Name name;
  if (!nextEntry(mLevels.size() - 1, name)) {
    return leaveLevel();
  }
  Outcome outcome = handleEntry(*mLevels.back().directory, name);
  if (outcome.left) {
    mLevels.back().left.insert(name);
  } else if (outcome.directory.directory) {
    enter(name, std::move(outcome.directory));
  }
  return true;
}

// The next entry of the level not yet tried: from the rest of its listing
// read into it, or from its stream, which keeps the place in the listing.
bool TreeWalk::nextEntry(std::size_t index, Name& name) {
  Level& level = mLevels[index];
  if (!level.read) {
    return listNext(index, name);
  }
  if (level.nextUnread == level.unread.size()) {
    return false;
  }
  name = std::move(level.unread[level.nextUnread++]);
  return true;
}

bool TreeWalk::listNext(std::size_t index, Name& name) {
  Level& level = mLevels[index];
  while (level.directory && !level.ended) {
    name.clear();
    if (const Failure failure = mPrimitives.next(*level.directory, name)) {
      traceListingFailure(failure, [this, index] { return pathOfLevel(index); });
      level.ended = true;
      return false;
    }
    if (name.empty()) {
      return false;
    }
    if (level.left.count(name) == 0) {
      return true;
    }
  }
  return false;
}

TreeWalk::Outcome TreeWalk::handleEntry(IOpen& parent, const Name& name) {
  Entry entry;
  if (const Failure failure = withRoom([&] { return mPrimitives.look(parent, name, entry); })) {
    traceEntryFailure(failure, [&] { return entryPath(name); });
    return Outcome{true, {}};
  }
  if (entry.kind == Kind::Directory) {
    return openDirectoryEntry(parent, name, entry);
  }
  return removeFile(parent, name, entry);
}

// A link goes as itself; a file with other names, maybe outside the tree,
// goes as it is, since its mode or attributes are theirs too.
TreeWalk::Outcome TreeWalk::removeFile(IOpen& parent, const Name& name, Entry& entry) {
  const auto path = [&] { return entryPath(name); };
  if (entry.kind == Kind::Other && entry.links > 1) {
    if (const Failure failure = mPrimitives.removeAsItIs(parent, name, entry)) {
      traceEntryFailure(failure, path);
      return Outcome{true, {}};
    }
    return {};
  }
  if (entry.readOnly) {
    if (const Failure failure =
            withRoom([&] { return mPrimitives.makeWritable(parent, name, entry); })) {
      traceNotWritable(failure, path);
      return Outcome{true, {}};
    }
  }
  if (const Failure failure = mPrimitives.remove(parent, name, entry)) {
    traceEntryFailure(failure, path);
    return Outcome{true, {}};
  }
  return {};
}

TreeWalk::Outcome TreeWalk::openDirectoryEntry(IOpen& parent, const Name& name, Entry& entry) {
  const auto path = [&] { return entryPath(name); };
  if (!staysInside(entry.identity, entry.mountRoot)) {
    traceOtherFileSystem(path);
    return Outcome{true, {}};
  }
  makeRoomForOneMore();
  Opened opened = withRoom([&] { return mPrimitives.openDirectory(parent, name, entry); });
  if (opened.failure) {
    traceNotWritable(opened.failure, path);
    return Outcome{true, {}};
  }
  if (mInTree && (opened.identity != entry.identity || opened.mountRoot)) {
    traceOtherFileSystem(path);
    return Outcome{true, {}};
  }
  if (const Failure failure = mPrimitives.makeDirectoryWritable(*opened.directory)) {
    traceNotWritable(failure, path);
    return Outcome{true, {}};
  }
  return Outcome{false, std::move(opened)};
}

// The walk stays on the device of the directory it was given, and out of any
// directory mounted inside it, whether of another device or a bind mount.
bool TreeWalk::staysInside(const Identity& identity, bool mountRoot) const {
  return !mInTree || (identity.device == mLevels.front().identity.device && !mountRoot);
}

void TreeWalk::enter(const Name& name, Opened directory) {
  Level level;
  level.name = name;
  level.pathBytes =
      mLevels.empty() ? mTop.string().size() : mLevels.back().pathBytes + 1 + textOf(name).size();
  level.identity = directory.identity;
  level.directory = std::move(directory.directory);
  mLevels.push_back(std::move(level));
}

// The nearest level is empty: it goes, and the walk goes on one level up.
bool TreeWalk::leaveLevel() {
  if (mLevels.size() == 1) {
    if (mRemoveTop) {
      if (const Failure failure = mPrimitives.removeDirectory(mTopParent, *mLevels.back().directory,
                                                              mLevels.back().name)) {
        traceRemovalFailure(
            [&] { return describeFailure(failure.operation, mTop, failure.error); });
      }
    }
    mLevels.pop_back();
    return false;
  }
  if (mLevels.size() - 2 < mFirstOpen && !reopenParent()) {
    return false;
  }
  const Level child = std::move(mLevels.back());
  mLevels.pop_back();
  Level& parent = mLevels.back();
  if (const Failure failure =
          mPrimitives.removeDirectory(parent.directory.get(), *child.directory, child.name)) {
    traceRemovalFailure(
        [&] { return describeFailure(failure.operation, pathOf(child.name), failure.error); });
    parent.left.insert(child.name);
  }
  return true;
}

// The level above the nearest one, read again from its start, once it has
// proved to be the directory seen on the way down.
bool TreeWalk::reopenParent() {
  const std::size_t index = mLevels.size() - 2;
  Level& parent = mLevels[index];
  Opened opened = mPrimitives.reopenParent(*mLevels.back().directory, parent.identity);
  if (opened.failure) {
    traceRemovalFailure([&] {
      return describeFailure(opened.failure.operation, pathOfLevel(index + 1, Name(2, '.')),
                             opened.failure.error);
    });
    return false;
  }
  if (opened.identity != parent.identity) {
    traceRemovalFailure([&] {
      return "Path: [" + pathOfLevel(index + 1) +
             "] was moved out of its directory during the removal: the removal stops there";
    });
    return false;
  }
  parent.directory = std::move(opened.directory);
  mFirstOpen = index;
  return true;
}

// Before a directory is opened: with the levels it may keep open all open,
// the farthest gives its stream up.
void TreeWalk::makeRoomForOneMore() {
  if (!mLevels.empty() && mLevels.size() - mFirstOpen >= mOpenLevels) {
    closeFarthestOpenLevel();
  }
}

// The rest of the farthest open level's listing is read into it, then its
// stream closed.
void TreeWalk::closeFarthestOpenLevel() {
  Level& level = mLevels[mFirstOpen];
  if (!level.read) {
    Name name;
    while (listNext(mFirstOpen, name)) {
      level.unread.push_back(std::move(name));
    }
    level.read = true;
  }
  level.directory.reset();
  ++mFirstOpen;
}

// The process ran out of descriptors: the farthest open level gives its
// stream up, and the walk keeps to fewer levels from then on, down to the
// nearest level and the one it opens.
bool TreeWalk::closeFarthestLevel() {
  if (mLevels.size() - mFirstOpen <= kFewestOpenLevels - 1) {
    return false;
  }
  closeFarthestOpenLevel();
  mOpenLevels = std::max(kFewestOpenLevels, mLevels.size() - mFirstOpen + 1);
  return true;
}

// The path of the level of that index (0: the top), with the entry of that
// name in it when the name is not empty: whole when short, else its first and
// last bytes around a cut. Reads at most as many levels as fit in the bytes
// kept, from each end.
std::string TreeWalk::pathOfLevel(std::size_t index, const Name& entry) const {
  const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
  const std::string leaf = textOf(entry);
  const std::size_t total = mLevels[index].pathBytes + (leaf.empty() ? 0 : 1 + leaf.size());
  std::string head = mTop.string();
  for (std::size_t level = 1; level <= index && head.size() <= kTracedPathBytes; ++level) {
    head += separator + textOf(mLevels[level].name);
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
    parts.push_back(textOf(mLevels[level].name));
    tailBytes += 1 + parts.back().size();
  }
  std::string tail;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    tail += separator + *part;
  }
  return head.substr(0, kTracedPartBytes) + kCutMark +
         tail.substr(tail.size() - std::min(tail.size(), kTracedPartBytes));
}

std::string TreeWalk::pathOf(const Name& entry) const {
  return pathOfLevel(mLevels.size() - 1, entry);
}

// The entry given is traced by the path it was given as.
std::string TreeWalk::entryPath(const Name& name) const {
  return mInTree ? pathOf(name) : mTop.string();
}

}  // namespace walk

void setOpenLevelsForTesting(std::size_t levels) {
  walk::gOpenLevels = levels == 0 ? walk::kOpenLevels : std::max(levels, walk::kFewestOpenLevels);
}

}  // namespace zel::dvcprx::vosk_morvek
