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

LoadedLibrary::LoadedLibrary(const std::string& fileName)
    : mFileName(fileName), mHandle(LoadLibraryA(fileName.c_str())) {
  if (mHandle == nullptr) {
    throw std::runtime_error("cannot load " + fileName + ": " + lastError());
  }
}

LoadedLibrary::~LoadedLibrary() { FreeLibrary(static_cast<HMODULE>(mHandle)); }

void* LoadedLibrary::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(mHandle), name));
}

std::string executablePath() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
}

std::string besideExecutable(const std::string& fileName) {
  const std::string directory = executablePath();
  const auto slash = directory.find_last_of("\\/");
  return slash == std::string::npos ? fileName : directory.substr(0, slash + 1) + fileName;
}

#else

LoadedLibrary::LoadedLibrary(const std::string& fileName)
    : mFileName(fileName), mHandle(dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (mHandle == nullptr) {
    throw std::runtime_error("cannot load " + fileName + ": " + dlerror());
  }
}

LoadedLibrary::~LoadedLibrary() { dlclose(mHandle); }

void* LoadedLibrary::symbol(const char* name) const { return dlsym(mHandle, name); }

std::string executablePath() {
  char path[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  return length <= 0 ? std::string() : std::string(path, static_cast<std::size_t>(length));
}

std::string besideExecutable(const std::string& fileName) {
  const std::string directory = executablePath();
  if (directory.empty()) {
    return fileName;
  }
  return directory.substr(0, directory.find_last_of('/') + 1) + fileName;
}

#endif

ModuleLibrary::ModuleLibrary(const std::string& fileName)
    : mLibrary(fileName), mEntry(reinterpret_cast<Entry>(mLibrary.symbol("GetKesh2Module"))) {
  if (mEntry == nullptr) {
    throw std::runtime_error(fileName + " has no GetKesh2Module");
  }
}

std::string defaultModule(const std::string& fileName, const std::string& libraryDirectory) {
  std::string beside = besideExecutable(fileName);
  if (std::filesystem::exists(beside)) {
    return beside;
  }
  const auto installed = std::filesystem::path(besideExecutable(libraryDirectory)) / fileName;
  return installed.lexically_normal().string();
}

// The module's code lives in the library, so this object must outlive every use of the result.
kesh2::IModule* ModuleLibrary::getModule(const std::string& moduleName) const {
  return mEntry(moduleName);
}

}  // namespace vm::host
