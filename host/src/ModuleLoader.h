#pragma once

// The module library, loaded by file name as the framework loads it.

#include <string>

#include "kesh2/Module.h"

namespace vm::host {

// A shared library loaded by file name, its own symbols looked up by name.
// Unloads the library when destroyed.
class LoadedLibrary {
 public:
  // Raises std::runtime_error with the loader's message.
  explicit LoadedLibrary(const std::string& fileName);
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // The exported symbol of that name, or null.
  void* symbol(const char* name) const;
  const std::string& fileName() const { return mFileName; }

 private:
  std::string mFileName;
  void* mHandle;
};

// A module library loaded by file name, and its entry GetKesh2Module found by
// name, as the framework does it. Unloads the library when destroyed.
class ModuleLibrary {
 public:
  using Entry = kesh2::IModule* (*)(const std::string&);

  // Raises std::runtime_error with the loader's message when the library or
  // its entry cannot be found.
  explicit ModuleLibrary(const std::string& fileName);

  kesh2::IModule* getModule(const std::string& moduleName) const;
  const std::string& fileName() const { return mLibrary.fileName(); }

 private:
  LoadedLibrary mLibrary;
  Entry mEntry;
};

// The running program's own file.
std::string executablePath();

// The file next to the running executable, where the build puts the module.
std::string besideExecutable(const std::string& fileName);

// The module the program loads when it is given none: the one beside it (the
// build tree, and an installed tree where libraries sit beside programs), or
// else the one in the installed library folder, libraryDirectory relative to
// the program's folder.
std::string defaultModule(const std::string& fileName, const std::string& libraryDirectory);

}  // namespace vm::host
