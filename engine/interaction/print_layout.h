#pragma once
// Page layout of a sketch for printing and export: the print factor, the pages that tile the
// content, the print scale of the drawing metrics, and the global print mapping that the
// renderers and print-drawing routines read.
#include "engine/core/geometry.h"
#include "engine/core/print_mapping.h"

#include <cstdint>

struct SketchRecord;
struct DrawPort;

// Computes scale (when fit), PrintFactor, the metrics, margin, steps and offsets. With no
// sketch it only sets PrintFactor to 1.
void PrintLayoutPages(SketchRecord* sketch, PageLayout* layout);
// Print scale without tiling; with no layout it restores screen scale.
void PrintSetScale(PageLayout* layout);
void PrintBegin(SketchRecord* sketch, int toDevice, PageLayout* layout);
void PrintEnd(SketchRecord* sketch);
// Recomputes the current sketch's content extent; true when there is printable content.
bool PrintContentExtent(int withTraces);
bool PrintExtentsEqual(SketchRecord* sketch, ShortRect* withoutTraces, ShortRect* withTraces);
void PrintContentRect(SketchRecord* sketch, const PageLayout* layout, ShortRect* out);
void PrintPageGrid(SketchRecord* sketch, const PageLayout* layout, int* across, int* down);
int PrintPageCount(SketchRecord* sketch, const PageLayout* layout);
// The rectangle, in sketch pixels, of the layout's page number (false when there is none).
bool PrintPageRect(SketchRecord* sketch, const PageLayout* layout, ShortRect* out);
void PrintDrawPage(SketchRecord* sketch, DrawPort* port, PageLayout* layout);
void PrintScaleMetrics(int resolution, double factor);
