// Routes the internal assertions of the Boost code built into the module
// (tokenizer, directory iteration, shared pointers) into the diagnostics
// facility. The facility is looked up by its library name at the moment of the
// failure, so that an assertion can be reported from any state of the process.

#include <boost/assert.hpp>
#include <string>

#include "dmldus/dus.h"
#include "vosk_morvek/FatalError.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

constexpr const char* kBoostComponent = "BOOST";

#if defined(_WIN32)
constexpr const char* kFacilityLibrary = "dml.dus.dll";

class FacilityLibrary {
 public:
  FacilityLibrary() : mHandle(LoadLibraryA(kFacilityLibrary)) {}
  ~FacilityLibrary() {
    if (mHandle != nullptr) {
      FreeLibrary(mHandle);
    }
  }
  FacilityLibrary(const FacilityLibrary&) = delete;
  FacilityLibrary& operator=(const FacilityLibrary&) = delete;

  template <typename Function>
  Function find(const char* name) const {
    if (mHandle == nullptr) {
      return nullptr;
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(mHandle, name)));
  }

 private:
  HMODULE mHandle;
};
#else
constexpr const char* kFacilityLibrary = "libdml.dus.so";

class FacilityLibrary {
 public:
  FacilityLibrary() : mHandle(dlopen(kFacilityLibrary, RTLD_NOW)) {}
  ~FacilityLibrary() {
    if (mHandle != nullptr) {
      dlclose(mHandle);
    }
  }
  FacilityLibrary(const FacilityLibrary&) = delete;
  FacilityLibrary& operator=(const FacilityLibrary&) = delete;

  template <typename Function>
  Function find(const char* name) const {
    if (mHandle == nullptr) {
      return nullptr;
    }
    return reinterpret_cast<Function>(dlsym(mHandle, name));
  }

 private:
  void* mHandle;
};
#endif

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
