// Coordinate systems on object records: computation, grid spacing, hits, snapping, the stored
// record, whole-system creation, showing and hiding, grid forms with undo, and plotted points.
#include "engine/objects/coord_system.h"

#include "engine/core/alert.h"
#include "engine/core/command_groups.h"
#include "engine/core/core_hooks.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/marks.h"
#include "engine/core/object.h"
#include "engine/core/path_ops.h"
#include "engine/core/port.h"
#include "engine/core/print_mapping.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

CoordSystemData* CoordSystemDataOf(ObjectRecord* object) {
    return static_cast<CoordSystemData*>(ObjKindData(object));
}
const CoordSystemData* CoordSystemDataOf(const ObjectRecord* object) {
    return static_cast<const CoordSystemData*>(ObjKindData(object));
}

namespace {

constexpr double kPi = 3.14159265358979323846;
// A grid has no natural extent, so its bounds are this fixed square, which fits the 16-bit sides
// of a ShortRect.
constexpr ShortRect kWholePlane = {-20000, -20000, 20000, 20000};
// Refresh groups of the Graph menu.
constexpr int kGroupGraph = 11, kGroupObjects = 1, kGroupGrid = 12;
// A ladder never needs this many steps between finite spacings the grid can show.
constexpr int kLadderMaxSteps = 4096;

// Also rejects NaN, which is not finite. The ladders multiply their spacing and the hit test
// divides by it, so both check this first.
bool Usable(double v) { return std::isfinite(v) && v > 0; }

// One step along the 1, 2, 5 ladder in phase (0: a power of ten, 1: twice it, 2: five times).
double StepUp(int* phase) {
    // From 1 the steps multiply by 2, 2.5 and 2, giving 2, 5 and 10, where the phase is 0 again.
    const double f = *phase == 1 ? 2.5 : 2.0;
    *phase = (*phase + 1) % 3;
    return f;
}
double StepDown(int* phase) {
    // The reverse of StepUp: 10 * 0.5 = 5, 5 * 0.4 = 2, 2 * 0.5 = 1. Adding 2 modulo 3 moves the
    // phase one back.
    const double f = *phase == 2 ? 0.4 : 0.5;
    *phase = (*phase + 2) % 3;
    return f;
}

// Packs doubles into a list of pointer slots, rounding the slot count up: two doubles take (16 +
// 3) / 4 = 4 slots of 4 bytes, or (16 + 7) / 8 = 2 slots of 8. Returns 0 when the list cannot be
// made.
PtrList Reals(std::initializer_list<double> values) {
    PtrList l = 0;
    const int slots = int((values.size() * sizeof(double) + kPtrSlot - 1) / kPtrSlot);
    if (!PtrListNew(slots, slots, &l)) return 0;
    int i = 0;
    for (double v : values)
        std::memcpy(reinterpret_cast<uint8_t*>(PtrListItems(l)) + 8 * i++, &v, 8);
    return l;
}

// The order given becomes the parent order, which other routines rely on when they ask for parent
// 0 or 1.
PtrList Objects(std::initializer_list<ObjectRecord*> items) {
    PtrList l = 0;
    if (!PtrListNew(int(items.size()), int(items.size()), &l)) return 0;
    int i = 0;
    for (ObjectRecord* o : items)
        PtrListItems(l)[i++] = o;
    return l;
}

// A range test, so the unit point productions have to stay consecutive, with these two at the
// ends.
bool IsUnitPointProduction(int production) {
    return production >= ProdUnitPointX && production <= ProdUnitPointYRectByAxis;
}

} // namespace

// With existing false a marked system is returned even if it does not exist at the moment.
// GridCompute needs that to recognise the marked system just after it has vanished.
ObjectRecord* GraphMarkedSystem(bool existing) {
    if (!CurrentSketch) return nullptr;
    const MarkSlot& slot = CurrentSketch->marks.slots[MarkSlotCoordSystem];
    if (slot.state != MarkSet3 || !slot.object) return nullptr;
    return !existing || slot.object->exists ? slot.object : nullptr;
}

// ---- kind and production routines ----------------------------------------------------------

int GridInit(ObjectRecord* system, void* form) {
    if (!system) return 1;
    CoordSystemData* d = CoordSystemDataOf(system);
    // Clearing also sets lastExists to 0, so the first computation that finds the system existing
    // counts as a change.
    std::memset(d, 0, sizeof *d);
    d->form = form ? *static_cast<const uint32_t*>(form) : GridFormSquare;
    system->extBounds = kShortRectEmpty;
    system->bounds = kWholePlane;
    return 1;
}

int GridCompute(ObjectRecord* system, ObjectRecord* const* parents) {
    CoordSystemData* d = CoordSystemDataOf(system);
    int count = 0;
    ObjParents(system, &count);
    const bool both = count >= 2 && parents[0]->kind == KindAxis && parents[1]->kind == KindAxis;
    system->exists = both && parents[0]->exists && parents[1]->exists ? 1 : 0;
    if (both) {
        const AxisData* first = AxisDataOf(parents[0]);
        const AxisData* second = AxisDataOf(parents[1]);
        // The origin comes from the first parent alone. The units go by the horizontal flag of
        // that parent, so the axes may come in either order.
        d->originX = first->originX;
        d->originY = first->originY;
        if (first->horizontal) {
            d->unitX = first->unit;
            d->unitY = second->unit;
        } else {
            d->unitY = first->unit;
            d->unitX = second->unit;
        }
        // An axis of a circle dilated without bound has no usable unit.
        if (!Usable(d->unitX) || !Usable(d->unitY)) system->exists = 0;
    }
    // Done for a system that does not exist too; the ladders leave an unusable unit as it is.
    GridChooseSpacing(system);
    system->bounds = kWholePlane;
    // Commands are refreshed only when existence flips, and only for the marked system of the
    // front sketch, since this routine runs at each recomputation.
    if (uint32_t(system->exists) != d->lastExists) {
        d->lastExists = uint32_t(system->exists);
        if (CurrentSketch && CurrentSketch == FrontSketch && GraphMarkedSystem(false) == system) {
            CmdGroupInvalidate(kGroupGraph);
            CmdGroupInvalidate(kGroupObjects);
            CmdGroupInvalidate(kGroupGrid);
        }
    }
    return 0;
}

