// Loading the module library by file name and finding its entry, as the
// framework does.
#include "ModuleLoader.h"

#include <filesystem>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace vm::host {

#if defined(_WIN32)

namespace {
std::string lastError() { return "Windows error " + std::to_string(GetLastError()); }
}  // namespace

ModuleLibrary::ModuleLibrary(const std::string& fileName)
    : mFileName(fileName), mHandle(LoadLibraryA(fileName.c_str())), mEntry(nullptr) {
  if (mHandle == nullptr) {
    throw std::runtime_error("cannot load " + fileName + ": " + lastError());
  }
  mEntry = reinterpret_cast<Entry>(
      reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(mHandle), "GetKesh2Module")));
  if (mEntry == nullptr) {
    FreeLibrary(static_cast<HMODULE>(mHandle));
    throw std::runtime_error(fileName + " has no GetKesh2Module: " + lastError());
  }
}

ModuleLibrary::~ModuleLibrary() { FreeLibrary(static_cast<HMODULE>(mHandle)); }

std::string besideExecutable(const std::string& fileName) {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string directory(path, length);
  const auto slash = directory.find_last_of("\\/");
  return slash == std::string::npos ? fileName : directory.substr(0, slash + 1) + fileName;
}

#else

ModuleLibrary::ModuleLibrary(const std::string& fileName)
    : mFileName(fileName),
      mHandle(dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL)),
      mEntry(nullptr) {
  if (mHandle == nullptr) {
    throw std::runtime_error("cannot load " + fileName + ": " + dlerror());
  }
  mEntry = reinterpret_cast<Entry>(dlsym(mHandle, "GetKesh2Module"));
  if (mEntry == nullptr) {
    dlclose(mHandle);
    throw std::runtime_error(fileName + " has no GetKesh2Module");
  }
}

ModuleLibrary::~ModuleLibrary() { dlclose(mHandle); }

std::string besideExecutable(const std::string& fileName) {
  char path[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) {
    return fileName;
  }
  std::string directory(path, static_cast<std::size_t>(length));
  return directory.substr(0, directory.find_last_of('/') + 1) + fileName;
}

#endif

std::string defaultModule(const std::string& fileName, const std::string& libraryDirectory) {
  std::string beside = besideExecutable(fileName);
  if (std::filesystem::exists(beside)) {
    return beside;
  }
  const auto installed = std::filesystem::path(besideExecutable(libraryDirectory)) / fileName;
  return installed.lexically_normal().string();
}

kesh2::IModule* ModuleLibrary::getModule(const std::string& moduleName) const {
  return mEntry(moduleName);
}

}  // namespace vm::host
