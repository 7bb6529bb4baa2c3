// The connector's, the operator's and the platform's threads side by side: nothing
// lost, watched by a watchdog that names what each thread was doing.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ReliabilityTest.h"
#include "Resources.h"
#include "SharedNames.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "fileutils.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"
#include "sysconfig_control/SystemConfigControl.h"
#include "tepi/TrayInfo.h"
#include "vosk_morvek/FatalError.h"

namespace vm::test {
namespace {

using zel::ctlrsvc::persistlib::Resource;
using zel::dvcprx::vosk_morvek::FatalError;
using zel::dvcprx::vosk_morvek::IDFDSettingsSink;
using zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink;
using zel::dvcprx::vosk_morvek::IRemAccess;
using namespace zel::iface::tepi;

constexpr int kConnectorThreads = 4;
constexpr int kCallsPerConnectorThread = 2000;
constexpr int kSinkChanges = 1200;
constexpr int kOperatorWrites = 2000;
constexpr int kItemChanges = 1000;
constexpr int kPolicyFlips = 200;
// Generous: the ThreadSanitizer build runs many times slower.
constexpr auto kWatchdogBound = std::chrono::seconds(60);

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

// Lets a sink call now and then stay in the sink until the sink thread's next
// handover has begun, so that calls are running as setters start: a setter
// that waits for them returns after them, one that does not wait is seen
// returning with the call still running. No call is held while a handover
// runs (its setter may be waiting for that call), nor on the sink thread
// itself, and every hold ends once the sink thread is done.
class HandoverClock {
 public:
  // Every this many calls of one sink, on another thread than the sink thread, is held.
  static constexpr long kHeldEvery = 8;

  void setSinkThread(std::thread::id id) {
    std::lock_guard<std::mutex> guard(mMutex);
    mSinkThread = id;
  }
  void handoverStarts() {
    std::lock_guard<std::mutex> guard(mMutex);
    ++mStarted;
    mHandingOver = true;
    mChanged.notify_all();
  }
  void handoverEnds() {
    std::lock_guard<std::mutex> guard(mMutex);
    mHandingOver = false;
  }
  void stop() {
    std::lock_guard<std::mutex> guard(mMutex);
    mStopped = true;
    mChanged.notify_all();
  }
  void holdUntilTheNextHandover() {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mHandingOver || mSinkThread == std::this_thread::get_id()) {
      return;
    }
    const long seen = mStarted;
    mChanged.wait(lock, [&] { return mStopped || mStarted != seen; });
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::thread::id mSinkThread;
  long mStarted = 0;
  bool mHandingOver = false;
  bool mStopped = false;
};

// The sinks of one kind that the connector hands over. Each sink is told when
// the setter that replaced or removed it has returned; from then on it must
// hear nothing, from any thread: any later call is a violation of that sink.
class SinkWindows {
 public:
  SinkWindows(std::string kind, HandoverClock& clock) : mKind(std::move(kind)), mClock(clock) {}

  HandoverClock& clock() { return mClock; }

  // What a sink call does now and then from inside: replace or remove a sink
  // of either kind. Set before the threads start.
  void setReplacer(std::function<void()> replacer) { mReplacer = std::move(replacer); }
  // Called by every sink call of this kind; replaces from inside every
  // kReplacingEvery-th of them, counted over all sinks of the kind.
  void replaceFromInsideNowAndThen() {
    if (++mArrivals % kReplacingEvery == 0 && mReplacer) {
      mReplacer();
    }
  }

  // A call that reached a sink, retired or not.
  void check(bool retired, long sink, int setting, int value) {
    ++mCalls;
    if (retired) {
      violation(mKind + " " + std::to_string(setting) + " = " + std::to_string(value) +
                " reached sink " + std::to_string(sink) + " after its replacement had returned");
    }
  }

