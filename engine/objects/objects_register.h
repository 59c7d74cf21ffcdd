#pragma once
// Registration of the object kinds' routines into the kind, production, path and shape-family
// tables.
#include "engine/core/geometry.h"

#include <cstdint>

struct ObjectRecord;

// Fills every slot these kinds own. Run once at engine start-up (and by tests after a reset).
void ObjectsRegisterAll();
