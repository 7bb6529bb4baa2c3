#include "remlin.h"

#include <atomic>
#include <boost/function.hpp>
#include <cstdint>
#include <memory>
#include <utility>

#include "connector/IVoskMorvekConnector.h"
#include "fileutils.h"
#include "interfaces/reporting.h"
#include "persistlib/Resource.h"
#include "remdfdsettings.h"
#include "remlinunit.h"

// The module object's construction, life cycle, system-configuration clients
// and firmware-upgrade policy. The operations of IRemAccess sit in the other
// remlin*.cpp units, one concern each.
namespace zel::dvcprx::vosk_morvek {
namespace {

using remlinunit::kSourceName;

constexpr const char* kModuleName = "VOSK_REMACCESS Module";
constexpr const char* kActiveObjectName = "VOSK RemAccess";
constexpr const char* kClientName = "RemLin";

using ctlrsvc::persistlib::Resource;
using iface::ao::IActiveObject;
using iface::ao::IObjectFactory;

std::shared_ptr<IActiveObject> createActiveObject() {
  return IObjectFactory::GetObjectFactory()->createActiveObject(kActiveObjectName);
}

}  // namespace

RemLin::RemLin()
    : kesh2::Module(kModuleName),
      mDynamicDeviceSettings(),
      mDFDSettings(),
      mActiveObject(createActiveObject()),
      mOuter(mActiveObject) {}

RemLin::~RemLin() = default;

// ---------------------------------------------------------------- life cycle

// Holds the module by a shared pointer: the module lives at least as long as
// the system configuration keeps this client.
struct RemLin::SystemConfigControllerConfigClient : iface::sysconfig::IControllerConfigClient {
  explicit SystemConfigControllerConfigClient(std::shared_ptr<RemLin> module)
      : mModule(std::move(module)) {}

  void controllerConfigurationLoaded() override {}
  void upgradingPolicyChanged() override { mModule->upgradingAllowedChanged(); }
  void controllerStateChanged(std::int32_t) override {}

  std::shared_ptr<RemLin> mModule;
};

void RemLin::registerModule() {
  // Holds the module by a plain pointer, so that it does not keep it alive.
  struct RemLinEngineConfigClient : iface::sysconfig::IEngineConfigClient {
    explicit RemLinEngineConfigClient(boost::function<void()> callback)
        : mCallback(std::move(callback)) {}

    void engineConfigurationLoaded() override {}
    void engineModelChanged() override {}
    void engineOptionsChanged() override {}
    void engineConfigurationReplaced(
        std::shared_ptr<iface::sysconfig::IEngineConfiguration>) override {}
    void finisherConfigurationChanged() override {}
    void inputConfigurationChanged() override {}
    void engineStateChanged(std::int32_t) override {}
    void outputConfigurationChanged() override {}
    void scannerConfigurationChanged() override {}
    void colorConfigurationChanged() override {}
    void dfdConfigurationChanged() override { mCallback(); }
    void engineConfigurationCleared() override {}

    boost::function<void()> mCallback;
  };

  IActiveObject::scoped_lock lock(mActiveObject);
  OuterData& outer = mOuter.get();
  outer.mSystemConfig = iface::sysconfig::ISystemConfig::Connect();
  outer.mSystemConfigAccess = outer.mSystemConfig->openAccess(kClientName);
  outer.mSystemConfigAccess->addControllerConfigClient(
      std::make_shared<SystemConfigControllerConfigClient>(shared_from_this()));
  Resource::RegisterPersistClient(kClientName);
  applyStoredUpgradePolicy();
  outer.mSystemConfigAccess->addEngineConfigClient(std::make_shared<RemLinEngineConfigClient>(
      [module = this] { module->refreshDfdConfigFlag(); }));
  lock.unlock();

  IVoskMorvekConnector::getConnector()->setRemAccess(shared_from_this());
  confirmRegisterModule();
}

void RemLin::connectModule() { confirmConnectModule(); }

void RemLin::stopModule() { confirmStopModule(); }

void RemLin::disconnectModule() {
  IActiveObject::scoped_lock lock(mActiveObject);
  OuterData& outer = mOuter.get();
  // A module that never registered has no access to close.
  if (outer.mSystemConfigAccess) {
    outer.mSystemConfigAccess->closeAccess();
  }
  outer.mSystemConfigAccess.reset();
  outer.mSystemConfig.reset();
  lock.unlock();

  Resource::UnregisterPersistClient();
  confirmDisconnectModule();
}

void RemLin::terminateModule() { confirmTerminateModule(); }

iface::sysconfig::ISystemConfigAccess& RemLin::lockedSystemConfigAccess(const char* function) {
  OuterData& outer = mOuter.get();
  if (!outer.mSystemConfigAccess) {
    VM_FATAL(VM_SITE(function), "mSystemConfigAccess not set");
  }
  return *outer.mSystemConfigAccess;
}

// ---------------------------------------------------------------- firmware-upgrade policy

bool RemLin::isUpgradingPolicyManual() {
  return !upgradingAllowed(REMLIN_FUNCTION(isUpgradingPolicyManual));
}

void RemLin::upgradingAllowedChanged() {
  constexpr const char* function = REMLIN_FUNCTION(upgradingAllowedChanged);
  // The directory work runs without the lock: it may be slow, and it touches
  // nothing the lock guards.
  if (!upgradingAllowed(function)) {
    diag::reportEvent(diag::Site{kSourceName, 260, function}, "Upgrading policy is manual");
    if (!existsDir(gManualFirmwareMarkerPath)) {
      createDir(gManualFirmwareMarkerPath);
    }
    return;
  }
  diag::reportEvent(diag::Site{kSourceName, 268, function}, "Upgrading policy is automatic");
  if (existsDir(gManualFirmwareMarkerPath)) {
    removeDir(gManualFirmwareMarkerPath);
  }
}

void RemLin::applyStoredUpgradePolicy() {
  IActiveObject::scoped_lock lock(mActiveObject);
  const auto configuration = lockedSystemConfigAccess(REMLIN_FUNCTION(applyStoredUpgradePolicy))
                                 .getControllerConfiguration();
  configuration->setUpgradingAllowed(!existsDir(gManualFirmwareMarkerPath));
}

bool RemLin::upgradingAllowed(const char* function) {
  IActiveObject::scoped_lock lock(mActiveObject);
  return lockedSystemConfigAccess(function).getControllerConfiguration()->isUpgradingAllowed();
}

void RemLin::refreshDfdConfigFlag() {
  IActiveObject::scoped_lock lock(mActiveObject);
  // The connector may empty it at any time on its own thread.
  const std::shared_ptr<RemDFDSettings> settings = std::atomic_load(&mDFDSettings);
  if (!settings) {
    return;
  }
  const int value = lockedSystemConfigAccess(REMLIN_FUNCTION(refreshDfdConfigFlag))
                        .getDfdConfiguration()
                        ->getDfdConfigurationValue();
  settings->setDfdConfigFlag(value == 1);
}

}  // namespace zel::dvcprx::vosk_morvek
