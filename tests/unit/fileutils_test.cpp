// The directory utilities against the trees the marker may hold: read-only
// entries, links, trees deeper than descriptors, stack or path calls reach,
// and entries swapped while the removal runs.
#if !defined(_WIN32)
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "DeepTree.h"
#include "ScratchDirectory.h"
#include "SharedNames.h"
#include "StandIns.h"
#include "Unprivileged.h"
#include "fileutils.h"
#include "fileutilstesting.h"

#if !defined(_WIN32)
// The seam of the tests below: what an attacker does just before the removal
// changes an entry's mode, after it has looked at that entry.
std::function<void(int directory, const char* name)> gBeforeModeChange;

// Defined in the test program, so that the removal's calls reach it first.
extern "C" int fchmodat(int directory, const char* name, mode_t mode, int flags) noexcept {
  using Fchmodat = int (*)(int, const char*, mode_t, int);
  static const auto real = reinterpret_cast<Fchmodat>(::dlsym(RTLD_NEXT, "fchmodat"));
  if (gBeforeModeChange) {
    gBeforeModeChange(directory, name);
  }
  return real(directory, name, mode, flags);
}

// The seam for an entry the removal cannot take away: the error number
// unlinkat is to fail with for that name, or 0.
std::function<int(const char* name)> gUnlinkError;

extern "C" int unlinkat(int directory, const char* name, int flags) noexcept {
  using Unlinkat = int (*)(int, const char*, int);
  static const auto real = reinterpret_cast<Unlinkat>(::dlsym(RTLD_NEXT, "unlinkat"));
  if (const int error = gUnlinkError ? gUnlinkError(name) : 0; error != 0) {
    errno = error;
    return -1;
  }
  return real(directory, name, flags);
}
#endif

