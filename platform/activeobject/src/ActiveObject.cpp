// The active-object stand-in: the named active objects with their re-entrant
// lock, and its test control.
#include "activeobject/ActiveObject.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "activeobject_control/ActiveObjectControl.h"

namespace zel::iface::ao {
namespace {

// Provides named re-entrant locks, handed out through one process-wide factory that finds them by
// name. The factory refers to its objects weakly, so an object lives only as long as somebody
// holds it, and the control functions look names up in the same map the callers use. Inside an
// object, a mutex held only briefly guards the owner and the depth, while waiting threads sleep on
// a condition variable. scoped_lock ties one level of depth to a scope.
class ActiveObject : public IActiveObject {
 public:
  explicit ActiveObject(std::string name) : mName(std::move(name)) {}

  const std::string& getName() const override { return mName; }

  // Answers for the calling thread only: while another thread holds the object the result is
  // false.
  bool isLocked() const override {
    std::lock_guard<std::mutex> guard(mMutex);
    return mDepth > 0 && mOwner == std::this_thread::get_id();
  }

  void lock() override {
    std::unique_lock<std::mutex> guard(mMutex);
    const auto self = std::this_thread::get_id();
    if (mDepth > 0 && mOwner == self) {
      ++mDepth;
    } else {
      // Waiting gives up mMutex, without which the owner could never enter unlock() to bring the
      // depth down.
      mFree.wait(guard, [this] { return mDepth == 0; });
      mOwner = self;
      mDepth = 1;
    }
    // Nested locks count too: two nested lock() calls followed by two unlock() calls leave the
    // count at 2.
    ++mLockCount;
  }

  void unlock() override {
    std::lock_guard<std::mutex> guard(mMutex);
    if (mDepth == 0 || mOwner != std::this_thread::get_id()) {
      throw std::logic_error("active object '" + mName + "' unlocked by a thread not holding it");
    }
    // Only the outermost unlock frees the object; one waiter is woken, since only one can take it.
    if (--mDepth == 0) {
      mOwner = std::thread::id();
      mFree.notify_one();
    }
  }

  std::uint64_t lockCount() const { return mLockCount.load(); }

  bool isHeldByAnyThread() const {
    std::lock_guard<std::mutex> guard(mMutex);
    return mDepth > 0;
  }

 private:
  std::string mName;
  mutable std::mutex mMutex;
  std::condition_variable mFree;
  std::thread::id mOwner;
  int mDepth = 0;
  std::atomic<std::uint64_t> mLockCount{0};
};

class ObjectFactory : public IObjectFactory {
 public:
  std::shared_ptr<IActiveObject> findActiveObject(const std::string& name) override {
    return find(name);
  }

  std::shared_ptr<IActiveObject> createActiveObject(const std::string& name) override {
    auto object = std::make_shared<ActiveObject>(name);
    std::lock_guard<std::mutex> guard(mMutex);
    // An existing entry of that name is replaced: earlier holders keep their object, but lookups
    // now give the new one.
    mObjects[name] = object;
    return object;
  }

  std::shared_ptr<ActiveObject> find(const std::string& name) {
    std::lock_guard<std::mutex> guard(mMutex);
    const auto found = mObjects.find(name);
    // An entry whose object is gone yields null, just like an unknown name.
    return found == mObjects.end() ? nullptr : found->second.lock();
  }

 private:
  std::mutex mMutex;
  std::map<std::string, std::weak_ptr<ActiveObject>> mObjects;
};

std::shared_ptr<ObjectFactory> factory() {
  static auto* instance = new std::shared_ptr<ObjectFactory>(std::make_shared<ObjectFactory>());
  return *instance;
}

}  // namespace

IActiveObject::scoped_lock::scoped_lock(std::shared_ptr<IActiveObject> object)
    : mObject(std::move(object)), mHeld(false) {
  mObject->lock();
  mHeld = true;
}

IActiveObject::scoped_lock::~scoped_lock() {
  if (mHeld) {
    mObject->unlock();
  }
}

void IActiveObject::scoped_lock::unlock() {
  if (mHeld) {
    // Cleared first, so that the destructor does not unlock again, even if unlock() raises.
    mHeld = false;
    mObject->unlock();
  }
}

std::shared_ptr<IObjectFactory> IObjectFactory::GetObjectFactory() { return factory(); }

namespace control {

std::shared_ptr<IActiveObject> activeObject(const std::string& name) {
  return factory()->find(name);
}

std::uint64_t lockCount(const std::string& name) {
  const auto object = factory()->find(name);
  return object ? object->lockCount() : 0;
}

bool isHeldByAnyThread(const std::string& name) {
  const auto object = factory()->find(name);
  return object && object->isHeldByAnyThread();
}

}  // namespace control
}  // namespace zel::iface::ao
