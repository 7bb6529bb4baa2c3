// The removal walk against a fake file system with Windows' ways: every entry
// opened as itself and used through that handle, links met as reparse
// points, a read-only entry refused deletion until made writable, deletion
// that can fail, and levels re-opened by identity. So every build runs the
// walk's branches that only Windows meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "StandIns.h"
#include "fileutilstesting.h"
#include "treewalk.h"

namespace vm::test {
namespace {

namespace fs = boost::filesystem;
namespace walk = zel::dvcprx::vosk_morvek::walk;
using dml::dus::control::Record;
using dml::dus::control::RecordKind;
using walk::Failure;
using walk::Kind;
using walk::Name;

// Win32 error codes the fake answers with.
constexpr int kAccessDenied = 5;
constexpr int kTooManyOpenFiles = 4;
constexpr int kDirectoryNotEmpty = 145;
constexpr const char* kSetInformation = "SetFileInformationByHandle";

Name nameOf(const std::string& text) { return fs::path(text).native(); }

struct Node {
  Kind kind = Kind::Other;
  walk::Identity identity;
  bool readOnly = false;
  bool mountRoot = false;
  bool refusesDeletion = false;
  bool refusesWritable = false;
  std::uint32_t links = 1;
  Node* parent = nullptr;
  std::map<Name, std::shared_ptr<Node>> children;
};

class FakeFileSystem;

// A handle of the fake: an entry, or a level of the walk, a directory with
// its place in a listing taken when it was opened.
class FakeOpen : public walk::IOpen {
 public:
  FakeOpen(FakeFileSystem& system, std::shared_ptr<Node> node, bool level = false);
  ~FakeOpen() override;
  FakeOpen(const FakeOpen&) = delete;
  FakeOpen& operator=(const FakeOpen&) = delete;

  const std::shared_ptr<Node>& node() const { return mNode; }
  std::vector<Name>& listing() { return mListing; }
  std::size_t& place() { return mPlace; }
  void becomeLevel();

 private:
  FakeFileSystem& mSystem;
  std::shared_ptr<Node> mNode;
  bool mLevel;
  std::vector<Name> mListing;
  std::size_t mPlace = 0;
};

FakeOpen& fake(walk::IOpen& open) { return static_cast<FakeOpen&>(open); }

class FakeFileSystem : public walk::IWalkPrimitives {
 public:
  FakeFileSystem() : mTop(directory(nullptr)) {}

  std::shared_ptr<Node> directory(Node* parent, std::uint64_t device = 1) {
    auto node = std::make_shared<Node>();
    node->kind = Kind::Directory;
    node->identity = walk::Identity{device, ++mNumbers};
    node->parent = parent;
    return node;
  }

  // A new entry of that kind under the parent.
  std::shared_ptr<Node> add(const std::shared_ptr<Node>& parent, const std::string& name,
                            Kind kind = Kind::Other) {
    auto node = kind == Kind::Directory ? directory(parent.get(), parent->identity.device)
                                        : std::make_shared<Node>();
    if (kind != Kind::Directory) {
      node->kind = kind;
      node->identity = walk::Identity{parent->identity.device, ++mNumbers};
      node->parent = parent.get();
    }
    parent->children[nameOf(name)] = node;
    return node;
  }

  const std::shared_ptr<Node>& top() const { return mTop; }
  bool topRemoved() const { return mTopRemoved; }
  std::size_t peakOpenDirectories() const { return mPeakDirectories; }
  std::size_t namesListed() const { return mListed; }
  std::vector<std::string>& misuses() { return mMisuses; }
  void limitHandles(std::size_t handles) { mHandleLimit = handles; }
  std::function<void(Node& directory)> beforeReopen;

  void openedHandle(int change) { mHandles += change; }
  void openedLevel(int change) {
    mOpenDirectories += change;
    mPeakDirectories = std::max(mPeakDirectories, mOpenDirectories);
  }

