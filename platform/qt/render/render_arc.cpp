/*
 * Draws an arc object in four separate passes: its stroke, the selection lines beside it, its
 * filled sector or segment, and the selection hatch over that interior. Each pass looks up the
 * port's canvas and gives up if there is no current device. Curves go to the conic routines as a
 * ConicStepper built from the arc's data, and the two stroke passes draw a straight segment when
 * the circular field is 0.
 */
#include "engine/core/object.h"
#include "engine/core/type_table.h"
#include "engine/objects/arc.h"
#include "platform/qt/render/conic_draw.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/render/renderers.h"

namespace {
constexpr double kShortestArc = 1.6; // pixels

// The sector or segment in the current pen and brush, outlined in the highlight colour when
// asked.
void DrawArcInteriorShape(ViewCanvasQt* canvas, ObjectRecord* object, DrawColour outlineColour,
                          bool outline) {
    ConicStepper stepper;
    ArcStepperFromArc(&stepper, object, 0);
    DrawRect box;
    DrawPoint start, end;
    // For a sector the centre becomes part of the shape; otherwise the fill closes along the chord
    // between the ends.
    const bool sector = object->type == TypeArcSector;
    if (ConicGdiArcParams(stepper, &box, &start, &end))
        DrawPieOrChord(canvas->current, outlineColour, box, start, end, sector, outline);
    else
        FillConicPolygon(canvas->current, outlineColour, stepper, sector, outline);
}

void EndPointsLine(const ArcData* a, int16_t line[4]) {
    line[0] = a->psx;
    line[1] = a->psy;
    line[2] = a->pex;
    line[3] = a->pey;
}
} // namespace

void RenderArc(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    const ArcData* a = ArcDataOf(object);
    const bool notParametric = NotParametric(object);
    // This test comes first because the length check and the stepper below apply only to a real
    // circle.
    if (a->circular == 0) {
        // Collinear defining points: the segment between the ends.
        DrawPen pen = ObjectPen(canvas, ObjectColor(object), object->highlight, object->lineStyle,
                                notParametric);
        if (RenderAntialiased(canvas)) {
            const float line[4] = {float(a->sx), float(a->sy), float(a->ex), float(a->ey)};
            DrawLineAntialiased(canvas, line);
        } else {
            // The pen is selected only on this path; the anti-aliased line has its stroke in
            // gStroke, filled by ObjectPen above.
            const int saved = dc->Save();
            dc->SelectPen(pen);
            int16_t line[4];
            EndPointsLine(a, line);
            ClipLineToCanvas(canvas, line);
            dc->Restore(saved);
        }
        return;
    }
    // Written as a negation so that a length that is not a number is rejected too.
    if (!(a->arcLength > kShortestArc)) return;
    ConicStepper stepper;
    ArcStepperFromArc(&stepper, object, 0);
    DrawArcShape(canvas, stepper, ObjectColor(object), object->highlight, object->lineStyle,
                 notParametric);
}

void RenderArcHighlight(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    const ArcData* a = ArcDataOf(object);
    // The distance in pixels from the arc to each selection line, larger for a thick arc so that
    // the lines stay clear of its stroke.
    const int d = object->lineStyle == 2 ? 3 : 2;
    if (a->circular == 0) {
        // The returned pen is dropped; the call is made for what it leaves in gStroke. Line style
        // 1 keeps the selection lines solid even beside a dotted object.
        ObjectPen(canvas, ObjectColor(object), object->highlight, 1, NotParametric(object));
        if (RenderAntialiased(canvas)) {
            const float line[4] = {float(a->sx), float(a->sy), float(a->ex), float(a->ey)};
            DrawOffsetLinesAntialiased(canvas, d, line);
        } else {
            int16_t line[4];
            EndPointsLine(a, line);
            DrawOffsetLines(canvas, d, line);
        }
        return;
    }
    if (!(a->arcLength > kShortestArc)) return;
    // A radius of 50 gives arcs of 52 and 48, or 53 and 47 when the object is thick.
    for (double extra : {double(d), double(-d)}) {
        ConicStepper stepper;
        ArcStepperFromArc(&stepper, object, extra);
        // Zero flags keep the selection colour from being dimmed, faded or widened by the object's
        // own state.
        DrawArcShape(canvas, stepper, SelectionColour(), 0, 1, true);
    }
}

void RenderArcInterior(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    DrawColour colour = ObjectColor(object);
    int rop = canvas->blendRop;
    // With a copying blendRop the pen, brush and raster operation already on the device are used
    // as they are, and no outline is added.
    if (rop == RopCopyPen) {
        DrawArcInteriorShape(canvas, object, canvas->highlightColor, false);
        return;
    }
    InteriorColorAndRop(&colour, !NotParametric(object), object->highlight, &rop);
    const int saved = dc->Save();
    // Pen and brush share one colour, so the edge of the shape does not stand out from its fill.
    dc->SelectBrush({BrushSolid, colour});
    dc->SelectPen({PenSolid, 0, colour});
    dc->SetRop2(rop);
    DrawArcInteriorShape(canvas, object, canvas->highlightColor,
                         (object->highlight & DisplayHighlighted) != 0);
    dc->Restore(saved);
}

void RenderArcInteriorHighlight(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    const DrawColour colour = ObjectColor(object);
    const int saved = dc->Save();
    // Must come after Save, because it also changes the device's raster operation.
    DrawBrush hatch = HatchForSelection(dc, colour);
    const ArcData* a = ArcDataOf(object);
    dc->SetBrushOrigin(a->pcx - canvas->scrollX, a->pcy - canvas->scrollY);
    dc->SelectBrush(hatch);
    // Without a pen, the hatch's raster operation is not applied to a border line as well.
    dc->SelectPen({PenNull, 0, 0});
    // The flag is set only while the shape is drawn and cleared at the end whatever it was before,
    // so a return added in between would leave the object marked.
    object->highlight |= DisplayAsSelection;
    DrawArcInteriorShape(canvas, object, canvas->highlightColor,
                         (object->highlight & DisplayHighlighted) != 0);
    dc->Restore(saved);
    object->highlight &= uint8_t(~DisplayAsSelection);
}
