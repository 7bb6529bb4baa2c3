// A connector's sink that raises, or a read-back that fails, during a send or a
// notification: traced while delivery goes on, or passed to the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ReliabilityTest.h"
#include "Resources.h"
#include "SharedNames.h"
#include "connector_control/RecordingSinks.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"
#include "sysconfig_control/SystemConfigControl.h"

namespace vm::test {
namespace {

using dml::dus::control::RecordKind;
using zel::ctlrsvc::persistlib::Resource;
using zel::dvcprx::vosk_morvek::IDFDSettingsSink;
using zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink;
using zel::dvcprx::vosk_morvek::control::dfdSetting;
using zel::dvcprx::vosk_morvek::control::dynamicSetting;
using zel::dvcprx::vosk_morvek::control::gradation;
using zel::dvcprx::vosk_morvek::control::SinkCall;
using zel::dvcprx::vosk_morvek::control::SinkLog;

constexpr int kNoSetting = -100;
// Stands for the gradation value, which has no setting number.
constexpr int kGradation = -1;

// A connector's sink that raises once, at the setting it is told to, and
// records every call it took.
class FailingSink : public IDynamicDeviceSettingsSink, public IDFDSettingsSink {
 public:
  void failOnceAt(int setting) { mFailAt.store(setting); }
  SinkLog& log() { return mLog; }

  bool isEngineConnected() const override { return true; }
  bool setDynamicDeviceSetting(int setting, int value) override {
    raiseIfArmed(setting);
    mLog.append(dynamicSetting(setting, value));
    return true;
  }
  bool setGradationAdjustmentDuringPrinting(int value) override {
    raiseIfArmed(kGradation);
    mLog.append(gradation(value));
    return true;
  }
  bool setDFDSetting(int setting, int value) override {
    raiseIfArmed(setting);
    mLog.append(dfdSetting(setting, value));
    return true;
  }

 private:
  void raiseIfArmed(int setting) {
    int armed = setting;
    if (mFailAt.compare_exchange_strong(armed, kNoSetting)) {
      throw std::runtime_error("engine connection lost at setting " + std::to_string(setting));
    }
  }

  std::atomic<int> mFailAt{kNoSetting};
  SinkLog mLog;
};

// Faults on the threads that deliver notifications to the module: the
// persistence client's (changed engine, secondary and shredding settings) and
// the engine information's (changed DFD items). A fault in one delivery is
// traced, leaves the lock free and ends nothing: the next delivery is
// forwarded as usual. In a full send, the connector's own call, the sink's
// error reaches the connector.
class DeliveryFaultTest : public ReliabilityTest {
 protected:
  void SetUp() override {
    ReliabilityTest::SetUp();
    eictl::addItem("dfd_in_velocity", 120);
    mSink = std::make_shared<FailingSink>();
    mEngineSettings = engineSettings();
    mShredding = shreddingSettings();
  }

  void TearDown() override {
    mModule->setDynamicDeviceSettingsSink(nullptr);
    ReliabilityTest::TearDown();
  }

  void installDynamicSink() {
    mModule->setDynamicDeviceSettingsSink(mSink);
    persist::waitForNotifications();
    mSink->log().clear();
  }

  // The operator's write, delivered before this returns.
  static void operatorWrites(Resource& resource, RemAttributeIDEnum id, int value) {
    persist::writeAttribute(resource, id, persist::integerValue(value));
    persist::waitForNotifications();
  }

