// The persistence stand-in's change notifications: what reaches the subscribers,
// handler errors, and unsubscribing while a delivery runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "StandIns.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"

namespace vm::test {
namespace {

using zel::ctlrsvc::persistlib::AttributeItemByPath;
using zel::ctlrsvc::persistlib::PersistError;
using zel::ctlrsvc::persistlib::Resource;
using zel::iface::persisti::INotifyAttribute;
using zel::iface::persisti::NotifyAttributeData;
namespace control = zel::ctlrsvc::persistlib::control;

// These numbers come back as the first element of the expected changes: 165 for the settings, 17
// for the sheet.
constexpr RemResourceTypeID kPrintEngine{8};
constexpr RemResourceTypeID kSheet{17};
constexpr RemResourceTypeID kEngineSettings{165};

using Change = std::tuple<int, int, int, std::string>;  // resource type, id, integer, text

class RecordingHandler : public INotifyAttribute {
 public:
  void attributeChanged(const NotifyAttributeData& data) override {
    std::lock_guard<std::mutex> lock(mMutex);
    // Copies the fields out, so nothing refers to data once the call is over.
    mChanges.emplace_back(data.getResourceType(), data.getId(), data.getIntValue(), data.getText());
  }

  // Returns a copy taken under the lock, as the delivery thread may be appending at the same time.
  std::vector<Change> changes() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mChanges;
  }

 private:
  std::mutex mMutex;
  std::vector<Change> mChanges;
};

class ThrowingHandler : public INotifyAttribute {
 public:
  // Throws on each delivery, so the number of recorded errors equals the number of changes
  // written.
  void attributeChanged(const NotifyAttributeData&) override {
    throw std::runtime_error("handler refused");
  }
};

// Blocks in its first delivery until released.
class BlockingHandler : public INotifyAttribute {
 public:
  void attributeChanged(const NotifyAttributeData&) override {
    ++mCalls;
    // Later calls must pass straight through: setting the promise or taking its future a second
    // time would throw.
    if (mCalls == 1) {
      mEntered.set_value();
      mRelease.get_future().wait();
    }
    // Comes last, so a thread that reads true knows the first delivery has got past its wait.
    mFinished = true;
  }

  std::promise<void> mEntered;
  std::promise<void> mRelease;
  std::atomic<int> mCalls{0};
  std::atomic<bool> mFinished{false};
};

// Unsubscribes itself from within its first delivery.
class SelfRemovingHandler : public INotifyAttribute,
                            public std::enable_shared_from_this<SelfRemovingHandler> {
 public:
  // Keeps its own copy of the handle, which it needs to unsubscribe from inside the callback.
  explicit SelfRemovingHandler(const Resource& resource) : mResource(resource) {}

  void attributeChanged(const NotifyAttributeData&) override {
    ++mCalls;
    // shared_from_this requires that a shared_ptr owns the handler, hence make_shared in the test.
    // The call runs on the delivery thread, so an unsubscribe that waited for the delivery would
    // wait for itself.
    mResource.unsubscribeAttributeChanged(shared_from_this());
  }

  Resource mResource;
  std::atomic<int> mCalls{0};
};

class PersistNotifyTest : public StandInTest {
 protected:
  // Builds root, print engine, settings and sheet, each below the one before. The concurrent test
  // finds the settings through that path.
  void SetUp() override {
    StandInTest::SetUp();
    Resource root = Resource::getRoot();
    Resource engine = control::addChild(root, kPrintEngine);
    mSettings = control::addChild(engine, kEngineSettings);
    mSheet = control::addChild(mSettings, kSheet);
    // setAttribute raises for an attribute that does not exist, so the ones the tests write are
    // created here, before anyone has subscribed.
    control::putAttribute(mSettings, ATTR_SET_SHIFTING_OFFSET, control::integerValue(5));
    control::putAttribute(mSettings, ATTR_IN_USE, control::booleanValue(false));
    control::putAttribute(mSheet, ATTR_WEIGHT, control::integerValue(80));
  }

  // Keeps integer and text in step, such as 7 and "7"; the concurrent readers use that agreement
  // to detect a torn value.
  void write(int value) {
    mSettings.setAttribute(ATTR_SET_SHIFTING_OFFSET,
                           RemAttributeValue::stored(0, value, std::to_string(value)), false);
  }

