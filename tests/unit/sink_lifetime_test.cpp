// The sink-driven objects at the moment their sink is replaced or removed:
// the old sink is silent once the setter has returned, no object is destroyed
// under a call running in it, and a sink may call back into the module.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ModuleTest.h"
#include "Resources.h"
#include "ScriptedSinks.h"
#include "SharedNames.h"
#include "Sync.h"
#include "activeobject_control/ActiveObjectControl.h"
#include "connector_control/ConnectorControl.h"
#include "connector_control/RecordingSinks.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "persist_control/ModelControl.h"
#include "remlin.h"
#include "sysconfig_control/SystemConfigControl.h"

namespace vm::test {
namespace {

using connector::dynamicSetting;
using zel::ctlrsvc::persistlib::Resource;
using zel::dvcprx::vosk_morvek::RemLin;

using Calls = std::vector<connector::SinkCall>;

// A registered module on a model with the settings resources, the trim width
// (six settings) and one colour setting stored, and three DFD items.
class SinkLifetimeTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    loadModel("dynamic_device_settings_model.json");
    mEngineSettings = engineSettings();
    persist::putAttribute(mEngineSettings, ATTR_COLOR_CAST_CORRECTION_BLACK,
                          persist::integerValue(3));
    persist::putAttribute(mEngineSettings, ATTR_TRIM_WIDTH_ADJUST, persist::integerValue(5));
    eictl::addItem("dfd_c1_min_set_gap", 4);
    eictl::addItem("dfd_in_velocity", 120);
    eictl::addItem("dfd_timeout_s3", 7);
    mModule->registerModule();
  }

  // The triggers below call these from outside the fixture.
 public:
  // An operator's change of one engine setting, delivered.
  void change(RemAttributeIDEnum attribute, int value) {
    persist::writeAttribute(mEngineSettings, attribute, persist::integerValue(value));
    persist::waitForNotifications();
  }

  void changeItem(const std::string& name, int value) {
    eictl::changeValue(name, value);
    eictl::waitForDeliveries();
  }

 protected:
  // The dynamic-settings sink, or none, as the connector hands it over.
  void setDynamicSink(const std::shared_ptr<ScriptedDynamicSink>& sink) {
    mModule->setDynamicDeviceSettingsSink(sink);
  }
  void setDfdSink(const std::shared_ptr<ScriptedDFDSink>& sink) {
    mModule->setDFDSettingsSink(sink);
  }

  void expectNoDeliveryErrors() {
    EXPECT_TRUE(persist::notificationErrors().empty());
    EXPECT_TRUE(eictl::deliveryErrors().empty());
  }

  Resource mEngineSettings;
};

// What makes the module call a sink, and the call of it inside which the sink
// replaces or removes itself.
struct Trigger {
  const char* name;
  std::size_t replacingCall;
  std::function<void(SinkLifetimeTest&, RemLin&)> run;
};

// ---------------------------------------------------------------- the sink calls the setter itself

struct SameThreadCase {
  const char* label;
  bool replace;
};

constexpr SameThreadCase kSameThreadCases[] = {{"removes itself", false},
                                               {"hands over a new sink", true}};

TEST_F(SinkLifetimeTest, ADynamicSinkThatReplacesItselfHearsNothingAfterItsOwnCall) {
  const Trigger triggers[] = {
      {"six-entry change", 2,
       [](SinkLifetimeTest& test, RemLin&) { test.change(ATTR_TRIM_WIDTH_ADJUST, 9); }},
      {"full send", 2,
       [](SinkLifetimeTest&, RemLin& module) { module.sendAllDynamicDeviceSettings(); }},
  };
  for (const Trigger& trigger : triggers) {
    for (const SameThreadCase& c : kSameThreadCases) {
      SCOPED_TRACE(std::string(trigger.name) + ", sink " + c.label);
      auto old = std::make_shared<ScriptedDynamicSink>();
      auto next = c.replace ? std::make_shared<ScriptedDynamicSink>() : nullptr;
      setDynamicSink(old);
      old->at(trigger.replacingCall, [&] { setDynamicSink(next); });

      trigger.run(*this, *mModule);

      EXPECT_EQ(old->log().size(), trigger.replacingCall);
      change(ATTR_COLOR_CAST_CORRECTION_BLACK, 11);
      EXPECT_EQ(old->log().size(), trigger.replacingCall);
      if (next) {
        EXPECT_EQ(next->log().take(), Calls{dynamicSetting(0, 11)});
      }
      EXPECT_EQ(persist::subscriptionCount(), c.replace ? 3U : 0U);
      expectNoDeliveryErrors();
    }
  }
}

// The level-2 traces of the DFD object's destructor, in order.
std::vector<std::string> destructorTraces() {
  std::vector<std::string> traces;
  for (const auto& record :
       recordsOf(dus::RecordKind::Trace, "::RemDFDSettings::~RemDFDSettings")) {
    traces.push_back(record.message);
  }
  return traces;
}

const std::vector<std::string> kDestructorTraces = {
    "", "Detaching from update events for DFD setting [dfd_c1_min_set_gap]",
    "Detaching from update events for DFD setting [dfd_in_velocity]",
    "Detaching from update events for DFD setting [dfd_timeout_s3]"};

