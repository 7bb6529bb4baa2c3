#pragma once

// The module's entry point to the attribute value the persistence service
// exchanges (RemAttributeValue), shared with the persistence client.
#include "interfaces/persisttypes.h"
#include "persisttypes/AttributeValue.h"
