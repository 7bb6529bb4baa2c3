#pragma once

/// @file
/// The error an IRemAccess operation raises when a precondition is broken:
/// zel::dvcprx::vosk_morvek::FatalError, defined with the error type every
/// layer of the module shares (errors/FatalError.h).

#include "errors/FatalError.h"
