#pragma once

// The error the module's operations raise after a fatal error report, as the
// engine connector catches it: zel::dvcprx::vosk_morvek::FatalError.
#include "errors/FatalError.h"
