// The engine-information stand-in: items listed with their properties, changes
// delivered to observers on its own thread, detaching, and armed faults.
#include <gtest/gtest.h>

#include <cstdint>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SharedNames.h"
#include "StandIns.h"
#include "engineinfo/EngineInformation.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "zellang/Object.h"

namespace vm::test {
namespace {

namespace ei = com_zel::si::EngineInformation;

// Records what reached it; optionally runs an action inside update.
class Observer : public zel::lang::Object, public ei::IEngineInformationObserver {
 public:
  using ei::IEngineInformationObserver::update;
  // The change is recorded before the action runs, so a change whose action throws is still listed
  // by seen().
  void update(const ei::EngineInformationItem& item, unsigned,
              const zel::lang::UpdateArguments&) override {
    {
      std::lock_guard<std::mutex> guard(mMutex);
      mSeen.push_back(item.getName() + "=" + std::to_string(item.getValue()));
      mThread = std::this_thread::get_id();
    }
    // Runs after the lock is given up: an action that blocks would otherwise hold up seen() and
    // thread() in the test's thread.
    if (mAction) {
      mAction(item);
    }
  }

  // Returns a copy made under the lock, because deliveries append from another thread.
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> guard(mMutex);
    return mSeen;
  }

  std::thread::id thread() {
    std::lock_guard<std::mutex> guard(mMutex);
    return mThread;
  }

  // Read by update without the lock, so it may be set or cleared only while no delivery can be
  // running: before attach, or after detach has returned.
  std::function<void(const ei::EngineInformationItem&)> mAction;