TEST_F(SinkLifetimeTest, ADfdSinkThatReplacesItselfHearsNothingAfterItsOwnCall) {
  const Trigger triggers[] = {
      {"item update", 1,
       [](SinkLifetimeTest& test, RemLin&) { test.changeItem("dfd_in_velocity", 250); }},
      {"full send", 2, [](SinkLifetimeTest&, RemLin& module) { module.sendAllDFDSettings(); }},
      // At the last item: setting 0, the send's last call, must not follow.
      {"full send, last item", 3,
       [](SinkLifetimeTest&, RemLin& module) { module.sendAllDFDSettings(); }},
  };
  for (const Trigger& trigger : triggers) {
    for (const SameThreadCase& c : kSameThreadCases) {
      SCOPED_TRACE(std::string(trigger.name) + ", sink " + c.label);
      auto old = std::make_shared<ScriptedDFDSink>();
      auto next = c.replace ? std::make_shared<ScriptedDFDSink>() : nullptr;
      setDfdSink(old);
      mModule->sendAllDFDSettings();
      const std::size_t replacingCall = old->log().size() + trigger.replacingCall;
      old->at(replacingCall, [&] { setDfdSink(next); });
      dus::clearRecords();

      trigger.run(*this, *mModule);

      EXPECT_EQ(old->log().size(), replacingCall);
      EXPECT_EQ(destructorTraces(), kDestructorTraces);
      changeItem("dfd_timeout_s3", 8);
      EXPECT_EQ(old->log().size(), replacingCall);
      EXPECT_EQ(eictl::connectedCount(), c.replace ? 1U : 0U);
      if (next) {
        EXPECT_EQ(next->log().size(), 0U);
      }
      expectNoDeliveryErrors();
    }
  }
}

// ---------------------------------------------------------------- another thread replaces the sink

// A call held inside the sink at its k-th call while another thread replaces
// or removes that sink. The setter must not return while the call is held,
// and the old sink hears nothing once it has.
struct HeldCase {
  const char* name;
  std::size_t heldCall;
  std::function<void(SinkLifetimeTest&, RemLin&)> run;
};

struct Observed {
  bool setterDoneWhileHeld = false;
  std::size_t callsAtSetterReturn = 0;
  std::size_t callsAtEnd = 0;
};

template <class Sink>
Observed holdAndReplace(const std::shared_ptr<Sink>& old, const HeldCase& held,
                        SinkLifetimeTest& test, RemLin& module,
                        const std::function<void()>& replace) {
  Observed observed;
  const Watchdog watchdog(std::string("a sink replaced during a held ") + held.name);
  old->holdAt(held.heldCall);
  Background call([&] { held.run(test, module); });
  old->waitUntilHeld();
  // The setter traces when it starts to wait for the held call.
  Signal setterWaits;
  dus::setListener([&](const dus::Record& record) {
    if (record.function == "zel::dvcprx::vosk_morvek::InFlightGate::retire") {
      setterWaits.set();
    }
  });
  Background setter([&] {
    replace();
    observed.callsAtSetterReturn = old->log().size();
  });
  setterWaits.wait("the setter's wait for the held call");
  dus::setListener(nullptr);
  observed.setterDoneWhileHeld = setter.isDone();
  old->release();
  setter.join("the setter");
  call.join("the held call");
  persist::waitForNotifications();
  eictl::waitForDeliveries();
  observed.callsAtEnd = old->log().size();
  return observed;
}

TEST_F(SinkLifetimeTest, ADynamicSinkReplacedDuringAHeldCallHearsNothingAfterTheSetterReturns) {
  const HeldCase held[] = {
      {"full send", 3,
       [](SinkLifetimeTest&, RemLin& module) { module.sendAllDynamicDeviceSettings(); }},
      {"six-entry change", 2,
       [](SinkLifetimeTest& test, RemLin&) { test.change(ATTR_TRIM_WIDTH_ADJUST, 9); }},
      {"shifting offset", 1,
       [](SinkLifetimeTest&, RemLin& module) { module.setShiftingOffset(-3); }},
  };
  for (const HeldCase& c : held) {
    for (const bool replace : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (replace ? ", replaced" : ", removed"));
      auto old = std::make_shared<ScriptedDynamicSink>();
      auto next = replace ? std::make_shared<ScriptedDynamicSink>() : nullptr;
      setDynamicSink(old);

      const Observed observed =
          holdAndReplace(old, c, *this, *mModule, [&] { setDynamicSink(next); });

      EXPECT_FALSE(observed.setterDoneWhileHeld);
      EXPECT_EQ(observed.callsAtSetterReturn, c.heldCall);
      EXPECT_EQ(observed.callsAtEnd, c.heldCall);
      if (next) {
        EXPECT_EQ(next->log().size(), 0U);
        change(ATTR_COLOR_CAST_CORRECTION_BLACK, 12);
        EXPECT_EQ(next->log().take(), Calls{dynamicSetting(0, 12)});
      }
      expectNoDeliveryErrors();
    }
  }
}