  // The level-2 traces that carry the text, made since the records were cleared.
  static std::size_t tracesWith(const std::string& text) {
    std::size_t count = 0;
    for (const auto& message : messagesOf(RecordKind::Trace, 2)) {
      count += message.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
  }

  // After a fault: the lock is free, nothing reached the platform's
  // dispatch, and a later change is forwarded as usual.
  void expectDeliveryGoesOn(int value) {
    expectLockFree();
    EXPECT_EQ(persist::notificationErrors(), std::vector<std::string>());
    mSink->log().clear();
    operatorWrites(mEngineSettings, ATTR_COLOR_CAST_CORRECTION_BLACK, value);
    EXPECT_EQ(mSink->log().take(), std::vector<SinkCall>{dynamicSetting(0, value)});
  }

  // How many persistence calls the module makes for one delivered write.
  std::uint64_t persistenceCallsOf(Resource& resource, RemAttributeIDEnum id, int value) {
    const std::uint64_t start = persist::callCount();
    operatorWrites(resource, id, value);
    return persist::callCount() - start;
  }

  std::shared_ptr<FailingSink> mSink;
  Resource mEngineSettings;
  Resource mShredding;
};

// The gradation value is read back from the model on the delivery thread.
TEST_F(DeliveryFaultTest, AFailingGradationReadBackIsTracedAndDeliveryGoesOn) {
  installDynamicSink();
  const std::uint64_t calls =
      persistenceCallsOf(mEngineSettings, ATTR_GRADATION_ADJ_DURING_PRINTING, 3);
  ASSERT_EQ(mSink->log().take(), std::vector<SinkCall>{gradation(3)});
  ASSERT_GT(calls, 0U);

  for (std::uint64_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing persistence call " + std::to_string(k) + " of " + std::to_string(calls));
    dml::dus::control::clearRecords();
    persist::failAtCall(k);
    operatorWrites(mEngineSettings, ATTR_GRADATION_ADJ_DURING_PRINTING, 10 + static_cast<int>(k));
    persist::failAtCall(0);

    EXPECT_EQ(mSink->log().take(), std::vector<SinkCall>());
    EXPECT_EQ(tracesWith("persistence fault injected"), 1U);
    expectDeliveryGoesOn(20 + static_cast<int>(k));
  }
}

// Any change on the shredding resource re-sends shredding, reading both of
// its attributes on the delivery thread.
TEST_F(DeliveryFaultTest, AFailingShreddingReSendIsTracedAndDeliveryGoesOn) {
  installDynamicSink();
  const std::uint64_t calls = persistenceCallsOf(mShredding, ATTR_SHRED_NB_PASSES, 2);
  const std::vector<SinkCall> complete = mSink->log().take();
  ASSERT_EQ(complete, (std::vector<SinkCall>{dynamicSetting(13, 1), dynamicSetting(15, 2)}));

  for (std::uint64_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing persistence call " + std::to_string(k) + " of " + std::to_string(calls));
    dml::dus::control::clearRecords();
    persist::failAtCall(k);
    operatorWrites(mShredding, ATTR_SHRED_NB_PASSES, 2);
    persist::failAtCall(0);

    // Setting 13 goes out before the number of passes is read.
    const std::vector<SinkCall> partial = mSink->log().take();
    EXPECT_LT(partial.size(), complete.size());
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), complete.begin()));
    EXPECT_EQ(tracesWith("persistence fault injected"), 1U);
    expectDeliveryGoesOn(30 + static_cast<int>(k));
  }
}

TEST_F(DeliveryFaultTest, AThrowingDynamicSinkInANotificationIsTracedAndDeliveryGoesOn) {
  installDynamicSink();
  Resource secondary = secondarySettings();
  dml::dus::control::clearRecords();

  mSink->failOnceAt(0);
  operatorWrites(mEngineSettings, ATTR_COLOR_CAST_CORRECTION_BLACK, 5);
  EXPECT_EQ(tracesWith("engine connection lost at setting 0"), 1U);
  EXPECT_EQ(mSink->log().take(), std::vector<SinkCall>());

  mSink->failOnceAt(4);
  operatorWrites(secondary, ATTR_TAIL_END_COLOR_FADING, 6);
  EXPECT_EQ(tracesWith("engine connection lost at setting 4"), 1U);
  operatorWrites(secondary, ATTR_TAIL_END_COLOR_FADING, 7);
  EXPECT_EQ(mSink->log().take(), std::vector<SinkCall>{dynamicSetting(4, 7)});

  mSink->failOnceAt(13);
  operatorWrites(mShredding, ATTR_SHRED_NB_PASSES, 3);
  EXPECT_EQ(tracesWith("engine connection lost at setting 13"), 1U);
  EXPECT_EQ(mSink->log().take(), std::vector<SinkCall>());
  expectDeliveryGoesOn(8);
}

TEST_F(DeliveryFaultTest, AThrowingGradationSinkIsTracedAndDeliveryGoesOn) {
  installDynamicSink();
  dml::dus::control::clearRecords();
  mSink->failOnceAt(kGradation);

  operatorWrites(mEngineSettings, ATTR_GRADATION_ADJ_DURING_PRINTING, 4);

  EXPECT_EQ(tracesWith("engine connection lost at setting -1"), 1U);
  EXPECT_EQ(mSink->log().take(), std::vector<SinkCall>());
  operatorWrites(mEngineSettings, ATTR_GRADATION_ADJ_DURING_PRINTING, 5);
  EXPECT_EQ(mSink->log().take(), std::vector<SinkCall>{gradation(5)});
  expectDeliveryGoesOn(9);
}

