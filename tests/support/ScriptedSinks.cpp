// The scripted sinks' calls: logged, then the scripted action or hold.
#include "ScriptedSinks.h"
#include "SharedNames.h"

#include <utility>

namespace vm::test {

// Logs each sink call, then runs the action a test registered for that call's number, on the
// calling thread. Registering the same number again before its call replaces the action.
void SinkScript::at(std::size_t call, Action action) {
  const std::lock_guard<std::mutex> guard(mMutex);
  mActions[call] = std::move(action);
}

void SinkScript::holdAt(std::size_t call) {
  at(call, [this] {
    mHeld.set();
    mReleased.wait("the release of the sink's held call");
  });
}

void SinkScript::called(const connector::SinkCall& call) {
  mLog.append(call);
  Action action;
  {
    const std::lock_guard<std::mutex> guard(mMutex);
    // Calls count from 1: the first raises mCalls from 0 to 1 and looks up key 1.
    const auto found = mActions.find(++mCalls);
    if (found == mActions.end()) {
      return;
    }
    action = std::move(found->second);
    mActions.erase(found);
  }
  // Runs with mMutex free, so an action can hold this call or re-enter the sink without
  // deadlocking on it.
  action();
}

bool ScriptedDynamicSink::setDynamicDeviceSetting(int setting, int value) {
  called(connector::dynamicSetting(setting, value));
  return true;
}

bool ScriptedDynamicSink::setGradationAdjustmentDuringPrinting(int value) {
  called(connector::gradation(value));
  return true;
}

bool ScriptedDFDSink::setDFDSetting(int setting, int value) {
  called(connector::dfdSetting(setting, value));
  return true;
}

}  // namespace vm::test
