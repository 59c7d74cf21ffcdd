/*
 * Draws the current sketch layer by layer and keeps the rectangles that painting and scrolling
 * depend on. SketchPaint serves the window, printing and the selection; in the window it also
 * gathers the content extent on the way and asks for a scroll update when that changed. The bounds
 * functions work out an extent without drawing, from the object list instead of the layer rings.
 * Changes elsewhere are only added to the sketch's invalid rectangle, and traces to its trace
 * extent.
 */
#include "engine/core/paint.h"

#include "engine/core/command_groups.h"
#include "engine/core/idle.h"
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/print_mapping.h"
#include "engine/core/sketch.h"

// 0: highlights under the layer's objects; 1: over them; 2: selected objects only as their
// highlight, after the layer.
const int kLayerHighlightMode[12] = {0, 2, 1, 1, 2, 0, 0, 2, 1, 1, 0, 0};

namespace {
// Per layer; further objects with the highlight bit are drawn in their ring order.
constexpr int kHeldBackMax = 2;

// Grows each side by 7 while it stays clear of the 16-bit limits.
ShortRect Grow7(const ShortRect& r) {
    // The tests keep the sums within int16: -32760 becomes -32767 and 32759 becomes 32766, while a
    // side beyond the limit stays where it is.
    ShortRect g = r;
    if (g.left >= -32760) g.left = static_cast<int16_t>(g.left - 7);
    if (g.top >= -32760) g.top = static_cast<int16_t>(g.top - 7);
    if (g.right < 32760) g.right = static_cast<int16_t>(g.right + 7);
    if (g.bottom < 32760) g.bottom = static_cast<int16_t>(g.bottom + 7);
    return g;
}

bool Shown(const ObjectRecord* o) { return o->exists && o->hidden == ObjShown; }

const ShortRect& DrawBounds(const ObjectRecord* o) {
    return KindTable[o->kind].extendedBounds ? o->extBounds : o->bounds;
}

// A selected object of a highlight-mode-2 layer shows only as its highlight; its trace and
// label are drawn all the same.
void DrawObject(DrawPort* port, ObjectRecord* o, bool body) {
    if (body) KindDraw(port, o, o->kind);
    if (o->trace && o->motionState) SketchDrawTrace(port, o);
    if (LabelIsShown(o) && KindOwnLabel(o, o->kind)) LabelDraw(port, o);
}

// Unlike DrawObject, this draws no trace and always draws the body.
void PrintObject(DrawPort* port, ObjectRecord* o, double scale) {
    KindPrintDraw(port, o, o->kind, scale);
    if (LabelIsShown(o) && KindOwnLabel(o, o->kind)) LabelDraw(port, o);
}
} // namespace

// Paints nothing itself: the rectangle is merged into what is already invalid. A null rectangle
// stands for the whole plane, so a caller with nothing to repaint must pass an empty one instead.
void SketchInvalidateRect(const ShortRect* rect) {
    static constexpr ShortRect kPlane = {-20000, -20000, 20000, 20000};
    SketchRecord* sketch = CurrentSketch;
    if (!sketch) return;
    ShortRectUnion(rect ? *rect : kPlane, sketch->invalidRect);
}

void SketchDrawLayerHighlights(DrawPort* port, const ShortRect* rect, int layer) {
    ObjectRecord* head = CurrentSketch->layerRing[layer];
    ObjectRecord* selected = CurrentSketch->selectionHead;
    if (!head || !selected) return;
    // One object selected, as while one is dragged, of a kind whose layer is its kind's: it is
    // the ring's only highlight, found without walking a large sketch's ring.
    if (!selected->nextSelected && KindTable[selected->kind].layer != KindLayerPerObject) {
        // An object of another layer, or one linked into no ring, gets no highlight here, just as
        // the full walk below would not meet it.
        if (ObjSortLayerOf(selected) != layer || selected->ringNext == ObjNoLink()) return;
        if (selected->exists && ShortRectOverlaps(selected->bounds, *rect)) {
            PortSelectHighlightPen(port, layer, 1);
            KindDrawHighlight(port, selected, selected->kind);
            PortSelectHighlightPen(port, layer, 0);
        }
        return;
    }
    // The highlight pen is selected at the first object that needs it and put back only if it was,
    // so a layer without highlights in the rectangle leaves the port's pen alone.
    bool penOn = false;
    ObjectRecord* o = head;
    do {
        // The drawn bounds: the extended bounds of a horizontal or vertical segment have no
        // height or width and overlap nothing.
        if (ObjIsSelected(o) && o->exists && ShortRectOverlaps(o->bounds, *rect)) {
            if (!penOn) {
                PortSelectHighlightPen(port, layer, 1);
                penOn = true;
            }
            KindDrawHighlight(port, o, o->kind);
        }
        o = o->ringNext;
    } while (o != head);
    if (penOn) PortSelectHighlightPen(port, layer, 0);
}

