// The framework stand-ins: modules found by name, the re-entrant active-object
// lock, and the system configuration's notifications and faults.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "StandIns.h"
#include "activeobject/ActiveObject.h"
#include "activeobject_control/ActiveObjectControl.h"
#include "kesh2/Module.h"
#include "kesh2_control/FrameworkControl.h"
#include "sysconfig/SystemConfig.h"
#include "sysconfig_control/SystemConfigControl.h"

namespace vm::test {
namespace {

using zel::iface::ao::IActiveObject;
using zel::iface::ao::IObjectFactory;
namespace sc = zel::iface::sysconfig;

class FrameworkTest : public StandInTest {};

TEST_F(FrameworkTest, ModulesAreFoundByNameTheFirstLiveOneWinning) {
  auto first = std::make_unique<kesh2::Module>("A");
  {
    const kesh2::Module second("A");
    // Two live modules share the name, and the one created first is found.
    EXPECT_EQ(kesh2::Module::GetModule("A"), first.get());
  }
  // second went out of scope above, so this removes the last module named A and the look-up gives
  // null.
  first.reset();
  EXPECT_EQ(kesh2::Module::GetModule("A"), nullptr);
}

TEST_F(FrameworkTest, ActiveObjectLockIsReentrantAndOwnedByOneThread) {
  const auto object = IObjectFactory::GetObjectFactory()->createActiveObject("lock test");
  IActiveObject::scoped_lock outer(object);
  {
    // On a lock that is not re-entrant, the same thread would block here for good.
    IActiveObject::scoped_lock inner(object);
    EXPECT_TRUE(object->isLocked());
  }
  EXPECT_TRUE(object->isLocked());
  // isLocked answers for the calling thread: another thread gets false although the lock is held.
  // The async policy matters, since a deferred call would run on this very thread.
  EXPECT_FALSE(std::async(std::launch::async, [&] { return object->isLocked(); }).get());

  std::atomic<bool> acquired{false};
  std::thread other([&] {
    IActiveObject::scoped_lock lock(object);
    acquired = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(acquired.load());
  // Has to happen before the join, because the other thread cannot finish while this one holds the
  // lock.
  outer.unlock();
  other.join();
  EXPECT_TRUE(acquired.load());
  // Both threads have let go by now: the other one's lock ended with its function.
  EXPECT_FALSE(object->isLocked());
}

// The callbacks other than dfdConfigurationChanged do nothing, so a notification sent to the wrong
// one shows as a missing count.
struct CountingEngineClient : sc::IEngineConfigClient {
  void engineConfigurationLoaded() override {}
  void engineModelChanged() override {}
  void engineOptionsChanged() override {}
  void engineConfigurationReplaced(std::shared_ptr<sc::IEngineConfiguration>) override {}
  void finisherConfigurationChanged() override {}
  void inputConfigurationChanged() override {}
  void engineStateChanged(std::int32_t) override {}
  void outputConfigurationChanged() override {}
  void scannerConfigurationChanged() override {}
  void colorConfigurationChanged() override {}
  void dfdConfigurationChanged() override {
    // A plain int written on the notifying thread; the test reads it right after firing and so
    // relies on the client having been called by then.
    ++mDfdChanges;
    mThread = std::this_thread::get_id();
  }
  void engineConfigurationCleared() override {}

  int mDfdChanges = 0;
  std::thread::id mThread;
};

TEST_F(FrameworkTest, ConfigurationNotifiesOpenAccessesOnItsOwnThreadUntilClosed) {
  const auto access = sc::ISystemConfig::Connect()->openAccess("test");
  auto client = std::make_shared<CountingEngineClient>();
  access->addEngineConfigClient(client);

  EXPECT_EQ(sc::control::fireEngineNotification(11), "");
  EXPECT_EQ(client->mDfdChanges, 1);
  EXPECT_NE(client->mThread, std::this_thread::get_id());

  access->closeAccess();
  // Closing drops the reference the access held, leaving just the test's own.
  EXPECT_EQ(client.use_count(), 1);
  // The same notification as before; the count stays at 1 because the access is closed.
  sc::control::fireEngineNotification(11);
  EXPECT_EQ(client->mDfdChanges, 1);
  EXPECT_THROW(access->getControllerConfiguration(), std::logic_error);
}

TEST_F(FrameworkTest, ConfigurationFaultIsRaisedAtTheChosenCall) {
  const auto access = sc::ISystemConfig::Connect()->openAccess("test");
  // Armed after the access is open, so getControllerConfiguration is call 1, the first
  // isUpgradingAllowed is call 2 and raises, and the repeated one succeeds.
  sc::control::failAtCall(2);
  const auto configuration = access->getControllerConfiguration();
  EXPECT_THROW(configuration->isUpgradingAllowed(), std::runtime_error);
  EXPECT_TRUE(configuration->isUpgradingAllowed());
}

}  // namespace
}  // namespace vm::test
