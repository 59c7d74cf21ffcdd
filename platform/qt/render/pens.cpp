/*
 * Works out the colours, pens, brushes and raster operations for drawing objects from their colour
 * and display flags, the sketch's colours and the print state. ObjectPen and
 * CanvasSelectHighlightPen also write gStroke, because the anti-aliased calls take their stroke
 * from there and not from the device. The functions that return a saved state leave the device
 * changed, and the caller must pass that number to Restore.
 */
#include "platform/qt/render/pens.h"

#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/interaction/print_layout.h"
#include "platform/qt/draw_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

StrokeState gStroke;

namespace {
DrawColour SketchColour(int slot, DrawColour fallback) {
    return CurrentSketch ? CurrentSketch->colors[slot] & 0xFFFFFF : fallback;
}

int TraceFading() { return CurrentSketch ? CurrentSketch->traceFading : 0; }
} // namespace

// The engine's print state says whether a printer or an export is drawn.
void RenderSetPrintToDevice(bool printer) { PrintToDevice = printer ? 1 : 0; }
bool RenderPrintToDevice() { return PrintToDevice != 0; }
void PortMaskFpuExceptions() {}

int RenderPixel(double v) { return GeomPixel(v); }

DrawColour SelectionColour() { return SketchColour(6, 0xFF00FF); }

bool NotParametric(const ObjectRecord* object) { return object->production != ProdParamColor; }

DrawColour DimTowardBackgroundAt(DrawColour c, int level) {
    if (level == 0) return c;
    const DrawColour b = PortBackgroundColor(CurrentSketch);
    // The level counts in twentieths: at 15, a 0 channel over a 255 background becomes 3825 / 20 =
    // 191, and at 20 only the background is left.
    auto mix = [level](int bg, int v) { return (level * bg + (20 - level) * v) / 20; };
    return DrawRgb(mix(DrawRed(b), DrawRed(c)), mix(DrawGreen(b), DrawGreen(c)),
                   mix(DrawBlue(b), DrawBlue(c)));
}

DrawColour DimTowardBackground(DrawColour c) { return DimTowardBackgroundAt(c, PortGetDimLevel()); }

DrawColour ObjectColor(const ObjectRecord* object) {
    DrawColour c = object->colour & 0xFFFFFF;
    // The port can name one object to be dimmed without its flag being set.
    if ((object->highlight & DisplayDimmed) || object == PortDimmedObject())
        c = DimTowardBackground(c);
    return c;
}

DrawColour ObjectStrokeColor(ViewCanvasQt* canvas, DrawColour colour, uint8_t flags,
                             bool notParametric) {
    // The order matters. Highlighting replaces a dimmed or faint colour outright, while the trace
    // blend comes last and so fades a highlighted copy as well.
    if (flags & DisplayDimmed) colour = DimTowardBackground(colour);
    if (flags & DisplayFaint) colour = DimTowardBackgroundAt(colour, 15);
    if (flags & DisplayHighlighted) colour = canvas->highlightColor;
    if ((flags & DisplayTraceCopy) && notParametric && TraceFading() <= 0) {
        uint8_t rgb[3];
        PortColorToBytes(rgb, colour);
        PortBlendTowardBackground(rgb, 128, true);
        PortColorFromBytes(&colour, rgb);
    }
    return colour;
}

DrawPen ObjectPen(ViewCanvasQt* canvas, DrawColour colour, uint8_t flags, int lineStyle,
                  bool notParametric) {
    DrawPen pen;
    pen.colour = ObjectStrokeColor(canvas, colour, flags, notParametric);
    const bool printing = PrintTransform.active != 0;
    int width = 0;
    // Only an export gets this scaled base width; a scale of 6 gives 3. Line style 2 then replaces
    // it, and highlighting adds 2 to whatever is set. On screen a highlighted thick line is 5
    // wide, and a highlighted dotted one becomes a solid pen of width 2.
    if (printing && !PrintToDevice) width = int(PrintTransform.scale / 3 + 1);
    if (lineStyle == 2) width = printing ? DrawMetrics.thickPrintWidth : 3;
    if (flags & DisplayHighlighted) {
        width += 2;
        pen.style = PenSolid;
    } else if (lineStyle == 0) {
        width = 0;
        pen.style = PenDot;
    } else {
        pen.style = PenSolid;
    }
    pen.width = width;
    gStroke.colour = pen.colour;
    gStroke.dashed = lineStyle == 0;
    StrokeWidthSet(width);
    return pen;
}

// The caller sets rop beforehand, and it changes only for a trace copy. Unlike the stroke colour,
// a dimmed interior is not mixed again for the faint flag. A trace copy that is not parametric
// goes halfway to the background, level 10 of 20, unless the sketch has a positive traceFading.
void InteriorColorAndRop(DrawColour* colour, bool isParametric, uint8_t flags, int* rop) {
    if (flags & DisplayDimmed)
        *colour = DimTowardBackground(*colour);
    else if (flags & DisplayFaint)
        *colour = DimTowardBackgroundAt(*colour, 15);
    if (flags & DisplayTraceCopy) {
        *rop = RopCopyPen;
        if (!isParametric && TraceFading() <= 0) *colour = DimTowardBackgroundAt(*colour, 10);
    }
}