  // Runs the walk over the fake's top, named "marker".
  void removeAll() {
    walk::Opened top;
    top.identity = mTop->identity;
    top.directory = std::make_unique<FakeOpen>(*this, mTop, true);
    walk::TreeWalk(*this, "marker", nullptr, true).run(Name(), std::move(top));
  }

  Failure look(walk::IOpen& directory, const Name& name, walk::Entry& entry) override {
    const auto& children = fake(directory).node()->children;
    const auto child = children.find(name);
    if (child == children.end()) {
      return Failure{"NtOpenFile", 2};
    }
    if (mHandles >= mHandleLimit) {
      return Failure{"NtOpenFile", kTooManyOpenFiles};
    }
    entry.kind = child->second->kind;
    entry.identity = child->second->identity;
    entry.links = child->second->links;
    entry.mountRoot = child->second->mountRoot;
    entry.readOnly = child->second->readOnly;
    entry.held = std::make_unique<FakeOpen>(*this, child->second);
    return {};
  }

  walk::Opened openDirectory(walk::IOpen&, const Name& name, walk::Entry& entry) override {
    walk::Opened opened;
    if (fake(*entry.held).node()->kind != Kind::Directory) {
      mMisuses.push_back("entered " + fs::path(name).string());
    }
    opened.identity = entry.identity;
    fake(*entry.held).becomeLevel();
    opened.directory = std::move(entry.held);
    return opened;
  }

  Failure makeDirectoryWritable(walk::IOpen& directory) override {
    Node& node = *fake(directory).node();
    if (node.refusesWritable) {
      return Failure{kSetInformation, kAccessDenied};
    }
    if (node.links > 1) {
      mMisuses.push_back("made a shared file writable");
    }
    node.readOnly = false;
    return {};
  }

  Failure makeWritable(walk::IOpen&, const Name&, walk::Entry& entry) override {
    return makeDirectoryWritable(*entry.held);
  }

  // As on Windows: a read-only entry is refused deletion.
  Failure remove(walk::IOpen& parent, const Name& name, walk::Entry& entry) override {
    const Node& node = *fake(*entry.held).node();
    if (node.readOnly || node.refusesDeletion) {
      return Failure{kSetInformation, kAccessDenied};
    }
    fake(parent).node()->children.erase(name);
    return {};
  }

  Failure removeAsItIs(walk::IOpen& parent, const Name& name, walk::Entry& entry) override {
    if (fake(*entry.held).node()->refusesDeletion) {
      return Failure{kSetInformation, kAccessDenied};
    }
    fake(parent).node()->children.erase(name);
    return {};
  }

  Failure next(walk::IOpen& directory, Name& name) override {
    FakeOpen& open = fake(directory);
    while (open.place() < open.listing().size()) {
      const Name& listed = open.listing()[open.place()++];
      if (open.node()->children.count(listed) != 0) {
        name = listed;
        ++mListed;
        return {};
      }
    }
    return {};
  }

  // Through the directory's own handle, from whatever directory it is in now.
  Failure removeDirectory(walk::IOpen*, walk::IOpen& directory, const Name&) override {
    const std::shared_ptr<Node>& node = fake(directory).node();
    if (!node->children.empty()) {
      return Failure{kSetInformation, kDirectoryNotEmpty};
    }
    if (node->refusesDeletion) {
      return Failure{kSetInformation, kAccessDenied};
    }
    if (node == mTop) {
      mTopRemoved = true;
      return {};
    }
    for (auto child = node->parent->children.begin(); child != node->parent->children.end();
         ++child) {
      if (child->second == node) {
        node->parent->children.erase(child);
        break;
      }
    }
    return {};
  }

  walk::Opened reopenParent(walk::IOpen& directory, const walk::Identity&) override {
    Node& child = *fake(directory).node();
    if (beforeReopen) {
      beforeReopen(child);
    }
    walk::Opened opened;
    std::shared_ptr<Node> parent = holderOf(*child.parent);
    opened.identity = parent->identity;
    opened.directory = std::make_unique<FakeOpen>(*this, parent, true);
    return opened;
  }

  bool outOfDescriptors(int error) const override { return error == kTooManyOpenFiles; }

