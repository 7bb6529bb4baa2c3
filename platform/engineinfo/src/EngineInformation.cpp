// The engine-information stand-in: the process-wide item registry, value changes
// delivered on its own thread, and its test control.
#include "engineinfo/EngineInformation.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engineinfo_control/EngineInformationControl.h"

namespace com_zel::si::EngineInformation {
namespace {

using Observers = std::vector<IEngineInformationObserver*>;

// The process-wide engine information: the items by name, their observers
// and the one thread that delivers their updates. One mutex guards it all,
// so that detach can wait for a delivery without a second lock.
class Registry {
 public:
  std::vector<std::shared_ptr<EngineInformationItem>> connect() {
    std::lock_guard<std::mutex> guard(mMutex);
    ++mConnected;
    std::vector<std::shared_ptr<EngineInformationItem>> items;
    for (const auto& entry : mItems) {
      items.push_back(entry.second);
    }
    return items;
  }

  void disconnect(bool counted) {
    std::lock_guard<std::mutex> guard(mMutex);
    --mConnected;
    if (counted) {
      ++mDisconnects;
    }
  }

  void attach(const EngineInformationItem* item, IEngineInformationObserver* observer) {
    std::lock_guard<std::mutex> guard(mMutex);
    Observers& observers = mObservers[item];
    if (std::find(observers.begin(), observers.end(), observer) == observers.end()) {
      observers.push_back(observer);
    }
  }

  // Keeps the promise of the item's header: once this returns, no delivery
  // reaches the observer, and none is running in it unless the caller is
  // that delivery.
  void detach(const EngineInformationItem* item, IEngineInformationObserver* observer) {
    std::unique_lock<std::mutex> guard(mMutex);
    const auto found = mObservers.find(item);
    if (found != mObservers.end()) {
      Observers& observers = found->second;
      observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
    }
    // On the delivery thread the running delivery may be this observer's own update, and waiting
    // for it to end would block for good. Removing the observer above is all that can be done
    // here.
    if (std::this_thread::get_id() == mWorkerId) {
      return;
    }
    // Waits by observer, not by item, so a delivery to the same observer for another item is
    // waited for too. The wait releases the mutex, which the worker needs to clear mDelivering.
    mChanged.wait(guard, [this, observer] { return mDelivering != observer; });
  }

  // Observers are keyed by the item's address. Without this an item later created at the same
  // address would inherit the old one's observers.
  void forget(const EngineInformationItem* item) {
    std::lock_guard<std::mutex> guard(mMutex);
    mObservers.erase(item);
  }

  // An item's destructor takes the mutex, so no item is released while it is
  // held: the replaced one goes when this returns.
  void addItem(std::shared_ptr<EngineInformationItem> item) {
    std::lock_guard<std::mutex> guard(mMutex);
    const std::string name = item->registeredName();
    mItems[name].swap(item);
  }

  void changeValue(const std::string& name, int value, SetValueMethodEnum setValueMethod) {
    std::lock_guard<std::mutex> guard(mMutex);
    // Throws for an unknown name before anything is assigned, queued or started.
    const std::shared_ptr<EngineInformationItem> item = mItems.at(name);
    item->assign(value, setValueMethod);
    // The queue shares ownership, so an item replaced in the registry before its turn is still
    // alive when it is delivered. Two quick changes queue the item twice, and both deliveries may
    // read the second value.
    mQueue.push_back(item);
    if (!mWorker.joinable()) {
      // A reset leaves this set; a new worker that saw it would exit as soon as the queue ran
      // empty.
      mStopping = false;
      mWorker = std::thread([this] { deliverAll(); });
      // The new thread must take the mutex held here before it can deliver, so the id is in place
      // before an observer can call detach from its update.
      mWorkerId = mWorker.get_id();
    }
    mChanged.notify_all();
  }

  void setValueType(const std::string& name, EIValueType valueType) {
    std::lock_guard<std::mutex> guard(mMutex);
    mItems.at(name)->retype(valueType);
  }