namespace vm::test {
namespace {

namespace fs = boost::filesystem;
namespace fileutils = zel::dvcprx::vosk_morvek;
using dml::dus::control::Record;
using dml::dus::control::RecordKind;

constexpr const char* kSource = "dvcprx/morvek/dvcstatus/vosk_morvek/fileutils/src/fileutils";

// "function: message" of every trace of that level.
std::vector<std::string> tracesAt(int level) {
  std::vector<std::string> result;
  for (const Record& record : recordsOf(RecordKind::Trace)) {
    if (record.level == level) {
      result.push_back(record.function + ": " + record.message);
    }
  }
  return result;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// What a run of the utilities left behind in the diagnostics.
struct Outcome {
  bool possible = true;  // false: the unprivileged user could not be taken on
  bool ran = false;
  std::vector<std::string> level2Traces;
};

#if defined(_WIN32)
// Windows has no root that passes every check: the read-only attribute binds
// every user, so the work runs in the test's own process.
void handOverToUnprivilegedUser(const fs::path&) {}

Outcome runUnprivileged(const std::function<void()>& work) {
  Outcome outcome;
  work();
  outcome.ran = true;
  outcome.level2Traces = tracesAt(2);
  return outcome;
}
#else
// Exit status of the child when it could not change user. It differs from the 0 and 1 that the
// child ends with after doing the work, so the parent can tell a skip from a failure.
constexpr int kCannotTakeOnUser = 77;

// As root every permission check passes, and a removal that ignored
// permissions would look as if it worked: the tree goes to an unprivileged
// user, who then runs the removal.
void handOverToUnprivilegedUser(const fs::path& root) {
  if (::geteuid() == 0) {
    chownTree(root, kNobody);
  }
}

// Splits at each newline and drops whatever follows the last one. The child ends every trace with
// a newline, so a report of "a", newline, "b", newline gives the two entries a and b, and an empty
// report gives none.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos;
       begin = end + 1) {
    lines.push_back(text.substr(begin, end - begin));
  }
  return lines;
}

// How a forked child ended and the report it wrote back through a pipe.
struct ChildRun {
  bool forked = false;
  int status = 0;
  std::string report;
};

// Runs the work in a forked child: the work fills in the report and returns
// the child's exit code; the report comes back only with a code of 0.
ChildRun runInChild(const std::function<int(std::string& report)>& work) {
  ChildRun run;
  int channel[2];
  if (::pipe(channel) != 0) {
    return run;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string report;
    const int code = work(report);
    const bool written = code == 0 && ::write(channel[1], report.data(), report.size()) ==
                                          static_cast<ssize_t>(report.size());
    ::_exit(code != 0 ? code : written ? 0 : 1);
  }
  ::close(channel[1]);
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
    run.report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(channel[0]);
  ::waitpid(child, &run.status, 0);
  run.forked = true;
  return run;
}

std::string level2Report() {
  std::string report;
  for (const std::string& trace : tracesAt(2)) {
    report += trace + '\n';
  }
  return report;
}

// Runs the work as the unprivileged user: in a child process when the suite
// runs as root, its level-2 traces coming back through a pipe.
Outcome runUnprivileged(const std::function<void()>& work) {
  Outcome outcome;
  if (::geteuid() != 0) {
    work();
    outcome.ran = true;
    outcome.level2Traces = tracesAt(2);
    return outcome;
  }
  const ChildRun child = runInChild([&work](std::string& report) {
    if (!becomeNobody()) {
      return kCannotTakeOnUser;
    }
    work();
    report = level2Report();
    return 0;
  });
  if (!child.forked) {
    outcome.possible = false;
    return outcome;
  }
  outcome.possible = !(WIFEXITED(child.status) && WEXITSTATUS(child.status) == kCannotTakeOnUser);
  outcome.ran = WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0;
  outcome.level2Traces = linesOf(child.report);
  return outcome;
}
#endif

class FileUtilsTest : public StandInTest {
 protected:
  ScratchDirectory mScratch;
};

TEST_F(FileUtilsTest, ExistsDirIsTrueOnlyForADirectoryAndSilentWhenThePathIsMissing) {
  makeDirectory(mScratch.path() / "directory");
  writeFile(mScratch.path() / "file");

  // The lookup of "missing/below" fails with ENOENT and that of "file/below" with ENOTDIR.
  // Boost.Filesystem reports both as a path not found rather than as an error, so existsDir
  // answers false and must leave no record.
  struct Case {
    const char* name;
    bool expected;
  } const cases[] = {
      {"directory", true},      {"file", false},       {"missing", false},
      {"missing/below", false}, {"file/below", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileutils::existsDir(mScratch / c.name), c.expected) << c.name;
  }
  EXPECT_TRUE(dml::dus::control::records().empty());
}

TEST_F(FileUtilsTest, ExistsDirCountsALinkToADirectory) {
  if (!canMakeSymbolicLinks()) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  makeDirectory(mScratch.path() / "directory");
  fs::create_directory_symlink(mScratch.path() / "directory", mScratch.path() / "link");

  EXPECT_TRUE(fileutils::existsDir(mScratch / "link"));
  EXPECT_TRUE(dml::dus::control::records().empty());
}

TEST_F(FileUtilsTest, ExistsDirTracesAStatusErrorAndAnswersFalse) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows reports a name it cannot look up (too long, bad characters, no such "
                  "drive) as not found, which is no error";
#endif
  const std::string tooLong = mScratch / std::string(300, 'n');

  EXPECT_FALSE(fileutils::existsDir(tooLong));

  const auto traces = recordsOf(RecordKind::Trace);
  ASSERT_EQ(traces.size(), 1U);
  EXPECT_EQ(traces[0].level, 2);
  EXPECT_EQ(traces[0].function, "zel::dvcprx::vosk_morvek::existsDir");
  EXPECT_EQ(traces[0].source, kSource);
  EXPECT_EQ(traces[0].component, kComponent);
  EXPECT_TRUE(startsWith(traces[0].message, "ERROR: [")) << traces[0].message;
}

TEST_F(FileUtilsTest, CreateDirMakesOneDirectoryAndTracesItAtLevelThree) {
  const std::string path = mScratch / "marker";

  fileutils::createDir(path);

  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(tracesAt(3), std::vector<std::string>{"zel::dvcprx::vosk_morvek::createDir: Path: [" +
                                                  path + "] being created"});
  EXPECT_TRUE(tracesAt(2).empty());
}

TEST_F(FileUtilsTest, CreateDirOfAnExistingDirectoryOnlyTracesThatItExists) {
  const std::string path = mScratch / "marker";
  makeDirectory(path);

  fileutils::createDir(path);

  const auto traces = recordsOf(RecordKind::Trace);
  ASSERT_EQ(traces.size(), 1U);
  EXPECT_EQ(traces[0].level, 3);
  EXPECT_EQ(traces[0].function, "zel::dvcprx::vosk_morvek::createDir");
  EXPECT_EQ(traces[0].message, "Path: [" + path + "] already exists");
}

TEST_F(FileUtilsTest, CreateDirUnderAMissingParentTracesTheErrorAndCreatesNothing) {
  const std::string path = mScratch / "missing/marker";

  fileutils::createDir(path);

  EXPECT_FALSE(fs::exists(mScratch / "missing"));
  const auto errors = tracesAt(2);
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_TRUE(startsWith(errors[0], "zel::dvcprx::vosk_morvek::createDir: ERROR: [")) << errors[0];
}

TEST_F(FileUtilsTest, CreateDirOverARegularFileTracesTheErrorAndKeepsTheFile) {
  const std::string path = mScratch / "marker";
  writeFile(path);

  fileutils::createDir(path);

  EXPECT_TRUE(fs::is_regular_file(path));
  const auto errors = tracesAt(2);
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_TRUE(startsWith(errors[0], "zel::dvcprx::vosk_morvek::createDir: ERROR: [")) << errors[0];
}

TEST_F(FileUtilsTest, RemoveDirLeavesAMissingPathOrARegularFileAloneSilently) {
  // Mode 0444 makes an unwanted change visible: a removal that first made the file writable and
  // then turned away from it would leave another mode behind.
  writeFile(mScratch.path() / "file", 0444);

  fileutils::removeDir(mScratch / "missing");
  fileutils::removeDir(mScratch / "file");
  fileutils::removeDir(fs::path(mScratch / "missing"));

  EXPECT_TRUE(fs::is_regular_file(mScratch / "file"));
  EXPECT_EQ(permissionsOf(mScratch / "file"), 0444U);
  EXPECT_TRUE(dml::dus::control::records().empty());
}

TEST_F(FileUtilsTest, RemoveDirRemovesATreeOfReadOnlyFilesAndDirectoriesWhole) {
  const fs::path work = mScratch.path() / "work";
  const fs::path tree = work / "marker";
  makeDirectory(work);
  makeDirectory(tree);
  writeFile(tree / "read-only", 0444);
  writeFile(tree / "no-permissions", 0000);
  makeDirectory(tree / "read-only-directory");
  writeFile(tree / "read-only-directory/file", 0400);
  makeDirectory(tree / "read-only-directory/deeper");
  writeFile(tree / "read-only-directory/deeper/file", 0444);
  // Permissions are taken away from the inside out and only after the contents exist: without
  // root, nothing could be created in a directory that has lost its write bit.
  setPermissions(tree / "read-only-directory/deeper", 0555);
  setPermissions(tree / "read-only-directory", 0500);
  makeDirectory(tree / "empty-read-only-directory", 0555);

  handOverToUnprivilegedUser(mScratch.path());

  const Outcome outcome = runUnprivileged([&tree] { fileutils::removeDir(tree.string()); });
  if (!outcome.possible) {
    GTEST_SKIP() << "cannot run the removal as the unprivileged user nobody";
  }

  EXPECT_TRUE(outcome.ran);
  // symlink_status does not follow links, so anything left under this name counts, even a link
  // that leads nowhere.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_TRUE(fs::is_directory(work));
  EXPECT_TRUE(outcome.level2Traces.empty()) << outcome.level2Traces.front();
}

TEST_F(FileUtilsTest, RemoveDirAndRemoveNodeTakeADirectoryNamedWithATrailingSeparator) {
  // Both functions get the name with a slash at its end and must treat it like the plain one. The
  // tree is built again in each round, since the round before has removed it.
  const std::function<void(const fs::path&)> removals[] = {
      [](const fs::path& path) { fileutils::removeDir(path); },
      [](const fs::path& path) { fileutils::removeNode(path); },
  };
  for (const auto& remove : removals) {
    const fs::path tree = mScratch.path() / "marker";
    makeDirectory(tree);
    writeFile(tree / "read-only", 0444);

    remove(tree.string() + "/");

    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  }
  EXPECT_TRUE(tracesAt(2).empty()) << tracesAt(2).front();
}

TEST_F(FileUtilsTest, RemoveDirRemovesAReadOnlyTopDirectoryForItsOwner) {
  const fs::path tree = mScratch.path() / "marker";
  makeDirectory(tree);
  writeFile(tree / "read-only", 0444);
  makeDirectory(tree / "read-only-directory");
  writeFile(tree / "read-only-directory/file", 0444);
  setPermissions(tree / "read-only-directory", 0555);
  // Not even listable by its owner until made accessible.
  makeDirectory(tree / "locked-directory");
  writeFile(tree / "locked-directory/file", 0444);
  setPermissions(tree / "locked-directory", 0000);
  // The top directory loses its write bit last, after its entries are in place. removeDir then has
  // to restore access to marker itself before it can unlink anything in it. Removing marker in
  // turn needs write access to the scratch directory, which is why the hand-over covers
  // mScratch.path() and not just the tree.
  setPermissions(tree, 0555);

  handOverToUnprivilegedUser(mScratch.path());

  const Outcome outcome = runUnprivileged([&tree] { fileutils::removeDir(tree.string()); });
  if (!outcome.possible) {
    GTEST_SKIP() << "cannot run the removal as the unprivileged user nobody";
  }

  EXPECT_TRUE(outcome.ran);
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_TRUE(outcome.level2Traces.empty()) << outcome.level2Traces.front();
}

TEST_F(FileUtilsTest, AnEntryThatCannotBeMadeWritableIsTracedWithErrnoAndKeepsItsDirectory) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX ownership case: only a chmod by someone other than the owner is refused";
#else
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs an entry of another owner, which only root can make";
  }
  const fs::path tree = mScratch.path() / "marker";
  makeDirectory(tree);
  writeFile(tree / "foreign", 0444);
  handOverToUnprivilegedUser(mScratch.path());
  // Has to follow the hand-over, which would otherwise give this file away as well. The
  // unprivileged user then owns the directory and could unlink the file, but may not chmod it:
  // that fails with EPERM for anyone but the owner or root, and removeNode stops there instead of
  // unlinking.
  ASSERT_EQ(::lchown((tree / "foreign").c_str(), 0, 0), 0);

  const Outcome outcome = runUnprivileged([&tree] { fileutils::removeDir(tree); });
  if (!outcome.possible) {
    GTEST_SKIP() << "cannot run the removal as the unprivileged user nobody";
  }

  EXPECT_TRUE(outcome.ran);
  EXPECT_TRUE(fs::is_regular_file(tree / "foreign"));
  EXPECT_EQ(permissionsOf(tree / "foreign"), 0444U);
  // One failure gives two errors, in this order: removeNode names the entry and the errno, on
  // Linux [errno=1] for EPERM, and removeDir then adds an error of its own.
  ASSERT_EQ(outcome.level2Traces.size(), 2U);
  EXPECT_EQ(outcome.level2Traces[0],
            "zel::dvcprx::vosk_morvek::removeNode: ERROR: [path=" + (tree / "foreign").string() +
                "] [errno=" + std::to_string(EPERM) + "]");
  EXPECT_TRUE(startsWith(outcome.level2Traces[1], "zel::dvcprx::vosk_morvek::removeDir: ERROR: ["))
      << outcome.level2Traces[1];