TEST_F(SinkLifetimeTest, ADfdSinkReplacedDuringAHeldCallHearsNothingAfterTheSetterReturns) {
  // The counts are those after the first full send (four calls).
  const HeldCase held[] = {
      {"full send", 6, [](SinkLifetimeTest&, RemLin& module) { module.sendAllDFDSettings(); }},
      {"item update", 5,
       [](SinkLifetimeTest& test, RemLin&) { test.changeItem("dfd_in_velocity", 250); }},
      {"configuration refresh", 5,
       [](SinkLifetimeTest&, RemLin&) {
         sysconfig::setDfdConfigurationValue(1);
         EXPECT_EQ(sysconfig::fireEngineNotification(11), "");
       }},
  };
  for (const HeldCase& c : held) {
    for (const bool replace : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (replace ? ", replaced" : ", removed"));
      sysconfig::setDfdConfigurationValue(0);
      auto old = std::make_shared<ScriptedDFDSink>();
      auto next = replace ? std::make_shared<ScriptedDFDSink>() : nullptr;
      setDfdSink(old);
      mModule->sendAllDFDSettings();
      ASSERT_EQ(old->log().size(), 4U);

      const Observed observed = holdAndReplace(old, c, *this, *mModule, [&] { setDfdSink(next); });

      EXPECT_FALSE(observed.setterDoneWhileHeld);
      EXPECT_EQ(observed.callsAtSetterReturn, c.heldCall);
      EXPECT_EQ(observed.callsAtEnd, c.heldCall);
      changeItem("dfd_timeout_s3", 8);
      EXPECT_EQ(sysconfig::fireEngineNotification(11), "");
      EXPECT_EQ(old->log().size(), c.heldCall);
      EXPECT_EQ(eictl::connectedCount(), replace ? 1U : 0U);
      expectNoDeliveryErrors();
    }
  }
}

// ---------------------------------------------------------------- a sink that takes the lock

// The sink asks for the upgrade policy (which takes the active-object lock)
// from within its call once another thread's setter has begun to wait for
// that call ("Waiting for ... calls"): the setter waits without the lock, so
// both finish.
TEST_F(SinkLifetimeTest, ASinkTakingTheLockWhileItsSetterWaitsForItDoesNotDeadlock) {
  for (const bool dfd : {false, true}) {
    for (const bool replace : {true, false}) {
      SCOPED_TRACE(std::string(dfd ? "DFD item update" : "engine setting change") +
                   (replace ? ", replaced" : ", removed"));
      const Watchdog watchdog("a sink taking the lock while its setter waits for it");
      auto dynamicSink = std::make_shared<ScriptedDynamicSink>();
      auto dfdSink = std::make_shared<ScriptedDFDSink>();
      setDynamicSink(dynamicSink);
      setDfdSink(dfdSink);
      mModule->sendAllDFDSettings();
      SinkScript& script = dfd ? static_cast<SinkScript&>(*dfdSink) : *dynamicSink;
      Signal inCall;
      Signal setterWaits;
      bool asked = false;
      script.at(script.log().size() + 1, [&] {
        inCall.set();
        setterWaits.wait("the setter's wait for the sink call");
        mModule->isUpgradingPolicyManual();
        asked = true;
      });
      Background delivery([&] {
        if (dfd) {
          changeItem("dfd_in_velocity", 250);
        } else {
          change(ATTR_COLOR_CAST_CORRECTION_BLACK, 4);
        }
      });
      inCall.wait("the sink call");
      dus::setListener([&](const dus::Record& record) {
        if (record.function == "zel::dvcprx::vosk_morvek::InFlightGate::retire") {
          setterWaits.set();
        }
      });
      Background setter([&] {
        if (dfd) {
          setDfdSink(replace ? std::make_shared<ScriptedDFDSink>() : nullptr);
        } else {
          setDynamicSink(replace ? std::make_shared<ScriptedDynamicSink>() : nullptr);
        }
      });
      setter.join("the setter");
      delivery.join("the delivery");
      dus::setListener(nullptr);

      EXPECT_TRUE(asked);
      expectNoDeliveryErrors();
    }
  }
}

// ---------------------------------------------------------------- setters called from inside a
// sink

// Inside the configuration refresh, the DFD sink removes itself or replaces
// the dynamic-settings sink while another thread is inside a call of the
// sink so replaced and asks for the upgrade policy, which takes the lock.
TEST_F(SinkLifetimeTest, ASetterCalledFromTheRefreshBesideAThreadTakingTheLockDoesNotDeadlock) {
  for (const bool dynamic : {false, true}) {
    SCOPED_TRACE(dynamic ? "the DFD sink replaces the dynamic-settings sink"
                         : "the DFD sink removes itself");
    const Watchdog watchdog("a sink setter called from the configuration refresh");
    sysconfig::setDfdConfigurationValue(0);
    auto dynamicSink = std::make_shared<ScriptedDynamicSink>();
    auto dfdSink = std::make_shared<ScriptedDFDSink>();
    auto nextDynamic = std::make_shared<ScriptedDynamicSink>();
    setDynamicSink(dynamicSink);
    setDfdSink(dfdSink);
    mModule->sendAllDFDSettings();
    SinkScript& replaced = dynamic ? static_cast<SinkScript&>(*dynamicSink) : *dfdSink;
    Signal otherInCall;
    Signal refreshInCall;
    bool asked = false;
    replaced.at(replaced.log().size() + 1, [&] {
      otherInCall.set();
      refreshInCall.wait("the refresh's sink call");
      mModule->isUpgradingPolicyManual();
      asked = true;
    });
    dfdSink->at(dfdSink->log().size() + (dynamic ? 1 : 2), [&] {
      refreshInCall.set();
      if (dynamic) {
        setDynamicSink(nextDynamic);
      } else {
        setDfdSink(nullptr);
      }
    });
    Background other([&] {
      if (dynamic) {
        change(ATTR_COLOR_CAST_CORRECTION_BLACK, 4);
      } else {
        changeItem("dfd_in_velocity", 250);
      }
    });
    otherInCall.wait("the other thread's sink call");
    sysconfig::setDfdConfigurationValue(1);
    EXPECT_EQ(sysconfig::fireEngineNotification(11), "");
    other.join("the other thread's sink call");

    EXPECT_TRUE(asked);
    const std::size_t heard = replaced.log().size();
    change(ATTR_COLOR_CAST_CORRECTION_BLACK, 5);
    changeItem("dfd_in_velocity", 260);
    EXPECT_EQ(replaced.log().size(), heard);
    if (dynamic) {
      EXPECT_EQ(nextDynamic->log().take(), Calls{dynamicSetting(0, 5)});
    }
    expectNoDeliveryErrors();
  }
}

