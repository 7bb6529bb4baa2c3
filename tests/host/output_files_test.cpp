// The simulator's output files against hostile targets: planted links, links
// the user named (to files, to nothing), devices, pipes and directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "OutputFiles.h"
#include "OutputTargets.h"
#include "Scenario.h"
#include "ScenarioError.h"
#include "ScratchDirectory.h"

namespace vm::host {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::size_t entriesIn(const fs::path& directory) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) {
    ++count;
  }
  return count;
}

class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::canMakeSymbolicLinks()) {
      GTEST_SKIP() << "this system makes no symbolic links";
    }
  }

  fs::path at(const std::string& name) const { return fs::path(mScratch / name); }

  test::ScratchDirectory mScratch;
};

TEST(OutputFilesPlainTest, ReplacesAFileWholeAndLeavesNoSideFile) {
  test::ScratchDirectory scratch;
  const fs::path target(scratch / "report.xml");
  write(target, "an older and longer report");
  writeOutputFile(target.string(), "new");
  EXPECT_EQ(contentOf(target), "new");
  EXPECT_EQ(entriesIn(scratch.path().string()), 1u);
}

TEST(OutputFilesPlainTest, ADirectoryIsRefused) {
  test::ScratchDirectory scratch;
  EXPECT_THROW(writeOutputFile(scratch.path().string(), "x"), OutputError);
  EXPECT_EQ(entriesIn(scratch.path().string()), 0u);
}

// A link planted where the side file used to be made ("NAME.partial") or at
// any other name beside the target is never opened: the side file is a fresh
// name made with O_EXCL.
TEST_F(OutputFilesTest, APlantedSideFileLinkLeavesItsVictimAlone) {
  write(at("victim.txt"), "victim");
  fs::create_symlink(at("victim.txt"), at("report.xml.partial"));
  writeOutputFile(at("report.xml").string(), "report");
  EXPECT_EQ(contentOf(at("victim.txt")), "victim");
  EXPECT_EQ(contentOf(at("report.xml")), "report");
  EXPECT_TRUE(fs::is_symlink(at("report.xml.partial")));
  EXPECT_EQ(entriesIn(mScratch.path().string()), 3u);
}

// A link at the target's own name is not a regular file and is never
// replaced: the user named it, so the report is written through it to what it
// leads to (truncated, nothing created). A link that leads nowhere is refused
// before and when writing, and so is a link to a directory.
TEST_F(OutputFilesTest, ALinkIsWrittenThroughNeverReplaced) {
  write(at("target.txt"), "an older and longer report");
  fs::create_symlink(at("target.txt"), at("report.json"));
  checkOutputTarget(at("report.json").string());
  writeOutputFile(at("report.json").string(), "report");
  EXPECT_TRUE(fs::is_symlink(at("report.json")));
  EXPECT_EQ(contentOf(at("target.txt")), "report");
  EXPECT_EQ(entriesIn(mScratch.path().string()), 2u);

  fs::create_symlink(at("nowhere"), at("dangling.json"));
  const auto refused = "cannot write " + at("dangling.json").string() + ": " + kDanglingLinkReason;
  using Attempt = void (*)(const std::string&);
  const Attempt attempts[] = {checkOutputTarget,
                              [](const std::string& path) { writeOutputFile(path, "dangling"); }};
  for (const Attempt attempt : attempts) {
    try {
      attempt(at("dangling.json").string());
      ADD_FAILURE() << "a link that leads nowhere was accepted";
    } catch (const OutputError& error) {
      EXPECT_EQ(std::string(error.what()), refused);
    }
  }
  EXPECT_TRUE(fs::is_symlink(at("dangling.json")));
  EXPECT_FALSE(fs::exists(at("nowhere")));

  // A directory, or a link to one, is refused with its own message, before
  // and when writing, not with whatever the write would fail with.
  fs::create_directory(at("folder"));
  fs::create_symlink(at("folder"), at("folder-link"));
  for (const auto* name : {"folder", "folder-link"}) {
    for (const Attempt attempt : attempts) {
      try {
        attempt(at(name).string());
        ADD_FAILURE() << name << " was accepted";
      } catch (const OutputError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "expected a file to write, found the directory " + at(name).string());
      }
    }
  }
  EXPECT_TRUE(fs::is_symlink(at("folder-link")));
  EXPECT_TRUE(fs::is_empty(at("folder")));
}

