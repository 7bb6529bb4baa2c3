// How far each branch of a concurrently step has come, for await-step.
#include "Branches.h"

namespace vm::host {

void BranchBoard::started(const std::string& branch, int step) {
  const std::lock_guard<std::mutex> lock(mMutex);
  mStarted[branch] = step;
  mChanged.notify_all();
}

bool BranchBoard::awaitStarted(const std::string& branch, int step,
                               std::chrono::milliseconds watchdog) {
  std::unique_lock<std::mutex> lock(mMutex);
  return mChanged.wait_for(lock, watchdog, [&] {
    const auto found = mStarted.find(branch);
    // Having begun step 5 also answers a wait for step 3.
    return found != mStarted.end() && found->second >= step;
  });
}

}  // namespace vm::host