  // A setter that waited has returned with calls still running in the sink it replaced.
  void checkNoneRunning(long sink, long running) {
    if (running != 0) {
      violation(mKind + " sink " + std::to_string(sink) + " still had " + std::to_string(running) +
                " calls running when its replacement returned");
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
  void violation(std::string text) {
    std::lock_guard<std::mutex> guard(mMutex);
    if (mViolations.size() < 10) {
      mViolations.push_back(std::move(text));
    }
  }

  const std::string mKind;
  HandoverClock& mClock;
  static constexpr long kReplacingEvery = 13;

  std::function<void()> mReplacer;
  std::atomic<long> mArrivals{0};
  std::atomic<long> mSinks{0};
  std::atomic<long> mCalls{0};
  mutable std::mutex mMutex;
  std::vector<std::string> mViolations;
};

// A sink that checks every call against its own retirement. The sink thread
// hands sinks over from outside any sink call, so its setter waits for the
// calls running in the old sink: none may be running once it has returned.
class WindowedSink {
 public:
  explicit WindowedSink(SinkWindows& windows) : mWindows(windows), mId(windows.nextSink()) {}
  // The setter that replaced or removed this sink has returned.
  void retire() {
    mRetired.store(true);
    mWindows.checkNoneRunning(mId, mRunning.load());
  }

 protected:
  // Counts the call as running until the guard it returns goes.
  struct Running {
    explicit Running(std::atomic<long>& running) : mCount(running) { ++mCount; }
    ~Running() { --mCount; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    std::atomic<long>& mCount;
  };

  // A call that is not held now and then replaces or removes a sink of
  // either kind from inside, on whichever thread it runs.
  void arrived(int setting, int value) {
    mWindows.check(mRetired.load(), mId, setting, value);
    if (++mArrivals % HandoverClock::kHeldEvery == 0) {
      mWindows.clock().holdUntilTheNextHandover();
    } else {
      mWindows.replaceFromInsideNowAndThen();
    }
  }
  std::atomic<long>& running() { return mRunning; }

 private:
  SinkWindows& mWindows;
  const long mId;
  std::atomic<bool> mRetired{false};
  std::atomic<long> mRunning{0};
  std::atomic<long> mArrivals{0};
};

class WindowedDFDSink : public IDFDSettingsSink, public WindowedSink {
 public:
  using WindowedSink::WindowedSink;
  bool isEngineConnected() const override { return true; }
  bool setDFDSetting(int setting, int value) override {
    const Running running(this->running());
    arrived(setting, value);
    return true;
  }
};

class WindowedDynamicSink : public IDynamicDeviceSettingsSink, public WindowedSink {
 public:
  using WindowedSink::WindowedSink;
  bool isEngineConnected() const override { return true; }
  bool setDynamicDeviceSetting(int setting, int value) override {
    const Running running(this->running());
    arrived(setting, value);
    return true;
  }
  bool setGradationAdjustmentDuringPrinting(int value) override {
    const Running running(this->running());
    arrived(kGradation, value);
    return true;
  }

 private:
  // Stands for the gradation value in a violation's text.
  static constexpr int kGradation = -1;
};

// The sinks of one kind the connector has handed over: from the sink thread,
// which is inside no sink call, or from inside a sink call on another thread.
// A handover from the sink thread waits for the calls in every sink replaced
// before it, also those replaced from inside a call: once it has returned,
// each sink installed before it began must hear nothing more and be inside
// no call (WindowedSink::retire checks both).
template <class Sink>
class InstalledSink {
 public:
  explicit InstalledSink(HandoverClock& clock) : mClock(clock) {}

  // From the sink thread: hands over next (or none) through set, then
  // retires every sink installed before the handover began.
  template <class Setter>
  void handOver(std::shared_ptr<Sink> next, Setter set) {
    const std::vector<std::shared_ptr<Sink>> before = takeInstalled();
    mClock.handoverStarts();
    set(next);
    mClock.handoverEnds();
    for (const std::shared_ptr<Sink>& sink : before) {
      sink->retire();
    }
    install(std::move(next));
  }

  // From inside a sink call: the setter returns at once, and the sinks it
  // replaced are retired by the sink thread's next handover.
  template <class Setter>
  void replaceFromInside(std::shared_ptr<Sink> next, Setter set) {
    set(next);
    install(std::move(next));
  }

 private:
  std::vector<std::shared_ptr<Sink>> takeInstalled() {
    std::lock_guard<std::mutex> guard(mMutex);
    return std::exchange(mInstalled, {});
  }
  void install(std::shared_ptr<Sink> sink) {
    if (sink) {
      std::lock_guard<std::mutex> guard(mMutex);
      mInstalled.push_back(std::move(sink));
    }
  }

  HandoverClock& mClock;
  std::mutex mMutex;
  // Installed (their setter has returned) and not yet retired.
  std::vector<std::shared_ptr<Sink>> mInstalled;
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

// The values one target may hold: the fixture's, and every value a thread
// wrote to it. A writer adds the value before it writes, so a read can only
// give a value that is here.
class Written {
 public:
  void add(const std::string& value) {
    std::lock_guard<std::mutex> guard(mMutex);
    mValues.insert(value);
  }
  void add(int value) { add(std::to_string(value)); }
  bool has(const std::string& value) const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mValues.count(value) != 0;
  }

 private:
  mutable std::mutex mMutex;
  std::set<std::string> mValues;
};

// One target of the connector threads' writes and the read that shows it.
// Each target is written by one thread only, so that its last write is
// known: thread 0 an engine-information item, the shifting offset and the
// maximum fill height; thread 1 a paper output item, high volume mode and
// long-sheet support; thread 2 a toner level, the minimum fill level and the
// shading date; thread 3 tray 1, the dead-man's switch and the gradation date.
struct Target {
  std::string name;
  std::function<std::string(IRemAccess&)> read;
  Written written;
  std::string last;
};

// Every calibration date a thread writes lies in 2019; the text is the ISO form.
boost::posix_time::ptime calibrationDate(int value) {
  return boost::posix_time::ptime(boost::gregorian::date(2019, 1, 1)) +
         boost::posix_time::seconds(value);
}

std::string isoText(const boost::posix_time::ptime& time) {
  return boost::posix_time::to_iso_string(time);
}

// What the engine holds at the end: the last value sent to each setting.
class Engine : public IDynamicDeviceSettingsSink, public IDFDSettingsSink {
 public:
  static constexpr int kGradation = -1;

  bool isEngineConnected() const override { return true; }
  bool setDynamicDeviceSetting(int setting, int value) override {
    std::lock_guard<std::mutex> guard(mMutex);
    mDynamic[setting] = value;
    return true;
  }
  bool setGradationAdjustmentDuringPrinting(int value) override {
    return setDynamicDeviceSetting(kGradation, value);
  }
  bool setDFDSetting(int setting, int value) override {
    std::lock_guard<std::mutex> guard(mMutex);
    mDfd[setting] = value;
    return true;
  }
  std::map<int, int> dynamic() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mDynamic;
  }
  std::map<int, int> dfd() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mDfd;
  }

 private:
  mutable std::mutex mMutex;
  std::map<int, int> mDynamic;
  std::map<int, int> mDfd;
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

// The fields of a tray that setTray writes and trayWithSlider varies.
std::string trayText(int sliderMinX, int sliderMaxX, const std::string& mediaName, int weight) {
  return std::to_string(sliderMinX) + ".." + std::to_string(sliderMaxX) + " " + mediaName + " " +
         std::to_string(weight);
}

std::string trayText(const TrayInfo& tray) {
  return trayText(tray.getSliderMinX(), tray.getSliderMaxX(), tray.getMedia().getName(),
                  tray.getMedia().getWeight());
}

// A stored value in the dump: plain, or an object of kind, integer and text.
const nlohmann::json& storedPart(const nlohmann::json& attributes, const char* name,
                                 const char* part) {
  const nlohmann::json& value = attributes.at(name);
  return value.is_object() ? value.at(part) : value;
}

// Tray 1 as the model holds it, seen in one look: the dump reads the tray and
// its sheet under the model's lock, so a tray written field by field shows as
// a mix of two writes, which the module's reads, one field at a time, cannot tell.
std::string storedTrayText() {
  Resource list = trayList();
  for (Resource& tray : list) {
    if (persist::readAttribute(tray, ATTR_ID)->intValue != 1) {
      continue;
    }
    const nlohmann::json dump = nlohmann::json::parse(persist::dumpResourceJson(tray));
    const nlohmann::json& attributes = dump.at("attributes");
    for (const nlohmann::json& child : dump.value("children", nlohmann::json::array())) {
      if (child.at("type") == "RES_SHEET") {
        const nlohmann::json& sheet = child.at("attributes");
        return trayText(storedPart(attributes, "ATTR_SLIDER_MIN_X", "int").get<int>(),
                        storedPart(attributes, "ATTR_SLIDER_MAX_X", "int").get<int>(),
                        storedPart(sheet, "ATTR_NAME", "text").get<std::string>(),
                        storedPart(sheet, "ATTR_WEIGHT", "int").get<int>());
      }
    }
  }
  throw std::runtime_error("tray 1 with its sheet is not in the model");
}

class StressTest : public ReliabilityTest {
 protected:
  // Both items exist before any thread starts; they are the two that itemChanges picks from.
  void SetUp() override {
    ReliabilityTest::SetUp();
    eictl::addItem("dfd_in_velocity", 120);
    eictl::addItem("dfd_timeout_s3", 7);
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
  HandoverClock clock;
  SinkWindows windows("DFD setting", clock);
  SinkWindows dynamicWindows("dynamic setting", clock);
  int lastOperatorBlack = 0;
  int lastOperatorFading = 0;
  int lastOperatorShredding = 0;
  bool lastUpgradingAllowed = true;
  int lastDfdConfigurationValue = 0;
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

  // The targets the connector threads write, each with the read that shows it.
  enum TargetId : std::size_t {
    kEngineSpeed,
    kShiftingOffset,
    kMaxFillHeight,
    kStackerSheets,
    kHighVolumeMode,
    kLongSheets,
    kMagentaLevel,
    kMinFillLevel,
    kTraySlider,
    kStoredTray,
    kDeathMensSwitch,
    kShadingDate,
    kGradationDate,
    kTargets
  };
  std::array<Target, kTargets> targets;
  const auto target = [&targets](TargetId id, std::string name,
                                 std::function<std::string(IRemAccess&)> read) {
    targets[id].name = std::move(name);
    targets[id].read = std::move(read);
  };
  target(kEngineSpeed, "getEngineInformationValue", [](IRemAccess& a) {
    return std::to_string(a.getEngineInformationValue(L"engine_speed"));
  });
  target(kShiftingOffset, "getShiftingOffset",
         [](IRemAccess& a) { return std::to_string(a.getShiftingOffset()); });
  target(kMaxFillHeight, "getMaxFillHeight",
         [](IRemAccess& a) { return std::to_string(a.getMaxFillHeight()); });
  target(kStackerSheets, "getPaperOutputEngineInformationValue", [](IRemAccess& a) {
    return std::to_string(a.getPaperOutputEngineInformationValue(L"stacker1", L"sheets_delivered"));
  });
  target(kHighVolumeMode, "getHighVolumeModeEnabled",
         [](IRemAccess& a) { return std::to_string(a.getHighVolumeModeEnabled()); });
  target(kLongSheets, "getLongSheetsSupported",
         [](IRemAccess& a) { return std::to_string(a.getLongSheetsSupported()); });
  target(kMagentaLevel, "getReplacementLevel", [](IRemAccess& a) {
    return std::to_string(a.getReplacementLevel(CONSUMABLE_TONER_MAGENTA));
  });
  target(kMinFillLevel, "getMinFillLevelPercentage",
         [](IRemAccess& a) { return std::to_string(a.getMinFillLevelPercentage()); });
  target(kTraySlider, "getTrays",
         [](IRemAccess& a) { return std::to_string(a.getTrays().at(1).getSliderMinX()); });
  target(kStoredTray, "tray 1 as stored", [](IRemAccess&) { return storedTrayText(); });
  target(kDeathMensSwitch, "getDeathMensSwitchState",
         [](IRemAccess& a) { return std::to_string(a.getDeathMensSwitchState()); });
  target(kShadingDate, "getDateTimeLastShadingCorrection",
         [](IRemAccess& a) { return isoText(a.getDateTimeLastShadingCorrection()); });
  target(kGradationDate, "getDateTimeLastAutoGradationAdjustment",
         [](IRemAccess& a) { return isoText(a.getDateTimeLastAutoGradationAdjustment()); });
  for (Target& each : targets) {
    each.last = each.read(access());
    each.written.add(each.last);
  }

  // Reads of what no thread writes: each must give what it gave before the threads started.
  std::vector<Target> fixed(6);
  fixed[0].name = "getEngineLoggingEnabled";
  fixed[0].read = [](IRemAccess& a) { return std::to_string(a.getEngineLoggingEnabled()); };
  fixed[1].name = "getDFDErrorLocation";
  fixed[1].read = [](IRemAccess& a) { return std::to_string(a.getDFDErrorLocation()); };
  fixed[2].name = "getEnvelopeKitInstalled";
  fixed[2].read = [](IRemAccess& a) { return std::to_string(a.getEnvelopeKitInstalled()); };
  fixed[3].name = "getAutoFirmwareUpgradeBundleName";
  fixed[3].read = [](IRemAccess& a) { return a.getAutoFirmwareUpgradeBundleName(); };
  fixed[4].name = "getEngineSettingsItemIds";
  fixed[4].read = [](IRemAccess& a) {
    std::string ids;
    for (const auto& id : a.getEngineSettingsItemIds()) {
      ids += id + ";";
    }
    return ids;
  };
  fixed[5].name = "getKoltraDieConfiguration";
  fixed[5].read = [](IRemAccess& a) { return std::to_string(a.getKoltraDieConfiguration()); };
  for (Target& each : fixed) {
    each.last = each.read(access());
  }

  std::mutex mismatchMutex;
  std::vector<std::string> mismatches;
  const auto mismatch = [&](const std::string& what) {
    std::lock_guard<std::mutex> guard(mismatchMutex);
    if (mismatches.size() < 10) {
      mismatches.push_back(what);
    }
  };
  const auto readTarget = [&](std::size_t thread, const Target& read) {
    activities.set(thread, read.name.c_str());
    const std::string value = read.read(access());
    if (!read.written.has(value)) {
      mismatch(read.name + " gave " + value + ", which no thread wrote");
    }
  };
  const auto readFixed = [&](std::size_t thread, const Target& read) {
    activities.set(thread, read.name.c_str());
    const std::string value = read.read(access());
    if (value != read.last) {
      mismatch(read.name + " gave " + value + " instead of " + read.last);
    }
  };
  // A write of one target: the value is known to readers before it is stored.
  const auto write = [&](TargetId id, const std::string& value, const std::function<void()>& call) {
    targets[id].written.add(value);
    call();
    targets[id].last = value;
  };

  // A dynamic-settings operation while the sink thread has removed the sink
  // is refused; true when it went through.
  const auto withDynamicSettings = [&](std::size_t thread, const char* name,
                                       const std::function<void()>& call) {
    activities.set(thread, name);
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

  // Three writes for each connector thread (see Target); the thread's own
  // targets, so that each target's last write is known.
  const auto writeOwn = [&](std::size_t thread, int slot, int value) {
    switch (thread * 3 + static_cast<std::size_t>(slot)) {
      case 0:
        activities.set(thread, "setEngineInformationValue");
        write(kEngineSpeed, std::to_string(value),
              [&] { access().setEngineInformationValue(L"engine_speed", value); });
        return;
      case 1: {
        const int offset = value % 201 - 100;
        // Refused while the sink thread has removed the sink: then nothing is stored.
        targets[kShiftingOffset].written.add(std::to_string(offset));
        if (withDynamicSettings(thread, "setShiftingOffset",
                                [&] { access().setShiftingOffset(offset); })) {
          targets[kShiftingOffset].last = std::to_string(offset);
        }
        return;
      }
      case 2:
        activities.set(thread, "setMaxFillHeight");
        write(kMaxFillHeight, std::to_string(value), [&] { access().setMaxFillHeight(value); });
        return;
      case 3:
        activities.set(thread, "setPaperOutputEngineInformationValue");
        write(kStackerSheets, std::to_string(value), [&] {
          access().setPaperOutputEngineInformationValue(L"stacker1", L"sheets_delivered", value);
        });
        return;
      case 4: {
        const bool enabled = value % 4 == 1;
        targets[kHighVolumeMode].written.add(std::to_string(enabled));
        if (withDynamicSettings(thread, "setHighVolumeModeEnabled",
                                [&] { access().setHighVolumeModeEnabled(enabled); })) {
          targets[kHighVolumeMode].last = std::to_string(enabled);
        }
        return;
      }
      case 5:
        activities.set(thread, "setLongSheetsSupported");
        write(kLongSheets, std::to_string(value % 2 == 0),
              [&] { access().setLongSheetsSupported(value % 2 == 0); });
        return;
      case 6: {
        activities.set(thread, "setReplacementLevel");
        const auto level = static_cast<vosk::TonerLevel>(value % 4);
        write(kMagentaLevel, std::to_string(level),
              [&] { access().setReplacementLevel(CONSUMABLE_TONER_MAGENTA, level); });
        return;
      }
      case 7:
        activities.set(thread, "setMinFillLevelPercentage");
        write(kMinFillLevel, std::to_string(value % 101),
              [&] { access().setMinFillLevelPercentage(value % 101); });
        return;
      case 9:
        activities.set(thread, "setTray");
        targets[kStoredTray].written.add(trayText(trayWithSlider(value)));
        write(kTraySlider, std::to_string(value),
              [&] { access().setTray(1, trayWithSlider(value)); });
        targets[kStoredTray].last = trayText(trayWithSlider(value));
        return;
      case 10: {
        activities.set(thread, "setDeathMensSwitchState");
        const auto state = static_cast<vosk::DeathMensSwitchState>(value % 3);
        write(kDeathMensSwitch, std::to_string(state),
              [&] { access().setDeathMensSwitchState(state); });
        return;
      }
      case 8: {
        activities.set(thread, "setDateTimeLastShadingCorrection");
        const boost::posix_time::ptime date = calibrationDate(value);
        write(kShadingDate, isoText(date),
              [&] { access().setDateTimeLastShadingCorrection(date); });
        return;
      }
      default: {
        activities.set(thread, "setDateTimeLastAutoGradationAdjustment");
        const boost::posix_time::ptime date = calibrationDate(value);
        write(kGradationDate, isoText(date),
              [&] { access().setDateTimeLastAutoGradationAdjustment(date); });
      }
    }
  };

  const auto connector = [&](std::size_t thread) {
    std::mt19937 random(seed + static_cast<std::uint32_t>(thread));
    const std::size_t reads = targets.size() + fixed.size() + 1;
    for (int i = 0; i < kCallsPerConnectorThread; ++i) {
      const int value = static_cast<int>(random() % 100000);
      const auto choice = random() % (reads + 6);
      if (choice < targets.size()) {
        readTarget(thread, targets[choice]);
      } else if (choice < targets.size() + fixed.size()) {
        readFixed(thread, fixed[choice - targets.size()]);
      } else if (choice == reads - 1) {
        activities.set(thread, "isUpgradingPolicyManual");
        access().isUpgradingPolicyManual();
      } else if (choice == reads) {
        activities.set(thread, "sendAllDFDSettings");
        access().sendAllDFDSettings();
      } else if (choice == reads + 1) {
        withDynamicSettings(thread, "sendAllDynamicDeviceSettings",
                            [&] { access().sendAllDynamicDeviceSettings(); });
      } else if (choice == reads + 2) {
        withDynamicSettings(thread, "disableEngineScannerSettings",
                            [&] { access().disableEngineScannerSettings(); });
      } else {
        writeOwn(thread, static_cast<int>(choice - reads - 3), value);
      }
    }
  };

  // The connector replaces and removes both sinks, and asks for full sends.
  InstalledSink<WindowedDFDSink> dfdSink(clock);
  InstalledSink<WindowedDynamicSink> dynamicSink(clock);
  const auto setDfdSink = [&](const std::shared_ptr<WindowedDFDSink>& sink) {
    access().setDFDSettingsSink(sink);
  };
  const auto setDynamicSink = [&](const std::shared_ptr<WindowedDynamicSink>& sink) {
    access().setDynamicDeviceSettingsSink(sink);
  };
  // Now and then a sink call of either kind replaces or removes a sink of
  // either kind from inside, beside the sink thread's handovers.
  std::atomic<unsigned> insideReplacements{0};
  const auto replaceFromInside = [&] {
    switch (insideReplacements++ % 6) {
      case 0:
      case 3:
        dfdSink.replaceFromInside(std::make_shared<WindowedDFDSink>(windows), setDfdSink);
        break;
      case 1:
      case 4:
        dynamicSink.replaceFromInside(std::make_shared<WindowedDynamicSink>(dynamicWindows),
                                      setDynamicSink);
        break;
      case 2:
        dfdSink.replaceFromInside(nullptr, setDfdSink);
        break;
      default:
        dynamicSink.replaceFromInside(nullptr, setDynamicSink);
    }
  };
  windows.setReplacer(replaceFromInside);
  dynamicWindows.setReplacer(replaceFromInside);
  const auto sinks = [&] {
    clock.setSinkThread(std::this_thread::get_id());
    // Held calls end with the sink thread, however it ends.
    struct StopOnExit {
      HandoverClock& clock;
      ~StopOnExit() { clock.stop(); }
    } const stopOnExit{clock};
    std::mt19937 random(seed + 100);
    for (int i = 0; i < kSinkChanges; ++i) {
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

  std::map<std::string, int> lastItemValues = {{"dfd_in_velocity", 120}, {"dfd_timeout_s3", 7}};
  const auto itemChanges = [&] {
    const std::size_t self = kSinkThread + 2;
    std::mt19937 random(seed + 300);
    for (int i = 0; i < kItemChanges; ++i) {
      activities.set(self, "changeValue");
      const char* name = random() % 2 == 0 ? "dfd_in_velocity" : "dfd_timeout_s3";
      const int value = static_cast<int>(random() % 500);
      eictl::changeValue(name, value);
      lastItemValues[name] = value;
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
      lastDfdConfigurationValue = static_cast<int>(random() % 2);
      sysconfig::setDfdConfigurationValue(lastDfdConfigurationValue);
      const std::string refreshError = sysconfig::fireEngineNotification(11);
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

  EXPECT_EQ(mismatches, std::vector<std::string>());
  for (const Target& each : targets) {
    EXPECT_EQ(each.read(access()), each.last) << each.name;
  }
  EXPECT_EQ(persist::readAttribute(engineSettings(), ATTR_COLOR_CAST_CORRECTION_BLACK)->intValue,
            lastOperatorBlack);
  EXPECT_EQ(persist::readAttribute(secondarySettings(), ATTR_TAIL_END_COLOR_FADING)->intValue,
            lastOperatorFading);
  EXPECT_EQ(persist::readAttribute(shreddingSettings(), ATTR_SHRED_NB_PASSES)->intValue,
            lastOperatorShredding);
  EXPECT_EQ(access().isUpgradingPolicyManual(), !lastUpgradingAllowed);
  EXPECT_EQ(vosk::existsDir(kMarker), !lastUpgradingAllowed);

  // Both sinks taken back from a clean thread: no sink installed before,
  // from the sink thread or from inside a call, is inside a call after. The
  // sinks know the windows of this test: none may stay installed past it.
  std::cout << "replacements from inside sink calls: " << insideReplacements.load() << std::endl;
  EXPECT_GT(insideReplacements.load(), 0U);
  dfdSink.handOver(nullptr, setDfdSink);
  dynamicSink.handOver(nullptr, setDynamicSink);

  // The engine after the storm: a fresh pair of sinks and the two full sends
  // bring it to what the model holds, and it goes on following the model.
  auto engine = std::make_shared<Engine>();
  access().setDynamicDeviceSettingsSink(engine);
  access().setDFDSettingsSink(engine);
  access().sendAllDynamicDeviceSettings();
  access().sendAllDFDSettings();
  const auto passes = [](int stored) { return stored > 2 ? 3 : stored == 2 ? 2 : 1; };
  const std::map<int, int> expectedDynamic = {
      {0, lastOperatorBlack},
      {4, lastOperatorFading},
      {13, 1},
      {15, passes(lastOperatorShredding)},
      {29, access().getShiftingOffset()},
      {30, access().getShiftingOffset()},
      {54, access().getHighVolumeModeEnabled() ? 1 : 0},
      {Engine::kGradation,
       persist::readAttribute(engineSettings(), ATTR_GRADATION_ADJ_DURING_PRINTING)->intValue}};
  const std::map<int, int> sent = engine->dynamic();
  for (const auto& [setting, value] : expectedDynamic) {
    EXPECT_EQ(sent.count(setting) != 0 ? sent.at(setting) : -99999, value) << "setting " << setting;
  }
  const std::map<int, int> expectedDfd = {{44, lastItemValues["dfd_in_velocity"]},
                                          {35, lastItemValues["dfd_timeout_s3"]},
                                          {0, lastDfdConfigurationValue == 1 ? 0 : 1}};
  EXPECT_EQ(engine->dfd(), expectedDfd);
  Resource settings = engineSettings();
  persist::writeAttribute(settings, ATTR_COLOR_CAST_CORRECTION_BLACK, persist::integerValue(1001));
  persist::waitForNotifications();
  eictl::changeValue("dfd_in_velocity", 501);
  eictl::waitForDeliveries();
  EXPECT_EQ(engine->dynamic().at(0), 1001);
  EXPECT_EQ(engine->dfd().at(44), 501);
  access().setDFDSettingsSink(nullptr);
  access().setDynamicDeviceSettingsSink(nullptr);
}

}  // namespace
}  // namespace vm::test
