// Coordinate measures: values from a point, a straight object or a circle in a coordinate
// system, shown through the templates of string list 6.
#include "engine/objects/coord_measure.h"

#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/units.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/mfs/value_text.h"
#include "engine/objects/circle.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/object_text.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"
#include "engine/objects/text_kinds.h"

#include <cmath>
#include <cstring>

// clang-format off
const AnalyticFormatRow AnalyticFormatTable[AnalyticFormatCount] = {
    {17, {0, 1, -1, -1},  {0, 0, 4, 4}, 1}, // (x, y)
    {18, {0, 1, -1, -1},  {0, 0, 4, 4}, 1}, // (r, theta) and the angle's unit
    {19, {0, 1, -1, -1},  {2, 1, 4, 4}, 1}, // y = m x + b
    {20, {2, -1, -1, -1}, {0, 4, 4, 4}, 2}, // x = constant
    {21, {-1, 3, -1, -1}, {4, 0, 4, 4}, 3}, // y = constant
    {22, {0, 1, 2, -1},   {1, 1, 0, 4}, 1}, // (x + a)² + (y + b)² = c²
    {23, {-1, 3, 4, -1},  {4, 1, 0, 4}, 2}, // x² + (y + d)² = e²
    {24, {5, -1, 6, -1},  {1, 4, 0, 4}, 3}, // (x + f)² + y² = g²
    {25, {-1, -1, 7, -1}, {4, 4, 0, 4}, 4}, // x² + y² = h²
    {26, {8, 9, 10, 11},  {1, 1, 0, 0}, 5}, // (x + i)²/k² + (y + j)²/l² = 1
};
// clang-format on

namespace {

constexpr int kRefChoice = 0;
constexpr int kRefAngleUnit = 7; // polar coordinates: the angle unit the text was built for
// Turns a radian angle into a multiple of pi for display.
constexpr double kOneOverPi = 0.31830988618378997;

// Entry 0 holds the choice node, so letter a starts at 1, b at 4 and l at 34. Entry 7 is also
// where letter c starts; the polar row fills only a and b, which leaves it free for kRefAngleUnit.
int SlotIndex(int letter) { return 1 + 3 * letter; }

// The parser hands AnalyticTemplateField a pointer to base.parse, which is cast back to this
// struct, so base has to stay the first member.
struct AnalyticContext {
    MfsObjectContext base;
    PtrList refs;
    AnalyticValues* values;
};

void** RefItems(PtrList refs, int* count) {
    *count = 0;
    return refs ? PtrListItemsCount(refs, count) : nullptr;
}

// An index past the end gives null, as does an empty entry. The angle unit stored at kRefAngleUnit
// is read through here too and is a number, not a node to follow.
MfsNode* RefNode(PtrList refs, int k) {
    int count = 0;
    void** items = RefItems(refs, &count);
    return k < count ? static_cast<MfsNode*>(items[k]) : nullptr;
}

ObjectRecord* AxisOf(ObjectRecord* system, bool horizontal) {
    for (int i = 0; i < 2; ++i) {
        ObjectRecord* axis = ObjParent(system, i);
        if (axis && axis->kind == KindAxis && (AxisDataOf(axis)->horizontal != 0) == horizontal)
            return axis;
    }
    return nullptr;
}

int AnalyticTemplateField(MfsNode** node, const char* content, int length, MfsNode* parent,
                          MfsParseContext* context) {
    auto* c = reinterpret_cast<AnalyticContext*>(context);
    *node = nullptr;
    // Field keys are single characters: a to l make value slots, while A, X, Y and U insert labels
    // or the unit.
    if (length != 1) return MfsParseSyntax;
    const char key = content[0];
    if (key >= 'a' && key <= 'l') {
        if (!c->refs) return MfsParseSyntax;
        return ValueSlotCreate(c->refs, SlotIndex(key - 'a'), parent, node) ? MfsParseOk
                                                                            : MfsParseNoMemory;
    }
    switch (key) {
    case 'A':
        *node = MfsObjectLabel(c->values->measured, parent, -1, 0);
        break;
    case 'X':
    case 'Y': {
        ObjectRecord* axis = AxisOf(c->values->system, key == 'X');
        *node = axis ? MfsObjectLabel(axis, parent, -1, 0) : MfsNodeNew(MfsKindEmpty, parent, 0);
        break;
    }
    case 'U': {
        *node = MfsUnits(1, 0, parent, 1);
        int count = 0;
        void** items = RefItems(c->refs, &count);
        // Stored as the unit plus one, so that a null entry still means that no unit was recorded
        // when the unit's own value is 0.
        if (CurrentSketch && kRefAngleUnit < count)
            items[kRefAngleUnit] = reinterpret_cast<void*>(uintptr_t(CurrentSketch->angleUnit) + 1);
        break;
    }
    default:
        return MfsParseSyntax;
    }
    return *node ? MfsParseOk : MfsParseNoMemory;
}

// The first row of the format's group and the row count of the group.
int GroupOf(int format, int* rows) {
    // Format 6 has alternative 2 and follows a row with alternative 1, so the group starts at 5;
    // going forward the alternatives rise up to row 9, which gives 5 rows. Format 4 gives first
    // row 2 and 3 rows, because row 5 starts again at 1.
    int first = format;
    while (first > 0 && AnalyticFormatTable[first].alternative > 1 &&
           AnalyticFormatTable[first - 1].alternative == AnalyticFormatTable[first].alternative - 1)
        --first;
    int last = first;
    while (last + 1 < AnalyticFormatCount &&
           AnalyticFormatTable[last + 1].alternative > AnalyticFormatTable[last].alternative)
        ++last;
    *rows = last - first + 1;
    return first;
}

int BuildWith(AnalyticValues* v, PtrList refs, MfsNode** out);

} // namespace

