// The system configuration stand-in: connection, accesses, configuration
// objects, the clients notified on its own thread, and its test control.
#include "sysconfig/SystemConfig.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "sysconfig_control/SystemConfigControl.h"

namespace zel::iface::sysconfig {
namespace {

// Declared ahead because State holds weak pointers to accesses, while the class itself needs
// state() and so must come later.
class Access;

// The one state that all connections, accesses and configuration objects share, guarded by its
// mutex. Accesses are held weakly, so being listed here does not keep one alive once its holder
// lets go. Entries of accesses that are gone stay in the list until reset(), and openAccesses()
// skips them.
struct State {
  std::mutex mutex;
  bool upgradingAllowed = true;
  int dfdConfigurationValue = 0;
  bool shreddingAllowed = true;
  int connects = 0;
  std::vector<std::weak_ptr<Access>> accesses;
  std::vector<std::string> calls;
  // Number of calls until the injected fault; 0 means that none is pending.
  int failCountdown = 0;
};

// Created on first use, which the language makes safe against several threads arriving at once.
State& state() {
  static auto* instance = new State;  // clients may still call in during exit
  return *instance;
}

// Records the call and raises the injected fault when its turn has come.
void enter(const std::string& call) {
  // Takes the state's mutex, which is not recursive, and frees it on return. Callers must
  // therefore not hold it when they call enter(), and they lock it again afterwards for their own
  // work.
  std::lock_guard<std::mutex> lock(state().mutex);
  state().calls.push_back(call);
  // With a countdown of 2, the next call lowers it to 1 and passes, the one after reaches 0 and
  // throws, and later calls find 0 and pass again. The call is logged before this test, so the
  // failing call also appears in the log.
  if (state().failCountdown > 0 && --state().failCountdown == 0) {
    throw std::runtime_error("system configuration fault injected at " + call);
  }
}

// Like the other two configuration objects, it holds no data and no link to its access. It reads
// the shared state on every call, so it shows later changes and goes on working after the access
// is closed.
class DfdConfiguration : public IDfdConfiguration {
 public:
  int getDfdConfigurationValue() const override {
    enter("getDfdConfigurationValue");
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().dfdConfigurationValue;
  }
};

class ControllerConfiguration : public IControllerConfiguration {
 public:
  bool isUpgradingAllowed() const override {
    enter("isUpgradingAllowed");
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().upgradingAllowed;
  }

  void setUpgradingAllowed(bool allowed) override {
    // Runs before the change, so an injected fault leaves the permission as it was.
    enter(std::string("setUpgradingAllowed(") + (allowed ? "true" : "false") + ")");
    std::lock_guard<std::mutex> lock(state().mutex);
    state().upgradingAllowed = allowed;
  }
};

class ShreddingConfiguration : public IShreddingConfiguration {
 public:
  bool isShreddingAllowed() const override {
    enter("isShreddingAllowed");
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().shreddingAllowed;
  }
};

// One client's access, with its own mutex for the open flag and the client lists. openAccesses()
// takes this mutex while holding the state's, so the order is state first, access second. For that
// reason the methods here call enter() before locking mMutex; calling it under the lock would
// reverse the order and could deadlock.
class Access : public ISystemConfigAccess {
 public:
  explicit Access(std::string clientName) : mClientName(std::move(clientName)) {}

  // The call is logged and counted towards an injected fault before the open check, so an attempt
  // on a closed access still shows in the log and then raises std::logic_error.
  void addEngineConfigClient(std::shared_ptr<IEngineConfigClient> client) override {
    enter("addEngineConfigClient");
    std::lock_guard<std::mutex> lock(mMutex);
    requireOpen();
    mEngineClients.push_back(std::move(client));
  }

  void addControllerConfigClient(std::shared_ptr<IControllerConfigClient> client) override {
    enter("addControllerConfigClient");
    std::lock_guard<std::mutex> lock(mMutex);
    requireOpen();
    mControllerClients.push_back(std::move(client));
  }

  // A second close raises std::logic_error. If the injected fault strikes in enter(), the access
  // stays open and keeps its clients.
  void closeAccess() override {
    enter("closeAccess");
    std::vector<std::shared_ptr<IEngineConfigClient>> engineClients;
    std::vector<std::shared_ptr<IControllerConfigClient>> controllerClients;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      requireOpen();
      mOpen = false;
      engineClients.swap(mEngineClients);
      controllerClients.swap(mControllerClients);
    }
    // The clients are released here, outside the access's lock: a client may
    // own the last reference to its module.
  }

