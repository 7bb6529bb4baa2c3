// The traces whose level the other tests never isolate (they run with every
// level on), each made with its level alone switched on: a trace site or a
// level check hoisted out of a walk that names the wrong level loses it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ModuleTest.h"
#include "Resources.h"
#include "ScriptedSinks.h"
#include "SharedNames.h"
#include "Sync.h"
#include "connector_control/RecordingSinks.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "persist_control/ModelControl.h"

namespace vm::test {
namespace {

using zel::ctlrsvc::persistlib::Resource;
using zel::dvcprx::vosk_morvek::RemLin;
using zel::dvcprx::vosk_morvek::control::RecordingDFDSettingsSink;

// A registered module on a model with the settings resources, with two DFD items.
class TraceLevelTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    loadModel("dynamic_device_settings_model.json");
    eictl::addItem("dfd_in_velocity", 120);
    eictl::addItem("dfd_timeout_s3", 7);
    mModule->registerModule();
  }
};

// The setter retiring the DFD object while a full send is held in its sink
// waits for that send, and says so before it waits.
void retireDuringAHeldFullSend(RemLin& module) {
  const Watchdog watchdog("a DFD sink removed during a held full send");
  auto sink = std::make_shared<ScriptedDFDSink>();
  module.setDFDSettingsSink(sink);
  sink->holdAt(1);
  Background send([&] { module.sendAllDFDSettings(); });
  sink->waitUntilHeld();
  Signal setterWaits;
  dus::setListener([&](const dus::Record& record) {
    if (record.function == "zel::dvcprx::vosk_morvek::InFlightGate::retire") {
      setterWaits.set();
    }
  });
  Background setter([&] { module.setDFDSettingsSink(nullptr); });
  setterWaits.wait("the setter's trace before its wait for the held send");
  dus::setListener(nullptr);
  sink->release();
  setter.join("the setter");
  send.join("the held full send");
}

// A dynamic-settings sink replaces itself from inside a notification's call:
// the old object goes on the notification thread, where its first
// unsubscription fails and is traced.
void retireOnTheNotificationThreadWithAFailingUnsubscription(RemLin& module) {
  auto old = std::make_shared<ScriptedDynamicSink>();
  module.setDynamicDeviceSettingsSink(old);
  old->at(1, [&module] {
    module.setDynamicDeviceSettingsSink(std::make_shared<ScriptedDynamicSink>());
    persist::failAtCall(1);
  });
  old.reset();
  dus::clearRecords();
  Resource settings = engineSettings();
  persist::writeAttribute(settings, ATTR_COLOR_CAST_CORRECTION_BLACK, persist::integerValue(4));
  persist::waitForNotifications();
}

TEST_F(TraceLevelTest, EachTraceIsMadeWithItsLevelAloneOn) {
  struct Case {
    const char* trace;
    int level;
    std::function<void(RemLin&)> run;
    std::vector<std::string> messages;  // the module's traces of that level
  };
  const Case cases[] = {
      {"the full DFD send's settings",
       2,
       [](RemLin& module) {
         module.setDFDSettingsSink(std::make_shared<RecordingDFDSettingsSink>());
         dus::clearRecords();
         module.sendAllDFDSettings();
       },
       {"", "Sending initial DFD setting value to engine [dfd_in_velocity = 120]",
        "Sending initial DFD setting value to engine [dfd_timeout_s3 = 7]"}},
      {"the retiring setter's wait",
       3,
       retireDuringAHeldFullSend,
       {"Waiting for 1 calls still running in the retired settings object"}},
      {"the retired object's failing unsubscription",
       2,
       retireOnTheNotificationThreadWithAFailingUnsubscription,
       {"Subscription not removed, left without its settings object: persistence fault "
        "injected at unsubscribeAttributeChanged"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    dus::disableAllTraceLevels();
    dus::setTraceLevel(c.level, true);
    dus::clearRecords();

    c.run(*mModule);

    std::vector<std::string> messages;
    for (const auto& record : dus::records()) {
      if (record.kind == dus::RecordKind::Trace && record.component == kComponent) {
        EXPECT_EQ(record.level, c.level) << record.message;
        messages.push_back(record.message);
      }
    }
    EXPECT_EQ(messages, c.messages);
    mModule->setDFDSettingsSink(nullptr);
    mModule->setDynamicDeviceSettingsSink(nullptr);
  }
}

}  // namespace
}  // namespace vm::test
