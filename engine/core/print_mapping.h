#pragma once
// The page layout record of a sketch and the global print mapping that drawing reads while a
// page is printed or exported. The print layout (engine/interaction/print_layout.h) computes
// them; everything below only reads them.
#include "engine/core/geometry.h"

#include <cstdint>

struct PageLayout {
    int16_t pageWidth = 0;  // printable width in printer pixels
    int16_t pageHeight = 0; // printable height in printer pixels
    int32_t resolution = 0; // printer pixels per inch
    double scale = 100.0;   // percent
    uint32_t fit = 0;       // choose the largest scale at which the content fits one page
    int32_t pageNumber = 1; // 1-based page that PrintDrawPage draws
    int16_t stepX = 0;      // page size in sketch pixels
    int16_t stepY = 0;
    uint16_t margin = 0; // sketch pixels
    uint32_t noMargin = 0;
    uint32_t reserved = 0;
    int16_t offsetX = 0; // centring offsets of the page grid, sketch pixels
    int16_t offsetY = 0;
    // 0: content without traces; 1: with traces (what "Print Large Plots" switches).
    int32_t contentOption = 0;
};

// Scale 100 percent, fit and no-margin off; other fields unchanged.
void PageSetupInit(PageLayout* layout);

// The print mapping: a sketch coordinate v prints at floor((v + offset) * scale + 0.5).
struct PrintTransformState {
    int32_t active = 0;
    double scale = 1.0;
    ShortPoint offset = {0, 0}; // the translation of the page being drawn, sketch pixels
    int32_t toDevice = 0;       // 1 printing on a printer, 0 exporting
};

extern PrintTransformState PrintTransform;

// The print globals by the names the print routines use.
inline int32_t& PrintActive = PrintTransform.active;
inline double& PrintFactor = PrintTransform.scale;
inline int32_t& PrintToDevice = PrintTransform.toDevice;
inline ShortPoint& PrintOffset = PrintTransform.offset;

// v clamped to the 16-bit coordinate range of pages: at or beyond +-30000 gives +-30000.
int16_t PrintClamp(double v);
// A sketch coordinate on the printed page (x with the x offset, y with the y offset).
int16_t PrintMapX(double v);
int16_t PrintMapY(double v);