// Thread A, inside a dynamic-sink call, replaces the DFD sink while thread B,
// inside a DFD-sink call, replaces the dynamic-settings sink: neither setter
// waits for the other's call, and the new sinks take over.
TEST_F(SinkLifetimeTest, TwoSinksReplacingEachOtherFromInsideTheirCallsDoNotDeadlock) {
  const Watchdog watchdog("two sinks replacing each other");
  auto dynamicSink = std::make_shared<ScriptedDynamicSink>();
  auto dfdSink = std::make_shared<ScriptedDFDSink>();
  auto nextDynamic = std::make_shared<ScriptedDynamicSink>();
  auto nextDfd = std::make_shared<ScriptedDFDSink>();
  setDynamicSink(dynamicSink);
  setDfdSink(dfdSink);
  mModule->sendAllDFDSettings();
  Signal dynamicInCall;
  Signal dfdInCall;
  dynamicSink->at(dynamicSink->log().size() + 1, [&] {
    dynamicInCall.set();
    dfdInCall.wait("the DFD sink's call");
    setDfdSink(nextDfd);
  });
  dfdSink->at(dfdSink->log().size() + 1, [&] {
    dfdInCall.set();
    dynamicInCall.wait("the dynamic sink's call");
    setDynamicSink(nextDynamic);
  });
  {
    Background a([&] { change(ATTR_COLOR_CAST_CORRECTION_BLACK, 4); });
    Background b([&] { changeItem("dfd_in_velocity", 250); });
    a.join("the dynamic sink's call");
    b.join("the DFD sink's call");
  }
  const std::size_t dynamicHeard = dynamicSink->log().size();
  const std::size_t dfdHeard = dfdSink->log().size();

  change(ATTR_COLOR_CAST_CORRECTION_BLACK, 5);
  mModule->sendAllDFDSettings();

  EXPECT_EQ(dynamicSink->log().size(), dynamicHeard);
  EXPECT_EQ(dfdSink->log().size(), dfdHeard);
  EXPECT_EQ(nextDynamic->log().take(), Calls{dynamicSetting(0, 5)});
  EXPECT_EQ(nextDfd->log().size(), 4U);
  expectNoDeliveryErrors();
}

// The number of the first persistence operation logged as line while run
// runs, counted from its start (1 = its first operation); 0 when none is.
std::uint64_t operationNumberOf(const std::string& line, const std::function<void()>& run) {
  persist::setCallLogging(true);
  persist::clearCallLog();
  run();
  const std::vector<std::string> log = persist::callLog();
  persist::setCallLogging(false);
  const auto found = std::find(log.begin(), log.end(), line);
  return found == log.end() ? 0 : static_cast<std::uint64_t>(found - log.begin()) + 1;
}

// The sink is replaced or removed on the full send's own thread while the
// gradation value is read back: the old sink gets no gradation value.
TEST_F(SinkLifetimeTest, ASinkReplacedDuringTheGradationReadBackGetsNoGradation) {
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replaced" : "removed");
    auto old = std::make_shared<ScriptedDynamicSink>();
    auto next = replace ? std::make_shared<ScriptedDynamicSink>() : nullptr;
    setDynamicSink(old);
    const std::uint64_t readBack = operationNumberOf(
        "getAttribute(" + std::to_string(static_cast<int>(ATTR_GRADATION_ADJ_DURING_PRINTING)) +
            ",false)",
        [this] { mModule->sendAllDynamicDeviceSettings(); });
    ASSERT_NE(readBack, 0U);
    const Calls complete = old->log().take();
    const connector::SinkCall gradation = complete[complete.size() - 3];
    ASSERT_EQ(gradation, connector::gradation(4));
    persist::atCall(readBack, [&] { setDynamicSink(next); });

    mModule->sendAllDynamicDeviceSettings();

    const Calls heard = old->log().take();
    EXPECT_EQ(heard, Calls(complete.begin(), complete.end() - 3));
    expectNoDeliveryErrors();
  }
}

// The second subscription of a new object fails while a change is being
// delivered to the first one, whose new sink asks for the upgrade policy
// (which takes the lock): the construction is not under the lock, so the
// failed construction's unsubscribing waits for that delivery and the
// setter's error reaches its caller.
TEST_F(SinkLifetimeTest, AFailedConstructionWaitsForADeliveryWhoseSinkTakesTheLock) {
  const Watchdog watchdog("a failed construction beside a delivery that takes the lock");
  auto old = std::make_shared<ScriptedDynamicSink>();
  setDynamicSink(old);
  const std::uint64_t second = [this] {
    persist::setCallLogging(true);
    persist::clearCallLog();
    setDynamicSink(std::make_shared<ScriptedDynamicSink>());
    const std::vector<std::string> log = persist::callLog();
    persist::setCallLogging(false);
    std::uint64_t number = 0;
    int subscriptions = 0;
    for (const std::string& line : log) {
      ++number;
      if (line == "subscribeAttributeChanged" && ++subscriptions == 2) {
        return number;
      }
    }
    return std::uint64_t{0};
  }();
  ASSERT_NE(second, 0U);
  auto failing = std::make_shared<ScriptedDynamicSink>();
  Signal inCall;
  bool asked = false;
  failing->at(1, [&] {
    inCall.set();
    mModule->isUpgradingPolicyManual();
    asked = true;
  });
  persist::atCall(second, [&] {
    persist::writeAttribute(mEngineSettings, ATTR_COLOR_CAST_CORRECTION_BLACK,
                            persist::integerValue(6));
    inCall.wait("the new sink's call in the delivery");
  });
  persist::failAtCall(second);

  std::string error;
  try {
    setDynamicSink(failing);
  } catch (const std::exception& raised) {
    error = raised.what();
  }
  persist::waitForNotifications();

  EXPECT_EQ(error, "persistence fault injected at subscribeAttributeChanged");
  EXPECT_TRUE(asked);
  change(ATTR_COLOR_CAST_CORRECTION_BLACK, 7);
  EXPECT_EQ(failing->log().take(), Calls{dynamicSetting(0, 6)});
  expectNoDeliveryErrors();
}