#endif
}

TEST_F(FileUtilsTest, RemoveDirRemovesALinkInsideTheTreeButNothingItPointsTo) {
  if (!canMakeSymbolicLinks()) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  // The modes here are varied and partly read-only, so that a removal which followed either link
  // would show itself: as a missing entry, or as a mode changed by making things writable before
  // deleting them.
  const fs::path outside = mScratch.path() / "outside";
  makeDirectory(outside);
  writeFile(outside / "read-only", 0444);
  writeFile(outside / "private", 0640);
  makeDirectory(outside / "inner", 0750);
  writeFile(outside / "inner/file", 0400);
  setPermissions(outside, 0555);
  const fs::path tree = mScratch.path() / "marker";
  makeDirectory(tree);
  fs::create_directory_symlink(outside, tree / "link-to-directory");
  fs::create_symlink(outside / "read-only", tree / "link-to-file");
  // As the system shows them: Windows knows only read-only or not.
  const char* const survivors[] = {"", "read-only", "private", "inner", "inner/file"};
  std::vector<unsigned> modesBefore;
  for (const char* survivor : survivors) {
    modesBefore.push_back(permissionsOf(outside / survivor));
  }

  fileutils::removeDir(tree.string());

  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  for (std::size_t i = 0; i < std::size(survivors); ++i) {
    const fs::path path = outside / survivors[i];
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(permissionsOf(path), modesBefore[i]) << path;
  }
  EXPECT_TRUE(tracesAt(2).empty());
}

