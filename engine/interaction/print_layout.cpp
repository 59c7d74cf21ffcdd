#include "engine/interaction/print_layout.h"

PrintTransformState PrintTransform;

void PageSetupInit(PageLayout* layout) {
    layout->scalePercent = 100;
    layout->fitToPage = 0;
}
