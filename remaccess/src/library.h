#pragma once

// The library's module object, for the framework's entry point and the tests
// that load the module's units without the loader.

#include <memory>

#include "remlin.h"

namespace zel::dvcprx::vosk_morvek {

// The library's one module object, built while the library is loaded.
const std::shared_ptr<RemLin>& moduleSingleton();

}  // namespace zel::dvcprx::vosk_morvek
