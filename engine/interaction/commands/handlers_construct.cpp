// Constructions driven by the selection: recipes, closed chains of segments, intersections,
// points on paths and equations. Each command plans its objects from the selection first and
// then builds them as one batch, so that one undo step names them all.
#include "engine/core/alert.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/marks.h"
#include "engine/core/object.h"
#include "engine/core/path_ops.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/objects/arc.h"
#include "engine/objects/calc.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/intersect.h"
#include "engine/objects/objects_register.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

enum RecipeOp : uint8_t {
    OpMake = 0,
    OpKindFirst = 1,
    OpEachOfKind = 2,
    OpEachOfType = 3,
    OpAppendSystem = 4,
    OpAppendSystemUnits = 5,
};

struct ConstructRecipe {
    int number;
    uint8_t program[8];
    int length;
};

template <typename... B> constexpr ConstructRecipe R(int number, B... bytes) {
    return {number, {uint8_t(bytes)...}, int(sizeof...(bytes))};
}

// Programs by recipe number (the numbers are what the selection patterns pass).
constexpr ConstructRecipe kRecipes[] = {
    R(0, OpKindFirst, KindPoint, OpEachOfType, TypeStraight, ProdPerpendicular),
    R(5, OpKindFirst, KindPoint, OpEachOfKind, KindPoint, ProdPerpendicular),
    R(10, OpEachOfKind, KindStraight, ProdMidpoint),
    R(13, OpMake, ProdCircleByPoint),
    R(15, OpKindFirst, KindPoint, OpEachOfType, TypeSegmentOrDistance, ProdCircleByRadius),
    R(20, OpKindFirst, KindPoint, OpEachOfKind, KindPoint, ProdCircleByRadius),
    R(25, OpKindFirst, KindPoint, OpEachOfType, TypeStraight, ProdParallel),
    R(30, OpKindFirst, KindPoint, OpEachOfKind, KindPoint, ProdParallel),
    R(35, OpMake, ProdAngleBisector),
    R(37, OpMake, ProdPolygon),
    R(39, OpMake, ProdIntersectStraights),
    R(41, OpEachOfKind, KindCircle, ProdCircleInterior),
    R(44, OpEachOfKind, KindStraight, ProdMeasureLength),
    R(47, OpKindFirst, KindPoint, OpMake, ProdMeasurePerpDistance),
    R(51, OpEachOfType, TypePolygonOrArcInterior, ProdMeasurePerimeter),
    R(54, OpEachOfType, TypeObject, ProdMeasureCircumference),
    R(57, OpMake, ProdMeasureAngle),
    R(59, OpEachOfType, TypeObject, ProdMeasureArea),
    R(62, OpEachOfType, TypeObject, ProdMeasureArcAngle),
    R(65, OpKindFirst, KindCircle, OpMake, ProdMeasureArcAngle),
    R(69, OpEachOfType, TypeObject, ProdMeasureArcLength),
    R(72, OpKindFirst, KindCircle, OpMake, ProdMeasureArcLength),
    R(76, OpEachOfType, TypeObject, ProdMeasureSlope),
    R(79, OpEachOfType, TypeObject, ProdMeasureRadius),
    R(82, OpMake, ProdMeasureRatio),
    R(84, OpAppendSystem, OpKindFirst, KindPoint, OpEachOfKind, KindPoint, ProdMeasureAbscissa),
    R(89, OpAppendSystem, OpKindFirst, KindPoint, OpEachOfKind, KindPoint, ProdMeasureOrdinate),
    R(95, OpMake, ProdMeasureDistance),
    R(97, OpAppendSystem, OpEachOfKind, KindPoint, ProdCoordinates),
    R(101, OpAppendSystemUnits, OpMake, ProdPlotValuesXY),
    R(104, OpAppendSystemUnits, OpMake, ProdPlotValuesPolar),
    R(107, OpAppendSystem, OpEachOfKind, KindPoint, ProdPolarCoordinates),
    R(111, OpAppendSystem, OpEachOfKind, KindCalc, ProdFunctionPlot),
    R(115, OpKindFirst, KindCircle, OpMake, ProdArcOnCircle),
    R(119, OpMake, ProdArcByCenter),
    R(121, OpMake, ProdArcThroughPoints),
    R(123, OpEachOfKind, KindArc, ProdArcSector),
    R(126, OpEachOfKind, KindArc, ProdArcSegment),
    R(129, OpAppendSystem, OpMake, ProdMeasureCoordDistance),
    R(132, OpAppendSystem, OpEachOfType, TypeStraight, ProdMeasureCoordSlope),
    R(136, OpEachOfKind, KindIterImage, ProdIterTerminalPoint),
    R(139, OpMake, ProdDataTable),
};

