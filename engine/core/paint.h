#pragma once
// Painting a sketch layer by layer, the invalid rectangle and the content extent.
#include "engine/core/geometry.h"

struct DrawPort;
struct ObjectRecord;

enum SketchPaintMode : int { PaintWindow = 0, PaintPrint = 1, PaintSelection = 2 };

// Highlight mode of each drawing layer 0..11 (layer 0 is not painted).
extern const int kLayerHighlightMode[12];

void SketchPaint(DrawPort* port, const ShortRect* rect, int mode, double printScale);
void SketchPaintWindow(DrawPort* port, const ShortRect* rect);
void SketchPaintPrint(DrawPort* port, const ShortRect* rect, double printScale);
void SketchPaintRect(DrawPort* port);
void SketchDrawLayerHighlights(DrawPort* port, const ShortRect* rect, int layer);
void SketchDrawTrace(DrawPort* port, ObjectRecord* object);
int SketchVisibleTraceRect(ShortRect* rect);

// Grows the current sketch's invalid rectangle; none means the whole drawing plane.
void SketchInvalidateRect(const ShortRect* rect);
void SketchCollectBounds(int selectedOnly, int useExtended, int clipHugeCurves, ShortRect* out);
void SketchUpdateBounds(int clipHugeCurves);
void SketchUpdateScrollBounds(int clipHugeCurves);
void SelBounds(ShortRect* out, int useExtended, int clipHugeCurves);
void SketchRecomputeAll(int collectOld);
// After the sketch's units changed: texts built in the old units (a formula's literals, unit
// names) are built again, then everything is recomputed, so that what is shown is what a
// reader of the saved sketch shows.
void SketchUnitsChanged(int collectOld);
