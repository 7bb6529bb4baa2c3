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
constexpr const char* kMarker = "D:\\manualfirmwareinstalled";

// What each thread is doing, for the watchdog's report.
class Activities {
 public:
  explicit Activities(std::size_t threads) : mActivities(threads) {
    for (auto& activity : mActivities) {
      activity.store("starting");
    }
  }
  void set(std::size_t thread, const char* activity) { mActivities[thread].store(activity); }
  void print(const std::vector<std::string>& names) const {
    for (std::size_t i = 0; i < mActivities.size(); ++i) {
      std::fprintf(stderr, "  %s: %s\n", names[i].c_str(), mActivities[i].load());
    }
  }

 private:
  std::vector<std::atomic<const char*>> mActivities;
};

// Sink generations, one count for each kind of sink: the sink thread counts
// every change of that sink once the setter has returned. A sink is installed
// from just before its setter is called until the next setter returns. A
// connector call that holds the settings object (a full send, an offset or
// mode change) and started while the sink was installed may still finish with
// it afterwards; any other late call went to a sink that was no longer
// installed.
class SinkWindows {
 public:
  static constexpr long kNoSend = -1;

  explicit SinkWindows(std::string kind) : mKind(std::move(kind)) {
    for (auto& start : mSendStart) {
      start.store(kNoSend);
    }
  }

  long generation() const { return mGeneration.load(); }
  void sinkChanged() { ++mGeneration; }

  void sendStarted(std::size_t thread) { mSendStart[thread].store(mGeneration.load()); }
  void sendEnded(std::size_t thread) { mSendStart[thread].store(kNoSend); }

  // A call to the sink installed at generation `installed`.
  void check(long installed, int setting, int value) {
    ++mCalls;
    const long lastInstalled = installed + 1;
    if (mGeneration.load() <= lastInstalled) {
      return;
    }
    for (const auto& start : mSendStart) {
      const long started = start.load();
      if (started != kNoSend && started <= lastInstalled) {
        return;
      }
    }
    std::lock_guard<std::mutex> guard(mMutex);
    if (mViolations.size() < 10) {
      mViolations.push_back(mKind + " " + std::to_string(setting) + " = " + std::to_string(value) +
                            " reached the sink of generation " + std::to_string(installed) +
                            " at generation " + std::to_string(mGeneration.load()));
    }
  }

  long calls() const { return mCalls.load(); }

  std::vector<std::string> violations() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mViolations;
  }

 private:
  const std::string mKind;
  std::atomic<long> mGeneration{0};
  std::atomic<long> mCalls{0};
  // The connector threads, the sink thread and the policy thread, whose
  // configuration refresh holds the DFD object like a full send does.
  std::array<std::atomic<long>, kConnectorThreads + 2> mSendStart{};
  mutable std::mutex mMutex;
  std::vector<std::string> mViolations;
};

// Marks a call that holds a settings object for as long as it runs, also
// when it ends by raising.
class InFlight {
 public:
  InFlight(SinkWindows& windows, std::size_t thread) : mWindows(windows), mThread(thread) {
    mWindows.sendStarted(mThread);
  }
  ~InFlight() { mWindows.sendEnded(mThread); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  SinkWindows& mWindows;
  std::size_t mThread;
};

class WindowedDFDSink : public IDFDSettingsSink {
 public:
  WindowedDFDSink(SinkWindows& windows, long installed)
      : mWindows(windows), mInstalled(installed) {}
  bool isEngineConnected() const override { return true; }
  bool setDFDSetting(int setting, int value) override {
    mWindows.check(mInstalled, setting, value);
    return true;
  }

 private:
  SinkWindows& mWindows;
  long mInstalled;
};

class WindowedDynamicSink : public IDynamicDeviceSettingsSink {
 public:
  WindowedDynamicSink(SinkWindows& windows, long installed)
      : mWindows(windows), mInstalled(installed) {}
  bool isEngineConnected() const override { return true; }
  bool setDynamicDeviceSetting(int setting, int value) override {
    mWindows.check(mInstalled, setting, value);
    return true;
  }
  bool setGradationAdjustmentDuringPrinting(int value) override {
    mWindows.check(mInstalled, kGradation, value);
    return true;
  }