// Brings the spacing to between minimum and 2.5 times minimum. For a minimum of 10, a spacing of 3
// goes 6, 15 and stops; 100 goes 50, 20 and stops. The upper limit is 2.5 because the largest step
// down is 0.4, so a step down cannot land below the minimum.
void GridLadderSingle(double* spacing, double minimum) {
    if (!Usable(*spacing)) return;
    int phase = 0, steps = 0;
    while (*spacing < minimum && steps++ < kLadderMaxSteps)
        *spacing *= StepUp(&phase);
    while (*spacing > 2.5 * minimum && steps++ < kLadderMaxSteps)
        *spacing *= StepDown(&phase);
}

// Scales both spacings by the same factors, which keeps their ratio. It first shrinks until the
// area is no longer too large, then grows until area and sides suffice. With a minimum area of 400
// and a minimum side of 5, 30 by 30 shrinks to 15 by 15, which is too small, and returns to 30 by
// 30.
void GridLadderPair(double* sx, double* sy, double minimumArea, double minimumSide) {
    if (!Usable(*sx) || !Usable(*sy)) return;
    int phase = 0, steps = 0;
    while (*sx * *sy > minimumArea && steps++ < kLadderMaxSteps) {
        const double f = StepDown(&phase);
        *sx *= f;
        *sy *= f;
    }
    while ((*sx * *sy < minimumArea || *sx < minimumSide || *sy < minimumSide) &&
           steps++ < kLadderMaxSteps) {
        const double f = StepUp(&phase);
        *sx *= f;
        *sy *= f;
    }
}

void GridChooseSpacing(ObjectRecord* system) {
    CoordSystemData* d = CoordSystemDataOf(system);
    // Starting from the units and not from the last spacing keeps repeated calls from drifting.
    d->spacingX = d->unitX;
    d->spacingY = d->unitY;
    system->bounds = kWholePlane;
    // Polar rings and rays need one common factor for both directions, while the lines of the
    // other forms can be thinned per axis.
    if (d->form == GridFormPolar) {
        GridLadderPair(&d->spacingX, &d->spacingY, DrawMetrics.gridMinCellArea,
                       DrawMetrics.gridMinCellSide);
    } else {
        GridLadderSingle(&d->spacingX, DrawMetrics.gridMinLineSpacing);
        GridLadderSingle(&d->spacingY, DrawMetrics.gridMinLineSpacing);
    }
}

namespace {
// Within 2 pixels of a multiple of the spacing.
bool NearMultiple(double distance, double spacing) {
    // Expects a distance of at least 0. For spacing 10, 38 gives 36 - 40 = -4 and 42 gives 40 - 40
    // = 0, both hits; 37 gives -5 and 43 gives -9, both misses.
    double r = distance - 2;
    if (r > 0) r -= std::ceil(r / spacing) * spacing;
    return r >= -4;
}
} // namespace

bool GridHitTest(const ShortPoint* point, const ObjectRecord* system) {
    const CoordSystemData* d = CoordSystemDataOf(system);
    const double sx = d->spacingX, sy = d->spacingY;
    if (!Usable(sx) || !Usable(sy)) return false;
    double dx = std::fabs(point->x - d->originX), dy = std::fabs(point->y - d->originY);
    // Both directions must match, so a square or rectangular grid is hit at its crossings and not
    // along its lines.
    if (d->form != GridFormPolar) return NearMultiple(dx, sx) && NearMultiple(dy, sy);
    double tolX = 2, tolY = 2;
    // Stretching x by sy / sx turns the elliptical rings into circles whose radii are multiples of
    // sy. The horizontal tolerance is stretched as well, so it remains 2 pixels on the screen.
    if (sx != sy) {
        const double ratio = sy / sx;
        dx *= ratio;
        tolX = 2 * ratio;
    }
    const double radial = std::max(tolX, 2.0);
    const double d2 = dx * dx + dy * dy;
    // The nearest circle outward: its radius plus the tolerance reaches the point.
    double reach = radial + std::floor(std::max(0.0, std::sqrt(d2) - radial) / sy) * sy;
    // Steps out to the first ring whose outer tolerance edge takes in the point. For sy 20 and a
    // point 41 from the origin, reach goes 22, 42, so R is 40. For a point at 30 R is also 40, but
    // its inner edge at 38 lies beyond the point and the next test rejects it.
    while (reach * reach < d2)
        reach += sy;
    const double R = reach - radial;
    if (R > radial && (R - radial) * (R - radial) > d2) return false;
    // Swapping so that the larger distance lies along the first axis folds the point into one
    // eighth of the plane. Four angles from 0 to 45 degrees then stand for rays every 15 degrees
    // all round. As with the other forms, only the places where rings and rays cross are hit.
    double along = dx, across = dy, tolAlong = tolX, tolAcross = tolY;
    if (dy > dx) {
        std::swap(along, across);
        std::swap(tolAlong, tolAcross);
    }
    for (int degrees = 0; degrees <= 45; degrees += 15) {
        const double a = degrees * kPi / 180;
        if (std::fabs(across - R * std::sin(a)) <= tolAcross &&
            std::fabs(along - R * std::cos(a)) <= tolAlong)
            return true;
    }
    return false;
}

void GridPrintDraw(DrawPort* port, ObjectRecord* system, double) {
    CoordSystemData* d = CoordSystemDataOf(system);
    // Origin, units and spacing are changed in place for the draw call, and this copy restores
    // them afterwards. The spacing is chosen anew because the scaled units may need a different
    // ladder step.
    const CoordSystemData saved = *d;
    const double s = PrintTransform.scale;
    // The offset is added before scaling: with origin 100, offset 10 and scale 2 the result is
    // 220.
    d->originX = (d->originX + PrintOffset.x) * s;
    d->originY = (d->originY + PrintOffset.y) * s;
    d->unitX *= s;
    d->unitY *= s;
    GridChooseSpacing(system);
    KindDraw(port, system, KindCoordSystem);
    *d = saved;
}