// A sink that raises something that is not a std::exception, on the
// persistence client's and on the engine information's delivery thread: the
// delivery traces it and the next change is still forwarded.
TEST_F(SinkLifetimeTest, ASinkRaisingWhatIsNotAStdExceptionIsTracedOnBothDeliveryThreads) {
  struct NotAStdException {};
  auto dynamicSink = std::make_shared<ScriptedDynamicSink>();
  auto dfdSink = std::make_shared<ScriptedDFDSink>();
  setDynamicSink(dynamicSink);
  setDfdSink(dfdSink);
  mModule->sendAllDFDSettings();
  dynamicSink->at(dynamicSink->log().size() + 1, [] { throw NotAStdException(); });
  dfdSink->at(dfdSink->log().size() + 1, [] { throw NotAStdException(); });
  dus::clearRecords();

  change(ATTR_COLOR_CAST_CORRECTION_BLACK, 4);
  changeItem("dfd_in_velocity", 250);

  const auto notified =
      recordsOf(dus::RecordKind::Trace, "ChangedAttributeHandler::attributeChanged");
  ASSERT_EQ(notified.size(), 1U);
  EXPECT_EQ(notified[0].message,
            "Change of attribute " +
                std::to_string(static_cast<int>(ATTR_COLOR_CAST_CORRECTION_BLACK)) +
                " not forwarded to the engine: an error that is not a std::exception");
  const auto updated = recordsOf(dus::RecordKind::Trace, "RemDFDSettings::update");
  EXPECT_EQ(std::count_if(updated.begin(), updated.end(),
                          [](const auto& record) {
                            return record.message ==
                                   "REM update not forwarded to the engine: an error that is not a "
                                   "std::exception";
                          }),
            1);
  dynamicSink->log().clear();
  dfdSink->log().clear();
  change(ATTR_COLOR_CAST_CORRECTION_BLACK, 5);
  changeItem("dfd_in_velocity", 260);
  EXPECT_EQ(dynamicSink->log().take(), Calls{dynamicSetting(0, 5)});
  EXPECT_EQ(dfdSink->log().take(), Calls{connector::dfdSetting(44, 260)});
  expectNoDeliveryErrors();
}

// ---------------------------------------------------------------- every retired object waited for

// A setter (or a disconnection) run on a thread of its own. It either
// begins to wait for a sink call (the gate's trace "Waiting for ... calls")
// or returns; waits() tells which came first, so a setter that wrongly
// returns at once fails the test at once instead of through the watchdog.
class WatchedSetter {
 public:
  explicit WatchedSetter(const std::function<void()>& setter)
      : mListening(listen()), mThread([this, setter] {
          setter();
          mReturned.store(true);
          mSettled.set();
        }) {}
  ~WatchedSetter() { dus::setListener(nullptr); }
  WatchedSetter(const WatchedSetter&) = delete;
  WatchedSetter& operator=(const WatchedSetter&) = delete;

  bool waits() {
    mSettled.wait("the setter's wait or return");
    dus::setListener(nullptr);
    return !mReturned.load();
  }
  void join() { mThread.join("the setter"); }

 private:
  bool listen() {
    dus::setListener([this](const dus::Record& record) {
      if (record.function == "zel::dvcprx::vosk_morvek::InFlightGate::retire") {
        mSettled.set();
      }
    });
    return true;
  }

  Signal mSettled;
  std::atomic<bool> mReturned{false};
  bool mListening;
  Background mThread;
};

// A call held in sink A; a call of sink B replaces A from inside (so that
// setter does not wait); the connector then takes both sinks back from its
// own thread. It must wait for A's call, and A hears nothing after, so the
// connector may free what A uses once both setters have returned.
TEST_F(SinkLifetimeTest, TakingBothSinksBackWaitsForACallInASinkReplacedFromInsideTheOther) {
  for (const bool heldInDynamic : {true, false}) {
    SCOPED_TRACE(heldInDynamic ? "dynamic sink held, replaced from a DFD sink call"
                               : "DFD sink held, replaced from a dynamic sink call");
    const Watchdog watchdog("a shut-down beside a call in a sink replaced from inside");
    auto dynamicSink = std::make_shared<ScriptedDynamicSink>();
    auto dfdSink = std::make_shared<ScriptedDFDSink>();
    setDynamicSink(dynamicSink);
    setDfdSink(dfdSink);
    mModule->sendAllDFDSettings();
    SinkScript& held = heldInDynamic ? static_cast<SinkScript&>(*dynamicSink) : *dfdSink;
    held.holdAt(held.log().size() + 1);
    Background delivery([&] {
      if (heldInDynamic) {
        change(ATTR_COLOR_CAST_CORRECTION_BLACK, 4);
      } else {
        changeItem("dfd_in_velocity", 250);
      }
    });
    held.waitUntilHeld();
    if (heldInDynamic) {
      dfdSink->at(dfdSink->log().size() + 1,
                  [&] { setDynamicSink(std::make_shared<ScriptedDynamicSink>()); });
      changeItem("dfd_timeout_s3", 8);
    } else {
      dynamicSink->at(dynamicSink->log().size() + 1,
                      [&] { setDfdSink(std::make_shared<ScriptedDFDSink>()); });
      mModule->setShiftingOffset(-3);
    }
    const std::size_t heard = held.log().size();

    WatchedSetter takeBack([&] {
      setDynamicSink(nullptr);
      setDfdSink(nullptr);
    });
    EXPECT_TRUE(takeBack.waits());
    held.release();
    takeBack.join();
    delivery.join("the held delivery");

    EXPECT_EQ(held.log().size(), heard);
    expectNoDeliveryErrors();
  }
}