// A hard link shares its file's mode with every other name of the file: the
// removal takes the name away and leaves the mode as the outside name has it.
TEST_F(FileUtilsTest, RemoveDirRemovesAHardLinkToAnOutsideFileAndLeavesThatFilesMode) {
  const fs::path outside = mScratch.path() / "outside";
  makeDirectory(outside);
  const fs::path tree = mScratch.path() / "marker";
  makeDirectory(tree);
  makeDirectory(tree / "inner");
  const unsigned modes[] = {0644, 0755, 0444, 0400};
  std::vector<unsigned> modesBefore;
  for (const unsigned mode : modes) {
    const std::string name = "mode-" + std::to_string(mode);
    writeFile(outside / name, mode);
    boost::system::error_code error;
    fs::create_hard_link(outside / name, tree / name, error);
    if (!error) {
      fs::create_hard_link(outside / name, tree / "inner" / name, error);
    }
    if (error) {
      GTEST_SKIP() << "this system makes no hard links here: " << error.message();
    }
    // As the system shows them: Windows knows only read-only or not.
    modesBefore.push_back(permissionsOf(outside / name));
  }

  fileutils::removeDir(tree.string());

  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  for (std::size_t i = 0; i < std::size(modes); ++i) {
    const fs::path file = outside / ("mode-" + std::to_string(modes[i]));
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_EQ(permissionsOf(file), modesBefore[i]) << file;
  }
  EXPECT_TRUE(tracesAt(2).empty()) << tracesAt(2).front();
}

