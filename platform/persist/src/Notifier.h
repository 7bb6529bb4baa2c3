#pragma once

// The persistence stand-in's subscriptions and the one thread that delivers
// their notifications in order.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "persisti/INotifyAttribute.h"

namespace zel::ctlrsvc::persistlib::detail {

// The subscriptions and the one delivery thread of the process. Notifications
// are delivered in the order they were queued. The thread starts with the
// first notification and is stopped and joined during static destruction
// (by an owner object made when it starts; on Windows the end of the process
// ends it before any static is destroyed); the state itself is never
// destroyed, so handles and subscribers destroyed later still find it.
class Notifier {
 public:
  using Handler = std::shared_ptr<iface::persisti::INotifyAttribute>;

  static Notifier& instance();

  // Nodes are named by their serials, which stay valid after a node has left
  // the model. Subscribing a handler that is already subscribed to that node
  // does nothing.
  void subscribe(std::uint64_t node, const Handler& handler);
  // Returns once the handler is no longer called for that node: a delivery to
  // it under way on another thread has finished. Called on the delivery
  // thread, it does not wait.
  void unsubscribe(std::uint64_t node, const Handler& handler);
  // Drops every subscription and every queued notification, waiting as
  // unsubscribe does.
  void dropAll();

  // Queues a change for the subscribers of the node; nothing when it has none.
  void queue(std::uint64_t node, iface::persisti::NotifyAttributeData data);

  // Returns once the queue is empty and nothing is being delivered. On the
  // delivery thread it returns at once.
  void waitUntilIdle();

  std::vector<std::string> errors();
  void clearErrors();
  std::size_t subscriptionCount() const;
  // The handlers subscribed to the node, in the order they subscribed.
  std::vector<Handler> subscribersOf(std::uint64_t node) const;

  // Ends the delivery thread after the call under way; later notifications
  // are dropped.
  void stop();

 private:
  struct Subscription {
    std::uint64_t id;
    std::uint64_t node;
    Handler handler;
  };
  struct Pending {
    std::uint64_t node;
    iface::persisti::NotifyAttributeData data;
  };

  Notifier() = default;

  void startThreadLocked();
  void run();
  bool deliverNext();
  void deliverTo(const std::vector<std::uint64_t>& targets,
                 const iface::persisti::NotifyAttributeData& data,
                 std::unique_lock<std::mutex>& lock);
  // The handler of a subscription, or null when it has been unsubscribed.
  Handler handlerLocked(std::uint64_t id) const;
  bool onDeliveryThreadLocked() const;
  void waitForRunningLocked(const std::vector<Subscription>& removed,
                            std::unique_lock<std::mutex>& lock);

  mutable std::mutex mMutex;
  std::condition_variable mWork;
  std::condition_variable mIdle;
  std::deque<Pending> mQueue;
  std::vector<Subscription> mSubscriptions;
  std::atomic<std::size_t> mSubscriptionCount{0};
  std::uint64_t mNextId = 1;
  std::uint64_t mRunning = 0;  // the subscription whose handler is being called; 0: none
  bool mDelivering = false;
  bool mStopping = false;
  std::thread mThread;
  std::thread::id mThreadId;
  std::vector<std::string> mErrors;
};

}  // namespace zel::ctlrsvc::persistlib::detail