  std::shared_ptr<IDfdConfiguration> getDfdConfiguration() override {
    enter("getDfdConfiguration");
    checkOpen();
    return std::make_shared<DfdConfiguration>();
  }

  std::shared_ptr<IControllerConfiguration> getControllerConfiguration() override {
    enter("getControllerConfiguration");
    checkOpen();
    return std::make_shared<ControllerConfiguration>();
  }

  std::shared_ptr<IShreddingConfiguration> getShreddingConfiguration() override {
    enter("getShreddingConfiguration");
    checkOpen();
    return std::make_shared<ShreddingConfiguration>();
  }

  const std::string& getClientName() const override { return mClientName; }

  bool isOpen() const override {
    std::lock_guard<std::mutex> lock(mMutex);
    return mOpen;
  }

  // Returns a copy, so the caller can notify the clients without holding the lock. A client may
  // then use or even close this access from within its notification, and the copied pointers keep
  // the clients alive meanwhile.
  std::vector<std::shared_ptr<IEngineConfigClient>> engineClients() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mEngineClients;
  }

  std::vector<std::shared_ptr<IControllerConfigClient>> controllerClients() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mControllerClients;
  }

 private:
  // The caller must already hold mMutex; checkOpen() is the variant that takes the lock itself.
  void requireOpen() const {
    if (!mOpen) {
      throw std::logic_error("system configuration access of '" + mClientName + "' is closed");
    }
  }

  void checkOpen() const {
    std::lock_guard<std::mutex> lock(mMutex);
    requireOpen();
  }

  std::string mClientName;
  mutable std::mutex mMutex;
  bool mOpen = true;
  std::vector<std::shared_ptr<IEngineConfigClient>> mEngineClients;
  std::vector<std::shared_ptr<IControllerConfigClient>> mControllerClients;
};

class SystemConfig : public ISystemConfig {
 public:
  // Each call makes a new access, even for a client name used before. The caller receives the only
  // lasting owner; the state keeps just a weak pointer for notifications and counts.
  std::shared_ptr<ISystemConfigAccess> openAccess(const std::string& clientName) override {
    enter("openAccess(" + clientName + ")");
    auto access = std::make_shared<Access>(clientName);
    std::lock_guard<std::mutex> lock(state().mutex);
    state().accesses.push_back(access);
    return access;
  }
};

// Turns the weak pointers into owning ones, leaving out accesses that were destroyed or closed.
// The result keeps its accesses alive while the caller walks through them.
std::vector<std::shared_ptr<Access>> openAccesses() {
  std::vector<std::shared_ptr<Access>> result;
  std::lock_guard<std::mutex> lock(state().mutex);
  for (const auto& weak : state().accesses) {
    if (auto access = weak.lock(); access && access->isOpen()) {
      result.push_back(std::move(access));
    }
  }
  return result;
}

// Runs the notification on a thread of the configuration's own and waits for it.
std::string runOnConfigurationThread(const std::function<void()>& notify) {
  // Written by the worker and read only after join(), so it needs no lock. The exceptions have to
  // be caught inside the thread, because one leaving it would end the process. The first one also
  // ends the notification round, so the clients after it are not called.
  std::string failure;
  std::thread worker([&] {
    try {
      notify();
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "unknown error";
    }
  });
  worker.join();
  return failure;
}

// Only number 7 uses the argument; the others ignore it.
void notifyEngineClient(IEngineConfigClient& client, int number, std::int32_t argument) {
  switch (number) {
    case 1:
      client.engineConfigurationLoaded();
      return;
    case 2:
      client.engineModelChanged();
      return;
    case 3:
      client.engineOptionsChanged();
      return;
    case 4:
      // The client is handed a null configuration here, so it must not use the pointer unchecked.
      client.engineConfigurationReplaced(nullptr);
      return;
    case 5:
      client.finisherConfigurationChanged();
      return;
    case 6:
      client.inputConfigurationChanged();
      return;
    case 7:
      client.engineStateChanged(argument);
      return;
    case 8:
      client.outputConfigurationChanged();
      return;
    case 9:
      client.scannerConfigurationChanged();
      return;
    case 10:
      client.colorConfigurationChanged();
      return;
    case 11:
      client.dfdConfigurationChanged();
      return;
    case 12:
      client.engineConfigurationCleared();
      return;
    default:
      throw std::invalid_argument("no engine notification " + std::to_string(number));
  }
}