// One object to make: its production and its parents.
struct Job {
    int production;
    std::vector<ObjectRecord*> parents;
    // A point on a path: its parameter block, filled when planned.
    std::vector<uint8_t> params;
};

struct Plan {
    std::vector<Job> jobs;
    // Measurements and values relabel what derives from them when the sketch asks for it.
    bool relabelValues = true;
};

PtrList ListOf(const std::vector<ObjectRecord*>& objects) {
    PtrList list = 0;
    const int n = int(objects.size());
    if (n == 0) return 0;
    if (PtrListNew(n, n, &list) != 1) return 0;
    void** items = PtrListItems(list);
    for (int i = 0; i < n; ++i)
        items[i] = objects[size_t(i)];
    return list;
}

PtrList ParamsOf(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return 0;
    const int slots = int((bytes.size() + kPtrSlot - 1) / kPtrSlot);
    PtrList list = 0;
    if (PtrListNew(slots, slots, &list) != 1) return 0;
    auto* items = reinterpret_cast<uint8_t*>(PtrListItems(list));
    std::memset(items, 0, size_t(slots) * kPtrSlot);
    std::memcpy(items, bytes.data(), bytes.size());
    return list;
}

// Roots closer than this are one point.
constexpr double kTangentTolerance = 0.0005;

bool IsValue(const ObjectRecord* o) { return TypeIsA(o->type, TypeAnyMeasure); }

// The new object's finishing touches: labels derived from a new value, a shown point label.
void FinishNew(ObjectRecord* o) {
    SketchRecord* s = CurrentSketch;
    if (s && s->labelMeasurements && IsValue(o)) LabelPropagate(o);
    LabelAutoShow(o);
}

ObjectRecord* CreateJob(int index, void* data, int* flags) {
    auto* plan = static_cast<Plan*>(data);
    Job& job = plan->jobs[size_t(index)];
    PtrList parents = ListOf(job.parents);
    if (!job.parents.empty() && !parents) return nullptr;
    PtrList params = ParamsOf(job.params);
    if (!job.params.empty() && !params) {
        PtrListFree(&parents);
        return nullptr;
    }
    int16_t code = ObjResultNew;
    ObjectRecord* o = ObjCreate(job.production, nullptr, parents, params, 1, 0, &code);
    if (!o) return nullptr;
    *flags = code;
    if (code == ObjResultNew) FinishNew(o);
    return o;
}

// The undo name's type code of the objects a plan makes: the first one's type, plural for more.
int PlanTypeCode(const Plan& plan) {
    const Job& first = plan.jobs.front();
    const ObjectRecord* p = first.parents.empty() ? nullptr : first.parents.front();
    int type =
        ProductionResultType(first.production, TypePoint, p ? p->kind : -1, p ? p->type : -1);
    if (!TypeIsValid(type) || type < 1) return -2;
    return 2 * type - 2 + (plan.jobs.size() > 1 ? 1 : 0);
}

// False, with the memory alert shown and nothing made, when an object of the plan cannot be
// made (memory, or a parent that holds all the dependants it can).
bool RunPlan(Plan& plan) {
    if (plan.jobs.empty()) return true;
    if (ObjCreateBatch(1, 0, int(plan.jobs.size()), CreateJob, ObjCreateBatchUndoEntry, &plan,
                       PlanTypeCode(plan)))
        return true;
    AlertShow(AlertNoMemory, 0);
    return false;
}