GeomPoint AnalyticToCoords(const GeomPoint& p, const ObjectRecord* system) {
    const CoordSystemData* d = CoordSystemDataOf(system);
    // (origin - y), not -(y - origin): a point on the axis gets +0, whose angle is 0 or pi.
    return {(p.x - d->originX) / d->unitX, (d->originY - p.y) / d->unitY};
}

namespace {
AnalyticContext* gBuilding = nullptr; // the context AnalyticParseTemplate parses with

// Builds every form of the format's group at once, so that a later change of form within the group
// only has to switch the alternative. The caller owns the choice on success; on failure it is
// freed here and out stays null.
int BuildWith(AnalyticValues* v, PtrList refs, MfsNode** out) {
    *out = nullptr;
    int rows = 0;
    const int first = GroupOf(v->format, &rows);
    MfsNode* choice = MfsNodeNew(MfsKindChoice, nullptr, 0);
    if (!choice) return MfsParseNoMemory;
    AnalyticContext context{};
    MfsObjectContextInit(&context.base, v->text, AnalyticTemplateField);
    context.refs = refs;
    context.values = v;
    // Put back after the loop, also when the loop breaks: the context is a local, and gBuilding
    // must not point to it once this function returns.
    AnalyticContext* outer = gBuilding;
    gBuilding = &context;
    int status = MfsParseOk;
    // Rows are added in table order, so a row's alternative number matches its place in the
    // choice.
    for (int r = first; r < first + rows; ++r) {
        MfsNode* alternative = AnalyticParseTemplate(v, AnalyticFormatTable[r].templateItem);
        if (!alternative || !MfsChoiceAdd(choice, alternative)) {
            // The choice has not taken this alternative over, so freeing the choice below would
            // not cover it.
            MfsNodeFree(alternative);
            status = MfsParseSyntax;
            break;
        }
    }
    gBuilding = outer;
    if (status != MfsParseOk) {
        MfsNodeFree(choice);
        return status;
    }
    *out = choice;
    return MfsParseOk;
}
} // namespace

