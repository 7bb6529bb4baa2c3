// The DFD settings when a call of the engine information fails: the error reaches
// the caller and the module is left as it was or as a clean call leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ReliabilityTest.h"
#include "SharedNames.h"
#include "connector_control/RecordingSinks.h"
#include "engineinfo/EngineInformation.h"
#include "engineinfo_control/EngineInformationControl.h"

namespace vm::test {
namespace {

using com_zel::si::EngineInformation::EngineInformationError;
using dml::dus::control::RecordKind;
using zel::dvcprx::vosk_morvek::control::dfdSetting;
using zel::dvcprx::vosk_morvek::control::RecordingDFDSettingsSink;
using zel::dvcprx::vosk_morvek::control::SinkCall;

const std::vector<std::string> kDfdItems = {"dfd_in_velocity", "dfd_timeout_s3"};

// Every call the module makes of the engine information fails once in turn:
// the construction of the DFD object (connecting, listing, attaching to each
// item), the full send and the forwarding of an item change. After each the
// error has reached whoever called, the module is as it was before the call
// or as a clean call leaves it, and the active-object lock is free.
class EngineInformationFaultTest : public ReliabilityTest {
 protected:
  void SetUp() override {
    ReliabilityTest::SetUp();
    eictl::addItem("dfd_in_velocity", 120);
    eictl::addItem("dfd_timeout_s3", 7);
    eictl::addItem("engine_speed", 60);  // not a DFD setting: never attached to
  }

  // The calls an action makes of the engine information when nothing fails;
  // deliveries queued before have been made, so none is counted.
  static std::uint64_t callsOf(const std::function<void()>& action) {
    eictl::waitForDeliveries();
    const std::uint64_t start = eictl::callCount();
    action();
    eictl::waitForDeliveries();
    return eictl::callCount() - start;
  }

  static void expectObservers(std::size_t count) {
    for (const auto& item : kDfdItems) {
      EXPECT_EQ(eictl::observerCount(item), count) << item;
    }
    EXPECT_EQ(eictl::observerCount("engine_speed"), 0U);
  }

