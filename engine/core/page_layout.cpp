/*
 * Resets the scaling choices of a layout record; page sizes and offsets keep their values.
 */
#include "engine/core/page_layout.h"

void PageSetupInit(PageLayout* layout) {
    layout->scale = 100.0;
    layout->fit = 0;
    layout->noMargin = 0;
    layout->reserved = 1;
}