 private:
  // Stands for the gradation value in a violation's text.
  static constexpr int kGradation = -1;

  SinkWindows& mWindows;
  long mInstalled;
};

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
  int engineSpeed = 0;
  int shiftingOffset = 4;
  int stackerSheets = 0;
  bool highVolumeMode = false;
  vm::TonerLevel magentaLevel = vm::TONER_LEVEL_LOW;
  int traySliderMinX = 1000;
  vm::DeathMensSwitchState deathMensSwitch = vm::DEATH_MENS_SWITCH_ACTIVE;
};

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
  void SetUp() override {
    ReliabilityTest::SetUp();
    eictl::addItem("dfd_in_velocity", 120);
    eictl::addItem("dfd_timeout_s3", 7);
  }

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
  std::cout << "stress seed: " << seed << " (set VM_STRESS_SEED to repeat)" << std::endl;
  RecordProperty("seed", std::to_string(seed));

  const std::vector<std::string> names = {"connector 0",        "connector 1", "connector 2",
                                          "connector 3",        "sink",        "operator",
                                          "engine information", "policy"};
  const std::size_t kSinkThread = kConnectorThreads;
  Activities activities(names.size());
  SinkWindows windows("DFD setting");
  SinkWindows dynamicWindows("dynamic setting");
  LastWrites last;
  int lastOperatorBlack = 0;
  int lastOperatorFading = 0;
  int lastOperatorShredding = 0;
  bool lastUpgradingAllowed = true;
  std::atomic<int> unexpectedErrors{0};
  std::mutex errorMutex;
  std::string firstError;

  // Every error is unexpected here: the model serves every call.
  const auto guarded = [&](std::size_t thread, const std::function<void()>& body) {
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
    if (call.name.rfind("get", 0) == 0) {
      reads.push_back(call);
    }
  }
  reads.push_back({"isUpgradingPolicyManual", [](IRemAccess& a) { a.isUpgradingPolicyManual(); }});

  // A dynamic-settings operation while the sink thread has removed the sink
  // is refused; true when it went through.
  const auto withDynamicSettings = [&](std::size_t thread, const char* name,
                                       const std::function<void()>& call) {
    activities.set(thread, name);
    const InFlight inFlight(dynamicWindows, thread);
    try {
      call();
      return true;
    } catch (const FatalError& error) {
      if (std::string(error.what()) != "mDynamicDeviceSettings not set") {
        throw;
      }
      return false;
    }
  };

  const auto connector = [&](std::size_t thread) {
    std::mt19937 random(seed + static_cast<std::uint32_t>(thread));
    for (int i = 0; i < kCallsPerConnectorThread; ++i) {
      const int value = static_cast<int>(random() % 100000);
      const auto choice = random() % (reads.size() + 4);
      if (choice < reads.size()) {
        activities.set(thread, reads[choice].name.c_str());
        reads[choice].call(access());
      } else if (choice == reads.size()) {
        activities.set(thread, "sendAllDFDSettings");
        const InFlight inFlight(windows, thread);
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
        const int offset = value % 201 - 100;
        if (withDynamicSettings(thread, "setShiftingOffset",
                                [&] { access().setShiftingOffset(offset); })) {
          last.shiftingOffset = offset;
        }
      } else if (thread == 1 && value % 2 == 0) {
        activities.set(thread, "setPaperOutputEngineInformationValue");
        access().setPaperOutputEngineInformationValue(L"stacker1", L"sheets_delivered", value);
        last.stackerSheets = value;
      } else if (thread == 1) {
        const bool enabled = value % 4 == 1;
        if (withDynamicSettings(thread, "setHighVolumeModeEnabled",
                                [&] { access().setHighVolumeModeEnabled(enabled); })) {
          last.highVolumeMode = enabled;
        }
      } else if (thread == 2) {
        activities.set(thread, "setReplacementLevel");
        last.magentaLevel = static_cast<vm::TonerLevel>(value % 4);
        access().setReplacementLevel(CONSUMABLE_TONER_MAGENTA, last.magentaLevel);
      } else if (value % 2 == 0) {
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
  const auto sinks = [&] {
    std::mt19937 random(seed + 100);
    for (int i = 0; i < kSinkChanges; ++i) {
      switch (random() % 6) {
        case 0:
          activities.set(kSinkThread, "setDFDSettingsSink(sink)");
          access().setDFDSettingsSink(
              std::make_shared<WindowedDFDSink>(windows, windows.generation()));
          windows.sinkChanged();
          break;
        case 1:
          activities.set(kSinkThread, "setDFDSettingsSink(null)");
          access().setDFDSettingsSink(nullptr);
          windows.sinkChanged();
          break;
        case 2: {
          activities.set(kSinkThread, "sendAllDFDSettings");
          const InFlight inFlight(windows, kSinkThread);
          access().sendAllDFDSettings();
          break;
        }
        case 3:
          activities.set(kSinkThread, "setDynamicDeviceSettingsSink(sink)");
          access().setDynamicDeviceSettingsSink(
              std::make_shared<WindowedDynamicSink>(dynamicWindows, dynamicWindows.generation()));
          dynamicWindows.sinkChanged();
          break;
        case 4:
          activities.set(kSinkThread, "setDynamicDeviceSettingsSink(null)");
          access().setDynamicDeviceSettingsSink(nullptr);
          dynamicWindows.sinkChanged();
          break;
        default:
          withDynamicSettings(kSinkThread, "sendAllDynamicDeviceSettings",
                              [&] { access().sendAllDynamicDeviceSettings(); });
      }
    }
  };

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
      eictl::changeValue(random() % 2 == 0 ? "dfd_in_velocity" : "dfd_timeout_s3",
                         static_cast<int>(random() % 500));
    }
    activities.set(self, "waitForDeliveries");
    eictl::waitForDeliveries();
  };

  const auto policy = [&] {
    const std::size_t self = kSinkThread + 3;
    std::mt19937 random(seed + 400);
    for (int i = 0; i < kPolicyFlips; ++i) {
      activities.set(self, "upgrading policy changed");
      lastUpgradingAllowed = random() % 2 == 0;
      sysconfig::setUpgradingAllowed(lastUpgradingAllowed);
      const std::string error = sysconfig::fireControllerNotification(2);
      activities.set(self, "engine configuration changed");
      sysconfig::setDfdConfigurationValue(static_cast<int>(random() % 2));
      std::string refreshError;
      {
        const InFlight inFlight(windows, kConnectorThreads + 1);
        refreshError = sysconfig::fireEngineNotification(11);
      }
      if (!error.empty() || !refreshError.empty()) {
        throw std::runtime_error(error + refreshError);
      }
    }
  };

  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(doneMutex);
    if (!doneChanged.wait_for(lock, kWatchdogBound, [&] { return done; })) {
      std::fprintf(stderr, "stress test still running after %lld s (seed %u); threads:\n",
                   static_cast<long long>(kWatchdogBound.count()), seed);
      activities.print(names);
      std::fflush(stderr);
      std::abort();
    }
  });

  std::vector<std::thread> threads;
  for (std::size_t thread = 0; thread < kConnectorThreads; ++thread) {
    threads.emplace_back([&, thread] { guarded(thread, [&] { connector(thread); }); });
  }
  threads.emplace_back([&] { guarded(kSinkThread, sinks); });
  threads.emplace_back([&] { guarded(kSinkThread + 1, operatorWrites); });
  threads.emplace_back([&] { guarded(kSinkThread + 2, itemChanges); });
  threads.emplace_back([&] { guarded(kSinkThread + 3, policy); });
  for (std::size_t i = 0; i < threads.size(); ++i) {
    threads[i].join();
    activities.set(i, "finished");
  }
  persist::waitForNotifications();
  {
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
  EXPECT_EQ(access().isUpgradingPolicyManual(), !lastUpgradingAllowed);
  EXPECT_EQ(vm::existsDir(kMarker), !lastUpgradingAllowed);

  // The sinks know the windows of this test: none may stay installed past it.
  access().setDFDSettingsSink(nullptr);
  access().setDynamicDeviceSettingsSink(nullptr);
}

}  // namespace
}  // namespace vm::test