// A disconnection on a clean thread waits, as a clean setter does, for a
// call still running in an object retired from inside a sink call, and only
// then unregisters the persistence client.
TEST_F(SinkLifetimeTest, ADisconnectionWaitsForACallInAnObjectRetiredFromInsideASinkCall) {
  const Watchdog watchdog("a disconnection beside a call in a retired object");
  auto old = std::make_shared<ScriptedDynamicSink>();
  auto dfdSink = std::make_shared<ScriptedDFDSink>();
  setDynamicSink(old);
  setDfdSink(dfdSink);
  mModule->sendAllDFDSettings();
  old->holdAt(1);
  Background delivery([&] { change(ATTR_COLOR_CAST_CORRECTION_BLACK, 4); });
  old->waitUntilHeld();
  dfdSink->at(dfdSink->log().size() + 1,
              [&] { setDynamicSink(std::make_shared<ScriptedDynamicSink>()); });
  changeItem("dfd_timeout_s3", 8);

  WatchedSetter disconnection([&] { mModule->disconnectModule(); });
  EXPECT_TRUE(disconnection.waits());
  EXPECT_EQ(persist::registeredClients(), std::vector<std::string>{"RemLin"});
  old->release();
  disconnection.join();
  delivery.join("the held delivery");

  EXPECT_TRUE(persist::registeredClients().empty());
  EXPECT_EQ(old->log().size(), 1U);
  expectNoDeliveryErrors();
}

// The undoing of a registration that fails once the connector has the access
// waits, as a disconnection does, for a call still running in an object
// retired from inside a sink call, and only then unregisters the persistence
// client. The connector sets that up from its setRemAccess, then refuses.
TEST_F(SinkLifetimeTest, AFailedRegistrationWaitsForACallInAnObjectRetiredFromInsideASinkCall) {
  const Watchdog watchdog("a failed registration beside a call in a retired object");
  mModule->disconnectModule();
  connector::reset();
  auto old = std::make_shared<ScriptedDynamicSink>();
  auto dfdSink = std::make_shared<ScriptedDFDSink>();
  std::optional<Background> delivery;
  std::function<void()> retireAHeldObjectAndRefuse = [&] {
    setDynamicSink(old);
    setDfdSink(dfdSink);
    mModule->sendAllDFDSettings();
    old->holdAt(1);
    delivery.emplace([&] { change(ATTR_COLOR_CAST_CORRECTION_BLACK, 4); });
    old->waitUntilHeld();
    dfdSink->at(dfdSink->log().size() + 1,
                [&] { setDynamicSink(std::make_shared<ScriptedDynamicSink>()); });
    changeItem("dfd_timeout_s3", 8);
    throw std::runtime_error("connector refused");
  };
  connector::setOnSetRemAccess(
      [](void* context) { (*static_cast<std::function<void()>*>(context))(); },
      &retireAHeldObjectAndRefuse);

  WatchedSetter registration([&] { EXPECT_THROW(mModule->registerModule(), std::runtime_error); });
  EXPECT_TRUE(registration.waits());
  EXPECT_EQ(persist::registeredClients(), std::vector<std::string>{"RemLin"});
  old->release();
  registration.join();
  delivery->join("the held delivery");

  EXPECT_TRUE(persist::registeredClients().empty());
  EXPECT_EQ(old->log().size(), 1U);
  expectNoDeliveryErrors();
}

// Holds a call of the dynamic-settings sink on the notification thread, runs
// setter on a thread of its own and tells whether it waited for that call.
bool setterWaitsForAHeldDelivery(SinkLifetimeTest& test, ScriptedDynamicSink& sink,
                                 const std::function<void()>& setter) {
  sink.holdAt(sink.log().size() + 1);
  Background delivery([&] { test.change(ATTR_COLOR_CAST_CORRECTION_BLACK, 4); });
  sink.waitUntilHeld();
  WatchedSetter watched(setter);
  const bool waited = watched.waits();
  sink.release();
  watched.join();
  delivery.join("the held delivery");
  return waited;
}

// The calling thread's passes count themselves out: a connector thread that
// made a sink call before (its pass has left) is clean again, and its
// replacement waits for a call held on another thread.
TEST_F(SinkLifetimeTest, ASetterOnAThreadThatMadeASinkCallBeforeStillWaits) {
  const Watchdog watchdog("a setter after a sink call on its thread");
  auto old = std::make_shared<ScriptedDynamicSink>();
  setDynamicSink(old);

  EXPECT_TRUE(setterWaitsForAHeldDelivery(*this, *old, [&] {
    mModule->setShiftingOffset(-3);
    setDynamicSink(std::make_shared<ScriptedDynamicSink>());
  }));
  EXPECT_EQ(old->log().size(), 3U);
}