  // The owner of a node reached by its parent pointer.
  std::shared_ptr<Node> holderOf(const Node& node) {
    if (&node == mTop.get()) {
      return mTop;
    }
    for (const auto& outside : mOutside) {
      if (outside.get() == &node) {
        return outside;
      }
    }
    for (const auto& child : node.parent->children) {
      if (child.second.get() == &node) {
        return child.second;
      }
    }
    return nullptr;
  }

  // A directory beside the tree, reached only by what is swapped in.
  std::shared_ptr<Node> outside() {
    mOutside.push_back(directory(nullptr));
    return mOutside.back();
  }

 private:
  std::uint64_t mNumbers = 0;
  std::shared_ptr<Node> mTop;
  std::vector<std::shared_ptr<Node>> mOutside;
  bool mTopRemoved = false;
  std::size_t mHandles = 0;
  std::size_t mHandleLimit = static_cast<std::size_t>(-1);
  std::size_t mOpenDirectories = 0;
  std::size_t mPeakDirectories = 0;
  std::size_t mListed = 0;
  std::vector<std::string> mMisuses;
};

FakeOpen::FakeOpen(FakeFileSystem& system, std::shared_ptr<Node> node, bool level)
    : mSystem(system), mNode(std::move(node)), mLevel(false) {
  for (const auto& child : mNode->children) {
    mListing.push_back(child.first);
  }
  mSystem.openedHandle(1);
  if (level) {
    becomeLevel();
  }
}

void FakeOpen::becomeLevel() {
  if (!mLevel) {
    mLevel = true;
    mSystem.openedLevel(1);
  }
}

FakeOpen::~FakeOpen() {
  mSystem.openedHandle(-1);
  if (mLevel) {
    mSystem.openedLevel(-1);
  }
}

std::vector<std::string> level2Traces() {
  std::vector<std::string> result;
  for (const Record& record : recordsOf(RecordKind::Trace)) {
    if (record.level == 2) {
      result.push_back(record.function + ": " + record.message);
    }
  }
  return result;
}

std::string tracedPath(std::initializer_list<const char*> names) {
  fs::path path("marker");
  for (const char* name : names) {
    path /= name;
  }
  return path.string();
}

// A chain of directories named "d" below the node, each holding a read-only
// file; the deepest is returned.
std::shared_ptr<Node> addChain(FakeFileSystem& system, std::shared_ptr<Node> top,
                               std::size_t depth) {
  for (std::size_t level = 0; level < depth; ++level) {
    top = system.add(top, level == 0 ? "branch" : "d", Kind::Directory);
    system.add(top, "read-only")->readOnly = true;
  }
  return top;
}

std::size_t entriesBelow(const Node& directory) {
  std::size_t count = 0;
  for (const auto& child : directory.children) {
    count += 1 + entriesBelow(*child.second);
  }
  return count;
}

class TreeWalkTest : public StandInTest {
 protected:
  void TearDown() override {
    zel::dvcprx::vosk_morvek::setOpenLevelsForTesting(0);
    StandInTest::TearDown();
  }

