#pragma once

// What every benchmark runs against: the stand-ins with traces and recording
// off, one model, and the module registered as the framework registers it,
// with the connector's sinks handed over. Module and baseline share all of it.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Models.h"
#include "ModuleLoader.h"
#include "connector/IDFDSettingsSink.h"
#include "connector/IDynamicDeviceSettingsSink.h"
#include "engineinfo/EngineInformation.h"
#include "vosk_morvek/IRemAccess.h"

namespace vm::bench {

// The connector's sinks, reduced to what a sink must do: take the call.
class CountingDynamicSink : public zel::dvcprx::vosk_morvek::IDynamicDeviceSettingsSink {
 public:
  bool isEngineConnected() const override { return true; }
  bool setDynamicDeviceSetting(int setting, int value) override;
  bool setGradationAdjustmentDuringPrinting(int value) override;
  std::uint64_t calls() const { return mCalls.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> mCalls{0};
  std::atomic<int> mLast{0};
};

class CountingDfdSink : public zel::dvcprx::vosk_morvek::IDFDSettingsSink {
 public:
  bool isEngineConnected() const override { return true; }
  bool setDFDSetting(int setting, int value) override;

 private:
  std::atomic<std::uint64_t> mCalls{0};
  std::atomic<int> mLast{0};
};

class World;

// The module as the benchmarks call it, set while the world runs: one load,
// so that reaching the module adds nothing to the module's side.
inline zel::dvcprx::vosk_morvek::IRemAccess* gRemAccess = nullptr;

class World {
 public:
  static World& instance();

  // The module linked into the benchmark binary (LinkedWorld.cpp), or the
  // shipped module library loaded by file name and started as the framework
  // starts it, the access taken as the connector receives it.
  void start();
  void startLoaded();
  // Sinks that also write each call into the call trace, from the next start on.
  void traceSinks() { mTracedSinks = true; }
  void stop();

  // Loads the model unless it is the current one; the module's settings
  // object then subscribes to the new model's resources.
  void use(const ModelShape& shape);

  zel::dvcprx::vosk_morvek::IRemAccess& module() { return *mModule; }
  CountingDynamicSink& dynamicSink() { return *mDynamicSink; }
  CountingDfdSink& dfdSink() { return *mDfdSink; }
  std::shared_ptr<CountingDynamicSink> dynamicSinkShared() { return mDynamicSink; }
  std::shared_ptr<CountingDfdSink> dfdSinkShared() { return mDfdSink; }
  // Objects a benchmark made on the stand-ins, let go before the stand-ins end.
  void keepUntilStop(std::shared_ptr<void> kept) { mKept.push_back(std::move(kept)); }
  // The baseline's own connection to the engine information, made as the
  // module's DFD settings object makes its one.
  com_zel::si::EngineInformation::EngineInformation& engineInformation() {
    return *mEngineInformation;
  }

  // Whether the module's dynamic-settings object is subscribed; the
  // notification baseline needs the resource to itself.
  void handDynamicSink(bool handed);
  bool dynamicSettingsAvailable() const { return mDynamicSettingsAvailable; }

 private:
  // The stand-ins reset and filled, the model loaded: what the module finds.
  void prepare();
  // The module started: its sinks handed over; shutDown ends it.
  void finish(std::shared_ptr<zel::dvcprx::vosk_morvek::IRemAccess> module,
              std::function<void()> shutDown);

  std::unique_ptr<vm::host::ModuleLibrary> mLibrary;
  std::function<void()> mShutDown;
  std::shared_ptr<zel::dvcprx::vosk_morvek::IRemAccess> mModule;
  std::shared_ptr<CountingDynamicSink> mDynamicSink;
  std::shared_ptr<CountingDfdSink> mDfdSink;
  std::unique_ptr<com_zel::si::EngineInformation::EngineInformation> mEngineInformation;
  std::vector<std::shared_ptr<void>> mKept;
  ModelShape mShape;
  bool mLoaded = false;
  bool mDynamicSettingsAvailable = false;
  bool mTracedSinks = false;
  bool mDynamicSinkHanded = false;
};

}  // namespace vm::bench
