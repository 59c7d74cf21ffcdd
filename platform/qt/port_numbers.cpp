/*
 * Lets the engine test doubles for infinity and NaN.
 */
#include "engine/core/port.h"

#include <cmath>

bool PortIsFinite(double value) { return std::isfinite(value); }
bool PortIsNaN(double value) { return std::isnan(value); }
