// The module object's construction, life cycle, system-configuration clients
// and firmware-upgrade policy. The operations of IRemAccess sit in the other
// remlin*.cpp units, one concern each.

#include "remlin.h"

#include <boost/function.hpp>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "connector/IVoskMorvekConnector.h"
#include "fileutils.h"
#include "fixedcodes.h"
#include "interfaces/reporting.h"
#include "modulelock.h"
#include "persistlib/Resource.h"
#include "remdfdsettings.h"
#include "remlinunit.h"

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
    : kesh2::Module(kModuleName), mActiveObject(createActiveObject()), mOuter(mActiveObject) {}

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

  // Whatever part of the registration was made is undone before the error
  // goes on to the framework, so that a second registration does not find a
  // client, an access or a persistence registration of the first one.
  bool persistenceRegistered = false;
  try {
    ModuleLock lock(mActiveObject);
    OuterData& outer = mOuter.get();
    outer.mSystemConfig = iface::sysconfig::ISystemConfig::Connect();
    outer.mSystemConfigAccess = outer.mSystemConfig->openAccess(kClientName);
    outer.mSystemConfigAccess->addControllerConfigClient(
        std::make_shared<SystemConfigControllerConfigClient>(shared_from_this()));
    Resource::RegisterPersistClient(kClientName);
    persistenceRegistered = true;
    applyStoredUpgradePolicy();
    outer.mSystemConfigAccess->addEngineConfigClient(std::make_shared<RemLinEngineConfigClient>(
        [module = this] { module->refreshDfdConfigFlag(); }));
    lock.unlock();

    IVoskMorvekConnector::getConnector()->setRemAccess(shared_from_this());
    confirmRegisterModule();
  } catch (...) {
    abandonRegistration(persistenceRegistered);
    throw;
  }
}

// Undoing must not replace the error that ended the registration: a failure
// here is traced and the undoing goes on.
void RemLin::abandonRegistration(bool persistenceRegistered) {
  constexpr const char* function = VM_FUNCTION(RemLin::registerModule);
  const std::exception_ptr closeError = releaseSystemConfig();
  if (closeError) {
    VM_TRACE2(VM_SITE(function), "Closing the configuration access after a failed registration: %s",
              diag::describe(closeError).c_str());
  }
  if (!persistenceRegistered) {
    return;
  }
  try {
    settleRetired();
    Resource::UnregisterPersistClient();
  } catch (...) {
    VM_TRACE2(VM_SITE(function), "Unregistering after a failed registration: %s",
              diag::describe(std::current_exception()).c_str());
  }
}

void RemLin::connectModule() { confirmConnectModule(); }

void RemLin::stopModule() { confirmStopModule(); }

// A failing closeAccess still leaves the module disconnected: the access and
// the connection are let go of and the persistence client is unregistered;
// then the error goes on to the framework, and the step is not confirmed.
// Before the client is unregistered, the calls still running in retired
// sink-driven objects are waited for (when this thread may wait), so that
// none of them reaches a client that is no longer registered.
void RemLin::disconnectModule() {
  const std::exception_ptr closeError = releaseSystemConfig();
  settleRetired();
  Resource::UnregisterPersistClient();
  if (closeError) {
    std::rethrow_exception(closeError);
  }
  confirmDisconnectModule();
}

// Empties the guarded configuration state whether or not closing the access
// succeeds; returns the error closeAccess raised, if any. Letting go of the
// access releases the configuration clients it holds.
std::exception_ptr RemLin::releaseSystemConfig() {
  ModuleLock lock(mActiveObject);
  OuterData& outer = mOuter.get();
  std::exception_ptr closeError;
  // A module that never registered has no access to close.
  if (outer.mSystemConfigAccess) {
    try {
      outer.mSystemConfigAccess->closeAccess();
    } catch (...) {
      closeError = std::current_exception();
    }
  }
  outer.mSystemConfigAccess.reset();
  outer.mSystemConfig.reset();
  return closeError;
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
  return !upgradingAllowed(VM_FUNCTION(RemLin::isUpgradingPolicyManual));
}

void RemLin::upgradingAllowedChanged() {
  constexpr const char* function = VM_FUNCTION(RemLin::upgradingAllowedChanged);
  // The directory work runs without the lock: it may be slow, and it touches
  // nothing the lock guards.
  if (!upgradingAllowed(function)) {
    diag::reportEvent(diag::Site{kSourceName, fixed::kManualPolicyEventLine, function},
                      fixed::kManualPolicyEvent);
    if (!existsDir(gManualFirmwareMarkerPath)) {
      createDir(gManualFirmwareMarkerPath);
    }
    return;
  }
  diag::reportEvent(diag::Site{kSourceName, fixed::kAutomaticPolicyEventLine, function},
                    fixed::kAutomaticPolicyEvent);
  if (existsDir(gManualFirmwareMarkerPath)) {
    removeDir(gManualFirmwareMarkerPath);
  }
}

void RemLin::applyStoredUpgradePolicy() {
  ModuleLock lock(mActiveObject);
  const auto configuration = lockedSystemConfigAccess(VM_FUNCTION(RemLin::applyStoredUpgradePolicy))
                                 .getControllerConfiguration();
  configuration->setUpgradingAllowed(!existsDir(gManualFirmwareMarkerPath));
}

bool RemLin::upgradingAllowed(const char* function) {
  ModuleLock lock(mActiveObject);
  return lockedSystemConfigAccess(function).getControllerConfiguration()->isUpgradingAllowed();
}

// The configuration is read, and recorded in the object, under the lock, so
// that two refreshes record their values in the order they read them; the
// sink is called after the lock is released: the sink may call any
// operation, a sink setter or one that takes the lock included, while
// another thread inside the sink waits for the lock. The send carries the
// last value recorded, whichever refresh makes it (remdfdsettings.h).
void RemLin::refreshDfdConfigFlag() {
  ModuleLock lock(mActiveObject);
  // The connector may empty it at any time on its own thread.
  const std::shared_ptr<RemDFDSettings> settings = mDFDSettings.load();
  if (!settings) {
    return;
  }
  const int value = lockedSystemConfigAccess(VM_FUNCTION(RemLin::refreshDfdConfigFlag))
                        .getDfdConfiguration()
                        ->getDfdConfigurationValue();
  settings->recordDfdConfigFlag(value == 1);
  lock.unlock();
  settings->sendDfdConfigFlag();
}

}  // namespace zel::dvcprx::vosk_morvek
