// The simulator's connector in the stand-in's place, and a team's connector
// library behind it.
#include "BenchConnector.h"

#include <stdexcept>
#include <utility>

namespace vm::host {

namespace vosk = zel::dvcprx::vosk_morvek;

namespace {

// IVoskMorvekConnector::getConnector() as the module imports it, by its
// mangled name: the library exports it under that name on both targets.
constexpr const char* kGetConnector =
    "_ZN3zel6dvcprx11vosk_morvek20IVoskMorvekConnector12getConnectorEv";

using GetConnector = std::shared_ptr<vosk::IVoskMorvekConnector> (*)();

std::shared_ptr<vosk::IVoskMorvekConnector> connectorOf(const LoadedLibrary& library) {
  // The address comes from the loaded library, so both it and the connector it returns depend on
  // that library staying loaded.
  const auto getConnector = reinterpret_cast<GetConnector>(library.symbol(kGetConnector));
  if (getConnector == nullptr) {
    throw std::runtime_error(library.fileName() +
                             " defines no IVoskMorvekConnector::getConnector()");
  }
  auto connector = getConnector();
  if (!connector) {
    throw std::runtime_error(library.fileName() +
                             ": IVoskMorvekConnector::getConnector() returned no connector");
  }
  return connector;
}

}  // namespace

// mLibrary is declared before mConnector, so it is loaded by the time connectorOf() looks up the
// symbol; swapping the two members would break that and the release order.
ConnectorLibrary::ConnectorLibrary(const std::string& fileName)
    : mLibrary(fileName), mConnector(connectorOf(mLibrary)) {}

BenchConnector::BenchConnector(std::shared_ptr<vosk::IVoskMorvekConnector> team,
                               std::shared_ptr<ConnectorCallLog> calls,
                               std::shared_ptr<vosk::control::SinkLog> sinkCalls)
    : mTeam(std::move(team)), mCalls(std::move(calls)), mSinkCalls(std::move(sinkCalls)) {}

void BenchConnector::setRemAccess(std::shared_ptr<vosk::IRemAccess> remAccess) {
  // remAccess is copied here because the team's case still needs it below, where it is moved from.
  auto recording = std::make_shared<RecordingAccess>(
      remAccess, mCalls, mSinkCalls, mTeam ? SinkRecording::Wrap : SinkRecording::PassOn);
  {
    // The lock ends before the team's connector is called, so a team that blocks or calls back
    // cannot hold up scenarioAccess().
    const std::lock_guard<std::mutex> lock(mMutex);
    mScenarioAccess = mTeam ? std::move(remAccess) : recording;
  }
  if (mTeam) {
    mTeam->setRemAccess(std::move(recording));
  }
}

std::shared_ptr<vosk::IRemAccess> BenchConnector::scenarioAccess() const {
  // The copy is made under the lock and keeps the access alive for its caller even if reset() runs
  // meanwhile.
  const std::lock_guard<std::mutex> lock(mMutex);
  return mScenarioAccess;
}

void BenchConnector::reset() {
  // Declared before the lock, so destroyed after it: if this was the last reference, the access is
  // destroyed with mMutex free.
  std::shared_ptr<vosk::IRemAccess> released;
  const std::lock_guard<std::mutex> lock(mMutex);
  released = std::move(mScenarioAccess);
}

}  // namespace vm::host
