// The engine connector stand-in: keeps the access the module hands it, for the
// tests and the simulator to call through.
#include "connector/IVoskMorvekConnector.h"

#include <mutex>
#include <utility>

#include "connector_control/ConnectorControl.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

class Connector : public IVoskMorvekConnector {
 public:
  void setRemAccess(std::shared_ptr<IRemAccess> remAccess) override {
    void (*hook)(void*) = nullptr;
    void* context = nullptr;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      hook = mHook;
      context = mHookContext;
    }
    if (hook != nullptr) {
      // Runs with the mutex released and before the new access is stored, so the hook can call
      // remAccess or count without deadlock and can still see the previous values.
      hook(context);
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mRemAccess = std::move(remAccess);
    ++mCount;
  }

  std::shared_ptr<IRemAccess> remAccess() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRemAccess;
  }

  int count() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCount;
  }

  void setHook(void (*hook)(void*), void* context) {
    std::lock_guard<std::mutex> lock(mMutex);
    mHook = hook;
    mHookContext = context;
  }

  void use(std::shared_ptr<IVoskMorvekConnector> connector) {
    std::lock_guard<std::mutex> lock(mMutex);
    mInUse.swap(connector);
  }

  std::shared_ptr<IVoskMorvekConnector> inUse() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mInUse;
  }

  // What is let go is destroyed after the lock is released: a connector's
  // destructor may call back.
  void reset() {
    std::shared_ptr<IRemAccess> released;
    std::shared_ptr<IVoskMorvekConnector> connectorReleased;
    std::lock_guard<std::mutex> lock(mMutex);
    released = std::move(mRemAccess);
    connectorReleased = std::move(mInUse);
    mCount = 0;
    mHook = nullptr;
    mHookContext = nullptr;
  }

 private:
  std::mutex mMutex;
  std::shared_ptr<IRemAccess> mRemAccess;
  std::shared_ptr<IVoskMorvekConnector> mInUse;
  int mCount = 0;
  void (*mHook)(void*) = nullptr;
  void* mHookContext = nullptr;
};

std::shared_ptr<Connector> connector() {
  // Never destroyed: the access it may still hold belongs to a library that
  // is gone by the time static objects are destroyed.
  static auto* instance = new std::shared_ptr<Connector>(std::make_shared<Connector>());
  return *instance;
}

}  // namespace

std::shared_ptr<IVoskMorvekConnector> IVoskMorvekConnector::getConnector() {
  auto standIn = connector();
  auto inUse = standIn->inUse();
  if (inUse) {
    return inUse;
  }
  return standIn;
}

namespace control {

std::shared_ptr<IRemAccess> remAccess() { return connector()->remAccess(); }

int setRemAccessCount() { return connector()->count(); }

void setOnSetRemAccess(void (*hook)(void* context), void* context) {
  connector()->setHook(hook, context);
}

void useConnector(std::shared_ptr<IVoskMorvekConnector> connector) {
  vosk_morvek::connector()->use(std::move(connector));
}

void reset() { connector()->reset(); }

}  // namespace control
}  // namespace zel::dvcprx::vosk_morvek