namespace {
int FormConvert(void* destination, const void* source, int direction, const StreamFieldSide* side) {
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    if (direction == 1) {
        // The stored form is two bytes, low byte first, while memory holds 32 bits. A form beyond
        // the rectangular one is refused before it can reach the object.
        const uint32_t form = uint32_t(from[0] | from[1] << 8);
        if (form > GridFormRectangular) return StatusObjectsSkipped;
        std::memcpy(to, &form, 4);
        return StatusOk;
    }
    uint32_t form;
    std::memcpy(&form, from, 4);
    // A form beyond the known ones is refused only when writing section version 1; otherwise its
    // low 16 bits are written.
    if (form > GridFormRectangular && side && side->version.sectionVersion == 1)
        return StatusCannotWrite;
    to[0] = uint8_t(form);
    to[1] = uint8_t(form >> 8);
    return StatusOk;
}
} // namespace

int GridSerialize(StreamField* field) {
    ObjectRecord* system =
        field->source.form == FieldFormRecord
            ? static_cast<ObjectRecord*>(StreamFieldItemAddress(&field->source, 0))
            : nullptr;
    // Only the form is stored. Origin, units and spacing come back through GridCompute, which
    // takes them from the axes.
    void* item = system ? &CoordSystemDataOf(system)->form : nullptr;
    return KindSerializeItemList(field, item, 2, 4, FormConvert);
}

// ---- snapping and finding ------------------------------------------------------------------

GeomPoint GridSnapPoint(const GeomPoint& p, const ObjectRecord* system) {
    const CoordSystemData* d = CoordSystemDataOf(system);
    const double u = (p.x - d->originX) / d->unitX, v = (p.y - d->originY) / d->unitY;
    if (u == 0 && v == 0) return p;
    if (!std::isfinite(u) || !std::isfinite(v)) return p;
    // Snaps to whole units, not to the spacing drawn. With origin 100 and unit 50, x = 180 gives u
    // = 1.6, which rounds to 2 and returns 200.
    if (d->form != GridFormPolar)
        return {std::floor(u + 0.5) * d->unitX + d->originX,
                std::floor(v + 0.5) * d->unitY + d->originY};
    // The radius is rounded to whole units and the angle to steps of 15 degrees: the two factors
    // are 12 / pi and pi / 12. v is negated because screen y grows downwards, and the sine is
    // subtracted for the same reason. Radius 0 gives the origin.
    const double r = std::floor(std::sqrt(u * u + v * v) + 0.5);
    const double angle =
        r == 0 ? 0 : std::floor(std::atan2(-v, u) * 3.8197186342054796 + 0.5) * 0.26179938779915;
    return {d->originX + r * std::cos(angle) * d->unitX,
            d->originY - r * std::sin(angle) * d->unitY};
}

ObjectRecord* GridOfObject(const ObjectRecord* object) {
    if (!object) return nullptr;
    if (object->kind == KindCoordSystem) return const_cast<ObjectRecord*>(object);
    ObjectRecord* found = nullptr;
    // Accepts the first system found and any repeat of it, but a second, different one makes the
    // result null. An origin reaches the same system through both of its axes, which must not
    // count as two.
    auto take = [&found](ObjectRecord* system) {
        if (!found) {
            found = system;
            return true;
        }
        return found == system;
    };
    int n = 0;
    ObjectRecord* const* children = ObjChildren(object, &n);
    // A copy, so that the nested ObjChildren call below cannot affect this loop.
    std::vector<ObjectRecord*> list(children, children + n);
    for (ObjectRecord* child : list) {
        if (child->kind == KindCoordSystem) {
            if (!take(child)) return nullptr;
        } else if (child->kind == KindAxis) {
            int m = 0;
            ObjectRecord* const* grand = ObjChildren(child, &m);
            for (int j = 0; j < m; ++j)
                if (grand[j]->kind == KindCoordSystem && !take(grand[j])) return nullptr;
        }
    }
    return found;
}

// ---- creating a system ---------------------------------------------------------------------

