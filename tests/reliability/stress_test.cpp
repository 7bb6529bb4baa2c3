/*
 * Runs one module under eight threads at once: four that call its access, one that swaps sinks,
 * one that writes resource attributes, one that changes engine items and one that flips the
 * upgrading policy. They draw their operations from separately seeded generators, and a target
 * whose final value is checked has a single writer that remembers what it wrote last. After the
 * joins and a wait for notifications, the main thread compares the remembered values with what the
 * module and the model report. Meanwhile the sinks record calls that come after their retirement,
 * and a watchdog aborts the process if the run gets stuck.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ReliabilityTest.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "fileutils.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"
#include "sysconfig_control/SystemConfigControl.h"
#include "tepi/TrayInfo.h"
#include "vosk_morvek/FatalError.h"

namespace vm::test {
namespace {

namespace persist = zel::ctlrsvc::persistlib::control;
namespace sysconfig = zel::iface::sysconfig::control;
namespace eictl = com_zel::si::EngineInformation::control;
using zel::ctlrsvc::persistlib::Resource;
using zel::dvcprx::vosk_morvek::FatalError;
using zel::dvcprx::vosk_morvek::IDFDSettingsSink;
using zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink;
using zel::dvcprx::vosk_morvek::IRemAccess;
using namespace zel::iface::tepi;
namespace vm = zel::dvcprx::vosk_morvek;

constexpr int kConnectorThreads = 4;
constexpr int kCallsPerConnectorThread = 2000;
constexpr int kSinkChanges = 1200;
constexpr int kOperatorWrites = 2000;
constexpr int kItemChanges = 1000;
constexpr int kPolicyFlips = 200;
// Generous: the ThreadSanitizer build runs many times slower.
constexpr auto kWatchdogBound = std::chrono::seconds(60);
// Where the backslash is an ordinary file-name character, this is one relative name and is looked
// up in the current directory.
constexpr const char* kMarker = "D:\\manualfirmwareinstalled";

// What each thread is doing, for the watchdog's report.
class Activities {
 public:
  // The size is fixed here for good, because atomics can be neither copied nor moved and the
  // vector therefore cannot grow. Filling the slots before any thread starts means that print()
  // never meets a null pointer.
  explicit Activities(std::size_t threads) : mActivities(threads) {
    for (auto& activity : mActivities) {
      activity.store("starting");
    }
  }
  // Stores the pointer and not the text, so the text must outlive the last print(). Callers pass
  // literals or names held in a list that stays unchanged while the threads run.
  void set(std::size_t thread, const char* activity) { mActivities[thread].store(activity); }
  // Reads the slots one by one while the threads go on, so the lines need not belong to one common
  // moment. There must be at least as many names as slots.
  void print(const std::vector<std::string>& names) const {
    for (std::size_t i = 0; i < mActivities.size(); ++i) {
      std::fprintf(stderr, "  %s: %s\n", names[i].c_str(), mActivities[i].load());
    }
  }

 private:
  std::vector<std::atomic<const char*>> mActivities;
};

// The sinks of one kind that the connector hands over. Each sink is told when
// the setter that replaced or removed it has returned; from then on it must
// hear nothing, from any thread: any later call is a violation of that sink.
class SinkWindows {
 public:
  explicit SinkWindows(std::string kind) : mKind(std::move(kind)) {}

  // A call that reached a sink, retired or not.
  void check(bool retired, long sink, int setting, int value) {
    // Counted before the retirement test, so that the count can show that sinks were reached at
    // all. Without it, an empty list of violations could also mean that nothing was ever sent.
    ++mCalls;
    if (!retired) {
      return;
    }
    std::lock_guard<std::mutex> guard(mMutex);
    // Keeps the first ten texts so that a widespread failure stays readable; a single one is
    // enough to fail the test.
    if (mViolations.size() < 10) {
      mViolations.push_back(mKind + " " + std::to_string(setting) + " = " + std::to_string(value) +
                            " reached sink " + std::to_string(sink) +
                            " after its replacement had returned");
    }
  }

  long nextSink() { return ++mSinks; }
  long calls() const { return mCalls.load(); }

  // Copies under the lock, so the caller's list cannot change while it is compared.
  std::vector<std::string> violations() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mViolations;
  }

 private:
  const std::string mKind;
  std::atomic<long> mSinks{0};
  std::atomic<long> mCalls{0};
  mutable std::mutex mMutex;
  std::vector<std::string> mViolations;
};

// A sink that checks every call against its own retirement.
class WindowedSink {
 public:
  explicit WindowedSink(SinkWindows& windows) : mWindows(windows), mId(windows.nextSink()) {}
  // The setter that replaced or removed this sink has returned.
  void retire() { mRetired.store(true); }

 protected:
  // The flag is read when the call arrives, so a call that began before the hand-over but gets
  // here after retire() is a violation too. To pass, a setter has to let calls in progress finish
  // before it returns.
  void arrived(int setting, int value) { mWindows.check(mRetired.load(), mId, setting, value); }

 private:
  SinkWindows& mWindows;
  const long mId;
  std::atomic<bool> mRetired{false};
};

// The interface base receives the calls and WindowedSink judges them. The sink itself refuses
// nothing, so a setting is never turned down on its account.
class WindowedDFDSink : public IDFDSettingsSink, public WindowedSink {
 public:
  using WindowedSink::WindowedSink;
  bool isEngineConnected() const override { return true; }
  bool setDFDSetting(int setting, int value) override {
    arrived(setting, value);
    return true;
  }
};

class WindowedDynamicSink : public IDynamicDeviceSettingsSink, public WindowedSink {
 public:
  using WindowedSink::WindowedSink;
  bool isEngineConnected() const override { return true; }
  bool setDynamicDeviceSetting(int setting, int value) override {
    arrived(setting, value);
    return true;
  }
  // This call carries no setting number, so it is recorded under kGradation: a late value 5 at
  // sink 3 would read "dynamic setting -1 = 5 reached sink 3", followed by the reason.
  bool setGradationAdjustmentDuringPrinting(int value) override {
    arrived(kGradation, value);
    return true;
  }

 private:
  // Stands for the gradation value in a violation's text.
  static constexpr int kGradation = -1;
};

// The sink of one kind installed now; only the sink thread hands sinks over.
template <class Sink>
class InstalledSink {
 public:
  // Hands over next (or none) through set, then retires the sink it replaced.
  template <class Setter>
  void handOver(std::shared_ptr<Sink> next, Setter set) {
    set(next);
    // Retirement waits until set has returned, since calls that reach the old sink while set is
    // still running are allowed. If set throws, the old sink stays current and is not retired.
    if (mCurrent) {
      mCurrent->retire();
    }
    // This may release the last reference to the old sink, so it has to follow retire(). After a
    // null hand-over nothing is current, and the next one retires nothing.
    mCurrent = std::move(next);
  }

 private:
  std::shared_ptr<Sink> mCurrent;
};

// A given seed repeats each thread's sequence of draws, but not the way the threads interleave. A
// variable that holds no number still counts as set and gives seed 0, because strtoul returns 0
// when it can convert nothing.
std::uint32_t stressSeed() {
  if (const char* fixed = std::getenv("VM_STRESS_SEED")) {
    return static_cast<std::uint32_t>(std::strtoul(fixed, nullptr, 10));
  }
  return std::random_device{}();
}

// The writes each connector thread owns, so that the last write of each
// target is known: thread 0 an engine-information item and the shifting
// offset, thread 1 a paper output item and high volume mode, thread 2 a toner
// level, thread 3 tray 1 and the dead-man's switch.
struct LastWrites {
  // These starting values are what the final comparison expects for a target that no write
  // reached, so they have to match the module's state before the threads start.
  int engineSpeed = 0;
  int shiftingOffset = 4;
  int stackerSheets = 0;
  bool highVolumeMode = false;
  vm::TonerLevel magentaLevel = vm::TONER_LEVEL_LOW;
  int traySliderMinX = 1000;
  vm::DeathMensSwitchState deathMensSwitch = vm::DEATH_MENS_SWITCH_ACTIVE;
};

// Derives the whole tray from one number: 12345 gives a slider range of 12345 to 14345, the name
// "stress 12345" and the weight 45.
TrayInfo trayWithSlider(int sliderMinX) {
  TrayInfo tray;
  tray.setAssignState(static_cast<AssignState>(0));
  tray.setSliderMinX(sliderMinX);
  tray.setSliderMaxX(sliderMinX + 2000);
  MediaInfo media;
  media.setName("stress " + std::to_string(sliderMinX));
  media.setWeight(sliderMinX % 300);
  tray.setMedia(media);
  return tray;
}

class StressTest : public ReliabilityTest {
 protected:
  // Both items exist before any thread starts; they are the two that itemChanges picks from.
  void SetUp() override {
    ReliabilityTest::SetUp();
    eictl::addItem("dfd_in_velocity", 120);
    eictl::addItem("dfd_timeout_s3", 7);
  }

  // Walks down from the root on each call, so the operator thread and the final check fetch their
  // handles separately.
  static Resource engineSettings() {
    return Resource::getRoot().getResource(RemResourceTypeID{165}, false);
  }
  static Resource secondarySettings() {
    return Resource::getRoot()
        .getResource(RemResourceTypeID{38}, false)
        .getResource(RemResourceTypeID{39}, false);
  }
  static Resource shreddingSettings() {
    return Resource::getRoot()
        .getResource(RemResourceTypeID{160}, false)
        .getResource(RemResourceTypeID{102}, false)
        .getResource(RemResourceTypeID{101}, false);
  }
};

TEST_F(StressTest, ConnectorOperatorAndPlatformThreadsSideBySideLoseNothing) {
  const std::uint32_t seed = stressSeed();
  // Printed and flushed before the threads start, so the seed is known even if the watchdog aborts
  // the run.
  std::cout << "stress seed: " << seed << " (set VM_STRESS_SEED to repeat)" << std::endl;
  RecordProperty("seed", std::to_string(seed));

  // The order is shared by the activity slots, the thread indices and the order in which the
  // threads are started: 0 to 3 connectors, 4 sinks, 5 operator, 6 engine information, 7 policy. A
  // change in one place has to be made in all of them.
  const std::vector<std::string> names = {"connector 0",        "connector 1", "connector 2",
                                          "connector 3",        "sink",        "operator",
                                          "engine information", "policy"};
  const std::size_t kSinkThread = kConnectorThreads;
  Activities activities(names.size());
  SinkWindows windows("DFD setting");
  SinkWindows dynamicWindows("dynamic setting");
  LastWrites last;
  // These need no lock: each is written by one thread and read by the main thread after the joins,
  // which order the accesses.
  int lastOperatorBlack = 0;
  int lastOperatorFading = 0;
  int lastOperatorShredding = 0;
  bool lastUpgradingAllowed = true;
  std::atomic<int> unexpectedErrors{0};
  std::mutex errorMutex;
  std::string firstError;

  // Every error is unexpected here: the model serves every call.
  const auto guarded = [&](std::size_t thread, const std::function<void()>& body) {
    // An exception that left a thread function would terminate the process. The body is not
    // resumed after one, so a thread adds at most one error to the count, and only the first error
    // of the run keeps its text.
    try {
      body();
    } catch (const std::exception& error) {
      std::lock_guard<std::mutex> guard(errorMutex);
      if (unexpectedErrors++ == 0) {
        firstError = names[thread] + ": " + error.what();
      }
    }
  };

  std::vector<ConnectorCall> reads;
  for (auto& call : persistenceCalls()) {
    // With position 0, rfind tries a match at the start of the name only. Calls without the prefix
    // are left out so that they cannot compete with the writes each thread owns.
    if (call.name.rfind("get", 0) == 0) {
      reads.push_back(call);
    }
  }
  // Its name lacks the prefix, so the loop above cannot pick it up.
  reads.push_back({"isUpgradingPolicyManual", [](IRemAccess& a) { a.isUpgradingPolicyManual(); }});

  // A dynamic-settings operation while the sink thread has removed the sink
  // is refused; true when it went through.
  const auto withDynamicSettings = [&](std::size_t thread, const char* name,
                                       const std::function<void()>& call) {
    activities.set(thread, name);
    try {
      call();
      return true;
    } catch (const FatalError& error) {
      // Only this exact text counts as a refusal. Any other FatalError goes on to guarded and
      // fails the test.
      if (std::string(error.what()) != "mDynamicDeviceSettings not set") {
        throw;
      }
      return false;
    }
  };

  const auto connector = [&](std::size_t thread) {
    // The offsets keep the sequences apart: connectors use the seed plus 0 to 3, the other threads
    // the seed plus 100, 200, 300 and 400.
    std::mt19937 random(seed + static_cast<std::uint32_t>(thread));
    for (int i = 0; i < kCallsPerConnectorThread; ++i) {
      const int value = static_cast<int>(random() % 100000);
      // Every read weighs as much as each of the four further choices. With 20 reads, choice runs
      // from 0 to 23: 0 to 19 read, 20 to 22 send or disable settings, and 23 leads to the
      // thread's own write.
      const auto choice = random() % (reads.size() + 4);
      if (choice < reads.size()) {
        activities.set(thread, reads[choice].name.c_str());
        reads[choice].call(access());
      } else if (choice == reads.size()) {
        activities.set(thread, "sendAllDFDSettings");
        access().sendAllDFDSettings();
      } else if (choice == reads.size() + 1) {
        withDynamicSettings(thread, "sendAllDynamicDeviceSettings",
                            [&] { access().sendAllDynamicDeviceSettings(); });
      } else if (choice == reads.size() + 2) {
        withDynamicSettings(thread, "disableEngineScannerSettings",
                            [&] { access().disableEngineScannerSettings(); });
      } else if (thread == 0 && value % 2 == 0) {
        activities.set(thread, "setEngineInformationValue");
        access().setEngineInformationValue(L"engine_speed", value);
        last.engineSpeed = value;
      } else if (thread == 0) {
        // Maps the draw to -100 to 100: 12345 % 201 is 84, which gives -16.
        const int offset = value % 201 - 100;
        if (withDynamicSettings(thread, "setShiftingOffset",
                                [&] { access().setShiftingOffset(offset); })) {
          // Remembered only when the call went through; a refused call is expected to leave the
          // module's value as it was.
          last.shiftingOffset = offset;
        }
      } else if (thread == 1 && value % 2 == 0) {
        activities.set(thread, "setPaperOutputEngineInformationValue");
        access().setPaperOutputEngineInformationValue(L"stacker1", L"sheets_delivered", value);
        last.stackerSheets = value;
      } else if (thread == 1) {
        // The value is odd in this branch, so the remainder is 1 or 3: 12345 switches the mode on,
        // 12347 switches it off.
        const bool enabled = value % 4 == 1;
        if (withDynamicSettings(thread, "setHighVolumeModeEnabled",
                                [&] { access().setHighVolumeModeEnabled(enabled); })) {
          last.highVolumeMode = enabled;
        }
      } else if (thread == 2) {
        activities.set(thread, "setReplacementLevel");
        // Storing the level before the call cannot hide a failure, since an exception from the
        // call already fails the test through the error count.
        last.magentaLevel = static_cast<vm::TonerLevel>(value % 4);
        access().setReplacementLevel(CONSUMABLE_TONER_MAGENTA, last.magentaLevel);
      } else if (value % 2 == 0) {
        // Only thread 3 gets this far. A fifth connector thread would come here as well and write
        // the same targets and the same fields of last at the same time.
        activities.set(thread, "setTray");
        access().setTray(1, trayWithSlider(value));
        last.traySliderMinX = value;
      } else {
        activities.set(thread, "setDeathMensSwitchState");
        last.deathMensSwitch = static_cast<vm::DeathMensSwitchState>(value % 3);
        access().setDeathMensSwitchState(last.deathMensSwitch);
      }
    }
  };

  // The connector replaces and removes both sinks, and asks for full sends.
  InstalledSink<WindowedDFDSink> dfdSink;
  // Both holders live outside the sink thread, so the main thread can remove the last sinks after
  // the join.
  InstalledSink<WindowedDynamicSink> dynamicSink;
  const auto setDfdSink = [&](const std::shared_ptr<WindowedDFDSink>& sink) {
    access().setDFDSettingsSink(sink);
  };
  const auto setDynamicSink = [&](const std::shared_ptr<WindowedDynamicSink>& sink) {
    access().setDynamicDeviceSettingsSink(sink);
  };
  const auto sinks = [&] {
    std::mt19937 random(seed + 100);
    for (int i = 0; i < kSinkChanges; ++i) {
      // Installing, removing and sending are equally likely for both kinds. After a removal in
      // case 4, dynamic calls of the connector threads may be refused until case 3 comes up again.
      switch (random() % 6) {
        case 0:
          activities.set(kSinkThread, "setDFDSettingsSink(sink)");
          dfdSink.handOver(std::make_shared<WindowedDFDSink>(windows), setDfdSink);
          break;
        case 1:
          activities.set(kSinkThread, "setDFDSettingsSink(null)");
          dfdSink.handOver(nullptr, setDfdSink);
          break;
        case 2:
          activities.set(kSinkThread, "sendAllDFDSettings");
          // Not wrapped like the dynamic send: with the DFD sink removed this call must still not
          // throw, or the error fails the test.
          access().sendAllDFDSettings();
          break;
        case 3:
          activities.set(kSinkThread, "setDynamicDeviceSettingsSink(sink)");
          dynamicSink.handOver(std::make_shared<WindowedDynamicSink>(dynamicWindows),
                               setDynamicSink);
          break;
        case 4:
          activities.set(kSinkThread, "setDynamicDeviceSettingsSink(null)");
          dynamicSink.handOver(nullptr, setDynamicSink);
          break;
        default:
          withDynamicSettings(kSinkThread, "sendAllDynamicDeviceSettings",
                              [&] { access().sendAllDynamicDeviceSettings(); });
      }
    }
  };

  // Works on the resources directly and not through access(), so the attributes change from
  // outside the module while the connector threads are reading.
  const auto operatorWrites = [&] {
    const std::size_t self = kSinkThread + 1;
    std::mt19937 random(seed + 200);
    for (int i = 0; i < kOperatorWrites; ++i) {
      const int value = static_cast<int>(random() % 1000);
      switch (random() % 3) {
        case 0: {
          activities.set(self, "write engine settings");
          Resource settings = engineSettings();
          persist::writeAttribute(settings, ATTR_COLOR_CAST_CORRECTION_BLACK,
                                  persist::integerValue(value));
          lastOperatorBlack = value;
          break;
        }
        case 1: {
          activities.set(self, "write secondary settings");
          Resource settings = secondarySettings();
          persist::writeAttribute(settings, ATTR_TAIL_END_COLOR_FADING,
                                  persist::integerValue(value));
          lastOperatorFading = value;
          break;
        }
        default: {
          activities.set(self, "write shredding settings");
          Resource settings = shreddingSettings();
          persist::writeAttribute(settings, ATTR_SHRED_NB_PASSES, persist::integerValue(value));
          lastOperatorShredding = value;
        }
      }
    }
  };

  const auto itemChanges = [&] {
    const std::size_t self = kSinkThread + 2;
    std::mt19937 random(seed + 300);
    for (int i = 0; i < kItemChanges; ++i) {
      activities.set(self, "changeValue");
      // The values are not remembered, because the closing checks look at delivery errors and sink
      // calls, not at these two items.
      eictl::changeValue(random() % 2 == 0 ? "dfd_in_velocity" : "dfd_timeout_s3",
                         static_cast<int>(random() % 500));
    }
    activities.set(self, "waitForDeliveries");
    // The wait belongs to the thread's own work, so joining the thread covers it. No other thread
    // of the test calls changeValue, so no such change follows.
    eictl::waitForDeliveries();
  };

  const auto policy = [&] {
    const std::size_t self = kSinkThread + 3;
    std::mt19937 random(seed + 400);
    for (int i = 0; i < kPolicyFlips; ++i) {
      activities.set(self, "upgrading policy changed");
      lastUpgradingAllowed = random() % 2 == 0;
      // The new value is in place before the notification is fired, so whoever handles the
      // notification can read it.
      sysconfig::setUpgradingAllowed(lastUpgradingAllowed);
      const std::string error = sysconfig::fireControllerNotification(2);
      activities.set(self, "engine configuration changed");
      sysconfig::setDfdConfigurationValue(static_cast<int>(random() % 2));
      const std::string refreshError = sysconfig::fireEngineNotification(11);
      // Both notifications report failure through a non-empty text. Checking after the second one
      // lets the exception carry both texts.
      if (!error.empty() || !refreshError.empty()) {
        throw std::runtime_error(error + refreshError);
      }
    }
  };

  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool done = false;
  // Started before the other threads, so that the bound covers their whole run.
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(doneMutex);
    // Returns the predicate's last value, so false means that done was still unset when the bound
    // ran out. The predicate also covers spurious wake-ups and a notification sent before the wait
    // began.
    if (!doneChanged.wait_for(lock, kWatchdogBound, [&] { return done; })) {
      std::fprintf(stderr, "stress test still running after %lld s (seed %u); threads:\n",
                   static_cast<long long>(kWatchdogBound.count()), seed);
      activities.print(names);
      std::fflush(stderr);
      // A stuck thread cannot be joined, so the test could not return with an ordinary failure.
      std::abort();
    }
  });

  std::vector<std::thread> threads;
  for (std::size_t thread = 0; thread < kConnectorThreads; ++thread) {
    // The index is captured by value because the loop variable changes while the thread runs.
    // Everything else can be a reference, as the joins below keep the test's locals alive long
    // enough.
    threads.emplace_back([&, thread] { guarded(thread, [&] { connector(thread); }); });
  }
  threads.emplace_back([&] { guarded(kSinkThread, sinks); });
  threads.emplace_back([&] { guarded(kSinkThread + 1, operatorWrites); });
  threads.emplace_back([&] { guarded(kSinkThread + 2, itemChanges); });
  threads.emplace_back([&] { guarded(kSinkThread + 3, policy); });
  // Joins in index order, so a thread that ends early keeps its last activity until its turn
  // comes. If connector 0 hangs, the entries of the later threads may be out of date in the
  // report.
  for (std::size_t i = 0; i < threads.size(); ++i) {
    threads[i].join();
    activities.set(i, "finished");
  }
  // Follows the joins, so none of the threads can add writes behind it, and precedes done, so the
  // watchdog also covers a hang here.
  persist::waitForNotifications();
  {
    // The flag changes under the watchdog's mutex. Otherwise the notification could fall between
    // its check and its wait, get lost and hold up the join for the rest of the bound.
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
  }
  doneChanged.notify_one();
  watchdog.join();

  EXPECT_EQ(unexpectedErrors.load(), 0) << firstError;
  EXPECT_GT(windows.calls(), 0);
  EXPECT_EQ(windows.violations(), std::vector<std::string>());
  EXPECT_GT(dynamicWindows.calls(), 0);
  EXPECT_EQ(dynamicWindows.violations(), std::vector<std::string>());
  EXPECT_EQ(eictl::deliveryErrors(), std::vector<std::string>());
  EXPECT_EQ(persist::notificationErrors(), std::vector<std::string>());

  EXPECT_EQ(access().getEngineInformationValue(L"engine_speed"), last.engineSpeed);
  EXPECT_EQ(access().getShiftingOffset(), last.shiftingOffset);
  EXPECT_EQ(access().getHighVolumeModeEnabled(), last.highVolumeMode);
  EXPECT_EQ(access().getPaperOutputEngineInformationValue(L"stacker1", L"sheets_delivered"),
            last.stackerSheets);
  EXPECT_EQ(access().getReplacementLevel(CONSUMABLE_TONER_MAGENTA), last.magentaLevel);
  EXPECT_EQ(access().getTrays().at(1).getSliderMinX(), last.traySliderMinX);
  EXPECT_EQ(access().getDeathMensSwitchState(), last.deathMensSwitch);
  EXPECT_EQ(persist::readAttribute(engineSettings(), ATTR_COLOR_CAST_CORRECTION_BLACK)->intValue,
            lastOperatorBlack);
  EXPECT_EQ(persist::readAttribute(secondarySettings(), ATTR_TAIL_END_COLOR_FADING)->intValue,
            lastOperatorFading);
  EXPECT_EQ(persist::readAttribute(shreddingSettings(), ATTR_SHRED_NB_PASSES)->intValue,
            lastOperatorShredding);
  // Manual is the opposite of allowed, and the marker directory is expected exactly while
  // upgrading is not allowed. Both must reflect the last flip, even though flips may repeat the
  // same value.
  EXPECT_EQ(access().isUpgradingPolicyManual(), !lastUpgradingAllowed);
  EXPECT_EQ(vm::existsDir(kMarker), !lastUpgradingAllowed);

  // The sinks know the windows of this test: none may stay installed past it.
  dfdSink.handOver(nullptr, setDfdSink);
  dynamicSink.handOver(nullptr, setDynamicSink);
}

}  // namespace
}  // namespace vm::test
