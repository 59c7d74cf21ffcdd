/*
 * Resets page layouts and maps sketch coordinates to the page: offset first, then scale, halves
 * rounded upward (-2.5 gives -2), then a clamp that also turns NaN into 0.
 */
#include "engine/core/print_mapping.h"

#include <cmath>

PrintTransformState PrintTransform;

void PageSetupInit(PageLayout* layout) {
    layout->scale = 100.0;
    layout->fit = 0;
    layout->noMargin = 0;
    layout->reserved = 1;
}

int16_t PrintClamp(double v) {
    if (!(v < 30000.0)) return v != v ? 0 : 30000;
    if (v <= -30000.0) return -30000;
    return static_cast<int16_t>(v);
}

int16_t PrintMapX(double v) {
    return PrintClamp(std::floor((v + PrintOffset.x) * PrintFactor + 0.5));
}
int16_t PrintMapY(double v) {
    return PrintClamp(std::floor((v + PrintOffset.y) * PrintFactor + 0.5));
}