// Ops 2 and 3: one object from the whole list, or one per matching parent in its place.
void MakeEach(Plan& plan, const std::vector<ObjectRecord*>& list, int production,
              bool (*matches)(const ObjectRecord*, int), int what) {
    std::vector<int> at;
    for (size_t i = 0; i < list.size(); ++i)
        if (matches(list[i], what)) at.push_back(int(i));
    if (at.size() < 2) {
        plan.jobs.push_back({production, list, {}});
        return;
    }
    std::vector<ObjectRecord*> base;
    for (size_t i = 0; i < list.size(); ++i)
        if (int(i) == at[0] || !matches(list[i], what)) base.push_back(list[i]);
    size_t keep = 0;
    while (base[keep] != list[size_t(at[0])])
        ++keep;
    for (int k : at) {
        Job job{production, base, {}};
        job.parents[keep] = list[size_t(k)];
        plan.jobs.push_back(std::move(job));
    }
}

bool KindMatches(const ObjectRecord* o, int kind) { return o->kind == kind; }
bool TypeMatches(const ObjectRecord* o, int type) { return TypeIsA(o->type, type); }

// A system the command has to make is the square one Define Coordinate System makes, fitted
// to the two values when the recipe takes its units from them.
ObjectRecord* SketchSystem(const std::vector<ObjectRecord*>& list, bool units) {
    double r1 = kGraphNoExtent, r2 = kGraphNoExtent;
    if (units && list.size() >= 2) {
        double a = 0, b = 0;
        if (list[0]->exists && list[1]->exists && CalcObjectValue(list[0], &a) &&
            CalcObjectValue(list[1], &b) && std::isfinite(a) && std::isfinite(b)) {
            r1 = std::fabs(a);
            r2 = std::fabs(b);
        }
    }
    int created = 0;
    return MarkFindCoordSystem(GridFormSquare, 1, &created, r1, r2);
}

// Runs the plan; a coordinate system made for it since the checkpoint and the plan's objects
// are then one step, named after what the command made.
void RunPlanWithSystem(Plan& plan, const UndoCheckpoint& checkpoint) {
    SketchRecord* s = CurrentSketch;
    UndoRecord* before = checkpoint.last;
    UndoRecord* system = s->undoLast;
    if (!RunPlan(plan)) {
        // A system made only for what could not be made goes again, with its step.
        UndoCheckpointRestore(checkpoint);
        return;
    }
    if (system != before && s->undoLast != system && s->undoLast &&
        UndoRecordPrev(s->undoLast) == system)
        UndoJoinLast();
}

// Runs a recipe's program over the parent list, filling the plan; false when nothing is made.
bool RunRecipe(const uint8_t* program, int length, std::vector<ObjectRecord*> list, Plan& plan) {
    for (int pc = 0; pc < length;) {
        const uint8_t op = program[pc];
        switch (op) {
        case OpMake:
            if (pc + 1 >= length) return false;
            plan.jobs.push_back({program[pc + 1], list, {}});
            return true;
        case OpKindFirst: {
            if (pc + 1 >= length) return false;
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i]->kind != program[pc + 1]) continue;
                ObjectRecord* o = list[i];
                list.erase(list.begin() + long(i));
                list.insert(list.begin(), o);
                break;
            }
            pc += 2;
            break;
        }
        case OpEachOfKind:
        case OpEachOfType:
            if (pc + 2 >= length) return false;
            MakeEach(plan, list, program[pc + 2], op == OpEachOfKind ? KindMatches : TypeMatches,
                     program[pc + 1]);
            return true;
        case OpAppendSystem:
        case OpAppendSystemUnits: {
            ObjectRecord* system = SketchSystem(list, op == OpAppendSystemUnits);
            if (!system) return false;
            list.push_back(system);
            ++pc;
            break;
        }
        default:
            ++pc; // a byte that is no op is passed over
            break;
        }
    }
    return false;
}

std::vector<ObjectRecord*> SelectionOldestFirst() {
    std::vector<ObjectRecord*> out;
    int count = 0;
    PtrList list = 0;
    if (!SelToArray(&count, &list, 0)) return out;
    void** items = PtrListItems(list);
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<ObjectRecord*>(items[i]));
    PtrListFree(&list);
    return out;
}

// An arc running the other way round counts as reversed.
bool Reversed(const ObjectRecord* o) { return o->kind == KindArc && ArcDataOf(o)->circular < 0; }

} // namespace