  // An item change reaches exactly the given sink, as the setting sent.
  static void expectForwardedTo(RecordingDFDSettingsSink& sink, int value) {
    sink.log().clear();
    eictl::changeValue("dfd_in_velocity", value);
    eictl::waitForDeliveries();
    EXPECT_EQ(sink.log().take(), std::vector<SinkCall>{dfdSetting(44, value)});
  }
};

TEST_F(EngineInformationFaultTest, FailingReplacementKeepsTheOldObjectForwardingToTheOldSink) {
  const std::uint64_t calls = callsOf(
      [this] { mModule->setDFDSettingsSink(std::make_shared<RecordingDFDSettingsSink>()); });
  mModule->setDFDSettingsSink(nullptr);
  ASSERT_GT(calls, 0U);

  for (std::uint64_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing engine-information call " + std::to_string(k) + " of " +
                 std::to_string(calls));
    auto installed = std::make_shared<RecordingDFDSettingsSink>();
    mModule->setDFDSettingsSink(installed);
    mModule->sendAllDFDSettings();
    auto rejected = std::make_shared<RecordingDFDSettingsSink>();
    eictl::failAtCall(k);
    EXPECT_THROW(mModule->setDFDSettingsSink(rejected), EngineInformationError);
    eictl::failAtCall(0);

    expectObservers(1);
    EXPECT_EQ(eictl::connectedCount(), 1U);
    expectForwardedTo(*installed, 200 + static_cast<int>(k));
    EXPECT_EQ(rejected->log().size(), 0U);
    expectLockFree();
    mModule->setDFDSettingsSink(nullptr);
    EXPECT_EQ(eictl::connectedCount(), 0U);
  }
}

TEST_F(EngineInformationFaultTest, FailingFirstInstallationLeavesNoObjectAndNoObserver) {
  const std::uint64_t calls = callsOf(
      [this] { mModule->setDFDSettingsSink(std::make_shared<RecordingDFDSettingsSink>()); });
  mModule->setDFDSettingsSink(nullptr);

  for (std::uint64_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing engine-information call " + std::to_string(k));
    auto rejected = std::make_shared<RecordingDFDSettingsSink>();
    eictl::failAtCall(k);
    EXPECT_THROW(mModule->setDFDSettingsSink(rejected), EngineInformationError);
    eictl::failAtCall(0);

    expectObservers(0);
    EXPECT_EQ(eictl::connectedCount(), 0U);
    mModule->sendAllDFDSettings();
    eictl::changeValue("dfd_in_velocity", 300 + static_cast<int>(k));
    eictl::waitForDeliveries();
    EXPECT_EQ(rejected->log().size(), 0U);
    expectLockFree();
  }
}

// A full send that fails part-way leaves the object not yet forwarding (a
// change is still ignored): the engine may have been sent the settings
// before the failing one, which the next full send sends again whole.
TEST_F(EngineInformationFaultTest, FailingFullSendLeavesTheObjectWaitingForACompleteOne) {
  auto sink = std::make_shared<RecordingDFDSettingsSink>();
  mModule->setDFDSettingsSink(sink);
  const std::uint64_t calls = callsOf([this] { mModule->sendAllDFDSettings(); });
  const std::vector<SinkCall> complete = sink->log().take();
  ASSERT_GT(calls, 0U);
  ASSERT_EQ(complete.size(), kDfdItems.size() + 1);

  for (std::uint64_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing engine-information call " + std::to_string(k) + " of " +
                 std::to_string(calls));
    eictl::changeValue("dfd_in_velocity", 120);  // the value of the complete send
    eictl::waitForDeliveries();
    auto fresh = std::make_shared<RecordingDFDSettingsSink>();
    mModule->setDFDSettingsSink(fresh);
    eictl::failAtCall(k);
    EXPECT_THROW(mModule->sendAllDFDSettings(), EngineInformationError);
    eictl::failAtCall(0);

    const std::vector<SinkCall> partial = fresh->log().take();
    ASSERT_LT(partial.size(), complete.size());
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), complete.begin()));
    eictl::changeValue("dfd_in_velocity", 130);
    eictl::waitForDeliveries();
    EXPECT_EQ(fresh->log().size(), 0U) << "a change forwarded before a complete full send";
    expectLockFree();

    eictl::changeValue("dfd_in_velocity", 120);
    eictl::waitForDeliveries();
    mModule->sendAllDFDSettings();
    EXPECT_EQ(fresh->log().take(), complete);
    expectForwardedTo(*fresh, 400 + static_cast<int>(k));
  }
}

// An item change whose forwarding fails reaches the sink not at all; the
// error is traced, and the next change is forwarded as usual.
TEST_F(EngineInformationFaultTest, FailingForwardingSendsNothingAndTheNextChangeGoesThrough) {
  auto sink = std::make_shared<RecordingDFDSettingsSink>();
  mModule->setDFDSettingsSink(sink);
  mModule->sendAllDFDSettings();
  sink->log().clear();
  const std::uint64_t calls = callsOf([] { eictl::changeValue("dfd_in_velocity", 150); });
  ASSERT_EQ(sink->log().take(), std::vector<SinkCall>{dfdSetting(44, 150)});
  ASSERT_GT(calls, 0U);

  for (std::uint64_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing engine-information call " + std::to_string(k) + " of " +
                 std::to_string(calls));
    dml::dus::control::clearRecords();
    eictl::failAtCall(k);
    eictl::changeValue("dfd_in_velocity", 500 + static_cast<int>(k));
    eictl::waitForDeliveries();
    eictl::failAtCall(0);

    // The module traces the error; the delivery thread gets none.
    EXPECT_EQ(eictl::deliveryErrors(), std::vector<std::string>());
    const std::vector<std::string> traces = messagesOf(RecordKind::Trace, 2);
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces.back().rfind("REM update not forwarded to the engine: engine information "
                                  "fault injected at ",
                                  0),
              0U)
        << traces.back();
    EXPECT_EQ(sink->log().take(), std::vector<SinkCall>());
    expectLockFree();
    expectForwardedTo(*sink, 600 + static_cast<int>(k));
  }
}

}  // namespace
}  // namespace vm::test
