// Starting a child process and waiting for it within a bound: posix_spawn and
// waitpid on POSIX, CreateProcess and WaitForSingleObject on Windows.
#include "ChildProcess.h"

#include <cstdio>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include <unistd.h>
#endif

namespace vm::host {

#if defined(_WIN32)

namespace {

// One argument as the C runtime splits a command line: quoted, with the
// backslashes before a quote, and before the closing quote, doubled.
std::string quoted(const std::string& argument) {
  std::string text = "\"";
  std::size_t backslashes = 0;
  for (const char character : argument) {
    if (character == '\\') {
      ++backslashes;
      continue;
    }
    text.append(character == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    text += character;
  }
  text.append(2 * backslashes, '\\');
  return text + "\"";
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : mHandle(handle) {}
  ~Handle() {
    if (mHandle != nullptr && mHandle != INVALID_HANDLE_VALUE) {
      CloseHandle(mHandle);
    }
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return mHandle; }

 private:
  HANDLE mHandle;
};

}  // namespace

ChildEnd runChild(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& errorFile, std::chrono::milliseconds bound) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const Handle error(CreateFileA(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (error.get() == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot create " + errorFile + ": Windows error " +
                             std::to_string(GetLastError()));
  }
  std::string commandLine = quoted(program);
  for (const auto& argument : arguments) {
    commandLine += " " + quoted(argument);
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = error.get();
  PROCESS_INFORMATION process{};
  std::fflush(stdout);
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    throw std::runtime_error("cannot start " + program + ": Windows error " +
                             std::to_string(GetLastError()));
  }
  const Handle child(process.hProcess);
  const Handle thread(process.hThread);
  ChildEnd end;
  if (WaitForSingleObject(child.get(), static_cast<DWORD>(bound.count())) == WAIT_TIMEOUT) {
    TerminateProcess(child.get(), 1);
    WaitForSingleObject(child.get(), INFINITE);
    end.kind = ChildEnd::Kind::TimedOut;
    return end;
  }
  DWORD code = 0;
  GetExitCodeProcess(child.get(), &code);
  end.code = static_cast<int>(code);
  // An unhandled exception ends a process with its NTSTATUS code, an error
  // status (the top bits 11); an exit code of the program's own never is one.
  end.kind = (code & 0xC0000000U) == 0xC0000000U ? ChildEnd::Kind::Crashed : ChildEnd::Kind::Exited;
  return end;
}

std::string crashText(int code) {
  char text[sizeof "exception 0x00000000"] = {};
  std::snprintf(text, sizeof text, "exception 0x%08lx",
                static_cast<unsigned long>(static_cast<unsigned int>(code)));
  return text;
}

#else

namespace {

// The file actions of the spawn: standard error into the fresh file.
class FileActions {
 public:
  explicit FileActions(const std::string& errorFile) {
    posix_spawn_file_actions_init(&mActions);
    posix_spawn_file_actions_addopen(&mActions, STDERR_FILENO, errorFile.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  }
  ~FileActions() { posix_spawn_file_actions_destroy(&mActions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  const posix_spawn_file_actions_t* get() const { return &mActions; }

 private:
  posix_spawn_file_actions_t mActions{};
};

// Waits for the child to end on a thread of its own, so that the wait can be
// bounded without polling. The waiter leaves the ended child unreaped
// (WNOWAIT), so its process ID is not reused before the caller has killed
// it, if need be, and reaped it.
class Waiter {
 public:
  explicit Waiter(pid_t child) : mChild(child), mThread([this] { waitForEnd(); }) {}
  ~Waiter() { mThread.join(); }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  bool endedWithin(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, bound, [this] { return mEnded; });
  }

 private:
  void waitForEnd() {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(mChild), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    {
      const std::lock_guard<std::mutex> lock(mMutex);
      mEnded = true;
    }
    mChanged.notify_all();
  }

  const pid_t mChild;
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mEnded = false;
  std::thread mThread;
};

// Reaps the ended child.
int reaped(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

ChildEnd runChild(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& errorFile, std::chrono::milliseconds bound) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  const FileActions actions(errorFile);
  pid_t child = 0;
  std::fflush(stdout);
  const int started =
      posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (started != 0) {
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(started));
  }
  ChildEnd end;
  {
    Waiter waiter(child);
    if (!waiter.endedWithin(bound)) {
      kill(child, SIGKILL);
      end.kind = ChildEnd::Kind::TimedOut;
    }
  }
  const int status = reaped(child);
  if (end.kind == ChildEnd::Kind::TimedOut) {
    return end;
  }
  if (WIFSIGNALED(status)) {
    end.kind = ChildEnd::Kind::Crashed;
    end.code = WTERMSIG(status);
  } else {
    end.code = WEXITSTATUS(status);
  }
  return end;
}

std::string crashText(int code) {
  const char* name = strsignal(code);
  return "signal " + std::to_string(code) + (name != nullptr ? std::string(" (") + name + ")" : "");
}

#endif

}  // namespace vm::host