const uint8_t* CmdRecipeProgram(int recipe, int* length) {
    for (const ConstructRecipe& r : kRecipes)
        if (r.number == recipe) {
            *length = r.length;
            return r.program;
        }
    *length = 0;
    return nullptr;
}

void CmdConstructByRecipe(int32_t parameter) {
    int length = 0;
    const uint8_t* program = CmdRecipeProgram(parameter & 0x3FFFFFFF, &length);
    if (!program || !CurrentSketch) return;
    std::vector<ObjectRecord*> list = SelectionOldestFirst();
    Plan plan;
    UndoCheckpoint before;
    UndoCheckpointTake(&before);
    if (RunRecipe(program, length, std::move(list), plan)) RunPlanWithSystem(plan, before);
}

void CmdConstructSegments(int32_t production) {
    std::vector<ObjectRecord*> points = SelectionOldestFirst();
    const size_t n = points.size();
    if (n < 2) return;
    Plan plan;
    const size_t made = n == 2 ? 1 : n;
    for (size_t i = 0; i < made; ++i)
        plan.jobs.push_back({production, {points[i], points[(i + 1) % n]}, {}});
    RunPlan(plan);
}

void CmdConstructIntersections(int32_t) {
    std::vector<ObjectRecord*> two = SelectionOldestFirst();
    if (two.size() != 2) return;
    LineRecord line{};
    int shape = 0;
    // A straight object (or an axis) comes first.
    if (!GeomLineParams(two[0], &line, &shape, nullptr) &&
        GeomLineParams(two[1], &line, &shape, nullptr))
        std::swap(two[0], two[1]);
    const bool straight = GeomLineParams(two[0], &line, &shape, nullptr) != 0;
    const int first = straight ? ProdIntersectStraightCurve1 : ProdIntersectCurves1;
    const bool flip = Reversed(two[0]) != Reversed(two[1]);
    bool roots[2];
    GeomPoint at[2];
    for (int r = 0; r < 2; ++r) {
        const int choice = r == 0 ? 1 : -1;
        roots[r] = straight ? GeomLineCircleObj(line, shape, two[1], choice, &at[r]) != 0
                            : GeomCircleCircleObj(two[0], two[1], choice, &at[r]) != 0;
    }
    // A tangent gives the same point twice: it is one root.
    if (roots[0] && roots[1] && std::fabs(at[0].x - at[1].x) < kTangentTolerance &&
        std::fabs(at[0].y - at[1].y) < kTangentTolerance)
        roots[1] = false;
    Plan plan;
    auto add = [&](int root) {
        const int production = first + ((root != 0) != flip ? 1 : 0);
        plan.jobs.push_back({production, {two[0], two[1]}, {}});
    };
    if (roots[0] == roots[1]) {
        add(0);
        add(1);
    } else {
        add(roots[0] ? 0 : 1);
    }
    RunPlan(plan);
}

void CmdConstructPointsOn(int32_t) {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    std::vector<ObjectRecord*> paths = SelectionOldestFirst();
    const bool hasView = PortUpdateVisibleRect(s) != 0;
    Plan plan;
    for (ObjectRecord* path : paths) {
        const PathOpsDef* ops = PathOpsOf(path);
        if (!ops) continue;
        Job job{ProdPointOnPath, {path}, {}};
        job.params.assign(size_t(4 * std::max(ops->words, 1)), 0);
        GeomPoint at{};
        PathOpRandomPoint(path, 1, hasView ? &s->visibleRect : nullptr, job.params.data(), &at);
        plan.jobs.push_back(std::move(job));
    }
    RunPlan(plan);
}

void CmdConstructEquations(int32_t) {
    std::vector<ObjectRecord*> objects = SelectionOldestFirst();
    if (objects.empty()) return;
    UndoCheckpoint before;
    UndoCheckpointTake(&before);
    ObjectRecord* system = SketchSystem(objects, false);
    if (!system) return;
    Plan plan;
    for (ObjectRecord* o : objects) {
        const int production = o->kind == KindStraight ? ProdLineEquation : ProdCircleEquation;
        plan.jobs.push_back({production, {o, system}, {}});
    }
    RunPlanWithSystem(plan, before);
}
