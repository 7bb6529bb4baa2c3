// The traces whose level the other tests never isolate (they run with every
// level on), each made with its level alone switched on: a trace site or a
// level check hoisted out of a walk that names the wrong level loses it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ModuleTest.h"
#include "ScriptedSinks.h"
#include "SharedNames.h"
#include "Sync.h"
#include "connector_control/RecordingSinks.h"
#include "engineinfo_control/EngineInformationControl.h"

namespace vm::test {
namespace {

using zel::dvcprx::vosk_morvek::RemLin;
using zel::dvcprx::vosk_morvek::control::RecordingDFDSettingsSink;

// A registered module with two DFD items.
class TraceLevelTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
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

TEST_F(TraceLevelTest, EachTraceIsMadeWithItsLevelAloneOn) {
  struct Case {
    const char* trace;
    int level;
    std::function<void(RemLin&)> run;
    std::vector<std::string> messages;  // the level's traces of the module's settings objects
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    dus::disableAllTraceLevels();
    dus::setTraceLevel(c.level, true);
    dus::clearRecords();

    c.run(*mModule);

    std::vector<std::string> messages;
    for (const auto& record : dus::records()) {
      const bool settings = record.function.find("RemDFDSettings::") != std::string::npos ||
                            record.function.find("InFlightGate::") != std::string::npos;
      if (record.kind == dus::RecordKind::Trace && settings) {
        EXPECT_EQ(record.level, c.level) << record.message;
        messages.push_back(record.message);
      }
    }
    EXPECT_EQ(messages, c.messages);
    mModule->setDFDSettingsSink(nullptr);
  }
}

}  // namespace
}  // namespace vm::test
