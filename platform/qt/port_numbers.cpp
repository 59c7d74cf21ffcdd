#include <cmath>

#include "engine/core/port.h"

bool PortIsFinite(double value) { return std::isfinite(value); }
bool PortIsNaN(double value) { return std::isnan(value); }
