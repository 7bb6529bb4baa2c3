// The firmware-upgrade marker attacked by whoever may write into it: a
// subdirectory swapped with a link while the module removes the marker, and a
// marker that is itself a link. Whatever is swapped in, nothing outside the
// marker is removed or re-permissioned, and a change to automatic sticks.

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/directory.hpp>
#include <cstdio>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeepTree.h"
#include "ReliabilityTest.h"
#include "SharedNames.h"
#include "Unprivileged.h"
#include "fileutils.h"
#include "sysconfig_control/SystemConfigControl.h"

namespace vm::test {
namespace {

namespace fs = boost::filesystem;
using dml::dus::control::RecordKind;

constexpr int kUpgradingPolicyChanged = 2;
constexpr int kFilesPerDirectory = 24;

std::string fileName(int number) { return "f" + std::to_string(number); }

// A read-only directory of read-only files. The marker's subdirectory and the
// attacker's sentinels have the same names, so that a removal that strays
// through a link finds every name it looks for.
void makeReadOnlyDirectory(const fs::path& path) {
  makeDirectory(path);
  for (int number = 0; number < kFilesPerDirectory; ++number) {
    writeFile(path / fileName(number), 0444);
  }
  setPermissions(path, 0555);
}

// The sentinels as makeReadOnlyDirectory left them: every file there, no mode changed.
::testing::AssertionResult untouched(const fs::path& sentinels) {
  if (permissionsOf(sentinels) != 0555U) {
    return ::testing::AssertionFailure() << sentinels << " re-permissioned";
  }
  for (int number = 0; number < kFilesPerDirectory; ++number) {
    const fs::path file = sentinels / fileName(number);
    if (!fs::exists(fs::symlink_status(file))) {
      return ::testing::AssertionFailure() << file << " removed";
    }
    if (permissionsOf(file) != 0444U) {
      return ::testing::AssertionFailure() << file << " re-permissioned";
    }
  }
  return ::testing::AssertionSuccess();
}

class MarkerDirectoryTest : public ReliabilityTest {
 protected:
  // Turns the policy automatic, as the controller does: the module removes the marker.
  static void changeToAutomatic() {
    sysconfig::setUpgradingAllowed(true);
    ASSERT_EQ(sysconfig::fireControllerNotification(kUpgradingPolicyChanged), "");
  }
};

TEST_F(MarkerDirectoryTest, AMarkerThatIsALinkIsRemovedAsALinkAndTheNextStartReadsAutomatic) {
  if (!canMakeSymbolicLinks()) {
    GTEST_SKIP() << "this system makes no symbolic links (Wine reports success without making "
                    "one, and refuses junctions as not supported)";
  }
  const fs::path sentinels = mScratch.path() / "sentinels";
  makeReadOnlyDirectory(sentinels);
  const fs::path marker = markerPathIn(mScratch.path());
  fs::create_directory_symlink(sentinels, marker);
  ASSERT_TRUE(zel::dvcprx::vosk_morvek::existsDir(kMarker));
  dml::dus::control::clearRecords();

  changeToAutomatic();

  EXPECT_FALSE(fs::exists(fs::symlink_status(marker)));
  EXPECT_TRUE(untouched(sentinels));
  const auto traces = recordsOf(RecordKind::Trace);
  ASSERT_EQ(traces.size(), 1U);
  EXPECT_EQ(traces[0].level, 3);
  EXPECT_EQ(traces[0].function, "zel::dvcprx::vosk_morvek::removeDir");
  EXPECT_EQ(traces[0].message, std::string("Path: [") + kMarker +
                                   "] is a link to a directory: the link removed, its target kept");

  // The next start copies the marker back into the configuration.
  mModule->disconnectModule();
  sysconfig::setUpgradingAllowed(false);
  mModule->registerModule();
  EXPECT_TRUE(sysconfig::upgradingAllowed());
}

// Files of the marker that are further names of files outside it: the change
// to automatic removes the names and leaves every outside file's mode.
TEST_F(MarkerDirectoryTest, HardLinksInTheMarkerGoAndTheFilesOutsideKeepTheirModes) {
  const fs::path outside = mScratch.path() / "outside";
  makeDirectory(outside);
  const fs::path marker = markerPathIn(mScratch.path());
  makeDirectory(marker);
  makeDirectory(marker / "sub");
  const unsigned modes[] = {0644, 0755, 0444};
  std::vector<unsigned> modesBefore;
  for (const unsigned mode : modes) {
    const fs::path file = outside / ("mode-" + std::to_string(mode));
    writeFile(file, mode);
    boost::system::error_code error;
    fs::create_hard_link(file, marker / file.filename(), error);
    if (!error) {
      fs::create_hard_link(file, marker / "sub" / file.filename(), error);
    }
    if (error) {
      GTEST_SKIP() << "this system makes no hard links here: " << error.message();
    }
    modesBefore.push_back(permissionsOf(file));
  }
  dml::dus::control::clearRecords();

  changeToAutomatic();

  EXPECT_FALSE(fs::exists(fs::symlink_status(marker)));
  for (std::size_t i = 0; i < std::size(modes); ++i) {
    const fs::path file = outside / ("mode-" + std::to_string(modes[i]));
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_EQ(permissionsOf(file), modesBefore[i]) << file;
  }
  for (const auto& trace : recordsOf(RecordKind::Trace)) {
    EXPECT_NE(trace.level, 2) << trace.function << ": " << trace.message;
  }
}

#if !defined(_WIN32)
constexpr std::size_t kDeepMarker = 2000;
constexpr rlim_t kDescriptorsLeft = 24;

TEST_F(MarkerDirectoryTest,
       AMarkerDeeperThanTheDescriptorsLeftGoesWholeAndTheNextStartReadsAutomatic) {
  const fs::path marker = markerPathIn(mScratch.path());
  makeDirectory(marker);
  ASSERT_TRUE(makeDirectoryChain(marker, kDeepMarker, "d"));
  ASSERT_TRUE(zel::dvcprx::vosk_morvek::existsDir(kMarker));
  dml::dus::control::clearRecords();

  {
    const FewDescriptorsLeft few(kDescriptorsLeft);
    ASSERT_TRUE(few.held());
    changeToAutomatic();
  }

  EXPECT_FALSE(fs::exists(fs::symlink_status(marker)));
  for (const auto& trace : recordsOf(RecordKind::Trace)) {
    EXPECT_NE(trace.level, 2) << trace.function << ": " << trace.message;
  }
  mModule->disconnectModule();
  sysconfig::setUpgradingAllowed(false);
  mModule->registerModule();
  EXPECT_TRUE(sysconfig::upgradingAllowed());
  removeChainLeftovers(marker);
}

// The attacker's side of the race: exchanges the marker's subdirectory with a
// link of the attacker's, both ways, in a loop, for as long as it is let run.
void swapWhileRunning(const fs::path& subdirectory, const fs::path& link,
                      const std::atomic<bool>& running, const std::function<void()>& started) {
  ::renameat2(AT_FDCWD, subdirectory.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  started();
  while (running.load()) {
    ::renameat2(AT_FDCWD, subdirectory.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  }
}

constexpr auto kStartBound = std::chrono::seconds(30);
constexpr int kRounds = 150;

// One round of the race: a fresh marker with a read-only subdirectory, the
// attacker's link to a directory of sentinels, the swapping started, the
// policy turned automatic.
class MarkerRaceTest : public MarkerDirectoryTest {
 protected:
  enum class Attacker { SameUser, OtherUser };

  // Whether the removal reached the sentinels in any of the rounds.
  ::testing::AssertionResult staysInTheMarker(Attacker attacker) {
    for (int round = 0; round < kRounds; ++round) {
      const ScratchDirectory directory;
      const WorkingDirectory here(directory.path());
      const fs::path sentinels = directory.path() / "sentinels";
      const fs::path marker = markerPathIn(directory.path());
      const fs::path link = directory.path() / "attacker" / "link";
      makeReadOnlyDirectory(sentinels);
      makeDirectory(marker);
      makeReadOnlyDirectory(marker / "sub");
      writeFile(marker / "read-only", 0444);
      makeDirectory(link.parent_path());
      fs::create_directory_symlink(sentinels, link);

      if (attacker == Attacker::SameUser) {
        swapInThread(marker / "sub", link);
      } else {
        swapAsNobody(directory.path(), marker, link);
      }
      if (::testing::Test::HasFatalFailure()) {
        return ::testing::AssertionFailure() << "round " << round << " could not run";
      }
      ::testing::AssertionResult result = untouched(sentinels);
      if (!result) {
        return result << " in round " << round;
      }
    }
    return ::testing::AssertionSuccess();
  }

 private:
  void swapInThread(const fs::path& subdirectory, const fs::path& link) {
    std::atomic<bool> running{true};
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    std::thread attacker(swapWhileRunning, subdirectory, link, std::cref(running), [&] {
      const std::lock_guard<std::mutex> lock(mutex);
      started = true;
      changed.notify_all();
    });
    bool ready = false;
    {
      std::unique_lock<std::mutex> lock(mutex);
      ready = changed.wait_for(lock, kStartBound, [&] { return started; });
    }
    if (ready) {
      changeToAutomatic();
    }
    running = false;
    attacker.join();
    ASSERT_TRUE(ready) << "the swapping thread did not start";
  }

  // Root runs the module; the marker and the attacker's link belong to the
  // unprivileged user, who swaps from a child process. The sentinels stay
  // root's, in a directory of root's.
  void swapAsNobody(const fs::path& root, const fs::path& marker, const fs::path& link) {
    setPermissions(root, 0711);
    chownTree(marker, kNobody);
    chownTree(link.parent_path(), kNobody);
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(channel[0]);
      if (!becomeNobody()) {
        ::_exit(1);
      }
      const std::atomic<bool> forever{true};
      swapWhileRunning(marker / "sub", link, forever, [&] {
        const char ready = 'r';
        static_cast<void>(::write(channel[1], &ready, 1));
      });
      ::_exit(0);
    }
    ::close(channel[1]);
    // A child that cannot start closes the pipe on its way out: no hang.
    char ready = 0;
    const bool started = ::read(channel[0], &ready, 1) == 1;
    ::close(channel[0]);
    if (started) {
      changeToAutomatic();
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(started) << "the swapping process could not take on the unprivileged user";
  }
};

#else
// The attacker's exchange of two names in one step (renameat2 with
// RENAME_EXCHANGE) has no Windows counterpart.
using MarkerRaceTest = MarkerDirectoryTest;
constexpr const char* kNoRaceHere =
    "the attacker swaps with renameat2(RENAME_EXCHANGE), which Windows lacks; Wine makes no "
    "symbolic links and refuses junctions, so there is no link to swap in either";
#endif

TEST_F(MarkerRaceTest, ALinkSwappedInDuringTheRemovalLeadsItNowhereOutsideTheMarker) {
#if defined(_WIN32)
  GTEST_SKIP() << kNoRaceHere;
#else
  EXPECT_TRUE(staysInTheMarker(Attacker::SameUser));
#endif
}

TEST_F(MarkerRaceTest, AnUnprivilegedAttackerCannotLeadRootsRemovalOutsideTheMarker) {
#if defined(_WIN32)
  GTEST_SKIP() << kNoRaceHere;
#else
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the attacker is another user than the module's only when the suite runs as "
                    "root";
  }
  EXPECT_TRUE(staysInTheMarker(Attacker::OtherUser));
#endif
}

}  // namespace
}  // namespace vm::test