 private:
  std::mutex mMutex;
  std::vector<std::string> mSeen;
  std::thread::id mThread;
};

// Hands out the item itself, not the map entry, so attach and detach on the result act on the
// connection's own item. The name must be listed, since at() throws for an unknown one.
ei::EngineInformationItem& itemOf(const ei::EngineInformation& info, const std::string& name) {
  return *info.getAllEngineInformationItems().at(name);
}

using EngineInformationTest = StandInTest;

TEST_F(EngineInformationTest, ConnectionListsTheItemsWithTheirProperties) {
  eictl::addItem("dfd_in_velocity", 120);
  eictl::addItem("engine_name", 0, ei::EI_VALUE_TYPE_TEXT, ei::SET_VALUE_METHOD_ENGINE);

  ei::EngineInformation info;

  ASSERT_EQ(info.getAllEngineInformationItems().size(), 2U);
  const auto& text = itemOf(info, "engine_name");
  EXPECT_EQ(text.getName(), "engine_name");
  EXPECT_EQ(text.getValueType(), ei::EI_VALUE_TYPE_TEXT);
  EXPECT_EQ(text.getSetValueMethod(), ei::SET_VALUE_METHOD_ENGINE);
  EXPECT_EQ(itemOf(info, "dfd_in_velocity").getValue(), 120);
  EXPECT_EQ(eictl::connectedCount(), 1U);

  // The last use of text comes before this call, because disconnecting empties the item list.
  info.disconnect();
  EXPECT_TRUE(info.getAllEngineInformationItems().empty());
  EXPECT_EQ(eictl::connectedCount(), 0U);
  // Checked while info is still in scope, so the one counted is the explicit call and not the
  // destructor's.
  EXPECT_EQ(eictl::disconnectCount(), 1U);
}

TEST_F(EngineInformationTest, ChangeReachesAttachedObserversOnTheStandInsThread) {
  eictl::addItem("dfd_in_velocity", 120);
  eictl::addItem("dfd_timeout_s3", 5);
  ei::EngineInformation info;
  Observer observer;
  itemOf(info, "dfd_in_velocity").attach(&observer);
  // Attaching the same observer a second time must not double the delivery: one entry is expected
  // below, not two.
  itemOf(info, "dfd_in_velocity").attach(&observer);

  eictl::changeValue("dfd_in_velocity", 250, ei::SET_VALUE_METHOD_ENGINE);
  // Nobody is attached to this item, so its change to 6 must leave no trace in seen().
  eictl::changeValue("dfd_timeout_s3", 6);
  // Deliveries run on another thread; without this wait the checks could run before the change has
  // arrived.
  eictl::waitForDeliveries();

  EXPECT_EQ(observer.seen(), std::vector<std::string>{"dfd_in_velocity=250"});
  EXPECT_NE(observer.thread(), std::this_thread::get_id());
  EXPECT_EQ(itemOf(info, "dfd_in_velocity").getSetValueMethod(), ei::SET_VALUE_METHOD_ENGINE);
  // observer is declared after info and so is destroyed first; detaching here keeps the item from
  // holding a pointer to a dead object.
  itemOf(info, "dfd_in_velocity").detach(&observer);
}

TEST_F(EngineInformationTest, DetachReturnsOnlyAfterTheRunningDeliveryAndStopsLaterOnes) {
  eictl::addItem("dfd_in_velocity", 120);
  ei::EngineInformation info;
  Observer observer;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> deliveryFinished{false};
  observer.mAction = [&](const ei::EngineInformationItem&) {
    // A promise can be set only once. The action runs a single time here, because the observer is
    // detached before the value changes again.
    entered.set_value();
    released.wait();
    // Set as the last step, so reading true proves that the action had run to its end.
    deliveryFinished = true;
  };
  auto& item = itemOf(info, "dfd_in_velocity");
  item.attach(&observer);

  eictl::changeValue("dfd_in_velocity", 1);
  // Makes sure the delivery is inside the action before detach is called; otherwise detach could
  // win and there would be nothing to wait for.
  entered.get_future().wait();
  bool finishedWhenDetachReturned = false;
  std::thread detacher([&] {
    item.detach(&observer);
    finishedWhenDetachReturned = deliveryFinished;
  });
  // Gives the detacher a chance to be waiting; the outcome does not depend on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Must come before the join: the detacher waits for the delivery, and the delivery waits for
  // this.
  release.set_value();
  detacher.join();
  // With the action gone, a wrong delivery of the value 2 would show up plainly in seen() instead
  // of throwing on the promise already set.
  observer.mAction = nullptr;
  eictl::changeValue("dfd_in_velocity", 2);
  eictl::waitForDeliveries();

  EXPECT_TRUE(finishedWhenDetachReturned);
  EXPECT_EQ(observer.seen(), std::vector<std::string>{"dfd_in_velocity=1"});
  EXPECT_EQ(eictl::observerCount("dfd_in_velocity"), 0U);
}

TEST_F(EngineInformationTest, ObserverMayDetachItselfFromWithinItsDelivery) {
  eictl::addItem("dfd_in_velocity", 120);
  ei::EngineInformation info;
  Observer observer;
  auto& item = itemOf(info, "dfd_in_velocity");
  // Runs on the delivering thread, so a detach that waited for the delivery under way would wait
  // for itself.
  observer.mAction = [&](const ei::EngineInformationItem&) { item.detach(&observer); };
  item.attach(&observer);

  eictl::changeValue("dfd_in_velocity", 1);
  // This change may be queued before the first one is delivered, yet it must not reach the
  // observer once that has detached.
  eictl::changeValue("dfd_in_velocity", 2);
  eictl::waitForDeliveries();

  EXPECT_EQ(observer.seen().size(), 1U);
}

TEST_F(EngineInformationTest, WhatAnObserverRaisesIsKeptAndLaterDeliveriesGoOn) {
  eictl::addItem("dfd_in_velocity", 120);
  ei::EngineInformation info;
  Observer observer;
  auto& item = itemOf(info, "dfd_in_velocity");
  observer.mAction = [](const ei::EngineInformationItem& changed) {
    if (changed.getValue() == 1) {
      throw std::runtime_error("refused");
    }
  };
  item.attach(&observer);

  eictl::changeValue("dfd_in_velocity", 1);
  // Ends the delivery of 1 before the value moves on, so the action is sure to read 1 and throw.
  eictl::waitForDeliveries();
  eictl::changeValue("dfd_in_velocity", 2);
  eictl::waitForDeliveries();

  EXPECT_EQ(eictl::deliveryErrors(), std::vector<std::string>{"dfd_in_velocity: refused"});
  EXPECT_EQ(observer.seen().size(), 2U);
  item.detach(&observer);
}

// The fault hook: the k-th counted call raises once; detach and disconnect,
// which a destructor calls, are not counted and never raise.
TEST_F(EngineInformationTest, TheArmedCallRaisesOnceAndDetachAndDisconnectAreNotCounted) {
  eictl::addItem("dfd_in_velocity", 120);
  ei::EngineInformation info;
  auto& item = itemOf(info, "dfd_in_velocity");
  Observer observer;
  // The test works with differences, so calls made earlier do not matter.
  const std::uint64_t start = eictl::callCount();
  item.attach(&observer);
  item.detach(&observer);
  EXPECT_EQ(eictl::callCount() - start, 1U);

  // Counting starts at the arming: getValue is call 1 and passes, getName is call 2 and raises,
  // and getValueType goes through again.
  eictl::failAtCall(2);
  EXPECT_EQ(item.getValue(), 120);
  try {
    item.getName();
    ADD_FAILURE() << "the armed call did not raise";
  } catch (const ei::EngineInformationError& error) {
    EXPECT_EQ(std::string(error.what()),
              "engine information fault injected at getName(dfd_in_velocity)");
  }
  EXPECT_EQ(item.getValueType(), ei::EI_VALUE_TYPE_NUMERIC);
  eictl::failAtCall(1);
  EXPECT_THROW(ei::EngineInformation(), ei::EngineInformationError);
  // The constructor that raised left no connection behind; the one counted is that of info.
  EXPECT_EQ(eictl::connectedCount(), 1U);
  info.disconnect();
  EXPECT_EQ(eictl::connectedCount(), 0U);
}

}  // namespace
}  // namespace vm::test
