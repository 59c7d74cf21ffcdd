// Print drawing of the geometric kinds: each maps its geometry to the printed page for the call,
// draws it with the kind's screen renderer and puts the screen geometry back.
#include "engine/objects/print_draw.h"

#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/print_mapping.h"
#include "engine/core/selection.h"
#include "engine/objects/arc.h"
#include "engine/objects/circle.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"

namespace {
// The offset is added before scaling: with an offset of 10 and a factor of 2, 5 maps to 30.
// Lengths such as a radius or an axis unit must be multiplied by PrintFactor alone.
double MapX(double v) { return (v + PrintOffset.x) * PrintFactor; }
double MapY(double v) { return (v + PrintOffset.y) * PrintFactor; }

// Copies both rectangles on entry and puts them back when the scope ends, because the updates made
// for the page overwrite them on the object itself. The object must outlive the guard.
struct SavedBounds {
    explicit SavedBounds(ObjectRecord* o) : object(o), bounds(o->bounds), ext(o->extBounds) {}
    ~SavedBounds() {
        object->bounds = bounds;
        object->extBounds = ext;
    }
    ObjectRecord* object;
    ShortRect bounds, ext;
};
} // namespace

void PointPrintDraw(DrawPort* port, ObjectRecord* point, double) {
    SavedBounds bounds(point);
    PointData* d = PointDataOf(point);
    // The whole record is copied, so whatever PointUpdatePixels changes in it goes back together
    // with x and y, without a second update.
    const PointData saved = *d;
    d->x = MapX(d->x);
    d->y = MapY(d->y);
    PointUpdatePixels(point);
    KindDraw(port, point, point->kind);
    *d = saved;
}

void StraightPrintDraw(DrawPort* port, ObjectRecord* object, double) {
    const int32_t exists = object->exists;
    {
        SavedBounds bounds(object);
        StraightData* s = StraightDataOf(object);
        const StraightData saved = *s;
        LineRecord& l = s->line;
        l.x0 = MapX(l.x0);
        l.y0 = MapY(l.y0);
        l.x1 = MapX(l.x1);
        l.y1 = MapY(l.y1);
        // StraightUpdateScreen clears exists when the mapped line yields no screen geometry; the
        // test below then skips the drawing.
        StraightUpdateScreen(object);
        if (object->exists) KindDraw(port, object, object->kind);
        *s = saved;
    }
    // Has to come before the update, which can clear exists but not set it: the page's result is
    // dropped and the restored line is judged afresh for the screen.
    object->exists = exists;
    StraightUpdateScreen(object);
}

// The tick spacing and counts stay printed until the sketch is recomputed when printing ends.
void AxisPrintDraw(DrawPort* port, ObjectRecord* axis, double) {
    const int32_t exists = axis->exists;
    SavedBounds bounds(axis);
    AxisData* a = AxisDataOf(axis);
    const StraightData line = a->straight;
    const double ox = a->originX, oy = a->originY, unit = a->unit, spacing = a->tickSpacing;
    LineRecord& l = a->straight.line;
    l.x0 = MapX(l.x0);
    l.y0 = MapY(l.y0);
    l.x1 = MapX(l.x1);
    l.y1 = MapY(l.y1);
    a->originX = MapX(ox);
    a->originY = MapY(oy);
    // The unit is a length, so the offset is left out. It must be scaled before the screen update,
    // which derives the tick spacing from it.
    a->unit = unit * PrintFactor;
    StraightUpdateScreen(axis);
    if (axis->exists) KindDraw(port, axis, axis->kind);
    a->straight = line;
    a->originX = ox;
    a->originY = oy;
    a->unit = unit;
    a->tickSpacing = spacing;
    axis->exists = exists;
}

void CirclePrintDrawWith(DrawPort* port, ObjectRecord* circle, int kind) {
    CircleData* c = CircleDataOf(circle);
    const CircleData saved = *c;
    {
        // The guard's block closes before CircleUpdatePixels runs again below, so the saved
        // rectangles cannot overwrite what that call sets for the restored circle.
        SavedBounds bounds(circle);
        c->cx = MapX(c->cx);
        c->cy = MapY(c->cy);
        c->r *= PrintFactor;
        CircleUpdatePixels(circle);
        KindDraw(port, circle, kind);
    }
    *c = saved;
    CircleUpdatePixels(circle);
}

// The mapping is global while printing; the scale argument of the slot is not needed.
void CirclePrintDraw(DrawPort* port, ObjectRecord* circle, double) {
    CirclePrintDrawWith(port, circle, KindCircle);
}
void CircleInteriorPrintDraw(DrawPort* port, ObjectRecord* circle, double) {
    CirclePrintDrawWith(port, circle, KindCircleInterior);
}

void ArcPrintDraw(DrawPort* port, ObjectRecord* arc, double) {
    ArcData* d = ArcDataOf(arc);
    const ArcData saved = *d;
    {
        SavedBounds bounds(arc);
        if (d->circular) {
            d->cx = MapX(d->cx);
            d->cy = MapY(d->cy);
            d->r *= PrintFactor;
            ArcBounds(arc, 1);
        } else {
            d->sx = MapX(d->sx);
            d->sy = MapY(d->sy);
            d->ex = MapX(d->ex);
            d->ey = MapY(d->ey);
            ArcBounds(arc, 0);
        }
        // Arc interiors share this routine, so arc->kind can be the interior's; an arc that is not
        // circular is drawn with the KindArc renderer in both cases.
        KindDraw(port, arc, d->circular ? arc->kind : KindArc);
    }
    *d = saved;
    ArcBounds(arc, 0);
}

// Pictures draw with their screen routine on their bounds mapped to the page.
void PictureDrawPrinted(DrawPort* port, ObjectRecord* picture, double) {
    SavedBounds bounds(picture);
    ShortRect& b = picture->bounds;
    // The four edges are mapped before the assignment takes effect, so each comes from its screen
    // value although b refers to the rectangle being replaced.
    b = {PrintMapX(b.left), PrintMapY(b.top), PrintMapX(b.right), PrintMapY(b.bottom)};
    KindDraw(port, picture, picture->kind);
}

void ObjRelayoutAfterPrint(ObjectRecord* object) {
    ObjAdjustTextStyle(object, KindTable[object->kind].textClass);
    ObjRelayoutText(object, 0);
}

void PrintKindsRegister() {
    const struct {
        int kind;
        KindPrintDrawFn fn;
    } rows[] = {
        {KindPoint, PointPrintDraw},
        {KindStraight, StraightPrintDraw},
        {KindAxis, AxisPrintDraw},
        {KindCircle, CirclePrintDraw},
        {KindCircleInterior, CircleInteriorPrintDraw},
        {KindArc, ArcPrintDraw},
        {KindArcInterior, ArcPrintDraw},
        {KindPicture, PictureDrawPrinted},
    };
    for (const auto& row : rows) {
        // Kinds such as KindPoint are registered here and again below with one slot filled each
        // time, which relies on KindRegister merging slots instead of replacing the row.
        KindRoutines r;
        r.printDraw = row.fn;
        KindRegister(row.kind, r);
    }
    // Labels laid out again for the screen once printing ends.
    for (int kind : {KindPoint, KindStraight, KindCircle, KindPolygon, KindCircleInterior,
                     KindSampledCurve, KindAxis, KindArc, KindArcInterior}) {
        KindRoutines r;
        r.textAfterPrint = ObjRelayoutAfterPrint;
        KindRegister(kind, r);
    }
}