void HatchChoice(DrawColour s, DrawColour c, DrawColour* hatch, int* rop) {
    int sumC = 0, maxA = 0, sumB = 0, maxB = 0, contrast = 0, complement = 0;
    for (int i = 0; i < 3; ++i) {
        const int ci = int((c >> (8 * i)) & 0xFF), si = int((s >> (8 * i)) & 0xFF);
        sumC += ci;
        // The bits the object has and the selection lacks go into a, the reverse into b. They tell
        // whether masking bits off or merging bits in can produce the selection colour.
        const int a = ci - (si & ci), b = si - (si & ci);
        maxA = std::max(maxA, a);
        sumB += b;
        maxB = std::max(maxB, b);
        // A channel at 0 or 255 adds 255 and one near the middle almost nothing, so mid-greys,
        // which barely change when inverted, score low.
        contrast += 255 - 2 * std::min(ci, 255 - ci);
        complement += std::abs(255 - si - ci);
    }
    // Take the selection 0xFF00FF. A green object 0x00FF00 is its complement, so a zero hatch with
    // NotXor inverts it to the selection colour. On white, masking with the selection leaves
    // 0xFF00FF; on black, merging the inverse of 0x00FF00 gives the same. An object already in the
    // selection colour reaches the last case, where its channel sum of 510 exceeds 384 and the
    // hatch comes out black; darker ones get white.
    if (contrast > 128 && complement < 128) {
        *hatch = 0;
        *rop = RopNotXorPen;
    } else if (maxA > 112) {
        *hatch = s;
        *rop = RopMaskPen;
    } else if (maxB > 128 && sumB >= 192) {
        *hatch = s ^ 0xFFFFFF;
        *rop = RopMergeNotPen;
    } else {
        *hatch = 0;
        *rop = sumC <= 384 ? RopMergeNotPen : RopMaskPen;
    }
}

DrawBrush HatchForSelection(DrawDevice* dc, DrawColour objectColour) {
    DrawColour hatch;
    int rop;
    HatchChoice(SelectionColour(), objectColour & 0xFFFFFF, &hatch, &rop);
    dc->SetRop2(rop);
    return {BrushDiagCross, hatch};
}

int SelectInteriorFill(ViewCanvasQt* canvas, const ObjectRecord* object) {
    DrawColour colour = ObjectColor(object);
    int rop = canvas->blendRop;
    InteriorColorAndRop(&colour, !NotParametric(object), object->highlight, &rop);
    DrawDevice* dc = canvas->current;
    const int saved = dc->Save();
    dc->SelectBrush({BrushSolid, colour});
    dc->SelectPen({PenSolid, 0, colour});
    dc->SetRop2(rop);
    return saved;
}

int SelectSelectionHatch(ViewCanvasQt* canvas, DrawColour colour, int x, int y) {
    DrawDevice* dc = canvas->current;
    const int saved = dc->Save();
    // This call sets the raster operation on the device, so it must follow Save for Restore to
    // undo it.
    DrawBrush hatch = HatchForSelection(dc, colour);
    dc->SetBrushOrigin(x - canvas->scrollX, y - canvas->scrollY);
    dc->SelectBrush(hatch);
    return saved;
}

DrawColour SelectionBackgroundBlend() {
    const DrawColour s = SelectionColour(), b = PortBackgroundColor(CurrentSketch);
    return DrawRgb((DrawRed(s) + DrawRed(b)) / 2, (DrawGreen(s) + DrawGreen(b)) / 2,
                   (DrawBlue(s) + DrawBlue(b)) / 2);
}

void CanvasSelectHighlightPen(ViewCanvasQt* canvas, int layer, int on) {
    DrawDevice* dc = canvas->current;
    if (!dc) return;
    if (!on) {
        // Zero marks that nothing is saved, so a repeated off call does nothing.
        if (canvas->highlightSave) dc->Restore(canvas->highlightSave);
        canvas->highlightSave = 0;
        return;
    }
    // There is room for one saved state only, so each on call needs its off call before the next.
    canvas->highlightSave = dc->Save();
    const DrawColour s = SelectionColour();
    gStroke.colour = s;
    gStroke.dashed = 0;
    switch (layer) {
    case 2:
        dc->SelectPen({PenSolid, 1, s});
        break;
    case 3:
    case 9:
        dc->SelectPen({PenSolid, 3, s});
        dc->SelectBrush({BrushHollow, 0});
        gStroke.widthF = 3.0f;
        break;
    case 5:
    case 6:
        dc->SelectPen({PenSolid, 7, s});
        dc->SelectBrush({BrushHollow, 0});
        gStroke.widthF = 7.0f;
        break;
    case 10:
    case 11:
        dc->SelectPen({PenSolid, 7, s});
        dc->SelectBrush({BrushSolid, 0xFFFFFF});
        break;
    default:
        break;
    }
}

PortGpContext* CanvasGpContext(ViewCanvasQt* canvas) {
    if (canvas->trace && canvas->current == canvas->trace) {
        // The trace device gets a context of its own on first use, and only if the canvas already
        // has a main one; it is then kept for later calls.
        if (!canvas->gp2 && canvas->gp) canvas->gp2 = PortGpBegin(canvas->trace);
        return canvas->gp2;
    }
    return canvas->gp;
}

bool RenderAntialiased(ViewCanvasQt* canvas) {
    return canvas->gp && PrefsGlobal().antiAliasing > 0 && !PrintTransform.active;
}

int StrokeWidthGet() { return gStroke.width; }
void StrokeWidthSet(int width) {
    gStroke.width = width;
    // A device pen of width 0 still draws a one-pixel line, so the anti-aliased width becomes 1 to
    // match.
    gStroke.widthF = width == 0 ? 1.0f : float(width);
}
int StrokeDashGet() { return gStroke.samplePenStyle; }
void StrokeDashSet(int style) {
    gStroke.samplePenStyle = style;
    // Here 0 means solid, the reverse of an object's lineStyle, where 0 is the dotted one.
    gStroke.dashed = style != 0;
}
int SampleColorsGet() { return gStroke.sampleColours; }
void SampleColorsSet(int on) { gStroke.sampleColours = on; }
