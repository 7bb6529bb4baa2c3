// The persistence stand-in's subscriptions and its one delivery thread.
#include "Notifier.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "Model.h"

namespace zel::ctlrsvc::persistlib::detail {
namespace {

#if !defined(_WIN32)
// Stops and joins the delivery thread during static destruction, before the
// statics made earlier than the thread (the ones a handler may rely on) are gone.
// Not on Windows: there a DLL's statics are destroyed after ExitProcess has
// ended every other thread, so no handler can run any more, and waking the
// ended thread's condition variable would wait for it forever.
struct DeliveryThreadOwner {
  ~DeliveryThreadOwner() { Notifier::instance().stop(); }
};
#endif

std::string describeFailure(const iface::persisti::NotifyAttributeData& data,
                            const std::string& error) {
  return resourceTypeText(data.getResourceType()) + " " + ToString(data.getId()) + ": " + error;
}

std::string callHandler(iface::persisti::INotifyAttribute& handler,
                        const iface::persisti::NotifyAttributeData& data) {
  try {
    handler.attributeChanged(data);
  } catch (const std::exception& error) {
    return describeFailure(data, error.what());
  } catch (...) {
    return describeFailure(data, "unknown exception");
  }
  return {};
}

}  // namespace

Notifier& Notifier::instance() {
  static Notifier* notifier = new Notifier;  // see the class comment
  return *notifier;
}

void Notifier::subscribe(std::uint64_t node, const Handler& handler) {
  std::lock_guard<std::mutex> lock(mMutex);
  const bool present = std::any_of(
      mSubscriptions.begin(), mSubscriptions.end(),
      [&](const Subscription& entry) { return entry.node == node && entry.handler == handler; });
  if (present) {
    return;
  }
  mSubscriptions.push_back({mNextId++, node, handler});
  mSubscriptionCount.store(mSubscriptions.size());
}

void Notifier::unsubscribe(std::uint64_t node, const Handler& handler) {
  std::vector<Subscription> removed;  // released after the lock: a handler's destructor may call in
  std::unique_lock<std::mutex> lock(mMutex);
  const auto kept = std::stable_partition(
      mSubscriptions.begin(), mSubscriptions.end(),
      [&](const Subscription& entry) { return entry.node != node || entry.handler != handler; });
  std::move(kept, mSubscriptions.end(), std::back_inserter(removed));
  mSubscriptions.erase(kept, mSubscriptions.end());
  mSubscriptionCount.store(mSubscriptions.size());
  waitForRunningLocked(removed, lock);
  lock.unlock();
}

void Notifier::dropAll() {
  std::vector<Subscription> removed;
  std::deque<Pending> dropped;
  std::unique_lock<std::mutex> lock(mMutex);
  removed.swap(mSubscriptions);
  dropped.swap(mQueue);
  mSubscriptionCount.store(0);
  waitForRunningLocked(removed, lock);
  lock.unlock();
}

void Notifier::waitForRunningLocked(const std::vector<Subscription>& removed,
                                    std::unique_lock<std::mutex>& lock) {
  if (onDeliveryThreadLocked()) {
    return;
  }
  mIdle.wait(lock, [&] {
    return std::none_of(removed.begin(), removed.end(),
                        [this](const Subscription& entry) { return entry.id == mRunning; });
  });
}

void Notifier::queue(std::uint64_t node, iface::persisti::NotifyAttributeData data) {
  if (mSubscriptionCount.load() == 0) {
    return;
  }
  std::lock_guard<std::mutex> lock(mMutex);
  const bool subscribed =
      std::any_of(mSubscriptions.begin(), mSubscriptions.end(),
                  [&](const Subscription& entry) { return entry.node == node; });
  if (!subscribed || mStopping) {
    return;
  }
  mQueue.push_back({node, std::move(data)});
  startThreadLocked();
  mWork.notify_one();
}

void Notifier::startThreadLocked() {
  if (mThread.joinable()) {
    return;
  }
#if !defined(_WIN32)
  static DeliveryThreadOwner owner;
#endif
  mThread = std::thread([this] { run(); });
  mThreadId = mThread.get_id();
}

void Notifier::run() {
  while (deliverNext()) {
  }
}

bool Notifier::deliverNext() {
  std::vector<std::uint64_t> targets;
  std::unique_lock<std::mutex> lock(mMutex);
  mWork.wait(lock, [this] { return mStopping || !mQueue.empty(); });
  if (mStopping) {
    return false;
  }
  const Pending next = std::move(mQueue.front());
  mQueue.pop_front();
  for (const Subscription& entry : mSubscriptions) {
    if (entry.node == next.node) {
      targets.push_back(entry.id);
    }
  }
  mDelivering = true;
  deliverTo(targets, next.data, lock);
  mDelivering = false;
  mIdle.notify_all();
  lock.unlock();
  return true;
}

// The snapshot holds subscription numbers only, and the handler is held only
// while it is being called: once unsubscribe has returned, this thread keeps
// no reference to the handler, whose code may be unloaded from then on.
void Notifier::deliverTo(const std::vector<std::uint64_t>& targets,
                         const iface::persisti::NotifyAttributeData& data,
                         std::unique_lock<std::mutex>& lock) {
  for (const std::uint64_t target : targets) {
    if (mStopping) {
      return;
    }
    // Unsubscribed since the snapshot: its unsubscribe may already have returned.
    Handler handler = handlerLocked(target);
    if (!handler) {
      continue;
    }
    mRunning = target;
    lock.unlock();
    std::string error = callHandler(*handler, data);
    // This may be the last reference: it goes while unsubscribe still waits.
    handler.reset();
    lock.lock();
    mRunning = 0;
    if (!error.empty()) {
      mErrors.push_back(std::move(error));
    }
    mIdle.notify_all();
  }
}

Notifier::Handler Notifier::handlerLocked(std::uint64_t id) const {
  const auto found = std::find_if(mSubscriptions.begin(), mSubscriptions.end(),
                                  [id](const Subscription& entry) { return entry.id == id; });
  return found == mSubscriptions.end() ? nullptr : found->handler;
}

bool Notifier::onDeliveryThreadLocked() const {
  return mThread.joinable() && std::this_thread::get_id() == mThreadId;
}

void Notifier::waitUntilIdle() {
  std::unique_lock<std::mutex> lock(mMutex);
  if (onDeliveryThreadLocked()) {
    return;
  }
  mIdle.wait(lock, [this] { return mStopping || (mQueue.empty() && !mDelivering); });
}

std::vector<std::string> Notifier::errors() {
  std::lock_guard<std::mutex> lock(mMutex);
  return mErrors;
}

void Notifier::clearErrors() {
  std::lock_guard<std::mutex> lock(mMutex);
  mErrors.clear();
}

std::size_t Notifier::subscriptionCount() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mSubscriptions.size();
}

std::vector<Notifier::Handler> Notifier::subscribersOf(std::uint64_t node) const {
  std::lock_guard<std::mutex> lock(mMutex);
  std::vector<Handler> handlers;
  for (const Subscription& entry : mSubscriptions) {
    if (entry.node == node) {
      handlers.push_back(entry.handler);
    }
  }
  return handlers;
}

void Notifier::stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStopping = true;
    thread = std::move(mThread);
  }
  mWork.notify_all();
  mIdle.notify_all();
  if (!thread.joinable()) {
    return;
  }
  // exit() called from within a handler: the thread cannot join itself.
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();
    return;
  }
  thread.join();
}

}  // namespace zel::ctlrsvc::persistlib::detail