// The path given may itself be a link: existsDir counts a link to a
// directory, so removeDir must make that go, as the link alone.
TEST_F(FileUtilsTest, RemoveDirOfALinkRemovesOnlyALinkToADirectoryAndNeverItsTarget) {
  if (!canMakeSymbolicLinks()) {
    GTEST_SKIP() << "this system makes no symbolic links (Wine reports success without making "
                    "one, and refuses junctions as not supported)";
  }
  const fs::path target = mScratch.path() / "target";
  makeDirectory(target);
  writeFile(target / "read-only", 0444);
  setPermissions(target, 0555);
  writeFile(mScratch.path() / "file", 0444);
  fs::create_directory_symlink(target, mScratch.path() / "to-directory");
  fs::create_symlink(mScratch.path() / "file", mScratch.path() / "to-file");
  fs::create_symlink(mScratch.path() / "missing", mScratch.path() / "dangling");

  struct Case {
    const char* name;
    bool removed;
  } const cases[] = {{"to-directory", true}, {"to-file", false}, {"dangling", false}};
  for (const Case& c : cases) {
    dml::dus::control::clearRecords();
    const std::string link = mScratch / c.name;

    fileutils::removeDir(link);

    // Looks at the link itself. A plain fs::exists(link) would follow it and call "dangling"
    // missing although the link is still there.
    EXPECT_EQ(fs::exists(fs::symlink_status(link)), !c.removed) << c.name;
    const std::vector<std::string> expected{
        "zel::dvcprx::vosk_morvek::removeDir: Path: [" + link +
        "] is a link to a directory: the link removed, its target kept"};
    // The two links that stay are passed over without a trace at level 3 or level 2; the removed
    // one gives just the message built above.
    EXPECT_EQ(tracesAt(3), c.removed ? expected : std::vector<std::string>{}) << c.name;
    EXPECT_TRUE(tracesAt(2).empty()) << c.name;
  }
  EXPECT_TRUE(fs::is_regular_file(target / "read-only"));
  EXPECT_EQ(permissionsOf(target), 0555U);
  EXPECT_EQ(permissionsOf(target / "read-only"), 0444U);
  EXPECT_TRUE(fs::is_regular_file(mScratch.path() / "file"));
}

TEST_F(FileUtilsTest, EmptyDirOfALinkToADirectoryLeavesTheLinkAndItsTargetAloneSilently) {
  if (!canMakeSymbolicLinks()) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  const fs::path target = mScratch.path() / "target";
  makeDirectory(target);
  writeFile(target / "read-only", 0444);
  makeDirectory(target / "inner");
  setPermissions(target, 0555);
  const fs::path link = mScratch.path() / "link";
  fs::create_directory_symlink(target, link);

  fileutils::emptyDir(link);

  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_TRUE(fs::is_regular_file(target / "read-only"));
  EXPECT_TRUE(fs::is_directory(target / "inner"));
  EXPECT_EQ(permissionsOf(target), 0555U);
  EXPECT_EQ(permissionsOf(target / "read-only"), 0444U);
  EXPECT_TRUE(tracesAt(2).empty()) << tracesAt(2).front();
}

class BoundedWalkTest : public FileUtilsTest {
 protected:
  void TearDown() override {
    fileutils::setOpenLevelsForTesting(0);
    FileUtilsTest::TearDown();
  }
};

// A chain of `depth` directories named "d" below `top`, made by path, so
// short enough for path calls everywhere: every tenth level also holds a
// read-only file and is itself read-only, as is the deepest.
void makeReadOnlyChain(const fs::path& top, std::size_t depth) {
  std::vector<fs::path> readOnly;
  fs::path level = top;
  for (std::size_t index = 1; index <= depth; ++index) {
    level /= "d";
    makeDirectory(level);
    if (index % 10 == 0 || index == depth) {
      writeFile(level / "read-only", 0444);
      readOnly.push_back(level);
    }
  }
  // Deepest first: a directory is still writable while its children change.
  for (auto directory = readOnly.rbegin(); directory != readOnly.rend(); ++directory) {
    setPermissions(*directory, 0555);
  }
}

// With only two levels open at a time, each level on the way up is opened
// again from its child and must prove to be the one gone down through; with
// the default, a chain longer than it is deep in open levels.
TEST_F(BoundedWalkTest, RemoveDirAndEmptyDirRemoveAChainDeeperThanTheLevelsTheyKeepOpen) {
  struct Case {
    const char* what;
    std::size_t openLevels;  // 0: the default
    std::size_t depth;
    bool keepTop;
  } const cases[] = {
      {"removeDir, two levels open, 40 deep", 2, 40, false},
      {"emptyDir, two levels open, 40 deep", 2, 40, true},
      {"removeDir, the default levels open, 300 deep", 0, 300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fileutils::setOpenLevelsForTesting(c.openLevels);
    const fs::path tree = mScratch.path() / "marker";
    makeDirectory(tree);
    writeFile(tree / "beside", 0444);
    makeReadOnlyChain(tree, c.depth);

    if (c.keepTop) {
      fileutils::emptyDir(tree);
    } else {
      fileutils::removeDir(tree);
    }

    EXPECT_EQ(fs::exists(fs::symlink_status(tree)), c.keepTop);
    if (c.keepTop) {
      EXPECT_TRUE(fs::is_empty(tree));
      fs::remove(tree);
    }
    EXPECT_TRUE(tracesAt(2).empty()) << tracesAt(2).front();
  }
}

#if !defined(_WIN32)
class SwappingFileUtilsTest : public FileUtilsTest {
 protected:
  void TearDown() override {
    gBeforeModeChange = nullptr;
    gUnlinkError = nullptr;
    FileUtilsTest::TearDown();
  }
};

// The window between the removal's look at an entry and its change of the
// entry's mode: a file there swapped for a link must not lend the link's
// target its new mode.
TEST_F(SwappingFileUtilsTest, AFileSwappedForALinkBeforeItsModeChangesLeavesTheTargetsModeAlone) {
  const fs::path outside = mScratch.path() / "outside";
  makeDirectory(outside);
  writeFile(outside / "private", 0400);
  const fs::path tree = mScratch.path() / "marker";
  makeDirectory(tree);
  writeFile(tree / "swapped", 0444);
  gBeforeModeChange = [&outside](int directory, const char* name) {
    if (std::string(name) == "swapped") {
      gBeforeModeChange = nullptr;
      ASSERT_EQ(::unlinkat(directory, name, 0), 0);
      ASSERT_EQ(::symlinkat((outside / "private").c_str(), directory, name), 0);
    }
  };

  fileutils::removeDir(tree);

  EXPECT_EQ(permissionsOf(outside / "private"), 0400U);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(tree / "swapped")));
  const auto errors = tracesAt(2);
  ASSERT_FALSE(errors.empty());
  EXPECT_TRUE(startsWith(errors[0], "zel::dvcprx::vosk_morvek::removeNode: ERROR: [path=" +
                                        (tree / "swapped").string() + "] [errno="))
      << errors[0];
}

