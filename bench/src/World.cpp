// The world every benchmark runs against: the stand-ins quiet, one model, the
// module registered and the counting sinks handed over.
#include "World.h"

#include "CallTrace.h"
#include "Tables.h"
#include "connector_control/ConnectorControl.h"
#include "dmldus_control/DusControl.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "kesh2_control/FrameworkControl.h"
#include "persist_control/ModelControl.h"
#include "persistlib/Resource.h"
#include "sysconfig_control/SystemConfigControl.h"
#include "vosk_morvek/FatalError.h"

namespace vm::bench {

namespace persist = zel::ctlrsvc::persistlib::control;
namespace engineinfo = com_zel::si::EngineInformation::control;
using zel::dvcprx::vosk_morvek::FatalError;

bool CountingDynamicSink::setDynamicDeviceSetting(int setting, int value) {
  mCalls.fetch_add(1, std::memory_order_relaxed);
  // Folds both arguments into one stored number: setting 46 with value 1 stores 47. Relaxed order
  // is enough, as no other data is published through these atomics.
  mLast.store(setting ^ value, std::memory_order_relaxed);
  return true;
}

bool CountingDynamicSink::setGradationAdjustmentDuringPrinting(int value) {
  mCalls.fetch_add(1, std::memory_order_relaxed);
  mLast.store(value, std::memory_order_relaxed);
  return true;
}

bool CountingDfdSink::setDFDSetting(int setting, int value) {
  mCalls.fetch_add(1, std::memory_order_relaxed);
  mLast.store(setting ^ value, std::memory_order_relaxed);
  return true;
}

World& World::instance() {
  static World world;
  return world;
}

void World::prepare() {
  zel::dvcprx::vosk_morvek::control::reset();
  persist::resetModel();
  zel::iface::sysconfig::control::reset();
  engineinfo::reset();
  kesh2::control::clearConfirmations();
  dml::dus::control::setListener(nullptr);
  dml::dus::control::setRecording(false);
  dml::dus::control::disableAllTraceLevels();
  dml::dus::control::clearRecords();

  for (const DfdEntry& entry : kDfdEntries) {
    engineinfo::addItem(entry.name, entry.number * 10);
  }
  for (const char* name : kItemsOutsideTheTable) {
    engineinfo::addItem(name, 1);
  }
  mEngineInformation = std::make_unique<com_zel::si::EngineInformation::EngineInformation>();

  persist::loadModelJson(modelJson(mShape));
  mLoaded = true;
}

void World::startLoaded() {
  prepare();
  mLibrary =
      std::make_unique<vm::host::ModuleLibrary>(vm::host::besideExecutable(VM_MODULE_FILE_NAME));
  kesh2::IModule* const module = mLibrary->getModule("VOSK_REMACCESS Module");
  for (const auto& step : kesh2::control::startupSteps()) {
    kesh2::control::runStep(*module, step);
  }
  finish(zel::dvcprx::vosk_morvek::control::remAccess(), [this, module] {
    for (const auto& step : kesh2::control::shutdownSteps()) {
      kesh2::control::runStep(*module, step);
    }
    zel::dvcprx::vosk_morvek::control::reset();  // the access points into the library
    mLibrary.reset();
  });
}

void World::finish(std::shared_ptr<zel::dvcprx::vosk_morvek::IRemAccess> module,
                   std::function<void()> shutDown) {
  mModule = std::move(module);
  mShutDown = std::move(shutDown);
  gRemAccess = mModule.get();
  if (mTracedSinks) {
    mDynamicSink = std::make_shared<TracingDynamicSink>();
    mDfdSink = std::make_shared<TracingDfdSink>();
  } else {
    mDynamicSink = std::make_shared<CountingDynamicSink>();
    mDfdSink = std::make_shared<CountingDfdSink>();
  }
  mModule->setDFDSettingsSink(mDfdSink);
  try {
    handDynamicSink(true);
    mDynamicSettingsAvailable = true;
  } catch (const FatalError&) {
    mDynamicSettingsAvailable = false;
  }
}

void World::stop() {
  mKept.clear();
  if (mDynamicSettingsAvailable) {
    handDynamicSink(false);
  }
  mModule->setDFDSettingsSink(nullptr);
  gRemAccess = nullptr;
  mModule.reset();
  mShutDown();
  mShutDown = nullptr;
  zel::dvcprx::vosk_morvek::control::reset();
  mEngineInformation.reset();
  engineinfo::reset();
  persist::resetModel();
}

void World::use(const ModelShape& shape) {
  if (mLoaded && shape == mShape) {
    return;
  }
  // Remembered before the detach below clears the flag, so a sink that was not handed over stays
  // that way after the load.
  const bool handed = mDynamicSinkHanded;
  if (handed) {
    handDynamicSink(false);
  }
  persist::loadModelJson(modelJson(shape));
  mShape = shape;
  mLoaded = true;
  if (handed) {
    handDynamicSink(true);
  }
}

void World::handDynamicSink(bool handed) {
  // Repeating the current state does nothing, so the module sees only real changes.
  if (handed == mDynamicSinkHanded) {
    return;
  }
  mModule->setDynamicDeviceSettingsSink(handed ? mDynamicSink : nullptr);
  mDynamicSinkHanded = handed;
}

}  // namespace vm::bench