  void waitForDeliveries() {
    std::unique_lock<std::mutex> guard(mMutex);
    // An empty queue is not enough, because the worker removes an item before delivering it; mBusy
    // covers that time. An observer must not wait here from its update, since mBusy stays set
    // until that update returns.
    mChanged.wait(guard, [this] { return mQueue.empty() && !mBusy; });
  }

  void reset() {
    std::unique_lock<std::mutex> guard(mMutex);
    mChanged.wait(guard, [this] { return mQueue.empty() && !mBusy; });
    // Moving the thread out leaves mWorker not joinable, which makes the next changeValue start a
    // fresh one.
    std::thread worker = std::move(mWorker);
    mStopping = true;
    mChanged.notify_all();
    // The worker needs the mutex to wake, see mStopping and leave, so joining with it held would
    // never end.
    guard.unlock();
    if (worker.joinable()) {
      worker.join();
    }
    guard.lock();
    // The system may reuse the id of a finished thread, and detach would then take an unrelated
    // thread for the worker and skip its wait.
    mWorkerId = std::thread::id();
    std::map<std::string, std::shared_ptr<EngineInformationItem>> released;
    released.swap(mItems);
    mErrors.clear();
    // mConnected is left alone: connections still open lower it later, and from 0 the unsigned
    // count would wrap round.
    mDisconnects = 0;
    guard.unlock();
  }

  std::vector<std::string> errors() {
    std::lock_guard<std::mutex> guard(mMutex);
    return mErrors;
  }

  Observers observersOf(const std::string& name) {
    std::lock_guard<std::mutex> guard(mMutex);
    const auto item = mItems.find(name);
    if (item == mItems.end()) {
      return {};
    }
    const auto observers = mObservers.find(item->second.get());
    return observers == mObservers.end() ? Observers() : observers->second;
  }

  std::size_t connectedCount() {
    std::lock_guard<std::mutex> guard(mMutex);
    return mConnected;
  }

  std::size_t disconnectCount() {
    std::lock_guard<std::mutex> guard(mMutex);
    return mDisconnects;
  }

 private:
  void deliverAll() {
    std::unique_lock<std::mutex> guard(mMutex);
    while (true) {
      mChanged.wait(guard, [this] { return mStopping || !mQueue.empty(); });
      // Stopping ends the loop only once the queue is empty, so updates already queued are still
      // delivered.
      if (mQueue.empty()) {
        return;
      }
      std::shared_ptr<EngineInformationItem> item = mQueue.front();
      mQueue.pop_front();
      mBusy = true;
      deliver(guard, *item);
      mBusy = false;
      mChanged.notify_all();
      // This may be the last reference to the item, and its destructor locks the same mutex
      // through forget.
      guard.unlock();
      item.reset();
      guard.lock();
    }
  }

  // Calls each observer attached when the delivery starts and still attached
  // when its turn comes, with the mutex released.
  void deliver(std::unique_lock<std::mutex>& guard, const EngineInformationItem& item) {
    // A copy, because observers may attach or detach while the mutex is released during a call.
    // One attached meanwhile is first called in a later delivery.
    const Observers snapshot = mObservers[&item];
    for (IEngineInformationObserver* observer : snapshot) {
      // Looked up again for each observer: with A and B in the snapshot, if A's update detaches B,
      // B is skipped.
      const Observers& current = mObservers[&item];
      if (std::find(current.begin(), current.end(), observer) == current.end()) {
        continue;
      }
      mDelivering = observer;
      guard.unlock();
      const std::string error = callObserver(*observer, item);
      guard.lock();
      mDelivering = nullptr;
      if (!error.empty()) {
        mErrors.push_back(item.registeredName() + ": " + error);
      }
      // Wakes a detach waiting for this observer without making it wait for the rest of the
      // snapshot.
      mChanged.notify_all();
    }
  }

