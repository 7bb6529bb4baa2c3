#pragma once

// The simulated controller: the stand-ins and the loaded module.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BenchConnector.h"
#include "HostSinks.h"
#include "LogCursor.h"
#include "ModuleLoader.h"
#include "World.h"

namespace vm::host {

// What crossed the boundaries during one step, for the timeline.
struct Crossings {
  std::vector<std::string> framework;  // confirmations
  std::vector<SinkCall> engine;
  std::vector<std::string> modelWrites;
  // The model call the step made last was a write (the last of modelWrites).
  bool endedWithWrite = false;
  std::vector<Record> diagnostics;
  // The calls a team's connector made on its access (none without one: the
  // steps themselves are the connector's calls then).
  std::vector<std::string> connector;
};

// The controller around the module for one scenario: fresh stand-ins, a fresh
// working directory (where the marker lands; on Windows the marker on drive
// D: is removed before and after instead), the module library loaded by
// file name, and the connector the module finds: the simulator's own, or a
// team's connector library (connectorPath) behind it. The destructor drops
// the connector's access, unloads the team's library, drops the
// configuration's clients, then unloads the module and leaves the directory.
class SimulatedController : public IWorld {
 public:
  SimulatedController(const std::string& libraryPath, const std::string& connectorPath);
  ~SimulatedController() override;
  SimulatedController(const SimulatedController&) = delete;
  SimulatedController& operator=(const SimulatedController&) = delete;

  const std::string& moduleName() const;

  void loadModelJson(const std::string& json) override;
  void loadModelFile(const std::string& fileName) override;
  void addResource(
      const std::string& parent, RemResourceTypeID type,
      const std::vector<std::pair<RemAttributeIDEnum, StoredValue>>& attributes) override;
  void putAttribute(const AttributeAddress& address, const StoredValue& value,
                    bool notify) override;
  void removeAttribute(const AttributeAddress& address) override;
  std::optional<StoredValue> readAttribute(const AttributeAddress& address) override;

  void setUpgradingAllowed(bool allowed) override;
  void setDfdConfigurationValue(int value) override;
  void setShreddingAllowed(bool allowed) override;
  bool upgradingAllowed() override;
  std::string fireEngineNotification(int number, std::int32_t argument) override;
  std::string fireControllerNotification(int number, std::int32_t argument) override;

  void setEngineInformationItem(const EngineInformationItemSetup& item) override;
  void changeEngineInformationValue(const EngineInformationChange& change) override;

  std::string markerUnreachable() override;
  void createMarker() override;
  void removeMarker() override;
  bool markerPresent() override;

  void runLifeCycleStep(const std::string& step) override;
  std::vector<std::string> takeConfirmations() override;

  zel::dvcprx::vosk_morvek::IRemAccess& remAccess() override;
  ISinkFactory& sinks() override;
  SinkRecorder& sinkRecorder(const std::string& name) override;
  void releaseSinks() override;
  BranchBoard& branches() override;
  std::string dumpModel(const std::string& resource) override;

  std::vector<SinkCall> takeSinkCalls() override;
  std::vector<std::string> takeConnectorCalls() override;
  std::vector<Record> takeRecords() override;
  void settle() override;

  // Everything new since the last call, whether or not a check took it.
  Crossings takeCrossings();

 private:
  // The records from the cursor on; moves the cursor past them.
  std::vector<Record> recordsFrom(LogCursor& cursor);

  std::filesystem::path mPreviousDirectory;
  std::filesystem::path mWorkingDirectory;
  HostSinks mSinks;
  BranchBoard mBranches;
  std::mutex mRecordsMutex;
  std::vector<Record> mRecords;
  // The checks' cursors: steps of concurrent branches may check at once.
  std::mutex mChecksMutex;
  LogCursor mRecordsChecked;
  LogCursor mRecordsShown;
  LogCursor mSinkCallsChecked;
  LogCursor mSinkCallsShown;
  LogCursor mConfirmationsChecked;
  LogCursor mConfirmationsShown;
  LogCursor mCallLogShown;
  LogCursor mConnectorCallsChecked;
  LogCursor mConnectorCallsShown;
  std::shared_ptr<ConnectorCallLog> mConnectorCalls = std::make_shared<ConnectorCallLog>();
  std::unique_ptr<ConnectorLibrary> mTeamConnector;
  std::shared_ptr<BenchConnector> mConnector;
  std::unique_ptr<ModuleLibrary> mLibrary;
  kesh2::IModule* mModule = nullptr;
};

}  // namespace vm::host