namespace {

enum BatchStep : int {
    StepOrigin,
    StepUnitX,
    StepAxisX,
    StepUnitY,
    StepAxisY,
    StepSystem,
    StepCircleAxisX,
    StepCircleAxisY,
};

// State shared by the steps of one creation. What the selection supplies is set beforehand, and
// the steps fill in the rest; a later step reads what earlier ones stored, so the order in steps
// matters.
struct CreateBatch {
    int form;
    double unitX, unitY;
    ObjectRecord* origin = nullptr;
    ObjectRecord* unitPointX = nullptr;
    ObjectRecord* lengthX = nullptr; // gives the horizontal unit
    ObjectRecord* lengthY = nullptr; // gives the vertical unit
    ObjectRecord* circle = nullptr;
    ObjectRecord* axisX = nullptr;
    ObjectRecord* unitPointY = nullptr;
    ObjectRecord* axisY = nullptr;
    ShortPoint centre{0, 0};
    std::vector<int> steps;
};

ObjectRecord* Make(int production, void* init, PtrList parents, PtrList params, int* flags) {
    int16_t code = 0;
    ObjectRecord* o = ObjCreate(production, init, parents, params, 1, 0, &code);
    *flags = code;
    return o;
}

ObjectRecord* BatchCreate(int index, void* data, int* flags) {
    auto* b = static_cast<CreateBatch*>(data);
    // Passed by address as init data, so they are locals that live through the ObjCreate call.
    // GridInit reads the form as a 32-bit value.
    int32_t horizontal = 1, vertical = 0;
    uint32_t form = uint32_t(b->form);
    switch (b->steps[index]) {
    case StepOrigin: {
        ObjectRecord* o = Make(ProdIndependent, nullptr, 0, 0, flags);
        if (!o) return nullptr;
        o->type = TypeOriginPoint;
        PointSetPosition(o, b->centre.x, b->centre.y, 1, nullptr, 0);
        return b->origin = o;
    }
    case StepUnitX:
        return b->unitPointX =
                   Make(ProdUnitPointX, nullptr, Objects({b->origin}), Reals({b->unitX}), flags);
    case StepAxisX:
        // A given length wins over a unit point. In both cases the origin is parent 0, which
        // GraphShowAxes relies on.
        return b->axisX = b->lengthX ? Make(ProdAxisByUnitLength, &horizontal,
                                            Objects({b->origin, b->lengthX}), 0, flags)
                                     : Make(ProdAxisByUnitPoint, &horizontal,
                                            Objects({b->origin, b->unitPointX}), 0, flags);
    case StepUnitY: {
        const bool rect = b->form == GridFormRectangular;
        ObjectRecord* o;
        // With a horizontal length there is no horizontal unit point to hang on, so the vertical
        // one becomes a child of the axis instead. PlanFormChange checks for exactly this
        // parentage before it changes a production.
        if (b->lengthX)
            o = Make(rect ? ProdUnitPointYRectByAxis : ProdUnitPointYSquareByAxis, nullptr,
                     Objects({b->axisX}), Reals({b->unitY}), flags);
        else
            o = Make(rect ? ProdUnitPointYRect : ProdUnitPointYSquare, nullptr,
                     Objects({b->unitPointX}), Reals({b->unitY}), flags);
        // In the square form the vertical unit follows the horizontal one, so its point is hidden
        // as superseded. This differs from hiding by the user, and GraphShowAxes therefore does
        // not bring it back.
        if (o && !rect && *flags == 0) {
            ObjSetHidden(o, ObjHiddenSuperseded, 0);
            LabelFollowHidden(o);
        }
        return b->unitPointY = o;
    }
    case StepAxisY: {
        ObjectRecord* unit = b->lengthY ? b->lengthY : b->unitPointY;
        const bool byPoint = unit && unit->kind == KindPoint;
        return b->axisY = Make(byPoint ? ProdAxisByUnitPoint : ProdAxisByUnitLength, &vertical,
                               Objects({b->origin, unit}), 0, flags);
    }
    case StepCircleAxisX:
        return b->axisX = Make(ProdAxisOfUnitCircle, &horizontal, Objects({b->circle}), 0, flags);
    case StepCircleAxisY:
        return b->axisY = Make(ProdAxisOfUnitCircle, &vertical, Objects({b->circle}), 0, flags);
    case StepSystem:
        // The horizontal axis goes first; GraphShowAxes and PlanFormChange take parent 0 as the
        // horizontal one.
        return Make(ProdCoordSystem, &form, Objects({b->axisX, b->axisY}), 0, flags);
    default:
        return nullptr;
    }
}

// The selected objects, oldest first.
std::vector<ObjectRecord*> SelectionInOrder() {
    // The selection list starts with the newest object, hence the reversal.
    std::vector<ObjectRecord*> out;
    for (ObjectRecord* o = CurrentSketch->selectionHead; o; o = o->nextSelected)
        out.push_back(o);
    std::reverse(out.begin(), out.end());
    return out;
}

double DefaultUnitLength() {
    double unit = UnitsPixelsPerUnit(CurrentSketch->distanceUnit);
    if (!Usable(unit)) unit = 1;
    // Enlarges a small unit by tens until it reaches 10 pixels: 3 becomes 30, while 12 stays. The
    // count limits the loop for extremely small values.
    for (int i = 0; i < 64 && unit < 10; ++i)
        unit *= 10;
    return unit;
}

} // namespace

ObjectRecord* GraphCreateCoordSystem(int flags, int select, int undo, int form, double xExtent,
                                     double yExtent) {
    SketchRecord* sketch = CurrentSketch;
    if (!sketch) return nullptr;
    CreateBatch b;
    b.form = form;
    b.unitX = b.unitY = DefaultUnitLength();
    const bool view = PortUpdateVisibleRect(sketch) != 0;
    const ShortRect& v = sketch->visibleRect;
    // The units are fitted to the requested extents only when the selection defines nothing, the
    // extents are not negative, the form is not polar and the view is known.
    if (flags == 0 && xExtent >= 0 && yExtent >= 0 && form != GridFormPolar && view) {
        // A view below 2 pixels (minimised) still gives finite units.
        const int hw = std::max((v.right - v.left) / 2, 1),
                  hh = std::max((v.bottom - v.top) / 2, 1);
        // W and H are half the view in units. With half a view of 400 by 300, units of 40 and
        // extents 50 and 5, W grows from 10 to 55 and H stays 7.5. Their ratio is below 10, so
        // both units become 400 / 55, about 7.3. An extent of 100 gives W = 110 and a ratio near
        // 15, so the units stay separate and the form turns rectangular.
        double W = hw / b.unitX, H = hh / b.unitY;
        if (W < xExtent || H < yExtent) {
            W = W > 1.1 * xExtent ? W : 1.1 * xExtent;
            H = H > 1.1 * yExtent ? H : 1.1 * yExtent;
            if (!(W > 0)) W = hw / b.unitX;
            if (!(H > 0)) H = hh / b.unitY;
            b.unitX = hw / W;
            b.unitY = hh / H;
            if (W / H > 10 || H / W > 10)
                b.form = GridFormRectangular;
            else
                b.unitX = b.unitY = std::min(b.unitX, b.unitY);
        }
    }
    if (flags) {
        std::vector<ObjectRecord*> points, others;
        for (ObjectRecord* o : SelectionInOrder())
            (o->kind == KindPoint ? points : others).push_back(o);
        // Points count in the order they were selected: the first is the origin and the second the
        // unit point.
        if ((flags & GraphDefOrigin) && !points.empty()) b.origin = points[0];
        if ((flags & GraphDefUnitPoint) && points.size() >= 2) b.unitPointX = points[1];
        if (flags & GraphDefUnitCircle) {
            for (ObjectRecord* o : others)
                if (o->kind == KindCircle) b.circle = o;
        }
        // When both units are asked for and two lengths are selected, the first gives the vertical
        // unit and the second the horizontal one; a single length serves for both.
        if ((flags & GraphDefUnitLength) && !others.empty())
            b.lengthX = others[(flags & GraphDefVerticalUnit) && others.size() >= 2 ? 1 : 0];
        if ((flags & GraphDefVerticalUnit) && !others.empty()) {
            b.lengthY = others[0];
            if (flags & GraphDefUnitLength) b.form = GridFormRectangular;
        }
    }
    b.centre = {int16_t((v.left + v.right) / 2), int16_t((v.top + v.bottom) / 2)};
    // The unit circle supplies origin and units, so only the two axes and the system have to be
    // made.
    if (b.circle) {
        b.steps = {StepCircleAxisX, StepCircleAxisY, StepSystem};
    } else {
        // Only what the selection did not supply is created. The sequence follows the
        // dependencies: origin, horizontal unit, horizontal axis, vertical unit, vertical axis,
        // system.
        if (!b.origin) b.steps.push_back(StepOrigin);
        if (!b.lengthX && !b.unitPointX) b.steps.push_back(StepUnitX);
        b.steps.push_back(StepAxisX);
        if (!b.lengthY) b.steps.push_back(StepUnitY);
        b.steps.push_back(StepAxisY);
        b.steps.push_back(StepSystem);
    }
    const int typeName = undo ? 2 * TypeCoordSystem - 2 : -999;
    ObjectRecord* system = ObjCreateBatch(select, 0, int(b.steps.size()), BatchCreate,
                                          ObjCreateBatchUndoEntry, &b, typeName);
    if (!system || system->kind != KindCoordSystem) return nullptr;
    system->lineStyle = 1;
    for (ObjectRecord* axis : {b.axisX, b.axisY})
        if (axis) LabelGetText(axis, LabelLevelMeasureName, nullptr);
    MarkSet(MarkSlotCoordSystem, system, 0);
    return system;
}