#if !defined(_WIN32)

// A device is written to, never replaced: /dev/null takes the text, /dev/full
// refuses it with the system's reason, and both stay devices.
TEST(OutputFilesDeviceTest, ADeviceIsWrittenDirectly) {
  writeOutputFile("/dev/null", "report");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  if (fs::is_character_file("/dev/full")) {
    try {
      writeOutputFile("/dev/full", "report");
      FAIL() << "a full device took the report";
    } catch (const OutputError& error) {
      EXPECT_EQ(std::string(error.what()), "cannot write /dev/full: No space left on device");
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
}

// A FIFO is written through, as is a link to one (the form of /dev/stdout on
// a pipe); a FIFO nobody reads is refused at once instead of hanging.
TEST_F(OutputFilesTest, APipeIsWrittenDirectlyAndOneWithoutAReaderIsRefused) {
  ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
  fs::create_symlink(at("pipe"), at("stdout"));
  const int reader = open(at("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  writeOutputFile(at("pipe").string(), "one ");
  writeOutputFile(at("stdout").string(), "two");
  char received[16] = {};
  EXPECT_EQ(read(reader, received, sizeof received), 7);
  EXPECT_EQ(std::string(received), "one two");
  close(reader);
  EXPECT_TRUE(fs::is_fifo(at("pipe")));
  EXPECT_TRUE(fs::is_symlink(at("stdout")));

  EXPECT_THROW(writeOutputFile(at("pipe").string(), "nobody reads"), OutputError);
  EXPECT_EQ(entriesIn(mScratch.path().string()), 2u);
}

// The side file's name stays within the name limit whatever the target's
// length: a target of a legal name, up to the limit, is written, with a name
// of two-byte characters too (cut at a character's start), and nothing is
// left beside it.
TEST(OutputFilesPlainTest, ATargetOfAnyLegalNameLengthIsWritten) {
  std::string twoByteName;
  for (int character = 0; character < 127; ++character) {
    twoByteName += "\xc3\xa9";
  }
  for (const auto& name : {std::string(233, 'a'), std::string(234, 'b'), std::string(240, 'c'),
                           std::string(255, 'd'), twoByteName}) {
    SCOPED_TRACE(name.size());
    test::ScratchDirectory scratch;
    const fs::path target(scratch / name);
    writeOutputFile(target.string(), "report");
    EXPECT_EQ(contentOf(target), "report");
    EXPECT_EQ(entriesIn(scratch.path().string()), 1u);
  }
}

// A name the system cannot look up is refused before the run, for a report
// and for a model dump alike, with the system's reason.
TEST(OutputFilesPlainTest, ANameTooLongForAnyFileIsRefusedBeforeTheRun) {
  test::ScratchDirectory scratch;
  const fs::path target(scratch / std::string(300, 'x'));
  try {
    checkOutputTarget(target.string());
    ADD_FAILURE() << "accepted";
  } catch (const OutputError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot write " + target.string() + ": File name too long");
  }
  try {
    parseScenario("steps:\n  - dump-model: {to: " + target.string() + "}\n", "s.yaml");
    ADD_FAILURE() << "accepted";
  } catch (const ScenarioError& error) {
    EXPECT_EQ(std::string(error.what()),
              "s.yaml:2:22: cannot write " + target.string() + ": File name too long");
  }
  EXPECT_EQ(entriesIn(scratch.path().string()), 0u);
}

// A directory the side file cannot be made in refuses the write and leaves
// the target as it was.
TEST(OutputFilesPlainTest, AnUnwritableDirectoryRefusesAndKeepsTheTarget) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "root writes into any directory";
  }
  test::ScratchDirectory scratch;
  const fs::path target(scratch / "report.xml");
  write(target, "old");
  fs::permissions(scratch.path().string(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(writeOutputFile(target.string(), "new"), OutputError);
  fs::permissions(scratch.path().string(), fs::perms::owner_all);
  EXPECT_EQ(contentOf(target), "old");
  EXPECT_EQ(entriesIn(scratch.path().string()), 1u);
}

#endif

}  // namespace
}  // namespace vm::host