// Whether to wait is decided from what the module knows of the thread, not
// from the lock's state: a connector thread that holds the active-object lock
// itself is inside no sink call and none of the module's holds, so it waits
// as any clean thread does (and would deadlock with a held call that needed
// the lock, as the connector guide says).
TEST_F(SinkLifetimeTest, ASetterOnAThreadHoldingTheLockItselfWaitsAsAnyCleanThread) {
  const Watchdog watchdog("a setter on a thread holding the active-object lock");
  auto old = std::make_shared<ScriptedDynamicSink>();
  setDynamicSink(old);
  const auto activeObject = zel::iface::ao::control::activeObject(kActiveObjectName);

  EXPECT_TRUE(setterWaitsForAHeldDelivery(*this, *old, [&] {
    activeObject->lock();
    setDynamicSink(nullptr);
    activeObject->unlock();
  }));
}

// A setter reached while the module itself holds its lock (here from the
// persistence registration inside registerModule) must not wait: a held call
// that then asked for the lock would wait for this thread forever.
TEST_F(SinkLifetimeTest, ASetterReachedInsideTheModulesOwnLockHoldDoesNotWait) {
  const Watchdog watchdog("a setter inside the module's lock hold");
  auto old = std::make_shared<ScriptedDynamicSink>();
  setDynamicSink(old);
  mModule->disconnectModule();
  old->holdAt(1);
  Background delivery([&] { change(ATTR_COLOR_CAST_CORRECTION_BLACK, 4); });
  old->waitUntilHeld();
  bool returned = false;
  persist::atCall(1, [&] {
    setDynamicSink(nullptr);
    returned = true;
  });

  mModule->registerModule();

  EXPECT_TRUE(returned);
  old->release();
  delivery.join("the held delivery");
  expectNoDeliveryErrors();
}

// ---------------------------------------------------------------- every call gated

// A DFD update has passed its gate and is about to call the sink (held at its
// "Received REM update" trace) when a dynamic-sink call on a connector thread
// replaces the DFD sink from inside (that setter does not wait): the update
// must not reach the old sink once that setter has returned.
TEST_F(SinkLifetimeTest, AnUpdateUnderWayWhenItsSinkIsReplacedFromInsideACallSendsNothing) {
  const Watchdog watchdog("a DFD update held before its sink call");
  auto dynamicSink = std::make_shared<ScriptedDynamicSink>();
  auto old = std::make_shared<ScriptedDFDSink>();
  setDynamicSink(dynamicSink);
  setDfdSink(old);
  mModule->sendAllDFDSettings();
  Signal beforeSend;
  Signal replaced;
  dus::setListener([&](const dus::Record& record) {
    if (record.message.rfind("Received REM update", 0) == 0) {
      beforeSend.set();
      replaced.wait("the replacement of the DFD sink");
    }
  });
  Background update([&] { changeItem("dfd_in_velocity", 250); });
  beforeSend.wait("the update before its sink call");
  std::size_t heardAtReturn = 0;
  dynamicSink->at(1, [&] {
    setDfdSink(std::make_shared<ScriptedDFDSink>());
    heardAtReturn = old->log().size();
  });

  mModule->setShiftingOffset(-3);
  replaced.set();
  update.join("the held update");
  dus::setListener(nullptr);

  EXPECT_EQ(heardAtReturn, 4U);
  EXPECT_EQ(old->log().size(), 4U);
  expectNoDeliveryErrors();
}

// ---------------------------------------------------------------- the DFD configuration in a
// hand-over

// A configuration change lands while the new object is being built (at its
// first "Attaching to update events" trace), so its refresh finds the old
// object: the new object still starts from it, and its full send ends with
// the setting 0 of the new value.
TEST_F(SinkLifetimeTest, AConfigurationChangeDuringAHandOverReachesTheNewObject) {
  sysconfig::setDfdConfigurationValue(0);
  setDfdSink(std::make_shared<ScriptedDFDSink>());
  auto next = std::make_shared<ScriptedDFDSink>();
  std::atomic<bool> fired{false};
  dus::setListener([&](const dus::Record& record) {
    if (record.message.rfind("Attaching to update events", 0) == 0 && !fired.exchange(true)) {
      sysconfig::setDfdConfigurationValue(1);
      EXPECT_EQ(sysconfig::fireEngineNotification(11), "");
    }
  });
  setDfdSink(next);
  dus::setListener(nullptr);

  mModule->sendAllDFDSettings();

  EXPECT_TRUE(fired.load());
  ASSERT_FALSE(next->log().calls().empty());
  EXPECT_EQ(next->log().calls().back(), connector::dfdSetting(0, 0));
}