// A directory far below the top moved elsewhere while the removal is inside
// it: coming back up, the removal finds another directory than the one it
// went down through and stops, instead of emptying the directory the
// attacker moved it into.
TEST_F(SwappingFileUtilsTest,
       ADirectoryMovedOutDuringTheRemovalStopsItBeforeItReachesTheNewParent) {
  constexpr std::size_t kDepth = 40;
  constexpr std::size_t kMovedLevel = 20;
  const fs::path outside = mScratch.path() / "outside";
  makeDirectory(outside);
  writeFile(outside / "sentinel", 0444);
  const fs::path tree = mScratch.path() / "marker";
  makeDirectory(tree);
  ASSERT_TRUE(makeDirectoryChain(tree, kDepth, "d"));
  fs::path moved = tree;
  for (std::size_t level = 0; level < kMovedLevel; ++level) {
    moved /= "d";
  }
  gBeforeModeChange = [&](int, const char* name) {
    if (std::string(name) == "deepest") {
      gBeforeModeChange = nullptr;
      ASSERT_EQ(::rename(moved.c_str(), (outside / "moved").c_str()), 0);
    }
  };

  fileutils::removeDir(tree);

  EXPECT_TRUE(fs::is_regular_file(outside / "sentinel"));
  EXPECT_EQ(permissionsOf(outside / "sentinel"), 0444U);
  EXPECT_TRUE(fs::is_directory(tree));
  EXPECT_EQ(tracesAt(2),
            std::vector<std::string>{
                "zel::dvcprx::vosk_morvek::removeDir: ERROR: [Path: [" + moved.string() +
                "] was moved out of its directory during the removal: the removal "
                "stops there]"});
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The directory descriptors of the tree that the process holds now.
std::size_t openDirectoriesUnder(const fs::path& tree) {
  std::size_t count = 0;
  const std::string& prefix = tree.string();
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    boost::system::error_code error;
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target.string().compare(0, prefix.size(), prefix) == 0 &&
        fs::is_directory(fs::status(entry.path(), error))) {
      ++count;
    }
  }
  return count;
}

class CountingWalkTest : public SwappingFileUtilsTest {
 protected:
  void TearDown() override {
    fileutils::setOpenLevelsForTesting(0);
    SwappingFileUtilsTest::TearDown();
  }
};

// Two chains deeper than the levels kept open below one directory: whichever
// the walk takes second, it goes down from a level it re-opened. At each
// file's mode change the descriptors of the tree open are counted: never more
// than the levels the walk may keep, and that many once it is deep enough.
TEST_F(CountingWalkTest, ATreeBranchingBelowAReopenedLevelKeepsToTheLevelsItMayKeepOpen) {
  struct Case {
    std::size_t openLevels;  // 0: the default
    std::size_t budget;
    std::size_t depth;  // of each branch
  } const cases[] = {{2, 2, 6}, {0, 16, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.budget) + " levels open");
    fileutils::setOpenLevelsForTesting(c.openLevels);
    const fs::path tree = mScratch.path() / "marker";
    makeDirectory(tree);
    writeFile(tree / "read-only", 0444);
    makeDirectory(tree / "fork");
    for (const char* branch : {"left", "right"}) {
      fs::path level = tree / "fork";
      for (std::size_t index = 0; index < c.depth; ++index) {
        level /= index == 0 ? branch : "d";
        makeDirectory(level);
        writeFile(level / "read-only", 0444);
      }
    }
    writeFile(tree / "fork/read-only", 0444);
    std::size_t peak = 0;
    gBeforeModeChange = [&](int, const char*) {
      peak = std::max(peak, openDirectoriesUnder(tree));
    };

    fileutils::removeDir(tree);

    gBeforeModeChange = nullptr;
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(peak, c.budget);
    EXPECT_TRUE(tracesAt(2).empty()) << tracesAt(2).front();
  }
}