// ---- showing and hiding --------------------------------------------------------------------

bool GraphIsShown(const ObjectRecord* system) {
    // With the grid hidden the system still counts as shown, provided both axes are visible.
    if (system->hidden == ObjShown) return true;
    ObjectRecord* a = ObjParent(system, 0);
    ObjectRecord* b = ObjParent(system, 1);
    return a && b && a->hidden == ObjShown && b->hidden == ObjShown;
}

namespace {
// Hiding takes a point only when it exists for the axes alone.
bool OnlyForAxes(const ObjectRecord* point) {
    int n = 0;
    ObjectRecord* const* children = ObjChildren(point, &n);
    for (int i = 0; i < n; ++i) {
        const ObjectRecord* c = children[i];
        // A visible child other than an axis or a unit point still needs the point, so the point
        // then stays visible.
        if (c->kind != KindAxis && c->hidden == ObjShown && !IsUnitPointProduction(c->production))
            return false;
    }
    return true;
}
} // namespace

void GraphShowAxes(ObjectRecord* system, int show) {
    std::vector<ObjectRecord*> candidates;
    std::vector<bool> isPoint;
    auto add = [&](ObjectRecord* o, bool point) {
        // An object can be reached twice, and it has a single chain link, so a second entry would
        // break the chain built below.
        if (!o || std::find(candidates.begin(), candidates.end(), o) != candidates.end()) return;
        candidates.push_back(o);
        isPoint.push_back(point);
    };
    add(system, false);
    ObjectRecord* axisX = ObjParent(system, 0);
    // Only axes of these two productions have the origin as parent 0; an axis of a unit circle has
    // the circle there.
    if (axisX &&
        (axisX->production == ProdAxisByUnitPoint || axisX->production == ProdAxisByUnitLength))
        add(ObjParent(axisX, 0), true);
    for (int i = 0; i < 2; ++i) {
        ObjectRecord* axis = ObjParent(system, i);
        if (!axis) continue;
        add(axis, false);
        if (axis->production == ProdAxisByUnitPoint) add(ObjParent(axis, 1), true);
    }
    ObjectRecord* head = nullptr;
    ObjectRecord** tail = &head;
    for (size_t i = 0; i < candidates.size(); ++i) {
        ObjectRecord* o = candidates[i];
        // Showing takes only what the user had hidden, so superseded unit points stay hidden.
        // Hiding takes only what is visible now.
        if (o->hidden != (show ? ObjHiddenByUser : ObjShown)) continue;
        if (!show && isPoint[i] && !OnlyForAxes(o)) continue;
        o->chain = nullptr;
        *tail = o;
        tail = &o->chain;
    }
    if (!head) return;
    // Remembered before the affected objects are deselected, so that whatever is still visible
    // afterwards can be selected again in the same order.
    std::vector<ObjectRecord*> selected = SelectionInOrder();
    for (ObjectRecord* o = head; o; o = o->chain)
        if (ObjIsSelected(o)) SelRemove(o);
    UndoNameSpec name{int16_t(show ? 10 : 9), int16_t(2 * TypeCoordSystem - 2), 0, nullptr};
    UndoRecordObjects(&name, head, 1);
    SelClear();
    for (ObjectRecord* o : selected)
        if (ObjInList(o) && o->hidden == ObjShown && KindSelectable(o->kind)) SelAdd(o);
}

// ---- grid forms ----------------------------------------------------------------------------

