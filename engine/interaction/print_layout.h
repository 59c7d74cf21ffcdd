#pragma once
// Page layout of a sketch and the global print mapping.
#include <cstdint>

struct PageLayout {
    int32_t scalePercent = 100;
    int32_t fitToPage = 0;
};

// Scale 100 percent, fit off.
void PageSetupInit(PageLayout* layout);

// Non-zero active while a sketch is drawn for printing.
struct PrintTransformState {
    int32_t active = 0;
    double scale = 1.0;
    int16_t offsetX = 0;
    int16_t offsetY = 0;
};

extern PrintTransformState PrintTransform;