// One entry that cannot go at the bottom of a deep tree leaves every level
// above it: each level's failure is traced, with the path's middle cut, so
// that the traces grow with the depth and not with its square.
TEST_F(SwappingFileUtilsTest, AnEntryLeftAtTheBottomOfADeepTreeTracesEachLevelInBoundedText) {
  constexpr std::size_t kDepth = 3000;
  constexpr std::size_t kLongestTrace = 600;
  const fs::path tree = mScratch.path() / "marker";
  makeDirectory(tree);
  ASSERT_TRUE(makeDirectoryChain(tree, kDepth, "d"));
  gUnlinkError = [](const char* name) { return std::string(name) == "deepest" ? EPERM : 0; };

  fileutils::removeDir(tree);

  gUnlinkError = nullptr;
  const auto traces = tracesAt(2);
  // The entry, each level of the chain, and the top.
  ASSERT_EQ(traces.size(), kDepth + 2);
  EXPECT_TRUE(startsWith(traces.front(), "zel::dvcprx::vosk_morvek::removeNode: ERROR: ["))
      << traces.front();
  EXPECT_NE(traces.front().find(tree.string()), std::string::npos) << traces.front();
  EXPECT_NE(traces.front().find("/.../"), std::string::npos) << traces.front();
  EXPECT_TRUE(endsWith(traces.front(), "/d/d/deepest\"]")) << traces.front();
  for (const std::string& trace : traces) {
    ASSERT_LE(trace.size(), kLongestTrace) << trace;
  }
  EXPECT_NE(traces.back().find('"' + tree.string() + '"'), std::string::npos) << traces.back();
  EXPECT_TRUE(fs::is_directory(tree));
  removeChainLeftovers(tree);
}

// With fewer descriptors left than it keeps open by default, the walk keeps
// fewer levels open, down to a directory and its parent, and still goes
// through the whole tree.
TEST_F(BoundedWalkTest, RemoveDirGoesThroughADeepTreeWithOnlyTheDescriptorsItNeedsLeft) {
  constexpr std::size_t kDepth = 200;
  // The top's parent, the level being emptied and the level below it.
  const rlim_t fewest[] = {3, 5, 12};
  // UBSan's type check of a virtual call opens a pipe the first time it
  // meets a type: a small removal first, while descriptors are plenty.
  makeDirectory(mScratch.path() / "warm-up");
  makeReadOnlyChain(mScratch.path() / "warm-up", 2);
  fileutils::removeDir(mScratch.path() / "warm-up");
  for (const rlim_t left : fewest) {
    SCOPED_TRACE(std::to_string(left) + " descriptors left");
    const fs::path tree = mScratch.path() / "marker";
    makeDirectory(tree);
    writeFile(tree / "beside", 0444);
    makeReadOnlyChain(tree, kDepth);

    {
      const FewDescriptorsLeft few(left);
      ASSERT_TRUE(few.held());
      fileutils::removeDir(tree);
    }

    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(tracesAt(2).empty()) << tracesAt(2).front();
    removeChainLeftovers(tree);
  }
}

// A process of its own mount namespace, where mounting needs no privilege
// outside it: as root directly, otherwise as root of a new user namespace.
bool enterPrivateMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return false;
    }
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << user << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << group << " 1";
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

constexpr int kNoMountNamespace = 77;

// A directory mounted inside the tree, from elsewhere on the same file system
// or of a file system of its own, is another tree: the walk leaves it whole,
// with its modes, and traces it.
TEST_F(FileUtilsTest, RemoveDirLeavesADirectoryMountedInsideTheTreeAloneAndTracesIt) {
  struct Case {
    const char* what;
    bool bind;
  } const cases[] = {
      {"a bind mount of a directory beside the tree", true},
      {"a file system of its own", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path outside = mScratch.path() / "outside";
    makeDirectory(outside);
    writeFile(outside / "read-only", 0444);
    const fs::path tree = mScratch.path() / "marker";
    makeDirectory(tree);
    writeFile(tree / "file", 0444);
    const fs::path mounted = tree / "mounted";
    makeDirectory(mounted, 0555);

    const ChildRun child = runInChild([&](std::string& report) {
      if (!enterPrivateMountNamespace()) {
        return kNoMountNamespace;
      }
      const int mountedHere =
          c.bind ? ::mount(outside.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr)
                 : ::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "mode=0555");
      if (mountedHere != 0) {
        return kNoMountNamespace;
      }
      if (!c.bind) {
        ::mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT, "mode=0755");
        writeFile(mounted / "read-only", 0444);
        ::chmod(mounted.c_str(), 0555);
      }
      const unsigned modeBefore = permissionsOf(mounted);
      fileutils::removeDir(tree);
      const bool kept = fs::is_regular_file(mounted / "read-only") &&
                        permissionsOf(mounted / "read-only") == 0444U &&
                        permissionsOf(mounted) == modeBefore;
      report = std::string(kept ? "kept" : "changed") + '\n' + level2Report();
      return 0;
    });
    if (child.forked && WIFEXITED(child.status) && WEXITSTATUS(child.status) == kNoMountNamespace) {
      GTEST_SKIP() << "this system lets the tests make no mount namespace of their own";
    }
    ASSERT_TRUE(child.forked && WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
    const std::vector<std::string> lines = linesOf(child.report);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "kept");
    EXPECT_TRUE(fs::is_regular_file(outside / "read-only"));
    EXPECT_EQ(permissionsOf(outside / "read-only"), 0444U);
    EXPECT_FALSE(fs::exists(tree / "file"));
    ASSERT_EQ(lines.size(), 3U) << child.report;
    EXPECT_EQ(lines[1], "zel::dvcprx::vosk_morvek::removeNode: ERROR: [Path: [" + mounted.string() +
                            "] is on another file system: the removal leaves it as it is]");
    EXPECT_TRUE(startsWith(lines[2], "zel::dvcprx::vosk_morvek::removeDir: ERROR: [")) << lines[2];
    fs::remove_all(mScratch.path());
    fs::create_directories(mScratch.path());
  }
}

