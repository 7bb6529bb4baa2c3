// The simulated controller: the platform stand-ins around the loaded module,
// and what steps read and do through them.
#include "SimulatedController.h"

#include <random>
#include <stdexcept>
#include <string>

#include "ModelPaths.h"
#include "connector_control/ConnectorControl.h"
#include "engineinfo_control/EngineInformationControl.h"
#include "kesh2_control/FrameworkControl.h"
#include "persist_control/ModelControl.h"
#include "sysconfig_control/SystemConfigControl.h"

namespace vm::host {

namespace fs = std::filesystem;
namespace persist = zel::ctlrsvc::persistlib;
namespace pcontrol = zel::ctlrsvc::persistlib::control;
namespace sysconfig = zel::iface::sysconfig::control;
namespace connector = zel::dvcprx::vosk_morvek::control;
namespace dcontrol = dml::dus::control;
namespace engineinfo = com_zel::si::EngineInformation;

namespace {

constexpr const char* kModuleName = "VOSK_REMACCESS Module";
// The module keeps its upgrade policy in this directory; on POSIX the name is
// one relative file name, so it lands in the working directory.
constexpr const char* kMarkerName = "D:\\manualfirmwareinstalled";

// On Windows the marker is on drive D:, outside the working directory: each
// scenario starts without it and leaves none behind, as on POSIX, where it
// goes with the working directory.
void removeDriveMarker() {
#if defined(_WIN32)
  // The error code keeps a missing drive or marker from raising. Elsewhere than on Windows this
  // does nothing.
  std::error_code ignored;
  fs::remove_all(kMarkerName, ignored);
#endif
}

// A fresh directory of the simulator's own: create_directory refuses a name
// that is already taken, so a directory is never shared.
fs::path makeWorkingDirectory() {
  // A name already taken makes create_directory return false and the loop draws another number.
  // Other failures, such as a missing temporary directory, raise at once instead of using up the
  // attempts.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("remaccess-host-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      // This replaces the permissions rather than adding to them, so on POSIX the group and others
      // lose their access.
      fs::permissions(candidate, fs::perms::owner_all);
      return candidate;
    }
  }
  throw std::runtime_error("cannot create a working directory in " +
                           fs::temp_directory_path().string());
}

void resetStandIns() {
  connector::reset();
  pcontrol::resetModel();
  sysconfig::reset();
  engineinfo::control::reset();
  kesh2::control::clearConfirmations();
  dcontrol::setRecording(true);
  dcontrol::enableAllTraceLevels();
  dcontrol::clearRecords();
}

// The host's own look at the model stays out of the call log, which shows
// what the module does.
class HostModelAccess {
 public:
  // Logging is switched off and on outright, with no earlier state restored, so these scopes must
  // not be nested: the end of an inner one would turn logging back on for the rest of the outer
  // one.
  HostModelAccess() { pcontrol::setCallLogging(false); }
  ~HostModelAccess() { pcontrol::setCallLogging(true); }
  HostModelAccess(const HostModelAccess&) = delete;
  HostModelAccess& operator=(const HostModelAccess&) = delete;
};

