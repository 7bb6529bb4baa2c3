#pragma once

// The module's entry point to the persistence service's identifiers: attribute
// ids, resource type numbers, the enumerations stored in attributes and their
// names. They are the persistence interface library's, shared with the
// persistence client.
#include "persisttypes/PersistTypes.h"