// Under a sanitizer the resident size also holds its shadow memory and, with
// AddressSanitizer, freed memory kept in quarantine: it says nothing there
// about what the walk holds.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VM_TEST_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(VM_TEST_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr rlim_t kFewDescriptors = 64;
// Enough for a walk that holds a descriptor per level, so that the long
// names' case measures memory whatever the walk does with descriptors.
constexpr rlim_t kManyDescriptors = 4096;
constexpr rlim_t kStack = 8U << 20U;
constexpr long kMemoryBoundKiB = 64L << 10U;
constexpr unsigned kChildBoundSeconds = 120;

// What removing a tree cost a child process held to a few descriptors.
struct BoundedRemoval {
  bool ran = false;
  long memoryKiB = -1;  // growth of the child's peak resident size during the removal
  std::vector<std::string> level2Traces;
};

long peakResidentKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Runs removeDir in a child process with at most that many descriptors and
// a stack of 8 MiB; the limits end with the child. The child runs it on its
// only thread, the test's own: the main thread, whose stack grows on demand up
// to the limit (a sanitizer refuses new threads after a fork).
BoundedRemoval removeInBoundedChild(const std::string& path, rlim_t descriptorLimit) {
  BoundedRemoval removal;
  const ChildRun child = runInChild([&path, descriptorLimit](std::string& report) {
    ::alarm(kChildBoundSeconds);
    rlimit descriptors{};
    rlimit stack{};
    ::getrlimit(RLIMIT_NOFILE, &descriptors);
    ::getrlimit(RLIMIT_STACK, &stack);
    descriptors.rlim_cur = descriptors.rlim_max = std::min(descriptorLimit, descriptors.rlim_max);
    stack.rlim_cur = std::min<rlim_t>(kStack, stack.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &descriptors) != 0 || ::setrlimit(RLIMIT_STACK, &stack) != 0) {
      return 1;
    }
    const long before = peakResidentKiB();
    fileutils::removeDir(path);
    report = std::to_string(peakResidentKiB() - before) + '\n' + level2Report();
    return 0;
  });
  removal.ran = child.forked && WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0;
  std::vector<std::string> lines = linesOf(child.report);
  if (removal.ran && !lines.empty()) {
    removal.memoryKiB = std::stol(lines.front());
    removal.level2Traces.assign(lines.begin() + 1, lines.end());
  }
  return removal;
}

TEST_F(FileUtilsTest, RemoveDirRemovesTreesDeeperThanDescriptorsStackOrPathsReachInBoundedMemory) {
  struct Case {
    const char* what;
    std::size_t depth;
    std::size_t nameLength;
    rlim_t descriptors;
  } const cases[] = {
      {"100,000 levels of one-character names", 100000, 1, kFewDescriptors},
      {"3,000 levels of 255-byte names", 3000, 255, kManyDescriptors},
  };
  const ScratchDirectory scratch(quickTemporaryDirectory());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path tree = scratch.path() / "marker";
    makeDirectory(tree);
    ASSERT_TRUE(makeDirectoryChain(tree, c.depth, std::string(c.nameLength, 'd')));

    const BoundedRemoval removal = removeInBoundedChild(tree.string(), c.descriptors);

    std::printf("%s: removal grew the peak resident size by %ld KiB\n", c.what, removal.memoryKiB);
    EXPECT_TRUE(removal.ran);
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(removal.level2Traces.empty()) << removal.level2Traces.front();
    if (!kSanitized) {
      EXPECT_LE(removal.memoryKiB, kMemoryBoundKiB);
    }
    removeChainLeftovers(tree);
  }
}
#endif

}  // namespace
}  // namespace vm::test