MfsNode* AnalyticParseTemplate(AnalyticValues*, int templateItem) {
    if (!gBuilding) return nullptr;
    char templ[256];
    const int n = PortLoadListStringN(6, templateItem, templ, sizeof templ);
    if (n <= 0) return nullptr;
    MfsNode* tree = nullptr;
    const int r = MfsParseN(&tree, templ, size_t(n), &gBuilding->base.parse);
    // A partial parse is accepted; only a status above it discards the tree.
    if (r > MfsParsePartial) {
        MfsNodeFree(tree);
        return nullptr;
    }
    return tree;
}

int AnalyticBuildText(AnalyticValues* v) {
    ObjectRecord* o = v->text;
    TextPart* part = TextPartOf(o);
    int count = 0;
    RefItems(part->refs, &count);
    // The size of the existing list decides how many entries the new one gets, so a text without a
    // list cannot be built.
    if (count == 0) return MfsParseSyntax;
    // While this is set, AnalyticMeasureCompute returns at once for this text, so the
    // half-exchanged tree and list are not used by a nested computation. Each way out below clears
    // it.
    part->rebuilding = 1;
    // The new tree fills a list of its own: the old tree and the references into it stay
    // whole until the new ones replace them.
    PtrList refs = 0;
    if (!PtrListNew(count, count, &refs)) {
        part->rebuilding = 0;
        return MfsParseNoMemory;
    }
    for (int i = 0; i < count; ++i)
        PtrListItems(refs)[i] = nullptr;
    MfsNode* choice = nullptr;
    const int status = BuildWith(v, refs, &choice);
    if (status != MfsParseOk) {
        PtrListFree(&refs);
        part->rebuilding = 0;
        return status;
    }
    PtrListItems(refs)[kRefChoice] = choice;
    MfsNodeFree(part->tree);
    part->tree = choice;
    PtrListFree(&part->refs);
    part->refs = refs;
    // Only now, because the fill finds its slots through part->refs, which must already be the new
    // list.
    AnalyticFillText(v);
    part->rebuilding = 0;
    return 0;
}

void AnalyticFillText(AnalyticValues* v) {
    PtrList refs = TextPartOf(v->text)->refs;
    MfsNode* choice = RefNode(refs, kRefChoice);
    if (!choice) return;
    const AnalyticFormatRow& row = AnalyticFormatTable[v->format];
    MfsChoiceSet(choice, row.alternative);
    // For a vertical line the row maps value[0] to letter c, so it goes to entry 7 with the plain
    // sign form; for a horizontal one value[1] goes to letter d, entry 10. Values without a letter
    // in the row are left out.
    for (int i = 0; i < 4; ++i) {
        if (row.slot[i] < 0 || row.sign[i] == kAnalyticNotShown) continue;
        ValueToMfs(refs, SlotIndex(row.slot[i]), v->value[i], v->precision[i], row.sign[i]);
    }
    MfsChoiceRefresh(choice, row.alternative);
}