void SketchDrawTrace(DrawPort* port, ObjectRecord* object) {
    SketchRecord* sketch = CurrentSketch;
    // Comes before the visibility test, so a trace outside the visible rectangle still goes into
    // the trace layer; only the extent below is limited to the visible part.
    PortDrawIntoTraceLayer(port, object);
    ShortRect r = Grow7(object->bounds);
    if (!ShortRectIntersect(sketch->visibleRect, r)) return;
    // Only the step from no trace to some trace invalidates the command group; later traces merely
    // widen the extent.
    bool wasEmpty = ShortRectIsEmpty(sketch->traceExtent);
    ShortRectUnion(r, sketch->traceExtent);
    if (wasEmpty && !ShortRectIsEmpty(sketch->traceExtent) && CurrentIsFront)
        CmdGroupInvalidate(13);
}

int SketchVisibleTraceRect(ShortRect* rect) {
    SketchRecord* sketch = CurrentSketch;
    *rect = sketch->traceExtent;
    // Clips the caller's copy; the sketch's own trace extent stays whole. The result tells whether
    // any of it is visible.
    return ShortRectIntersect(sketch->visibleRect, *rect);
}

void SketchPaint(DrawPort* port, const ShortRect* rect, int mode, double printScale) {
    SketchRecord* sketch = CurrentSketch;
    if (!sketch) return;
    // An open caption editor counts as content, so the extent starts from its rectangle.
    ShortRect extent = sketch->captionEditor ? sketch->captionEditRect : kShortRectEmpty;
    // With an empty rectangle a window paint still walks the rings for the extent, a print has
    // nothing to do, and a selection paint goes on drawing.
    bool draw = !ShortRectIsEmpty(*rect) || mode == PaintSelection;
    if (!draw && mode == PaintPrint) return;
    ShortRect area = draw ? Grow7(*rect) : kShortRectEmpty;

    // Later layers are painted over earlier ones; layer 0 is not painted.
    for (int layer = 1; layer < kSketchLayerCount; ++layer) {
        ObjectRecord* head = sketch->layerRing[layer];
        if (!head) continue;
        int hl = kLayerHighlightMode[layer];
        bool first = true;
        bool highlightsAfter = false;
        ObjectRecord* held[kHeldBackMax];
        int heldCount = 0;
        ObjectRecord* o = head;
        do {
            ObjectRecord* next = o->ringNext;
            // The ring's records lie apart in memory: the next one, with the kind data that
            // follows it, is fetched while this one is drawn.
            ObjPrefetchRecord(next);
            if (Shown(o)) {
                // Widened by the label below, so that an object is drawn when only its label
                // reaches into the area.
                ShortRect r = o->bounds;
                // The extent is collected for every shown object, drawn or not, so that an
                // empty paint still leaves the true content extent.
                if (mode == PaintWindow) ShortRectUnion(DrawBounds(o), extent);
                ShortRect label;
                if (LabelRect(o, &label)) {
                    ShortRectUnion(label, extent);
                    ShortRectUnion(label, r);
                }
                if (draw && ShortRectOverlaps(r, area)) {
                    if (mode == PaintPrint) {
                        PrintObject(port, o, printScale);
                    } else if (mode == PaintSelection) {
                        if (ObjIsSelected(o)) {
                            PortBeginEmfGroup(port, o, &DrawBounds(o));
                            PrintObject(port, o, printScale);
                            PortEndEmfGroup(port, o);
                        }
                    } else {
                        if (first) {
                            // Highlights that belong under the objects go in just before the
                            // layer's first drawn object. If no object of the layer meets the
                            // area, none are drawn.
                            first = false;
                            if (hl == 0) SketchDrawLayerHighlights(port, &area, layer);
                        }
                        bool selected = ObjIsSelected(o);
                        // Held-back objects wait until the rest of the layer is done, so that they
                        // lie over it.
                        if ((o->highlight & 1) && heldCount < kHeldBackMax) {
                            held[heldCount++] = o;
                        } else {
                            // In mode 2 a selected object's body is left out here, and its
                            // highlight follows after the layer.
                            DrawObject(port, o, !(hl == 2 && selected));
                        }
                        if (selected && hl != 0) highlightsAfter = true;
                    }
                }
            }
            // Also ends once the layer's ring has become empty during the walk, when a return to
            // head can no longer be counted on.
            o = next;
        } while (o != head && sketch->layerRing[layer]);
        if (mode != PaintWindow) continue;
        // Backwards, so the object met first ends on top: with A and then B held back, B is drawn
        // before A.
        for (int i = heldCount - 1; i >= 0; --i) {
            DrawObject(port, held[i], !(hl == 2 && ObjIsSelected(held[i])));
        }
        if (highlightsAfter) SketchDrawLayerHighlights(port, &area, layer);
    }
    if (mode != PaintWindow) return;
    // Overlays come after all layers and get the caller's rectangle, not the one grown by 7.
    if (draw) PaintOverlaysRun(rect, port);
    const ShortRect& old = sketch->contentExtent;
    if (extent.left != old.left || extent.top != old.top || extent.right != old.right ||
        extent.bottom != old.bottom) {
        sketch->contentExtent = extent;
        PortScheduleScrollUpdate();
    }
}

