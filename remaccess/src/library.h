#pragma once

#include <memory>

#include "remlin.h"

namespace zel::dvcprx::vosk_morvek {

// The library's one module object, built while the library is loaded.
const std::shared_ptr<RemLin>& moduleSingleton();

}  // namespace zel::dvcprx::vosk_morvek
