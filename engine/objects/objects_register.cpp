/*
 * Wires the object kinds into the engine by running their registration routines in turn, with the
 * shared path and shape-family entries first. It then points three core hooks at the small
 * adapters defined here, which let code holding only an ObjectRecord read or move a point and read
 * a line. The adapters keep no state of their own. The two readers test the kind first and return
 * false, outputs untouched, for an object they can't handle.
 */
#include "engine/objects/objects_register.h"

#include "engine/core/core_hooks.h"
#include "engine/core/kind_table.h"
#include "engine/core/marks.h"
#include "engine/core/object.h"
#include "engine/core/path_ops.h"
#include "engine/objects/arc.h"
#include "engine/objects/button.h"
#include "engine/objects/calc.h"
#include "engine/objects/calc_edit.h"
#include "engine/objects/circle.h"
#include "engine/objects/coord_measure.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/iteration.h"
#include "engine/objects/kind_state.h"
#include "engine/objects/locus.h"
#include "engine/objects/measure.h"
#include "engine/objects/objects_upcalls.h"
#include "engine/objects/param_color.h"
#include "engine/objects/picture.h"
#include "engine/objects/point.h"
#include "engine/objects/polygon.h"
#include "engine/objects/print_draw.h"
#include "engine/objects/shape_family.h"
#include "engine/objects/straight.h"
#include "engine/objects/table.h"
#include "engine/objects/text_kinds.h"
#include "engine/objects/transform.h"
#include "engine/objects/transform_request.h"

ObjectsUpcallHooks ObjectsUpcalls;

namespace {
bool MarkPointPosition(const ObjectRecord* point, double* x, double* y) {
    if (point->kind != KindPoint) return false;
    const GeomPoint p = PointPosition(point);
    *x = p.x;
    *y = p.y;
    return true;
}

// Has no kind test, unlike the reader above, so the caller must already know that the object is a
// point.
void MarkPointSetPosition(ObjectRecord* point, double x, double y) {
    PointSetPosition(point, x, y, 1, nullptr, 0);
}

// Gives a line as a base point and slope, with a flag for the vertical case that a slope can't
// express. A direction of (2, 1) gives slope 0.5 and vertical 0; (0, 3) gives slope 0 and vertical
// 1, so test vertical before using slope.
bool MarkStraightLine(const ObjectRecord* object, double* x0, double* y0, double* slope,
                      int* vertical) {
    if (object->kind != KindStraight && object->kind != KindAxis) return false;
    const LineRecord& l = StraightDataOf(object)->line;
    *x0 = l.x0;
    *y0 = l.y0;
    *vertical = l.dx == 0;
    *slope = *vertical ? 0 : l.dy / l.dx;
    // A zero direction defines no line and returns false, but by now the outputs are already
    // written, with vertical set to 1.
    return l.dx != 0 || l.dy != 0;
}
} // namespace

void ObjectsRegisterAll() {
    PathOpsRegisterShared();
    ShapeFamiliesRegisterShared();
    PointKindsRegister();
    StraightKindsRegister();
    CircleKindsRegister();
    ArcKindsRegister();
    PolygonKindRegister();
    LocusKindRegister();
    CoordSystemRegister();
    CoordMeasureRegister();
    KindStatesRegister();
    TextKindsRegister();
    MeasureRegister();
    XformRegister();
    TransformRequestRegister();
    CalcRegister();
    CalcEditRegister();
    ButtonKindRegister();
    IterationRegister();
    TablesRegister();
    PictureRegister();
    PrintKindsRegister();
    // The marks find and make centres and mirrors through the point and straight kinds.
    CoreHooksTable.pointPosition = MarkPointPosition;
    CoreHooksTable.pointSetPosition = MarkPointSetPosition;
    CoreHooksTable.straightLine = MarkStraightLine;
}
