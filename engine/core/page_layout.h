#pragma once
// The page layout record every sketch carries for printing and export. The print layout
// (engine/interaction/print_layout.h) computes its pages.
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