  Resource mSettings;
  Resource mSheet;
};

TEST_F(PersistNotifyTest, EveryWriteNotifiesTheSubscribersOfItsResourceInOrder) {
  const auto settingsHandler = std::make_shared<RecordingHandler>();
  const auto sheetHandler = std::make_shared<RecordingHandler>();
  mSettings.subscribeAttributeChanged(settingsHandler);
  // Subscribing the same handler again adds nothing: the changes below appear once, and the final
  // count is 2, one for the settings and one for the sheet.
  mSettings.subscribeAttributeChanged(settingsHandler);
  mSheet.subscribeAttributeChanged(sheetHandler);

  write(7);
  // Writing the value already stored still notifies, so two equal entries are expected.
  write(7);
  mSettings.setBoolAttribute(ATTR_IN_USE, true, false);
  mSettings.setStdWStringAttribute(ATTR_SET_SHIFTING_OFFSET, L"12", false);
  mSettings.addAttribute(ATTR_WIDTH, RemAttributeValue::stored(0, 4, "4"), 8, false, false);
  // The integer is taken from the leading digits, so "30cm" is delivered with 30.
  control::writeAttribute(mSettings, ATTR_LENGTH, control::textValue("30cm"));
  // putAttribute changes the model without notifying; the value 1 is absent from the expected
  // list.
  control::putAttribute(mSettings, ATTR_LENGTH, control::integerValue(1));
  std::vector<AttributeItemByPath> items;
  Resource::addMultipleSetAttributeByPath(items, "RES_SHEET/ATTR_WEIGHT", 90);
  Resource::addMultipleSetAttributeByPath(items, "ATTR_SET_SHIFTING_OFFSET", std::string("3"));
  // Collects the batch without applying it. The two notifications come from update, and each goes
  // to the subscribers of the resource it changes: 90 to the sheet's handler, 3 to the settings'
  // handler.
  mSettings.setMultipleAttributesByPath(items, false);
  mSettings.update();
  control::waitForNotifications();

  EXPECT_EQ(settingsHandler->changes(), (std::vector<Change>{
                                            {165, ATTR_SET_SHIFTING_OFFSET, 7, "7"},
                                            {165, ATTR_SET_SHIFTING_OFFSET, 7, "7"},
                                            {165, ATTR_IN_USE, 1, "true"},
                                            {165, ATTR_SET_SHIFTING_OFFSET, 12, "12"},
                                            {165, ATTR_WIDTH, 4, "4"},
                                            {165, ATTR_LENGTH, 30, "30cm"},
                                            {165, ATTR_SET_SHIFTING_OFFSET, 3, "3"},
                                        }));
  EXPECT_EQ(sheetHandler->changes(), (std::vector<Change>{{17, ATTR_WEIGHT, 90, "90"}}));
  // Three subscribe calls were made, but one was a repeat.
  EXPECT_EQ(control::subscriptionCount(), 2u);
}

TEST_F(PersistNotifyTest, WaitForNotificationsReturnsOnceAllAreDelivered) {
  const auto handler = std::make_shared<RecordingHandler>();
  mSettings.subscribeAttributeChanged(handler);
  for (int value = 0; value < 300; ++value) {
    write(value);
  }
  control::waitForNotifications();
  const auto changes = handler->changes();
  ASSERT_EQ(changes.size(), 300u);
  // Element 2 of a change is its integer; the last value written, 299, must also be the last
  // delivered.
  EXPECT_EQ(std::get<2>(changes.back()), 299);
}

TEST_F(PersistNotifyTest, HandlerErrorsAreRecordedAndDeliveryGoesOn) {
  const auto thrower = std::make_shared<ThrowingHandler>();
  const auto recorder = std::make_shared<RecordingHandler>();
  // The thrower is subscribed first, so the recorder's two changes show that an exception stops
  // neither the later subscriber nor the next change.
  mSettings.subscribeAttributeChanged(thrower);
  mSettings.subscribeAttributeChanged(recorder);
  write(1);
  write(2);
  control::waitForNotifications();

  EXPECT_EQ(recorder->changes().size(), 2u);
  const auto errors = control::notificationErrors();
  // One error for each of the two writes, carrying both the exception's text and the name of the
  // attribute.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("handler refused"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("ATTR_SET_SHIFTING_OFFSET"), std::string::npos) << errors[0];
}

TEST_F(PersistNotifyTest, UnsubscribeWaitsForTheDeliveryUnderWay) {
  const auto handler = std::make_shared<BlockingHandler>();
  mSettings.subscribeAttributeChanged(handler);
  write(1);
  // The handler is now blocked inside its delivery, so the unsubscribe below meets one under way.
  handler->mEntered.get_future().wait();

  std::atomic<bool> finishedWhenReturned{false};
  std::thread unsubscriber([&] {
    // The thread works on its own copy of the handle instead of sharing the fixture's.
    Resource settings = mSettings;
    settings.unsubscribeAttributeChanged(handler);
    finishedWhenReturned = handler->mFinished.load();
  });
  // The subscription is gone before unsubscribe starts waiting; give it the
  // chance to return early, which it must not take.
  for (int spin = 0; spin < 100000 && control::subscriptionCount() != 0; ++spin) {
    // The bounded number of rounds keeps the test from hanging if the count never falls.
    std::this_thread::yield();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Has to precede the join: the unsubscriber waits for the handler, which waits for this promise.
  handler->mRelease.set_value();
  unsubscriber.join();

  EXPECT_TRUE(finishedWhenReturned);
  write(2);
  control::waitForNotifications();
  // Still 1: the second write found no subscriber.
  EXPECT_EQ(handler->mCalls, 1);
}

// A subscriber whose code is unloaded once it has unsubscribed (a module
// library) must not be released later by the delivery thread: while the same
// delivery goes on to the next subscriber, it holds no reference to the first.
TEST_F(PersistNotifyTest, AfterUnsubscribeReturnsTheDeliveryHoldsNoReferenceToTheHandler) {
  const auto first = std::make_shared<BlockingHandler>();
  // Blocks too, which holds the same delivery open at a point where the first handler is already
  // done with.
  const auto second = std::make_shared<BlockingHandler>();
  mSettings.subscribeAttributeChanged(first);
  mSettings.subscribeAttributeChanged(second);
  write(1);
  first->mEntered.get_future().wait();

  std::thread unsubscriber([&] {
    Resource settings = mSettings;
    settings.unsubscribeAttributeChanged(first);
  });
  // Waits for the count to fall from 2 to 1, so that the first handler is unsubscribed while its
  // call is still running and not afterwards.
  for (int spin = 0; spin < 100000 && control::subscriptionCount() != 1; ++spin) {
    std::this_thread::yield();
  }
  first->mRelease.set_value();
  unsubscriber.join();
  second->mEntered.get_future().wait();

  // The unsubscriber captured the pointer by reference and has ended, so a count of 2 could only
  // mean that the delivery or the subscription list still holds the handler.
  EXPECT_EQ(first.use_count(), 1);
  // Without this release the wait below would never end.
  second->mRelease.set_value();
  control::waitForNotifications();
}

TEST_F(PersistNotifyTest, UnsubscribeFromWithinTheDeliveryDoesNotWait) {
  const auto handler = std::make_shared<SelfRemovingHandler>(mSettings);
  mSettings.subscribeAttributeChanged(handler);
  write(1);
  // May be queued before the first delivery has run; the handler must still be called just once.
  write(2);
  control::waitForNotifications();
  EXPECT_EQ(handler->mCalls, 1);
  EXPECT_EQ(control::subscriptionCount(), 0u);
}

// A handler unsubscribed while an earlier subscriber of the same change is
// being called is not called for that change.
TEST_F(PersistNotifyTest, HandlerUnsubscribedDuringADeliveryIsSkipped) {
  const auto first = std::make_shared<BlockingHandler>();
  const auto second = std::make_shared<RecordingHandler>();
  // Subscribed first so that it is called first: while it blocks, the change has not yet reached
  // the second handler.
  mSettings.subscribeAttributeChanged(first);
  mSettings.subscribeAttributeChanged(second);
  write(1);
  first->mEntered.get_future().wait();
  // Has to return although the delivery is still inside the first handler. The release comes
  // afterwards, so waiting for the whole delivery would hang here.
  mSettings.unsubscribeAttributeChanged(second);
  first->mRelease.set_value();
  control::waitForNotifications();
  EXPECT_TRUE(second->changes().empty());
}

// Writers race the unsubscribe; no call may start after it has returned.
TEST_F(PersistNotifyTest, NoDeliveryAfterUnsubscribeReturns) {
  struct Watcher : INotifyAttribute {
    void attributeChanged(const NotifyAttributeData&) override {
      ++mCalls;
      // The flag is set after unsubscribe has returned, so a call that finds it set began or went
      // on too late.
      if (mUnsubscribed) {
        ++mLateCalls;
      }
    }
    std::atomic<bool> mUnsubscribed{false};
    std::atomic<int> mCalls{0};
    std::atomic<int> mLateCalls{0};
  };
  for (int round = 0; round < 20; ++round) {
    // A new watcher for each round, because the flag of the previous one stays set.
    const auto watcher = std::make_shared<Watcher>();
    mSettings.subscribeAttributeChanged(watcher);
    std::thread writer([this] {
      Resource settings = mSettings;
      for (int value = 0; value < 200; ++value) {
        settings.setAttribute(ATTR_SET_SHIFTING_OFFSET, RemAttributeValue::stored(0, value, "v"),
                              false);
      }
    });
    // Lets deliveries get going so that the unsubscribe races with live ones; if none comes within
    // the bound, the round simply goes on.
    for (int spin = 0; spin < 100000 && watcher->mCalls == 0; ++spin) {
      std::this_thread::yield();
    }
    mSettings.unsubscribeAttributeChanged(watcher);
    watcher->mUnsubscribed = true;
    writer.join();
    // Once the writer has ended and the queue is empty, no further call can come, and the late
    // count is final.
    control::waitForNotifications();
    EXPECT_EQ(watcher->mLateCalls, 0) << "round " << round;
  }
}

TEST_F(PersistNotifyTest, UnsubscribingAResourceThatLeftTheModelStillDropsIt) {
  const auto handler = std::make_shared<RecordingHandler>();
  mSheet.subscribeAttributeChanged(handler);
  // The handle is stale from here on. Other operations raise PersistError through such a handle,
  // but unsubscribing has to work so that the subscription can be dropped.
  control::removeChild(mSettings, mSheet);
  EXPECT_NO_THROW(mSheet.unsubscribeAttributeChanged(handler));
  EXPECT_EQ(control::subscriptionCount(), 0u);
}

TEST_F(PersistNotifyTest, ResetDropsSubscriptions) {
  const auto handler = std::make_shared<RecordingHandler>();
  mSettings.subscribeAttributeChanged(handler);
  control::resetModel();
  EXPECT_EQ(control::subscriptionCount(), 0u);
  // A default-constructed handle names no resource, so there is nothing to subscribe to.
  EXPECT_THROW(Resource().subscribeAttributeChanged(handler), PersistError);
}

// Readers see every value whole while writers change it and other writers
// reshape the tree next to it.
TEST_F(PersistNotifyTest, ConcurrentReadersAndWritersSeeConsistentValues) {
  const auto handler = std::make_shared<RecordingHandler>();
  mSettings.subscribeAttributeChanged(handler);
  constexpr int kOperations = 1000;
  std::atomic<int> torn{0};
  std::atomic<int> missing{0};
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int reader = 0; reader < 4; ++reader) {
    threads.emplace_back([&] {
      for (int i = 0; i < kOperations; ++i) {
        bool found = false;
        Resource settings =
            Resource::getResourceByPath("RES_PRINT_ENGINE/RES_ENGINE_SETTINGS", found);
        // The settings resource itself is never removed, only a child below it, so a failed
        // look-up would mean that a reader saw the tree half changed.
        if (!found) {
          ++missing;
          continue;
        }
        // Integer and text come from one call and must belong to the same write: 1042 goes with
        // "1042".
        const RemAttributeValue value = settings.getAttribute(ATTR_SET_SHIFTING_OFFSET, false);
        if (value.getText() != std::to_string(value.getIntValue())) {
          ++torn;
        }
      }
    });
  }
  for (int writer = 0; writer < 2; ++writer) {
    threads.emplace_back([&, writer] {
      Resource settings = mSettings;
      for (int i = 0; i < kOperations; ++i) {
        // The writers use separate ranges, 0 to 999 and 1000 to 1999, so a mixture of two writes
        // would show.
        const int value = writer * kOperations + i;
        settings.setAttribute(ATTR_SET_SHIFTING_OFFSET,
                              RemAttributeValue::stored(0, value, std::to_string(value)), false);
      }
    });
  }
  threads.emplace_back([&] {
    Resource settings = mSettings;
    for (int i = 0; i < kOperations / 4; ++i) {
      Resource child = control::addChild(settings, RemResourceTypeID{11});
      for (auto it = settings.begin(), end = settings.end(); it != end; ++it) {
        // This thread alone adds and removes children, so none of those walked can vanish
        // meanwhile. A PersistError here would leave the thread function and end the program.
        it->hasAttribute(ATTR_ID);
      }
      control::removeChild(settings, child);
    }
  });
  for (auto& thread : threads) {
    thread.join();
  }
  control::waitForNotifications();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(missing, 0);
  // Two writers with 1000 writes each give 2000 changes; adding and removing children notifies
  // nobody.
  EXPECT_EQ(handler->changes().size(), 2u * kOperations);
}

}  // namespace
}  // namespace vm::test