namespace {

// The grid-form item: {system, form, hidden, unit point, x, y, point hidden, production, select}.
constexpr uint32_t kAtForm = kUndoObjectBytes;
// Each offset is the one before plus that field's size. With 8-byte object references the form is
// at 8, hidden at 12, the point at 16, x at 24, y at 32, then 40, 44 and 48, for 52 bytes in
// total.
constexpr uint32_t kAtHidden = kAtForm + 4;
constexpr uint32_t kAtPoint = kAtHidden + 4;
constexpr uint32_t kAtX = kAtPoint + kUndoObjectBytes;
constexpr uint32_t kAtY = kAtX + 8;
constexpr uint32_t kAtPointHidden = kAtY + 8;
constexpr uint32_t kAtProduction = kAtPointHidden + 4;
constexpr uint32_t kAtSelect = kAtProduction + 4;
constexpr uint32_t kGridItemBytes = kAtSelect + 4;

// Copies the bytes out, because a field of the packed item need not be aligned for its type.
template <class T> T Get(const uint8_t* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
template <class T> void Put(uint8_t* at, const T& v) { std::memcpy(at, &v, sizeof v); }

// possible without change means that the system already is as asked. A null point means that the
// form changes and no unit point has to follow.
struct FormPlan {
    bool possible = false;
    bool change = false; // a record is made
    ObjectRecord* point = nullptr;
    int production = 0;
    int32_t pointHidden = 0;
    int32_t select = 0;
};

FormPlan PlanFormChange(ObjectRecord* system, int form) {
    FormPlan plan;
    const CoordSystemData* d = CoordSystemDataOf(system);
    const bool shown = system->hidden == ObjShown;
    ObjectRecord* axisX = ObjParent(system, 0);
    ObjectRecord* axisY = ObjParent(system, 1);
    if (int(d->form) == form && shown) {
        plan.possible = true;
        return plan;
    }
    // Going polar, or merely showing a hidden grid again, leaves the axes and unit points as they
    // are.
    if (form == GridFormPolar || int(d->form) == form) {
        plan.possible = plan.change = true;
        return plan;
    }
    if (!axisX || !axisY) return plan;
    const int px = axisX->production, py = axisY->production;
    ObjectRecord* unitY = py == ProdAxisByUnitPoint ? ObjParent(axisY, 1) : nullptr;
    // A vertical unit point can change its production only where the new one finds its
    // parent: the horizontal unit point, or the horizontal axis for the by-axis forms. Any
    // other (a unit point standing on the origin) would stop existing.
    if (unitY) {
        ObjectRecord* expected = px == ProdAxisByUnitPoint ? ObjParent(axisX, 1) : axisX;
        if (ObjParent(unitY, 0) != expected) unitY = nullptr;
    }
    if (form == GridFormSquare) {
        // The axes of a unit circle need no change of a unit point, nor does a horizontal length
        // without a convertible vertical unit point. A horizontal unit point without a convertible
        // vertical one falls through, and the square form is then not possible.
        if (px == ProdAxisOfUnitCircle || (px == ProdAxisByUnitLength && !unitY)) {
            plan.possible = plan.change = true;
        } else if (unitY && (px == ProdAxisByUnitPoint || px == ProdAxisByUnitLength)) {
            plan.possible = plan.change = true;
            plan.point = unitY;
            plan.production =
                px == ProdAxisByUnitPoint ? ProdUnitPointYSquare : ProdUnitPointYSquareByAxis;
            plan.pointHidden = ObjHiddenSuperseded;
        }
        return plan;
    }
    if (form == GridFormRectangular) {
        // Both axes take their unit from the same circle, so the units cannot be set apart.
        if (px == ProdAxisOfUnitCircle) return plan;
        if (py == ProdAxisByUnitLength) {
            plan.possible = plan.change = true;
        } else if (unitY && (px == ProdAxisByUnitPoint || px == ProdAxisByUnitLength)) {
            plan.possible = plan.change = true;
            plan.point = unitY;
            plan.production =
                px == ProdAxisByUnitPoint ? ProdUnitPointYRect : ProdUnitPointYRectByAxis;
            plan.pointHidden = ObjShown;
            // The vertical unit point becomes visible and free here, and is selected when the
            // change is applied for the first time.
            plan.select = 1;
        }
    }
    return plan;
}

int GridFormItemApply(int, const UndoItem& item, const UndoItem&) {
    if (item.length < kGridItemBytes) return StatusDamaged;
    GridFormUndoApply(item.data);
    return StatusOk;
}

int PlotCoordsItemApply(int, const UndoItem& item, const UndoItem&) {
    if (item.length < kUndoObjectBytes + 4 + 16) return StatusDamaged;
    GraphParamsUndoSwap(item.data);
    return StatusOk;
}

} // namespace

bool GridFormChange(ObjectRecord* system, int form, int testOnly) {
    if (!system || form < 0 || form > int(GridFormRectangular)) return false;
    const CoordSystemData* d = CoordSystemDataOf(system);
    // A mere test answers yes for the current form even when the grid is hidden.
    if (testOnly && int(d->form) == form) return true;
    const FormPlan plan = PlanFormChange(system, form);
    if (testOnly || !plan.possible || !plan.change) return plan.possible;
    UndoNameSpec name{int16_t(12 + form), -2, 0, nullptr};
    uint8_t* cursor = nullptr;
    UndoRecord* record = UndoBeginRecord(name, 1, kGridItemBytes, &cursor);
    if (!record) return false;
    // The item type is computed from the form, so the three grid item types must be consecutive
    // and in the order of the forms.
    UndoPutItemHeader(&cursor, UndoItemGridPolar + form, kGridItemBytes);
    std::memset(cursor, 0, kGridItemBytes);
    // The item is filled with the new state, not the old one; GridFormUndoApply exchanges it with
    // the live state.
    Put(cursor, system);
    Put(cursor + kAtForm, uint32_t(form));
    Put(cursor + kAtHidden, int32_t(ObjShown));
    Put(cursor + kAtPoint, plan.point);
    if (plan.point) {
        // The present position goes in, so that a point made free by the rectangular form starts
        // where the square form had put it.
        const GeomPoint p = PointPosition(plan.point);
        Put(cursor + kAtX, p.x);
        Put(cursor + kAtY, p.y);
        Put(cursor + kAtPointHidden, plan.pointHidden);
        Put(cursor + kAtProduction, int32_t(plan.production));
        Put(cursor + kAtSelect, plan.select);
    }
    UndoCommitRecord(record, 1);
    return true;
}

// Exchanges the item's contents with the live state, so the same routine serves to do, undo and
// redo: after each call the item holds what is needed to go back.
void GridFormUndoApply(uint8_t* item) {
    auto* system = Get<ObjectRecord*>(item);
    CoordSystemData* d = CoordSystemDataOf(system);
    const uint32_t form = Get<uint32_t>(item + kAtForm);
    Put(item + kAtForm, d->form);
    const bool formChanged = form != d->form;
    d->form = form;
    const int32_t hidden = Get<int32_t>(item + kAtHidden);
    if (hidden != system->hidden) {
        // Invalidated before and after, so that the area is redrawn whichever of the two states is
        // the visible one.
        ObjInvalidate(system);
        Put(item + kAtHidden, system->hidden);
        ObjSetHidden(system, hidden, 0);
        ObjInvalidate(system);
    }
    if (auto* point = Get<ObjectRecord*>(item + kAtPoint)) {
        // Read before the production changes, since the update below may move the point.
        const GeomPoint was = PointPosition(point);
        const GeomPoint to{Get<double>(item + kAtX), Get<double>(item + kAtY)};
        Put(item + kAtX, was.x);
        Put(item + kAtY, was.y);
        const int32_t pointHidden = Get<int32_t>(item + kAtPointHidden);
        Put(item + kAtPointHidden, point->hidden);
        if (pointHidden != point->hidden) {
            ObjSetHidden(point, pointHidden, 0);
            LabelFollowHidden(point);
        }
        const int32_t production = Get<int32_t>(item + kAtProduction);
        Put(item + kAtProduction, point->production);
        point->production = production;
        ObjInvalidate(point);
        // The square productions derive the position from the parents, so an update is enough. In
        // the rectangular ones the position is free and has to be set from the item.
        if (production == ProdUnitPointYSquareByAxis || production == ProdUnitPointYSquare) {
            ObjUpdate(point, nullptr, 1);
        } else {
            PointSetPosition(point, to.x, to.y, 1, nullptr, 1);
            if (Get<int32_t>(item + kAtSelect)) {
                // Cleared once used, so a later redo does not change the selection again.
                Put(item + kAtSelect, int32_t(0));
                SelClear();
                if (point->hidden == ObjShown) SelAdd(point);
            }
        }
        ObjInvalidate(point);
        point->chain = nullptr;
        // The drag plan would also find the moved objects; every dependant is recomputed.
        ObjRecomputeDependants(point);
    }
    // Without a unit point nothing above recomputes the system, so the spacing for the new form is
    // chosen here.
    if (formChanged) {
        CmdGroupInvalidate(kGroupGraph);
        CmdGroupInvalidate(kGroupObjects);
        GridChooseSpacing(system);
        ObjInvalidate(system);
    }
}

// ---- plotted points ------------------------------------------------------------------------

namespace {
// The item of a plotted point's coordinates: {point, production, first, second}.
constexpr uint32_t kPlotAtProduction = kUndoObjectBytes;
constexpr uint32_t kPlotAtFirst = kPlotAtProduction + 4;
constexpr uint32_t kPlotItemBytes = kPlotAtFirst + 16;

bool Radians() { return CurrentSketch && CurrentSketch->angleUnit == UnitRadians; }
} // namespace

// Exchanges production and both parameters with the item, so a second call restores the first
// state. Without a parameter record nothing is changed. The production takes part because an edit
// can turn rectangular coordinates into polar ones.
void GraphParamsUndoSwap(uint8_t* item) {
    auto* point = Get<ObjectRecord*>(item);
    auto* values = static_cast<double*>(PathParamRecord(point, 4));
    if (!values) return;
    const int32_t production = Get<int32_t>(item + kPlotAtProduction);
    Put(item + kPlotAtProduction, point->production);
    point->production = production;
    for (int i = 0; i < 2; ++i) {
        const double v = Get<double>(item + kPlotAtFirst + 8 * i);
        Put(item + kPlotAtFirst + 8 * i, values[i]);
        values[i] = v;
    }
    ObjInvalidate(point);
    ObjUpdate(point, nullptr, 1);
    ObjInvalidate(point);
    point->chain = nullptr;
    ObjRecomputeDependants(point);
    if (point->exists && point->hidden == ObjShown) {
        SelClear();
        SelAdd(point);
    }
}

void PlotPointsPrepare(PlotPointsRequest* r, int edit) {
    *r = PlotPointsRequest{};
    ObjectRecord* s = CurrentSketch ? CurrentSketch->selectionHead : nullptr;
    // Editing needs a plotted point as the only selected object; otherwise the request starts with
    // defaults for a new point.
    if (edit && s && s->nextSelected == nullptr &&
        (s->production == ProdPlotPointXY || s->production == ProdPlotPointPolar)) {
        const auto* v = static_cast<const double*>(PathParamRecord(s, 4));
        r->edited = s;
        r->rectangular = s->production == ProdPlotPointXY;
        r->first = v ? v[0] : 0;
        r->second = v ? v[1] : 0;
        // The parameter holds radians, and the request holds the angle in the unit being shown.
        if (!r->rectangular) r->second = UnitsFromAngle(r->second, true);
    } else {
        ObjectRecord* system = GraphMarkedSystem(false);
        // The marked system may be absent or not exist at the moment, so another is looked up, and
        // its form decides which kind of coordinates is offered.
        if (!system || !system->exists)
            system =
                MarkFindCoordSystem(GridFormSquare, 0, nullptr, kGraphNoExtent, kGraphNoExtent);
        const bool polar = system && CoordSystemDataOf(system)->form == GridFormPolar;
        r->rectangular = polar ? 0 : 1;
        r->first = 1;
        r->second = polar ? (Radians() ? 0.78539816339745 : 45) : 1;
    }
    r->previous = r->rectangular;
}

// Converts the two numbers when the kind of coordinates has changed since the last call, then
// plots if asked; the conversion comes first, so the values plotted match the kind chosen.
bool PlotPointsChanged(PlotPointsRequest* r) {
    bool changed = false;
    if (r->rectangular == 1 && r->previous == 0) {
        // Radius 2 at 90 degrees becomes x = 0, y = 2, up to rounding.
        const double angle = Radians() ? r->second : r->second * kUnitsRadiansPerDegree;
        const double radius = r->first;
        r->first = radius * std::cos(angle);
        r->second = radius * std::sin(angle);
        changed = true;
    } else if (r->rectangular == 0 && r->previous == 1) {
        const double x = r->first, y = r->second;
        double angle;
        // The arc tangent covers only the right half plane, so the quadrant is added: (-1, 1)
        // gives -45 + 180 = 135 degrees, (-1, -1) gives 45 + 180 = 225 and (1, -1) gives -45 + 360
        // = 315.
        if (x != 0) {
            angle = std::atan(y / x);
            if (x < 0)
                angle += kPi;
            else if (y < 0)
                angle += 2 * kPi;
        } else {
            angle = y >= 0 ? kPi / 2 : -kPi / 2;
        }
        r->first = std::sqrt(y * y + x * x);
        r->second = Radians() ? angle : angle * kUnitsDegreesPerRadian;
        changed = true;
    }
    r->previous = r->rectangular;
    if (r->plotNow) {
        PlotPointsApply(r);
        r->plotNow = 0;
        // The edit is finished with this plot; a further one from the same request makes a new
        // point.
        r->edited = nullptr;
    }
    return changed;
}

void PlotPointsApply(PlotPointsRequest* r) {
    double first = r->first, second = r->second;
    // Angles are stored in radians whatever unit is shown.
    if (!r->rectangular && !Radians()) second *= kUnitsRadiansPerDegree;
    const int production = r->rectangular ? ProdPlotPointXY : ProdPlotPointPolar;
    if (r->edited) {
        UndoNameSpec name{17, -2, 0, nullptr};
        uint8_t* cursor = nullptr;
        UndoRecord* record = UndoBeginRecord(name, 1, kPlotItemBytes, &cursor);
        if (!record) return;
        UndoPutItemHeader(&cursor, UndoItemPlotCoords, kPlotItemBytes);
        // As with the grid forms, the item carries the new values, and GraphParamsUndoSwap
        // exchanges them with the point's own.
        Put(cursor, r->edited);
        Put(cursor + kPlotAtProduction, int32_t(production));
        Put(cursor + kPlotAtFirst, first);
        Put(cursor + kPlotAtFirst + 8, second);
        UndoCommitRecord(record, 1);
        return;
    }
    UndoCheckpoint before;
    // Taken before the lookup, which may create a system. If the point then cannot be made,
    // restoring removes that system as well.
    UndoCheckpointTake(&before);
    ObjectRecord* system = MarkFindCoordSystem(r->rectangular ? GridFormSquare : GridFormPolar, 1,
                                               nullptr, std::fabs(r->first), std::fabs(r->second));
    if (!system) return;
    PtrList params = Reals({first, second});
    PtrList parents = Objects({system});
    // One list may exist without the other; neither has been handed to ObjCreate yet, so both are
    // released here.
    if (!params || !parents) {
        PtrListFree(&params);
        PtrListFree(&parents);
        return;
    }
    int16_t code = 0;
    ObjectRecord* point = ObjCreate(production, nullptr, parents, params, 1, 1, &code);
    if (!point) {
        // The system holds all the points it can, or memory ran out: a system made for the
        // point goes again.
        UndoCheckpointRestore(before);
        AlertShow(AlertNoMemory, 0);
        return;
    }
    LabelAutoShow(point);
    ObjUpdate(point, nullptr, 1);
    ObjInvalidate(point);
    SelClear();
    if (point->hidden == ObjShown) SelAdd(point);
}

// ---- registration --------------------------------------------------------------------------

bool CoordSystemFrame(const ObjectRecord* system, double* ox, double* oy, double* ux, double* uy) {
    // When this fails the four outputs are left untouched, so the caller has to test the result
    // before using them.
    if (!system || system->kind != KindCoordSystem || !system->exists) return false;
    const CoordSystemData* d = CoordSystemDataOf(system);
    *ox = d->originX;
    *oy = d->originY;
    *ux = d->unitX;
    *uy = d->unitY;
    return true;
}

namespace {
int WasMarked(ObjectRecord* system, int set) {
    CoordSystemData* d = CoordSystemDataOf(system);
    // A negative value only asks for the flag; 0 or more sets it first. The current value is
    // returned in both cases.
    if (set >= 0) d->wasMarked = uint32_t(set);
    return int(d->wasMarked);
}

ObjectRecord* CreateForMarks(int form, double range1, double range2) {
    // Flags 0 means that nothing is taken from the selection, which lets the two ranges decide the
    // units.
    return GraphCreateCoordSystem(0, 0, 1, form, range1, range2);
}
} // namespace

void CoordSystemRegister() {
    ObjSetKindDataSize(KindCoordSystem, sizeof(CoordSystemData));
    KindRoutines k;
    k.printDraw = GridPrintDraw;
    k.hit = GridHitTest;
    k.init = GridInit;
    k.record = GridSerialize;
    KindRegister(KindCoordSystem, k);
    ProductionRoutines p;
    p.compute = GridCompute;
    ProductionRegister(ProdCoordSystem, p);

    CoreHooksTable.coordSystemWasMarked = WasMarked;
    CoreHooksTable.showAxes = [](ObjectRecord* system) { GraphShowAxes(system, 1); };
    CoreHooksTable.createCoordSystem = CreateForMarks;

    UndoItemRoutines grid;
    // The three grid item types share one routine, since the item itself carries the form.
    grid.apply = GridFormItemApply;
    for (int type : {UndoItemGridPolar, UndoItemGridSquare, UndoItemGridRect})
        UndoItemRegister(type, grid);
    UndoItemRoutines plot;
    plot.apply = PlotCoordsItemApply;
    UndoItemRegister(UndoItemPlotCoords, plot);
}