  FakeFileSystem mSystem;
};

TEST_F(TreeWalkTest, ATreeOfReadOnlyEntriesGoesWholeAndALinkGoesAsItselfNeverEntered) {
  const auto outside = mSystem.outside();
  mSystem.add(outside, "kept")->readOnly = true;
  mSystem.add(mSystem.top(), "read-only")->readOnly = true;
  const auto inner = mSystem.add(mSystem.top(), "inner", Kind::Directory);
  inner->readOnly = true;
  mSystem.add(inner, "read-only")->readOnly = true;
  // A symbolic link or junction to the outside directory, itself read-only.
  mSystem.add(inner, "link", Kind::Link)->readOnly = true;

  mSystem.removeAll();

  EXPECT_TRUE(mSystem.topRemoved());
  EXPECT_TRUE(mSystem.top()->children.empty());
  EXPECT_TRUE(mSystem.misuses().empty()) << mSystem.misuses().front();
  ASSERT_EQ(outside->children.size(), 1U);
  EXPECT_TRUE(outside->children.begin()->second->readOnly);
  EXPECT_TRUE(level2Traces().empty()) << level2Traces().front();
}

// A file with another name outside the tree: deleted with its read-only
// attribute as it is, which the outside name keeps.
TEST_F(TreeWalkTest, AFileWithAnotherNameGoesWithItsReadOnlyAttributeKept) {
  const auto outside = mSystem.outside();
  const auto shared = mSystem.add(outside, "shared");
  shared->readOnly = true;
  shared->links = 2;
  mSystem.top()->children[nameOf("shared")] = shared;

  mSystem.removeAll();

  EXPECT_TRUE(mSystem.topRemoved());
  EXPECT_TRUE(shared->readOnly);
  EXPECT_TRUE(mSystem.misuses().empty()) << mSystem.misuses().front();
  EXPECT_TRUE(level2Traces().empty()) << level2Traces().front();
}

// What cannot go is traced in the fixed forms, with the platform's error
// code, and everything above it stays, each level traced.
TEST_F(TreeWalkTest, AnEntryThatCannotGoIsTracedAndLeavesEveryLevelAboveIt) {
  struct Case {
    const char* what;
    bool refusesWritable;  // else its deletion fails
    std::string expected;
  } const cases[] = {
      {"an entry that cannot be made writable", true,
       "zel::dvcprx::vosk_morvek::removeNode: ERROR: [path=" + tracedPath({"inner", "stuck"}) +
           "] [errno=" + std::to_string(kAccessDenied) + "]"},
      {"an entry whose deletion fails", false,
       "zel::dvcprx::vosk_morvek::removeNode: ERROR: [" +
           walk::describeFailure(kSetInformation, tracedPath({"inner", "stuck"}), kAccessDenied) +
           "]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dml::dus::control::clearRecords();
    FakeFileSystem system;
    const auto inner = system.add(system.top(), "inner", Kind::Directory);
    const auto stuck = system.add(inner, "stuck");
    stuck->readOnly = c.refusesWritable;
    stuck->refusesWritable = c.refusesWritable;
    stuck->refusesDeletion = !c.refusesWritable;
    system.add(inner, "other");

    system.removeAll();

    EXPECT_FALSE(system.topRemoved());
    ASSERT_EQ(inner->children.size(), 1U);
    const std::vector<std::string> traces = level2Traces();
    ASSERT_EQ(traces.size(), 3U);
    EXPECT_EQ(traces[0], c.expected);
    EXPECT_EQ(traces[1], "zel::dvcprx::vosk_morvek::removeDir: ERROR: [" +
                             walk::describeFailure(kSetInformation, tracedPath({"inner"}),
                                                   kDirectoryNotEmpty) +
                             "]");
    EXPECT_EQ(traces[2], "zel::dvcprx::vosk_morvek::removeDir: ERROR: [" +
                             walk::describeFailure(kSetInformation, "marker", kDirectoryNotEmpty) +
                             "]");
  }
}

// A directory on another volume, or the root of a mount, inside the tree is
// left as it is.
TEST_F(TreeWalkTest, ADirectoryOfAnotherFileSystemIsLeftWholeAndTraced) {
  const auto otherDevice = mSystem.add(mSystem.top(), "other-device", Kind::Directory);
  otherDevice->identity.device = 2;
  mSystem.add(otherDevice, "file");
  const auto mounted = mSystem.add(mSystem.top(), "mounted", Kind::Directory);
  mounted->mountRoot = true;
  mSystem.add(mounted, "file");

  mSystem.removeAll();

  EXPECT_EQ(otherDevice->children.size(), 1U);
  EXPECT_EQ(mounted->children.size(), 1U);
  const std::vector<std::string> traces = level2Traces();
  for (const char* name : {"mounted", "other-device"}) {
    const std::string expected = "zel::dvcprx::vosk_morvek::removeNode: ERROR: [Path: [" +
                                 tracedPath({name}) +
                                 "] is on another file system: the removal leaves it as it is]";
    EXPECT_NE(std::find(traces.begin(), traces.end(), expected), traces.end()) << expected;
  }
}

// A level re-opened by identity that turns out to be another directory (the
// tree was moved under the walk): the walk stops there, and nothing of the
// directory it now finds is touched.
TEST_F(TreeWalkTest, AReopenedLevelThatIsAnotherDirectoryStopsTheWalk) {
  zel::dvcprx::vosk_morvek::setOpenLevelsForTesting(2);
  const auto elsewhere = mSystem.outside();
  mSystem.add(elsewhere, "sentinel")->readOnly = true;
  const auto deepest = addChain(mSystem, mSystem.top(), 6);
  Node* const moved = deepest->parent->parent;
  bool done = false;
  mSystem.beforeReopen = [&done, moved, target = elsewhere.get()](Node& child) {
    if (!done && &child == moved) {
      done = true;
      child.parent = target;
    }
  };

  mSystem.removeAll();

  ASSERT_EQ(elsewhere->children.size(), 1U);
  EXPECT_TRUE(elsewhere->children.begin()->second->readOnly);
  EXPECT_FALSE(mSystem.topRemoved());
  const std::vector<std::string> traces = level2Traces();
  ASSERT_EQ(traces.size(), 1U);
  EXPECT_EQ(traces[0], "zel::dvcprx::vosk_morvek::removeDir: ERROR: [Path: [" +
                           tracedPath({"branch", "d", "d", "d"}) +
                           "] was moved out of its directory during the removal: the removal "
                           "stops there]");
}

// Two chains deeper than the levels kept open, below one directory: one of
// them is walked from a re-opened level. The directories open never pass
// the budget; with few handles left the walk keeps fewer and goes on.
TEST_F(TreeWalkTest, ABranchingTreeGoesWholeWithinTheLevelsAndHandlesItMayHold) {
  struct Case {
    const char* what;
    std::size_t openLevels;  // 0: the default
    std::size_t handles;     // 0: no limit
    std::size_t budget;
  } const cases[] = {
      {"two levels open", 2, 0, 2},
      {"the default levels open", 0, 0, 16},
      {"four handles left", 0, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dml::dus::control::clearRecords();
    zel::dvcprx::vosk_morvek::setOpenLevelsForTesting(c.openLevels);
    FakeFileSystem system;
    if (c.handles != 0) {
      system.limitHandles(c.handles);
    }
    const auto fork = system.add(system.top(), "fork", Kind::Directory);
    addChain(system, system.add(fork, "left", Kind::Directory), 24);
    addChain(system, system.add(fork, "right", Kind::Directory), 24);

    system.removeAll();

    EXPECT_TRUE(system.topRemoved());
    EXPECT_TRUE(system.top()->children.empty());
    EXPECT_LE(system.peakOpenDirectories(), c.budget);
    EXPECT_TRUE(level2Traces().empty()) << level2Traces().front();
  }
}

// A wide directory of entries that cannot go and of subdirectories deeper
// than the levels kept open is closed and re-opened once for each of those:
// it is listed once all the same, not once a subdirectory, so the walk's
// cost stays linear in the width.
TEST_F(TreeWalkTest, AWideDirectoryOfEntriesLeftAndDeepSubdirectoriesIsListedOnce) {
  constexpr std::size_t kWidth = 30;
  zel::dvcprx::vosk_morvek::setOpenLevelsForTesting(2);
  const auto wide = mSystem.add(mSystem.top(), "wide", Kind::Directory);
  for (std::size_t index = 0; index < kWidth; ++index) {
    mSystem.add(wide, "stuck" + std::to_string(index))->refusesDeletion = true;
    addChain(mSystem, mSystem.add(wide, "sub" + std::to_string(index), Kind::Directory), 4);
  }
  const std::size_t entries = entriesBelow(*mSystem.top());

  mSystem.removeAll();

  EXPECT_EQ(wide->children.size(), kWidth);
  EXPECT_EQ(mSystem.namesListed(), entries);
  // Each entry left, the wide directory and the top.
  EXPECT_EQ(level2Traces().size(), kWidth + 2);
}

}  // namespace
}  // namespace vm::test
