// Routes the internal assertions of the Boost code built into the module
// (tokenizer, directory iteration, shared pointers) into the diagnostics
// facility. The facility is looked up by its library name at the moment of the
// failure, so that an assertion can be reported from any state of the process.

#include <boost/assert.hpp>
#include <string>

#include "dmldus/dus.h"
#include "errors/FatalError.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

constexpr const char* kBoostComponent = "BOOST";

#if defined(_WIN32)
using LibraryHandle = HMODULE;
constexpr const char* kFacilityLibrary = "dml.dus.dll";

LibraryHandle openLibrary(const char* name) { return LoadLibraryA(name); }
void closeLibrary(LibraryHandle handle) { FreeLibrary(handle); }
void* findSymbol(LibraryHandle handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(handle, name));
}
#else
using LibraryHandle = void*;
constexpr const char* kFacilityLibrary = "libdml.dus.so";

LibraryHandle openLibrary(const char* name) { return dlopen(name, RTLD_NOW); }
void closeLibrary(LibraryHandle handle) { dlclose(handle); }
void* findSymbol(LibraryHandle handle, const char* name) { return dlsym(handle, name); }
#endif

class FacilityLibrary {
 public:
  FacilityLibrary() : mHandle(openLibrary(kFacilityLibrary)) {}
  ~FacilityLibrary() {
    if (mHandle != nullptr) {
      closeLibrary(mHandle);
    }
  }
  FacilityLibrary(const FacilityLibrary&) = delete;
  FacilityLibrary& operator=(const FacilityLibrary&) = delete;

  template <typename Function>
  Function find(const char* name) const {
    if (mHandle == nullptr) {
      return nullptr;
    }
    return reinterpret_cast<Function>(findSymbol(mHandle, name));
  }

 private:
  LibraryHandle mHandle;
};

[[noreturn]] void reportAndRaise(const char* expression, const char* message, const char* function,
                                 const char* file, long line) {
  const FacilityLibrary facility;
  const auto log = facility.find<dus_sds_log_fn>("dus_sds_log");
  const auto fatal = facility.find<dus_sds_fatal_fn>("dus_sds_fatal");
  if (log != nullptr && fatal != nullptr) {
    log(file, static_cast<int>(line), function, kBoostComponent,
        fatal(1, 11504, "assertion (%s) failed: %s", expression, message));
  }
  // Going on past a failed internal assertion would use broken state (an end
  // iterator, an empty pointer): end the operation as any fatal report does.
  throw zel::dvcprx::vosk_morvek::FatalError(std::string("assertion (") + expression +
                                             ") failed: " + message);
}

}  // namespace

namespace boost {

void assertion_failed(char const* expr, char const* function, char const* file, long line) {
  reportAndRaise(expr, "", function, file, line);
}

void assertion_failed_msg(char const* expr, char const* msg, char const* function, char const* file,
                          long line) {
  reportAndRaise(expr, msg, function, file, line);
}

}  // namespace boost