void notifyControllerClient(IControllerConfigClient& client, int number, std::int32_t argument) {
  switch (number) {
    case 1:
      client.controllerConfigurationLoaded();
      return;
    case 2:
      client.upgradingPolicyChanged();
      return;
    case 3:
      client.controllerStateChanged(argument);
      return;
    default:
      throw std::invalid_argument("no controller notification " + std::to_string(number));
  }
}

}  // namespace

// A connection that fails by injection is logged but not counted, because enter() throws before
// the increment. Every connection works on the same shared state, so accesses opened through
// different ones are notified and counted together.
std::shared_ptr<ISystemConfig> ISystemConfig::Connect() {
  enter("Connect");
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    ++state().connects;
  }
  return std::make_shared<SystemConfig>();
}

namespace control {

void reset() {
  // Declared before the lock, so it is destroyed after the lock is released and the old entries
  // are let go outside it. Accesses that still have an owner are not closed: they remain usable,
  // but are no longer notified or counted.
  std::vector<std::weak_ptr<Access>> dropped;
  std::lock_guard<std::mutex> lock(state().mutex);
  state().upgradingAllowed = true;
  state().dfdConfigurationValue = 0;
  state().shreddingAllowed = true;
  state().connects = 0;
  dropped.swap(state().accesses);
  state().calls.clear();
  state().failCountdown = 0;
}

// Changes the value directly, without logging a call, using up the fault countdown or notifying
// clients. A test that wants clients to react has to fire controller notification 2 afterwards.
void setUpgradingAllowed(bool allowed) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().upgradingAllowed = allowed;
}

bool upgradingAllowed() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().upgradingAllowed;
}

void setDfdConfigurationValue(int value) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().dfdConfigurationValue = value;
}

void setShreddingAllowed(bool allowed) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().shreddingAllowed = allowed;
}

std::string fireEngineNotification(int number, std::int32_t argument) {
  // Checked on the caller's thread, so a wrong number raises here; inside the worker it would only
  // come back as text, and only if there were a client to call.
  if (number < 1 || number > 12) {
    throw std::invalid_argument("no engine notification " + std::to_string(number));
  }
  return runOnConfigurationThread([number, argument] {
    for (const auto& access : openAccesses()) {
      // The client list is fetched when the loop reaches the access, so if an earlier client
      // closed that access in the same round, its list is empty and nobody there is called.
      for (const auto& client : access->engineClients()) {
        notifyEngineClient(*client, number, argument);
      }
    }
  });
}

std::string fireControllerNotification(int number, std::int32_t argument) {
  if (number < 1 || number > 3) {
    throw std::invalid_argument("no controller notification " + std::to_string(number));
  }
  return runOnConfigurationThread([number, argument] {
    for (const auto& access : openAccesses()) {
      for (const auto& client : access->controllerClients()) {
        notifyControllerClient(*client, number, argument);
      }
    }
  });
}

Counts counts() {
  Counts result;
  for (const auto& access : openAccesses()) {
    ++result.openAccesses;
    result.engineClients += static_cast<int>(access->engineClients().size());
    result.controllerClients += static_cast<int>(access->controllerClients().size());
  }
  // Locked only after the loop, since openAccesses() takes the same mutex and would block forever
  // if it were already held. The figures are therefore gathered step by step, not at one instant.
  std::lock_guard<std::mutex> lock(state().mutex);
  result.connects = state().connects;
  return result;
}

std::vector<std::string> calls() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().calls;
}

// Clears only the log; a pending fault keeps its countdown.
void clearCalls() {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().calls.clear();
}

void failAtCall(int k) {
  std::lock_guard<std::mutex> lock(state().mutex);
  // Replaces whatever countdown was pending. Negative values become 0 and so turn the fault off.
  state().failCountdown = std::max(0, k);
}

}  // namespace control
}  // namespace zel::iface::sysconfig