// The full send's setting 0 is held in the sink while a refresh brings a new
// value: the refresh leaves its send to the thread already sending setting 0,
// so two sends of setting 0 never overlap and the last carries the last
// value read.
TEST_F(SinkLifetimeTest, SettingZeroSendsNeverOverlapAndTheLastCarriesTheLastValueRead) {
  const Watchdog watchdog("a refresh beside a held setting 0");
  sysconfig::setDfdConfigurationValue(0);
  auto sink = std::make_shared<ScriptedDFDSink>();
  setDfdSink(sink);
  sink->holdAt(4);
  Background fullSend([&] { mModule->sendAllDFDSettings(); });
  sink->waitUntilHeld();

  sysconfig::setDfdConfigurationValue(1);
  EXPECT_EQ(sysconfig::fireEngineNotification(11), "");
  const Calls whileHeld = sink->log().calls();
  sink->release();
  fullSend.join("the full send");

  const Calls items = {connector::dfdSetting(31, 4), connector::dfdSetting(44, 120),
                       connector::dfdSetting(35, 7)};
  Calls expectedWhileHeld = items;
  expectedWhileHeld.push_back(connector::dfdSetting(0, 1));
  Calls expected = expectedWhileHeld;
  expected.push_back(connector::dfdSetting(0, 0));
  EXPECT_EQ(whileHeld, expectedWhileHeld);
  EXPECT_EQ(sink->log().calls(), expected);
}

// ---------------------------------------------------------------- nothing ends the process

// A sink replaces itself from inside a notification's call, so the old
// object goes at the end of that delivery, on the notification thread, and
// the first of its unsubscriptions fails there. The failure is traced, the
// delivery thread goes on, and the subscription left behind finds the object
// gone: changes of all three resources reach only the new sink.
TEST_F(SinkLifetimeTest, AnUnsubscriptionFailingAsARetiredObjectGoesIsTracedAndLeftHarmless) {
  auto old = std::make_shared<ScriptedDynamicSink>();
  auto next = std::make_shared<ScriptedDynamicSink>();
  setDynamicSink(old);
  old->at(1, [&] {
    setDynamicSink(next);
    persist::failAtCall(1);
  });
  dus::clearRecords();

  change(ATTR_COLOR_CAST_CORRECTION_BLACK, 4);

  const auto traced =
      recordsOf(dus::RecordKind::Trace, "DynamicDeviceSettings::~DynamicDeviceSettings");
  ASSERT_EQ(traced.size(), 1U);
  EXPECT_EQ(traced[0].message,
            "Subscription not removed, left without its settings object: persistence fault "
            "injected at unsubscribeAttributeChanged");
  EXPECT_EQ(persist::subscriptionCount(), 4U);
  Resource secondary = secondarySettings();
  Resource shredding = shreddingSettings();
  persist::writeAttribute(secondary, ATTR_TAIL_END_COLOR_FADING, persist::integerValue(2));
  persist::writeAttribute(shredding, ATTR_SHRED_NB_PASSES, persist::integerValue(2));
  change(ATTR_COLOR_CAST_CORRECTION_BLACK, 5);
  EXPECT_EQ(old->log().size(), 1U);
  EXPECT_EQ(next->log().size(), 3U);
  expectNoDeliveryErrors();
}

// A DFD sink replaces itself from inside an item update, so the old object
// goes at the end of that update, on the engine information's thread, and
// the first of its detaches fails there. The failure is traced, the thread
// goes on, and the observer the item still holds finds the object gone.
TEST_F(SinkLifetimeTest, ADetachFailingAsARetiredDfdObjectGoesIsTracedAndLeftHarmless) {
  auto old = std::make_shared<ScriptedDFDSink>();
  auto next = std::make_shared<ScriptedDFDSink>();
  setDfdSink(old);
  mModule->sendAllDFDSettings();
  old->at(5, [&] {
    setDfdSink(next);
    eictl::failNextDetach();
  });
  dus::clearRecords();

  changeItem("dfd_in_velocity", 250);

  std::vector<std::string> expected = kDestructorTraces;
  expected.insert(expected.begin() + 2,
                  "DFD setting [dfd_c1_min_set_gap] left attached, without its settings object: "
                  "engine information fault injected at detach(dfd_c1_min_set_gap)");
  EXPECT_EQ(destructorTraces(), expected);
  EXPECT_EQ(eictl::observerCount("dfd_c1_min_set_gap"), 2U);
  mModule->sendAllDFDSettings();
  changeItem("dfd_c1_min_set_gap", 9);
  EXPECT_EQ(old->log().size(), 5U);
  EXPECT_EQ(next->log().calls().back(), connector::dfdSetting(31, 9));
  expectNoDeliveryErrors();
}

// The same replacement with the engine information's disconnect failing as
// the old object goes: the failure is traced after the detaches, the thread
// goes on, and the connection still ends with the object.
TEST_F(SinkLifetimeTest, ADisconnectFailingAsARetiredDfdObjectGoesIsTracedAndLeftHarmless) {
  auto old = std::make_shared<ScriptedDFDSink>();
  auto next = std::make_shared<ScriptedDFDSink>();
  setDfdSink(old);
  mModule->sendAllDFDSettings();
  old->at(5, [&] {
    setDfdSink(next);
    eictl::failNextDisconnect();
  });
  dus::clearRecords();

  changeItem("dfd_in_velocity", 250);

  std::vector<std::string> expected = kDestructorTraces;
  expected.emplace_back(
      "Engine information not disconnected: engine information fault injected at disconnect()");
  EXPECT_EQ(destructorTraces(), expected);
  EXPECT_EQ(recordsOf(dus::RecordKind::Trace, "::RemDFDSettings::~RemDFDSettings").back().level, 2);
  EXPECT_EQ(eictl::connectedCount(), 1U);
  mModule->sendAllDFDSettings();
  changeItem("dfd_timeout_s3", 8);
  EXPECT_EQ(old->log().size(), 5U);
  EXPECT_EQ(next->log().calls().back(), connector::dfdSetting(35, 8));
  expectNoDeliveryErrors();
}

}  // namespace
}  // namespace vm::test
