#pragma once

// The connector the simulator puts in the stand-in's place: it receives the
// module's access and hands a recording one to the scenario, or to a
// connector library of a team's own.

#include <memory>
#include <mutex>
#include <string>

#include "ModuleLoader.h"
#include "RecordingAccess.h"
#include "connector/IVoskMorvekConnector.h"

namespace vm::host {

// A team's connector library, loaded by file name, and the connector its
// IVoskMorvekConnector::getConnector() returns. The connector is let go
// before the library is unloaded.
class ConnectorLibrary {
 public:
  // Raises std::runtime_error when the library cannot be loaded, defines no
  // getConnector() or that returns no connector; what getConnector() raises
  // goes on.
  explicit ConnectorLibrary(const std::string& fileName);

  const std::shared_ptr<zel::dvcprx::vosk_morvek::IVoskMorvekConnector>& connector() const {
    return mConnector;
  }

 private:
  LoadedLibrary mLibrary;
  std::shared_ptr<zel::dvcprx::vosk_morvek::IVoskMorvekConnector> mConnector;
};

// Given the module's access at registration, it wraps it in a recording
// access. Without a team's connector the scenario plays the connector and
// calls through the recording access; with one, the team's connector is
// handed the recording access (its sinks wrapped so that their calls reach
// the shared log) and the scenario calls the module's access directly.
class BenchConnector : public zel::dvcprx::vosk_morvek::IVoskMorvekConnector {
 public:
  BenchConnector(std::shared_ptr<zel::dvcprx::vosk_morvek::IVoskMorvekConnector> team,
                 std::shared_ptr<ConnectorCallLog> calls,
                 std::shared_ptr<zel::dvcprx::vosk_morvek::control::SinkLog> sinkCalls);

  // What the team's setRemAccess raises goes on to the module, which undoes
  // its registration, as on a controller.
  void setRemAccess(std::shared_ptr<zel::dvcprx::vosk_morvek::IRemAccess> remAccess) override;

  // The access scenario steps call, or null before registration.
  std::shared_ptr<zel::dvcprx::vosk_morvek::IRemAccess> scenarioAccess() const;
  // Lets go of the accesses, before the module is unloaded.
  void reset();

 private:
  const std::shared_ptr<zel::dvcprx::vosk_morvek::IVoskMorvekConnector> mTeam;
  const std::shared_ptr<ConnectorCallLog> mCalls;
  const std::shared_ptr<zel::dvcprx::vosk_morvek::control::SinkLog> mSinkCalls;
  mutable std::mutex mMutex;
  std::shared_ptr<zel::dvcprx::vosk_morvek::IRemAccess> mScenarioAccess;
};

}  // namespace vm::host