void SketchPaintWindow(DrawPort* port, const ShortRect* rect) {
    SketchPaint(port, rect, PaintWindow, 1.0);
}

void SketchPaintPrint(DrawPort* port, const ShortRect* rect, double printScale) {
    SketchPaint(port, rect, PaintPrint, printScale);
}

// The visible rectangle must be brought up to date before the content extent is clipped to it.
// SketchPaint then picks the selected objects, so those well outside the visible part are left
// out.
void SketchPaintRect(DrawPort* port) {
    SketchRecord* sketch = CurrentSketch;
    PortUpdateVisibleRect(sketch);
    ShortRect r = sketch->contentExtent;
    ShortRectIntersect(sketch->visibleRect, r);
    SketchPaint(port, &r, PaintSelection, 1.0);
}

void SketchCollectBounds(int selectedOnly, int useExtended, int clipHugeCurves, ShortRect* out) {
    SketchRecord* sketch = CurrentSketch;
    *out = kShortRectEmpty;
    int dpi = PrefsGlobal().activeResolution;
    // The size above which a sampled curve counts as huge, in either direction: 672 pixels at a
    // resolution of 96, and 700 when the resolution is not positive.
    int limit = 7 * (dpi > 0 ? dpi : 100);
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next) {
        if (!Shown(o) || (selectedOnly && !ObjIsSelected(o))) continue;
        ShortRect r = useExtended && KindTable[o->kind].extendedBounds ? o->extBounds : o->bounds;
        // Only the curve's own rectangle is cut to the visible part; its label is added below in
        // full.
        if (clipHugeCurves && o->kind == KindSampledCurve &&
            (r.right - r.left > limit || r.bottom - r.top > limit))
            ShortRectIntersect(sketch->visibleRect, r);
        ShortRectUnion(r, *out);
        ShortRect label;
        if (LabelRect(o, &label)) ShortRectUnion(label, *out);
    }
}

void SketchUpdateBounds(int clipHugeCurves) {
    SketchRecord* sketch = CurrentSketch;
    ShortRect extent;
    SketchCollectBounds(0, 1, clipHugeCurves, &extent);
    if (sketch->captionEditor) ShortRectUnion(sketch->captionEditRect, extent);
    ShortRect traces;
    // Traces count as content only while the print transform is active, and then only their
    // visible part.
    if (PrintTransform.active && !ShortRectIsEmpty(sketch->traceExtent) &&
        SketchVisibleTraceRect(&traces))
        ShortRectUnion(traces, extent);
    sketch->contentExtent = extent;
}

void SketchUpdateScrollBounds(int clipHugeCurves) {
    SketchRecord* sketch = CurrentSketch;
    // Copied first, because SketchUpdateBounds overwrites the extent it is compared with.
    ShortRect old = sketch->contentExtent;
    SketchUpdateBounds(clipHugeCurves);
    const ShortRect& now = sketch->contentExtent;
    if (old.left != now.left || old.top != now.top || old.right != now.right ||
        old.bottom != now.bottom)
        PortScheduleScrollUpdate();
}

void SelBounds(ShortRect* out, int useExtended, int clipHugeCurves) {
    SketchCollectBounds(1, useExtended, clipHugeCurves, out);
}

// Kinds with a text interface refresh their objects first, so that the recompute that follows
// works from the refreshed state.
void SketchUnitsChanged(int collectOld) {
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next) {
        const TextKindInterface* iface = KindTextInterfaceOf(o->kind);
        if (iface && iface->refresh) iface->refresh(o);
    }
    SketchRecomputeAll(collectOld);
}

void SketchRecomputeAll(int collectOld) {
    ShortRect collected = kShortRectEmpty;
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next) {
        // Taken before the update moves the object, so that the place it leaves is repainted too.
        // Without collectOld the invalid area is only what ObjUpdate adds to the same rectangle.
        if (collectOld) ObjBoundsAdd(&collected, o);
        ObjUpdate(o, &collected, 1);
    }
    SketchInvalidateRect(&collected);
}