int AnalyticMeasureCompute(ObjectRecord* text, ObjectRecord* const* parents) {
    TextPart* part = TextPartOf(text);
    if (part->rebuilding || ObjCanSkipCompute(text)) return 0;
    SketchRecord* sketch = CurrentSketch;
    int count = 0;
    ObjParents(text, &count);
    // The first parent is the measured object and the second the coordinate system; without such a
    // pair there is nothing to measure against and the text stops existing.
    if (count < 2 || parents[1]->kind != KindCoordSystem) {
        text->exists = 0;
        return 0;
    }
    AnalyticValues v{};
    v.text = text;
    v.measured = parents[0];
    v.system = parents[1];
    const int other = sketch ? sketch->precisions[2] : 2;
    for (int& p : v.precision)
        p = other;
    const CoordSystemData* d = CoordSystemDataOf(v.system);
    switch (text->production) {
    case ProdCoordinates: {
        const GeomPoint c = AnalyticToCoords(PointPosition(v.measured), v.system);
        v.value[0] = c.x;
        v.value[1] = c.y;
        v.format = AnalyticCoordinates;
        break;
    }
    case ProdPolarCoordinates: {
        const GeomPoint c = AnalyticToCoords(PointPosition(v.measured), v.system);
        const double r = std::sqrt(c.y * c.y + c.x * c.x);
        double theta = 0;
        // At the origin there is no direction, so the angle stays 0.
        if (r != 0) {
            theta = UnitsFromAngle(std::atan2(c.y, c.x), true);
            if (sketch && sketch->angleUnit == UnitRadians) theta *= kOneOverPi;
        }
        v.value[0] = r;
        v.value[1] = theta;
        if (sketch) v.precision[1] = sketch->precisions[1];
        v.format = AnalyticPolar;
        // Switching the angle unit changes the unit shown after the angle.
        const uintptr_t built = uintptr_t(RefNode(part->refs, kRefAngleUnit));
        if (sketch && part->tree && RefNode(part->refs, kRefChoice) &&
            built != uintptr_t(sketch->angleUnit) + 1) {
            // The build also fills in the numbers, so only the layout is left to do before
            // returning.
            AnalyticBuildText(&v);
            ObjRelayoutText(text, 0);
            return 0;
        }
        break;
    }
    case ProdLineEquation: {
        const LineRecord& l = StraightDataOf(v.measured)->line;
        const GeomPoint a = AnalyticToCoords({l.x0, l.y0}, v.system);
        const GeomPoint b = AnalyticToCoords({l.x1, l.y1}, v.system);
        const double dx = b.x - a.x;
        if (dx != 0) {
            // Through (0, 1) and (2, 5) the slope is 2 and the intercept 5 - 2 * 2 = 1. With slope
            // 0 the intercept in value[1] is the constant that the horizontal form shows.
            const double m = (b.y - a.y) / dx;
            v.value[0] = m;
            v.value[1] = b.y - m * b.x;
            v.format = m != 0 ? AnalyticLineSlope : AnalyticLineHorizontal;
        } else {
            v.value[0] = a.x;
            v.format = AnalyticLineVertical;
        }
        break;
    }
    case ProdCircleEquation: {
        const CircleData* c = CircleDataOf(v.measured);
        const GeomPoint h = AnalyticToCoords({c->cx, c->cy}, v.system);
        // The forms read (x + a)² + (y + b)², so the centre goes in negated: centre (3, -2) gives
        // -3 and 2.
        v.value[0] = -h.x;
        v.value[1] = -h.y;
        v.value[2] = c->r / d->unitX;
        // With unequal units a circle on the screen is an ellipse in coordinates, with half axes r
        // / unitX and r / unitY. This case comes first, so the tests for a centre on an axis apply
        // only to equal units.
        if (d->unitX != d->unitY) {
            v.value[3] = c->r / d->unitY;
            v.format = AnalyticEllipse;
        } else if (v.value[0] != 0 && v.value[1] != 0) {
            v.format = AnalyticCircle;
        } else if (v.value[0] == 0 && v.value[1] != 0) {
            v.format = AnalyticCircleOnY;
        } else if (v.value[0] != 0) {
            v.format = AnalyticCircleOnX;
        } else {
            v.format = AnalyticCircleAtOrigin;
        }
        break;
    }
    default:
        return 0;
    }
    // The tree is built on the first computation; later ones only switch the form and rewrite the
    // numbers.
    if (RefNode(part->refs, kRefChoice) && part->tree)
        AnalyticFillText(&v);
    else
        AnalyticBuildText(&v);
    ObjRelayoutText(text, 0);
    return 0;
}

void CoordMeasureRegister() {
    ProductionRoutines p;
    p.compute = AnalyticMeasureCompute;
    // The four productions share one routine, which tells them apart by text->production.
    for (int row : {ProdCoordinates, ProdPolarCoordinates, ProdLineEquation, ProdCircleEquation})
        ProductionRegister(row, p);
}