// The connector asked for the full send: the sink's error is its to see, and
// the send ends there. Notifications go on being forwarded, and the next full
// send is complete.
TEST_F(DeliveryFaultTest, AThrowingDynamicSinkInAFullSendReachesTheConnector) {
  installDynamicSink();
  mModule->sendAllDynamicDeviceSettings();
  const std::vector<SinkCall> complete = mSink->log().take();

  for (const int failing : {0, 13, kGradation, 30}) {
    SCOPED_TRACE("the sink raises at setting " + std::to_string(failing));
    mSink->failOnceAt(failing);
    std::string error;
    try {
      mModule->sendAllDynamicDeviceSettings();
    } catch (const std::runtime_error& raised) {
      error = raised.what();
    }
    EXPECT_EQ(error, "engine connection lost at setting " + std::to_string(failing));
    const std::vector<SinkCall> partial = mSink->log().take();
    EXPECT_LT(partial.size(), complete.size());
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), complete.begin()));
    expectDeliveryGoesOn(40);
    operatorWrites(mEngineSettings, ATTR_COLOR_CAST_CORRECTION_BLACK,
                   0);  // as the complete send had it
    mSink->log().clear();
    mModule->sendAllDynamicDeviceSettings();
    EXPECT_EQ(mSink->log().take(), complete);
  }
}

TEST_F(DeliveryFaultTest, AThrowingDfdSinkInAnUpdateIsTracedAndDeliveryGoesOn) {
  mModule->setDFDSettingsSink(mSink);
  mModule->sendAllDFDSettings();
  mSink->log().clear();
  dml::dus::control::clearRecords();

  mSink->failOnceAt(44);
  eictl::changeValue("dfd_in_velocity", 250);
  eictl::waitForDeliveries();

  EXPECT_EQ(tracesWith("engine connection lost at setting 44"), 1U);
  EXPECT_EQ(eictl::deliveryErrors(), std::vector<std::string>());
  EXPECT_EQ(mSink->log().take(), std::vector<SinkCall>());
  expectLockFree();
  eictl::changeValue("dfd_in_velocity", 260);
  eictl::waitForDeliveries();
  EXPECT_EQ(mSink->log().take(), std::vector<SinkCall>{dfdSetting(44, 260)});
  mModule->setDFDSettingsSink(nullptr);
}

// A DFD full send that the sink breaks off leaves the object waiting for a
// complete one, as a failing engine-information call does.
TEST_F(DeliveryFaultTest, AThrowingDfdSinkInAFullSendReachesTheConnector) {
  mModule->setDFDSettingsSink(mSink);
  mSink->failOnceAt(0);

  EXPECT_THROW(mModule->sendAllDFDSettings(), std::runtime_error);

  EXPECT_EQ(mSink->log().take(), std::vector<SinkCall>{dfdSetting(44, 120)});
  expectLockFree();
  eictl::changeValue("dfd_in_velocity", 130);
  eictl::waitForDeliveries();
  EXPECT_EQ(mSink->log().take(), std::vector<SinkCall>());
  mModule->sendAllDFDSettings();
  EXPECT_EQ(mSink->log().take(), (std::vector<SinkCall>{dfdSetting(44, 130), dfdSetting(0, 1)}));
  eictl::changeValue("dfd_in_velocity", 140);
  eictl::waitForDeliveries();
  EXPECT_EQ(mSink->log().take(), std::vector<SinkCall>{dfdSetting(44, 140)});
  mModule->setDFDSettingsSink(nullptr);
}

// The DFD configuration refresh sends setting 0 on the configuration's
// thread, which gets the sink's error; the flag stays as it was, so the next
// refresh sends the change again instead of finding it already held.
TEST_F(DeliveryFaultTest, AThrowingDfdSinkInARefreshReachesTheConfigurationAndIsSentAgainNextTime) {
  mModule->setDFDSettingsSink(mSink);
  mModule->sendAllDFDSettings();
  mSink->log().clear();
  sysconfig::setDfdConfigurationValue(1);
  mSink->failOnceAt(0);

  EXPECT_EQ(sysconfig::fireEngineNotification(11), "engine connection lost at setting 0");

  EXPECT_EQ(mSink->log().take(), std::vector<SinkCall>());
  expectLockFree();
  EXPECT_EQ(sysconfig::fireEngineNotification(11), "");
  EXPECT_EQ(mSink->log().take(), std::vector<SinkCall>{dfdSetting(0, 0)});
  mModule->setDFDSettingsSink(nullptr);
}

}  // namespace
}  // namespace vm::test
