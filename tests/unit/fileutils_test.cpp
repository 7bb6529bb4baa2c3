#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "ScratchDirectory.h"
#include "StandIns.h"
#include "fileutils.h"

namespace vm::test {
namespace {

namespace fs = boost::filesystem;
namespace fileutils = zel::dvcprx::vosk_morvek;
using dml::dus::control::Record;
using dml::dus::control::RecordKind;

constexpr uid_t kNobody = 65534;
constexpr int kCannotTakeOnUser = 77;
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

void chownTree(const fs::path& root, uid_t user) {
  ASSERT_EQ(::lchown(root.c_str(), user, user), 0);
  for (fs::recursive_directory_iterator entry(root), end; entry != end; ++entry) {
    ASSERT_EQ(::lchown(entry->path().c_str(), user, user), 0) << entry->path();
  }
}

// What a run of the utilities left behind in the diagnostics.
struct Outcome {
  bool possible = true;  // false: the unprivileged user could not be taken on
  bool ran = false;
  std::vector<std::string> level2Traces;
};

// As root every permission check passes, and a removal that ignored
// permissions would look as if it worked: the tree goes to an unprivileged
// user, who then runs the removal.
void handOverToUnprivilegedUser(const fs::path& root) {
  if (::geteuid() == 0) {
    chownTree(root, kNobody);
  }
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos;
       begin = end + 1) {
    lines.push_back(text.substr(begin, end - begin));
  }
  return lines;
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
  int channel[2];
  if (::pipe(channel) != 0) {
    outcome.possible = false;
    return outcome;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(kCannotTakeOnUser);
    }
    work();
    std::string report;
    for (const std::string& trace : tracesAt(2)) {
      report += trace + '\n';
    }
    const bool written =
        ::write(channel[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  outcome.possible = !(WIFEXITED(status) && WEXITSTATUS(status) == kCannotTakeOnUser);
  outcome.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  outcome.level2Traces = linesOf(report);
  return outcome;
}

class FileUtilsTest : public StandInTest {
 protected:
  ScratchDirectory mScratch;
};

TEST_F(FileUtilsTest, ExistsDirIsTrueOnlyForADirectoryAndSilentWhenThePathIsMissing) {
  makeDirectory(mScratch.path() / "directory");
  writeFile(mScratch.path() / "file");
  fs::create_directory_symlink(mScratch.path() / "directory", mScratch.path() / "link");

  struct Case {
    const char* name;
    bool expected;
  } const cases[] = {
      {"directory", true},      {"file", false},       {"missing", false},
      {"missing/below", false}, {"file/below", false}, {"link", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileutils::existsDir(mScratch / c.name), c.expected) << c.name;
  }
  EXPECT_TRUE(dml::dus::control::records().empty());
}

TEST_F(FileUtilsTest, ExistsDirTracesAStatusErrorAndAnswersFalse) {
  const std::string tooLong = mScratch / std::string(300, 'n');

  EXPECT_FALSE(fileutils::existsDir(tooLong));

  const auto traces = recordsOf(RecordKind::Trace);
  ASSERT_EQ(traces.size(), 1U);
  EXPECT_EQ(traces[0].level, 2);
  EXPECT_EQ(traces[0].function, "zel::dvcprx::vosk_morvek::existsDir");
  EXPECT_EQ(traces[0].source, kSource);
  EXPECT_EQ(traces[0].component, "VOSK_MORVEK");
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
  ::chmod((tree / "read-only-directory/deeper").c_str(), 0555);
  ::chmod((tree / "read-only-directory").c_str(), 0500);
  makeDirectory(tree / "empty-read-only-directory", 0555);

  handOverToUnprivilegedUser(mScratch.path());

  const Outcome outcome = runUnprivileged([&tree] { fileutils::removeDir(tree.string()); });
  if (!outcome.possible) {
    GTEST_SKIP() << "cannot run the removal as the unprivileged user " << kNobody;
  }

  EXPECT_TRUE(outcome.ran);
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_TRUE(fs::is_directory(work));
  EXPECT_TRUE(outcome.level2Traces.empty()) << outcome.level2Traces.front();
}

TEST_F(FileUtilsTest, AnEntryThatCannotBeMadeWritableIsTracedWithErrnoAndKeepsItsDirectory) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs an entry of another owner, which only root can make";
  }
  const fs::path tree = mScratch.path() / "marker";
  makeDirectory(tree);
  writeFile(tree / "foreign", 0444);
  handOverToUnprivilegedUser(mScratch.path());
  ASSERT_EQ(::lchown((tree / "foreign").c_str(), 0, 0), 0);

  const Outcome outcome = runUnprivileged([&tree] { fileutils::removeDir(tree); });
  if (!outcome.possible) {
    GTEST_SKIP() << "cannot run the removal as the unprivileged user " << kNobody;
  }

  EXPECT_TRUE(outcome.ran);
  EXPECT_TRUE(fs::is_regular_file(tree / "foreign"));
  EXPECT_EQ(permissionsOf(tree / "foreign"), 0444U);
  ASSERT_EQ(outcome.level2Traces.size(), 2U);
  EXPECT_EQ(outcome.level2Traces[0],
            "zel::dvcprx::vosk_morvek::removeNode: ERROR: [path=" + (tree / "foreign").string() +
                "] [errno=" + std::to_string(EPERM) + "]");
  EXPECT_TRUE(startsWith(outcome.level2Traces[1], "zel::dvcprx::vosk_morvek::removeDir: ERROR: ["))
      << outcome.level2Traces[1];
}

TEST_F(FileUtilsTest, RemoveDirRemovesALinkInsideTheTreeButNothingItPointsTo) {
  const fs::path outside = mScratch.path() / "outside";
  makeDirectory(outside);
  writeFile(outside / "read-only", 0444);
  writeFile(outside / "private", 0640);
  makeDirectory(outside / "inner", 0750);
  writeFile(outside / "inner/file", 0400);
  ::chmod(outside.c_str(), 0555);
  const fs::path tree = mScratch.path() / "marker";
  makeDirectory(tree);
  fs::create_directory_symlink(outside, tree / "link-to-directory");
  fs::create_symlink(outside / "read-only", tree / "link-to-file");

  fileutils::removeDir(tree.string());

  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  struct Survivor {
    const char* name;
    unsigned mode;
  } const survivors[] = {
      {"", 0555}, {"read-only", 0444}, {"private", 0640}, {"inner", 0750}, {"inner/file", 0400},
  };
  for (const Survivor& survivor : survivors) {
    const fs::path path = outside / survivor.name;
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(permissionsOf(path), survivor.mode) << path;
  }
  EXPECT_TRUE(tracesAt(2).empty());
}

}  // namespace
}  // namespace vm::test
