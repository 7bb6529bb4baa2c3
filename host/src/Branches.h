#pragma once

// How far each branch of a concurrently step has come.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace vm::host {

// How far each branch of a concurrently step has come, so that a step of one
// branch can wait for another to begin a chosen step.
class BranchBoard {
 public:
  // The branch begins its step-th step (from 1).
  void started(const std::string& branch, int step);
  // False when the branch has not begun that step by the watchdog's time.
  bool awaitStarted(const std::string& branch, int step, std::chrono::milliseconds watchdog);

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::map<std::string, int> mStarted;
};

}  // namespace vm::host
