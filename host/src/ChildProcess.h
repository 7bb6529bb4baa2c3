#pragma once

// A program run as a process of its own, waited for within a time bound.

#include <chrono>
#include <string>
#include <vector>

namespace vm::host {

// How a child process ended.
struct ChildEnd {
  enum class Kind { Exited, Crashed, TimedOut };
  Kind kind = Kind::Exited;
  int code = 0;  // the exit code; the signal (POSIX) or the exception code (Windows) of a crash
};

// Runs program with arguments, its standard output the caller's and its
// standard error the file errorFile (created, never one already there), and
// waits for it at most bound; a child still running then is killed and
// waited for. Raises std::runtime_error when it cannot be started.
ChildEnd runChild(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& errorFile, std::chrono::milliseconds bound);

// How a crash is told: "signal 11 (Segmentation fault)", "exception 0xc0000005".
std::string crashText(int code);

}  // namespace vm::host
