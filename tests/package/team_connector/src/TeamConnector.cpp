// A connector as a team writes it: it hands its sinks over inside
// setRemAccess, sends the DFD settings once, forwards what its sinks hear to
// the engine on a thread of its own, replaces its settings sink when the DFD
// inlet velocity changes, and takes both sinks back when it goes.

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "connector/IDFDSettingsSink.h"
#include "connector/IDynamicDeviceSettingsSink.h"
#include "connector/IVoskMorvekConnector.h"
#include "vosk_morvek/IRemAccess.h"

namespace team {

namespace vosk = zel::dvcprx::vosk_morvek;

constexpr int kDfdInletVelocity = 44;

// What the sinks heard, in order, for the forwarding thread.
class Outbox {
 public:
  void put(std::string message) {
    {
      const std::lock_guard<std::mutex> lock(mMutex);
      mQueue.push_back(std::move(message));
    }
    mChanged.notify_one();
  }
  // The next message; false once closed and empty.
  bool take(std::string& message) {
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] { return mClosed || !mQueue.empty(); });
    if (mQueue.empty()) {
      return false;
    }
    message = std::move(mQueue.front());
    mQueue.pop_front();
    return true;
  }
  void close() {
    {
      const std::lock_guard<std::mutex> lock(mMutex);
      mClosed = true;
    }
    mChanged.notify_one();
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::deque<std::string> mQueue;
  bool mClosed = false;
};

class SettingsSink : public vosk::IDynamicDeviceSettingsSink {
 public:
  explicit SettingsSink(Outbox& outbox) : mOutbox(outbox) {}
  bool isEngineConnected() const override { return true; }
  bool setDynamicDeviceSetting(int setting, int value) override {
    mOutbox.put("dynamic " + std::to_string(setting) + " = " + std::to_string(value));
    return true;
  }
  bool setGradationAdjustmentDuringPrinting(int value) override {
    mOutbox.put("gradation " + std::to_string(value));
    return true;
  }

 private:
  Outbox& mOutbox;
};

class Connector;

class DfdSink : public vosk::IDFDSettingsSink {
 public:
  explicit DfdSink(Connector& connector) : mConnector(connector) {}
  bool isEngineConnected() const override { return true; }
  bool setDFDSetting(int setting, int value) override;

 private:
  Connector& mConnector;
};

class Connector : public vosk::IVoskMorvekConnector {
 public:
  Connector() : mForwarder([this] { forward(); }) {}

  ~Connector() override {
    takeSinksBack();
    mOutbox.close();
    mForwarder.join();
    for (const auto& message : mForwarded) {
      std::printf("team connector: forwarded %s\n", message.c_str());
    }
    std::printf("team connector: sinks taken back\n");
    std::fflush(stdout);
  }
  Connector(const Connector&) = delete;
  Connector& operator=(const Connector&) = delete;

  void setRemAccess(std::shared_ptr<vosk::IRemAccess> remAccess) override {
    {
      const std::lock_guard<std::mutex> lock(mMutex);
      mRemAccess = remAccess;
    }
    try {
      remAccess->setDynamicDeviceSettingsSink(std::make_shared<SettingsSink>(mOutbox));
      remAccess->setDFDSettingsSink(std::make_shared<DfdSink>(*this));
      remAccess->sendAllDFDSettings();
    } catch (...) {
      takeSinksBack();
      throw;
    }
  }

  void heard(std::string message) { mOutbox.put(std::move(message)); }

  // From inside a delivery: the settings sink is replaced by a fresh one.
  void replaceSettingsSink() {
    if (const auto access = remAccess()) {
      access->setDynamicDeviceSettingsSink(std::make_shared<SettingsSink>(mOutbox));
    }
  }

 private:
  std::shared_ptr<vosk::IRemAccess> remAccess() {
    const std::lock_guard<std::mutex> lock(mMutex);
    return mRemAccess;
  }

  void takeSinksBack() {
    std::shared_ptr<vosk::IRemAccess> access;
    {
      const std::lock_guard<std::mutex> lock(mMutex);
      access = std::move(mRemAccess);
    }
    if (access) {
      access->setDynamicDeviceSettingsSink(nullptr);
      access->setDFDSettingsSink(nullptr);
    }
  }

  // The engine side: what the sinks heard, kept in order.
  void forward() {
    std::string message;
    while (mOutbox.take(message)) {
      mForwarded.push_back(message);
    }
  }

  std::mutex mMutex;
  std::shared_ptr<vosk::IRemAccess> mRemAccess;
  Outbox mOutbox;
  std::vector<std::string> mForwarded;  // the forwarding thread's own until it is joined
  std::thread mForwarder;
};

bool DfdSink::setDFDSetting(int setting, int value) {
  mConnector.heard("dfd " + std::to_string(setting) + " = " + std::to_string(value));
  if (setting == kDfdInletVelocity && value != 200) {
    mConnector.replaceSettingsSink();
  }
  return true;
}

}  // namespace team

// The connector lives while its holders keep it (the bench does for the
// scenario), so that it is destroyed, its thread joined, when they let go of
// it and not while its library is being unloaded: on Windows that runs under
// the loader lock, where joining a thread never ends.
std::shared_ptr<zel::dvcprx::vosk_morvek::IVoskMorvekConnector>
zel::dvcprx::vosk_morvek::IVoskMorvekConnector::getConnector() {
  static std::mutex mutex;
  static std::weak_ptr<team::Connector> instance;
  const std::lock_guard<std::mutex> lock(mutex);
  auto connector = instance.lock();
  if (!connector) {
    connector = std::make_shared<team::Connector>();
    instance = connector;
  }
  return connector;
}