// Building a batch item touches no resource; the batch itself is the write.
bool isWrite(const std::string& call) {
  // This test comes first because "addMultiple" also begins with "add" and would count as a write
  // below. The names are compared by their beginning only, so "updateX(1)" is a write and
  // "getX(1)" is not.
  if (call.rfind("addMultiple", 0) == 0) {
    return false;
  }
  for (const char* prefix : {"set", "add", "update", "remove"}) {
    if (call.rfind(prefix, 0) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The previous directory is saved before the new one is made, since members are initialised in the
// order the class declares them. Both library paths are used only in the body, after the current
// directory has changed.
SimulatedController::SimulatedController(const std::string& libraryPath,
                                         const std::string& connectorPath)
    : mPreviousDirectory(fs::current_path()), mWorkingDirectory(makeWorkingDirectory()) {
  fs::current_path(mWorkingDirectory);
  removeDriveMarker();
  // This must come before the connector and the listener are set and the module is loaded, or it
  // would wipe what they have just put in place.
  resetStandIns();
  if (!connectorPath.empty()) {
    mTeamConnector = std::make_unique<ConnectorLibrary>(connectorPath);
  }
  // Without a team library the bench connector gets a null connector behind it. The call log and
  // the sink log are shared with it, so the take methods below see what it writes there.
  mConnector = std::make_shared<BenchConnector>(
      mTeamConnector ? mTeamConnector->connector() : nullptr, mConnectorCalls, mSinks.logShared());
  // The connector is put in place before the library is loaded, so that the module can find it
  // from its first step on.
  connector::useConnector(mConnector);
  // The lock pairs with the one in recordsFrom, as a record may arrive while a step is reading
  // them. The listener captures this object, so the destructor has to clear it.
  dcontrol::setListener([this](const Record& record) {
    const std::lock_guard<std::mutex> lock(mRecordsMutex);
    mRecords.push_back(record);
  });
  pcontrol::setCallLogging(true);
  mLibrary = std::make_unique<ModuleLibrary>(libraryPath);
  // A plain pointer into the library, to be used only while mLibrary is loaded.
  mModule = mLibrary->getModule(kModuleName);
  if (mModule == nullptr) {
    throw std::runtime_error("GetKesh2Module(\"" + std::string(kModuleName) +
                             "\") found no module in " + libraryPath);
  }
}

SimulatedController::~SimulatedController() {
  // Held sink calls are let go first, so that no thread is still waiting in one when the libraries
  // go.
  mSinks.releaseAll();
  // The access, the configuration clients and the subscriptions point into
  // the library: let go of them in that order, the library last. A team's
  // connector is let go with its library before that, so that it may still
  // take its sinks back.
  connector::reset();
  mConnector->reset();
  mConnector.reset();
  mTeamConnector.reset();
  sysconfig::reset();
  mLibrary.reset();
  engineinfo::control::reset();
  pcontrol::resetModel();
  // Cleared only after the library is gone, so records made during unloading still have somewhere
  // to go, and before mRecords and its mutex are destroyed with the members.
  dcontrol::setListener(nullptr);
  std::error_code ignored;
  // The directory is left before it is removed, as Windows refuses to remove a current directory.
  // The error codes keep the destructor from raising.
  fs::current_path(mPreviousDirectory, ignored);
  fs::remove_all(mWorkingDirectory, ignored);
  removeDriveMarker();
}

// The constructor raises when no module is found, so the pointer is never null here.
const std::string& SimulatedController::moduleName() const { return mModule->getModuleName(); }

void SimulatedController::loadModelJson(const std::string& json) {
  const HostModelAccess access;
  pcontrol::loadModelJson(json);
}

void SimulatedController::loadModelFile(const std::string& fileName) {
  const HostModelAccess access;
  pcontrol::loadModelFile(fileName);
}

void SimulatedController::addResource(
    const std::string& parent, RemResourceTypeID type,
    const std::vector<std::pair<RemAttributeIDEnum, StoredValue>>& attributes) {
  const HostModelAccess access;
  auto parentResource = resolveResource(parent);
  auto child = pcontrol::addChild(parentResource, type);
  // These are the same quiet puts as putAttribute makes without notify, so there is nothing to
  // settle afterwards.
  for (const auto& [id, value] : attributes) {
    pcontrol::putAttribute(child, id, value);
  }
}

void SimulatedController::putAttribute(const AttributeAddress& address, const StoredValue& value,
                                       bool notify) {
  // The inner block limits the silence of the call log to finding the resource and the quiet put.
  // A notifying write happens after it, with logging on again, so that the calls the module makes
  // in answer are logged. Only that path needs to settle.
  persist::Resource resource;
  {
    const HostModelAccess access;
    resource = resolveResource(address.resource);
    if (!notify) {
      pcontrol::putAttribute(resource, address.attribute, value);
      return;
    }
  }
  pcontrol::writeAttribute(resource, address.attribute, value);
  settle();
}

void SimulatedController::removeAttribute(const AttributeAddress& address) {
  const HostModelAccess access;
  auto resource = resolveResource(address.resource);
  pcontrol::removeAttribute(resource, address.attribute);
}

std::optional<StoredValue> SimulatedController::readAttribute(const AttributeAddress& address) {
  const HostModelAccess access;
  return pcontrol::readAttribute(resolveResource(address.resource), address.attribute);
}

void SimulatedController::setUpgradingAllowed(bool allowed) {
  sysconfig::setUpgradingAllowed(allowed);
}
void SimulatedController::setDfdConfigurationValue(int value) {
  sysconfig::setDfdConfigurationValue(value);
}
void SimulatedController::setShreddingAllowed(bool allowed) {
  sysconfig::setShreddingAllowed(allowed);
}
bool SimulatedController::upgradingAllowed() { return sysconfig::upgradingAllowed(); }

std::string SimulatedController::fireEngineNotification(int number, std::int32_t argument) {
  // The text raised is held back until the notifications have been delivered, so the caller's next
  // look already sees the effects.
  auto raised = sysconfig::fireEngineNotification(number, argument);
  settle();
  return raised;
}

std::string SimulatedController::fireControllerNotification(int number, std::int32_t argument) {
  auto raised = sysconfig::fireControllerNotification(number, argument);
  settle();
  return raised;
}

void SimulatedController::setEngineInformationItem(const EngineInformationItemSetup& item) {
  // The numbers are cast as they stand, with no range check here, so the caller must pass values
  // the enumerations know.
  engineinfo::control::addItem(item.name, item.value,
                               static_cast<engineinfo::EIValueType>(item.valueType),
                               static_cast<engineinfo::SetValueMethodEnum>(item.setValueMethod));
}

void SimulatedController::changeEngineInformationValue(const EngineInformationChange& change) {
  // The type is set before the value, so that whoever learns of the new value finds the new type
  // with it. Without a valueType the item keeps the one it has.
  if (change.valueType) {
    engineinfo::control::setValueType(change.name,
                                      static_cast<engineinfo::EIValueType>(*change.valueType));
  }
  engineinfo::control::changeValue(
      change.name, change.value,
      static_cast<engineinfo::SetValueMethodEnum>(change.setValueMethod));
  settle();
}

std::string SimulatedController::markerUnreachable() {
#if defined(_WIN32)
  std::error_code error;
  // With the error code, a drive that cannot be queried counts as absent instead of raising.
  if (!fs::exists("D:\\", error)) {
    return std::string(
               "this system has no drive D:, where the controller keeps the marker "
               "directory ") +
           kMarkerName;
  }
#endif
  return {};
}

// Creating a marker directory that exists, or removing one that does not, changes nothing and does
// not raise. A plain file of that name does not count as present.
void SimulatedController::createMarker() { fs::create_directory(kMarkerName); }
void SimulatedController::removeMarker() { fs::remove_all(kMarkerName); }
bool SimulatedController::markerPresent() { return fs::is_directory(kMarkerName); }

void SimulatedController::runLifeCycleStep(const std::string& step) {
  // Settling after each step, not once at the end, lets the effects of one step arrive before the
  // next begins. So "startup" behaves like its steps run one at a time.
  const auto run = [this](const std::vector<std::string>& steps) {
    for (const auto& name : steps) {
      kesh2::control::runStep(*mModule, name);
      settle();
    }
  };
  if (step == "startup") {
    run(kesh2::control::startupSteps());
  } else if (step == "shutdown") {
    run(kesh2::control::shutdownSteps());
  } else {
    run({step});
  }
}

std::vector<std::string> SimulatedController::takeConfirmations() {
  std::vector<std::string> steps;
  const std::lock_guard<std::mutex> lock(mChecksMutex);
  // The cursor gets the full list and returns the part not yet checked. The module's own
  // confirmations appear as "step", another module's as "module:step".
  for (const auto& confirmation : mConfirmationsChecked.take(kesh2::control::confirmations())) {
    steps.push_back(confirmation.module == kModuleName
                        ? confirmation.step
                        : confirmation.module + ":" + confirmation.step);
  }
  return steps;
}

zel::dvcprx::vosk_morvek::IRemAccess& SimulatedController::remAccess() {
  const auto access = mConnector->scenarioAccess();
  if (!access) {
    throw std::runtime_error("the connector has not received IRemAccess (register first)");
  }
  // The reference owns nothing, so it must not be kept beyond the connector's hold on the access.
  return *access;
}

ISinkFactory& SimulatedController::sinks() { return mSinks; }

SinkRecorder& SimulatedController::sinkRecorder(const std::string& name) {
  return mSinks.recorder(name);
}

void SimulatedController::releaseSinks() { mSinks.releaseAll(); }

BranchBoard& SimulatedController::branches() { return mBranches; }

std::string SimulatedController::dumpModel(const std::string& resource) {
  const HostModelAccess access;
  if (resource.empty()) {
    return pcontrol::dumpModelJson();
  }
  return pcontrol::dumpResourceJson(resolveResource(resource));
}

std::vector<SinkCall> SimulatedController::takeSinkCalls() {
  // The lock covers both reading and moving the cursor, so two concurrent branches cannot take the
  // same calls.
  const std::lock_guard<std::mutex> lock(mChecksMutex);
  return mSinkCallsChecked.takeFrom(
      [this](std::size_t first) { return mSinks.log().callsFrom(first); });
}

std::vector<std::string> SimulatedController::takeConnectorCalls() {
  const std::lock_guard<std::mutex> lock(mChecksMutex);
  return mConnectorCallsChecked.takeFrom(
      [this](std::size_t first) { return mConnectorCalls->callsFrom(first); });
}

std::vector<Record> SimulatedController::takeRecords() {
  // The checks lock is taken first and the records lock second, inside recordsFrom. Keep that
  // order wherever both are needed.
  const std::lock_guard<std::mutex> lock(mChecksMutex);
  return recordsFrom(mRecordsChecked);
}

void SimulatedController::settle() {
  pcontrol::waitForNotifications();
  engineinfo::control::waitForDeliveries();
}

Crossings SimulatedController::takeCrossings() {
  Crossings crossings;
  // The cursors ending in Shown are separate from the checks' cursors, so a call taken by a check
  // still appears here. They are moved without the checks lock, so call this from one thread at a
  // time, between steps.
  for (const auto& confirmation : mConfirmationsShown.take(kesh2::control::confirmations())) {
    crossings.framework.push_back(confirmation.step);
  }
  crossings.engine =
      mSinkCallsShown.takeFrom([this](std::size_t first) { return mSinks.log().callsFrom(first); });
  const auto calls = mCallLogShown.takeFrom(pcontrol::callLogFrom);
  for (const auto& call : calls) {
    // Each call overwrites the flag, so the last one decides: "setX" then "getX" leaves one write
    // and false, the reverse order leaves one write and true. No calls leave it false.
    crossings.endedWithWrite = isWrite(call);
    if (crossings.endedWithWrite) {
      crossings.modelWrites.push_back(call);
    }
  }
  crossings.diagnostics = recordsFrom(mRecordsShown);
  // The calls are taken even without a team's connector, which moves the cursor on, and are then
  // dropped.
  auto connectorCalls = mConnectorCallsShown.takeFrom(
      [this](std::size_t first) { return mConnectorCalls->callsFrom(first); });
  if (mTeamConnector) {
    crossings.connector = std::move(connectorCalls);
  }
  return crossings;
}

std::vector<Record> SimulatedController::recordsFrom(LogCursor& cursor) {
  // The listener may append from another thread, and growing the vector would move the records
  // while they are copied.
  const std::lock_guard<std::mutex> lock(mRecordsMutex);
  return cursor.take(mRecords);
}

}  // namespace vm::host