  static std::string callObserver(IEngineInformationObserver& observer,
                                  const EngineInformationItem& item) {
    // An exception leaving the thread function would end the process, so it is turned into text
    // for the error list.
    try {
      observer.update(item);
      return "";
    } catch (const std::exception& error) {
      return error.what();
    } catch (...) {
      return "unknown error";
    }
  }

  std::mutex mMutex;
  std::condition_variable mChanged;
  std::map<std::string, std::shared_ptr<EngineInformationItem>> mItems;
  std::map<const EngineInformationItem*, Observers> mObservers;
  std::deque<std::shared_ptr<EngineInformationItem>> mQueue;
  std::thread mWorker;
  std::thread::id mWorkerId;
  bool mStopping = false;
  bool mBusy = false;
  IEngineInformationObserver* mDelivering = nullptr;
  std::vector<std::string> mErrors;
  std::size_t mConnected = 0;
  std::size_t mDisconnects = 0;
};

Registry& registry() {
  static Registry* instance = new Registry;  // never destroyed: items may outlive static data
  return *instance;
}

// The count of the public operations a caller can see fail, and the armed
// fault: the absolute number of the call that raises, 0 for none. detach and
// disconnect are what a destructor calls; they are neither counted nor faulted.
std::atomic<std::uint64_t> gCalls{0};
std::atomic<std::uint64_t> gFailAt{0};
// A detach or a disconnect armed to fail (failNextDetach, failNextDisconnect),
// apart from the counted calls.
std::atomic<bool> gFailNextDetach{false};
std::atomic<bool> gFailNextDisconnect{false};

// The log of those calls, kept only while logging is on. A call costs the
// count and one load unless logging is on or a fault is armed.
std::atomic<bool> gLogging{false};
std::atomic<bool> gWatching{false};

struct CallLines {
  std::mutex mutex;
  std::vector<std::string> lines;
};

CallLines& callLines() {
  static CallLines* lines = new CallLines;  // never destroyed, as the registry
  return *lines;
}

void updateWatching() { gWatching.store(gLogging.load() || gFailAt.load() != 0); }

void recordWatched(const char* operation, const std::string& name, std::uint64_t call) {
  if (gLogging.load()) {
    CallLines& log = callLines();
    const std::lock_guard<std::mutex> guard(log.mutex);
    log.lines.push_back(std::string(operation) + "(" + name + ")");
  }
  std::uint64_t armed = call;
  if (gFailAt.load() == call && gFailAt.compare_exchange_strong(armed, 0)) {
    updateWatching();
    throw EngineInformationError(std::string("engine information fault injected at ") + operation +
                                 (name.empty() ? "" : "(" + name + ")"));
  }
}

void record(const char* operation, const std::string& name = "") {
  const std::uint64_t call = ++gCalls;
  if (gWatching.load(std::memory_order_relaxed)) {
    recordWatched(operation, name, call);
  }
}

}  // namespace

EngineInformationItem::EngineInformationItem(std::string name, int value, EIValueType valueType,
                                             SetValueMethodEnum setValueMethod)
    : mName(std::move(name)),
      mValue(value),
      mValueType(valueType),
      mSetValueMethod(setValueMethod) {}

EngineInformationItem::~EngineInformationItem() { registry().forget(this); }

void EngineInformationItem::attach(IEngineInformationObserver* observer) {
  record("attach", mName);
  registry().attach(this, observer);
}

void EngineInformationItem::detach(IEngineInformationObserver* observer) {
  if (gFailNextDetach.exchange(false)) {
    throw EngineInformationError("engine information fault injected at detach(" + mName + ")");
  }
  registry().detach(this, observer);
}

std::string EngineInformationItem::getName() const {
  record("getName", mName);
  return mName;
}

const std::string& EngineInformationItem::registeredName() const { return mName; }

int EngineInformationItem::getValue() const {
  record("getValue", mName);
  std::lock_guard<std::mutex> guard(mMutex);
  return mValue;
}

EIValueType EngineInformationItem::getValueType() const {
  record("getValueType", mName);
  std::lock_guard<std::mutex> guard(mMutex);
  return mValueType;
}

SetValueMethodEnum EngineInformationItem::getSetValueMethod() const {
  record("getSetValueMethod", mName);
  std::lock_guard<std::mutex> guard(mMutex);
  return mSetValueMethod;
}

// Called with the registry mutex held, so the order is registry first, then item. Code holding an
// item's mutex must not call into the registry.
void EngineInformationItem::assign(int value, SetValueMethodEnum setValueMethod) {
  std::lock_guard<std::mutex> guard(mMutex);
  mValue = value;
  mSetValueMethod = setValueMethod;
}

void EngineInformationItem::retype(EIValueType valueType) {
  std::lock_guard<std::mutex> guard(mMutex);
  mValueType = valueType;
}

namespace {

// The fault comes before the connection is made, so a failed construction
// leaves no connection behind.
std::vector<std::shared_ptr<EngineInformationItem>> connected() {
  record("EngineInformation");
  return registry().connect();
}

}  // namespace

// The shared pointers are fetched first and keep alive the items that the map refers to by plain
// pointer.
EngineInformation::EngineInformation() : mKeptItems(connected()), mItems(), mConnected(true) {
  for (const auto& item : mKeptItems) {
    mItems[item->registeredName()] = item.get();
  }
}

EngineInformation::~EngineInformation() {
  if (mConnected) {
    // Skipped after disconnect, which has already lowered the count. The false keeps destruction
    // out of the number of explicit disconnects.
    registry().disconnect(false);
  }
}

const std::map<std::string, EngineInformationItem*>&
EngineInformation::getAllEngineInformationItems() const {
  record("getAllEngineInformationItems");
  return mItems;
}

void EngineInformation::disconnect() {
  if (!mConnected) {
    return;
  }
  if (gFailNextDisconnect.exchange(false)) {
    throw EngineInformationError("engine information fault injected at disconnect()");
  }
  mConnected = false;
  mItems.clear();
  registry().disconnect(true);
}

namespace control {

void reset() {
  registry().reset();
  gFailAt.store(0);
  gFailNextDetach.store(false);
  gFailNextDisconnect.store(false);
  gCalls.store(0);
  updateWatching();
}

void addItem(const std::string& name, int value, EIValueType valueType,
             SetValueMethodEnum setValueMethod) {
  registry().addItem(
      std::make_shared<EngineInformationItem>(name, value, valueType, setValueMethod));
}

void changeValue(const std::string& name, int value, SetValueMethodEnum setValueMethod) {
  registry().changeValue(name, value, setValueMethod);
}

void setValueType(const std::string& name, EIValueType valueType) {
  registry().setValueType(name, valueType);
}

void waitForDeliveries() { registry().waitForDeliveries(); }

std::vector<std::string> deliveryErrors() { return registry().errors(); }

std::size_t observerCount(const std::string& name) { return registry().observersOf(name).size(); }

std::vector<IEngineInformationObserver*> observersOf(const std::string& name) {
  return registry().observersOf(name);
}

std::size_t connectedCount() { return registry().connectedCount(); }

std::size_t disconnectCount() { return registry().disconnectCount(); }

std::uint64_t callCount() { return gCalls.load(); }

void failNextDetach() { gFailNextDetach.store(true); }

void failNextDisconnect() { gFailNextDisconnect.store(true); }

void failAtCall(std::uint64_t k) {
  gFailAt.store(k == 0 ? 0 : gCalls.load() + k);
  updateWatching();
}

void setCallLogging(bool on) {
  gLogging.store(on);
  updateWatching();
}

std::vector<std::string> takeCallLog() {
  CallLines& log = callLines();
  const std::lock_guard<std::mutex> guard(log.mutex);
  std::vector<std::string> taken;
  taken.swap(log.lines);
  return taken;
}

}  // namespace control
}  // namespace com_zel::si::EngineInformation
