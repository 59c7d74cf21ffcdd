/*
 * Decides in the background whether the selection can make a locus, builds the locus on command,
 * and serves plot settings to the Properties sheet. Starting a search resets the shared gSearch
 * record and queues an idle task. Its first pass sorts the selection into candidates, and each
 * later pass tries one driver. The menu item is disabled once no driver is left, and the command
 * later reads the answer from the same record. That answer counts only while the sketch's
 * selection count still equals the one noted at the start.
 */
#include "engine/interaction/commands/locus_command.h"

#include "engine/core/alert.h"
#include "engine/core/core_hooks.h"
#include "engine/core/idle.h"
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/path_ops.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/motion/domain_drag.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/objects/locus.h"
#include "engine/objects/param_color.h"

#include <vector>

namespace {

constexpr int kLocusSearchPriority = 10;
constexpr int kItemLocusName = 45;

struct LocusSearch {
    IdleTask task;
    int item = -1;
    uint32_t selectionCount = 0;
    std::vector<ObjectRecord*> drivers, traced, paths;
    size_t nextDriver = 0;
    bool firstRun = true;
    bool found = false;
    ObjectRecord* answer[3] = {nullptr, nullptr, nullptr}; // traced, driver, path
};

LocusSearch gSearch;

void Disable() { CmdItemSetState(gSearch.item, 0, kItemLocusName, 0, 0, 0); }

// Both bounds are tested because an invalid kind gives FamilyNone, which must not pass as a shape
// family.
bool HasFamily(const ObjectRecord* o) {
    const int f = KindIsValid(o->kind) ? KindTable[o->kind].family : FamilyNone;
    return f >= 0 && f < kShapeFamilyCount;
}

// One object may enter several lists. With exactly two objects selected, paths come only from the
// parent of a selected point on a path. With any other count they come from the selected
// non-points that have a path class. So a point on a circle plus a segment gives the circle as
// path, not the segment.
void FillCandidates() {
    LocusSearch& g = gSearch;
    g.drivers.clear();
    g.traced.clear();
    g.paths.clear();
    int count = 0;
    PtrList list = 0;
    if (!SelToArray(&count, &list, 0)) return;
    std::vector<ObjectRecord*> selected;
    for (int i = 0; i < count; ++i)
        selected.push_back(static_cast<ObjectRecord*>(PtrListItemAt(list, i)));
    PtrListFree(&list);
    for (ObjectRecord* o : selected) {
        const bool point = o->kind == KindPoint;
        if (point) g.drivers.push_back(o);
        if (HasFamily(o)) g.traced.push_back(o);
        if (count == 2) {
            if (point && o->production == ProdPointOnPath && ObjParent(o, 0))
                g.paths.push_back(ObjParent(o, 0));
        } else if (!point && PathClassOf(o) != PathNone) {
            g.paths.push_back(o);
        }
    }
}

// Leaves the driver's stamp on what the walk reaches, which SearchPass then reads as "depends on
// this driver".
int StampWalk(ObjectRecord* o, void* stamp) {
    return ObjStampOnce(o, *static_cast<uint32_t*>(stamp));
}

// One pass of the search; 1 while it goes on.
int SearchPass() {
    LocusSearch& g = gSearch;
    SketchRecord* front = FrontSketch;
    if (!front) return 0;
    SketchCurrentScope scope(front);
    // The candidate lists hold plain object pointers from the earlier selection, so a changed
    // count ends the search before they are used.
    if (front->selectionCount != g.selectionCount) {
        Disable();
        return 0;
    }
    if (g.firstRun) {
        g.firstRun = false;
        FillCandidates();
        if (g.traced.empty()) {
            Disable();
            return 0;
        }
        g.nextDriver = 0;
        return 1;
    }
    if (g.nextDriver >= g.drivers.size()) {
        Disable();
        return 0;
    }
    // The index moves on before the test, so the next pass takes the next driver whatever comes of
    // this one.
    ObjectRecord* driver = g.drivers[g.nextDriver++];
    uint32_t stamp = ObjNewStamp();
    WalkDescendants(0, driver, StampWalk, &stamp);
    ObjectRecord* traced = nullptr;
    // The traced object must carry the fresh stamp, since it has to move with the driver. The path
    // must lack it, since the driver cannot run along something that depends on it. The first
    // match in selection order wins in both lists.
    for (ObjectRecord* t : g.traced)
        if (t != driver && t->visitStamp == stamp) {
            traced = t;
            break;
        }
    ObjectRecord* path = nullptr;
    for (ObjectRecord* p : g.paths)
        if (p->visitStamp != stamp && p != driver) {
            path = p;
            break;
        }
    if (traced && path) {
        // The task ends here without touching the menu item, so the item keeps the state it had.
        g.found = true;
        g.answer[0] = traced;
        g.answer[1] = driver;
        g.answer[2] = path;
        return 0;
    }
    // Ends on the pass that tried the last driver, which saves an extra pass just to find the list
    // used up.
    if (g.nextDriver >= g.drivers.size()) {
        Disable();
        return 0;
    }
    return 1;
}

int LocusSearchStep(IdleTask*, int) { return SearchPass(); }

} // namespace

void LocusSearchStart(int item, int start) {
    LocusSearch& g = gSearch;
    // The task is taken off before its lists are cleared. With start zero nothing else changes, so
    // an earlier answer and its selection count stay readable.
    IdleTaskRemove(&g.task);
    if (!start) return;
    g.item = item;
    g.selectionCount = CurrentSketch ? CurrentSketch->selectionCount : 0;
    g.nextDriver = 0;
    g.firstRun = true;
    g.found = false;
    g.drivers.clear();
    g.traced.clear();
    g.paths.clear();
    IdleTaskAdd(&g.task, LocusSearchStep, kLocusSearchPriority);
}

int LocusSearchRunning() { return gSearch.task.active; }

bool LocusSearchAnswer(ObjectRecord** traced, ObjectRecord** driver, ObjectRecord** path) {
    if (!gSearch.found) return false;
    if (traced) *traced = gSearch.answer[0];
    if (driver) *driver = gSearch.answer[1];
    if (path) *path = gSearch.answer[2];
    return true;
}

void HandlerLocus(int32_t fromColour) {
    // The command may come before the idle passes are through, so a queued search is finished
    // first and its answer is then ready below.
    if (gSearch.task.active) IdleTaskFinish(&gSearch.task);
    if (!CurrentSketch) return;
    if (fromColour) {
        int count = 0;
        PtrList list = 0;
        if (!SelToArray(&count, &list, 0) || count == 0) return;
        auto* first = static_cast<ObjectRecord*>(PtrListItemAt(list, 0));
        PtrListFree(&list);
        const ObjectRecord* source = ColorControlSource(first);
        // Only a point on a path can drive here, because its first parent is passed on as the
        // locus path.
        if (!source || source->production != ProdPointOnPath) return;
        auto* driver = const_cast<ObjectRecord*>(source);
        int status = StatusOk;
        LocusConstruct(first, driver, ObjParent(driver, 0), nullptr, &status);
        AlertShow(status, 0);
        return;
    }
    ObjectRecord *traced = nullptr, *driver = nullptr, *path = nullptr;
    // The answer stands only for the selection it was found in.
    if (CurrentSketch->selectionCount != gSearch.selectionCount ||
        !LocusSearchAnswer(&traced, &driver, &path)) {
        AlertShow(AlertNotLocus, 1);
        return;
    }
    int status = StatusOk;
    LocusConstruct(traced, driver, path, nullptr, &status);
    AlertShow(status, 0);
}

// ---- services of the Properties sheet's Plot page ---------------------------------------------

bool LocusPlotGet(ObjectRecord* curve, PropsPlotFields* out) {
    if (curve->kind != KindSampledCurve) return false;
    const SampledCurveData* d = CurveDataOf(curve);
    out->type = curve->type;
    out->samples = int32_t(d->r.count);
    out->discrete = int32_t(d->r.discrete);
    out->form = int32_t(d->r.form);
    out->domain[0] = d->r.start;
    out->domain[1] = d->r.end;
    out->function = ObjParent(curve, 0);
    out->second = ObjParent(curve, 1);
    return true;
}

void LocusPlotSetDiscrete(ObjectRecord* curve, int discrete) {
    SampledCurveData* d = CurveDataOf(curve);
    // Invalidated once before the change and once after the update, so that both the old and the
    // new drawing are covered.
    ObjInvalidate(curve);
    d->r.discrete = discrete ? 1 : 0;
    // The layer starts from the traced object's kind, or from 0 when that kind is not valid. It is
    // adjusted for the new flag and stored before the curve is relayered.
    int layer = KindIsValid(int(d->tracedKind)) ? KindTable[d->tracedKind].layer : 0;
    PortAdjustLayerCode(&layer, int(d->r.discrete));
    d->layer = uint32_t(layer);
    ObjRelayer(curve);
    ObjUpdate(curve, nullptr, 1);
    ObjInvalidate(curve);
}

void LocusPlotSetDomain(ObjectRecord* curve, const double domain[2]) {
    SampledCurveData* d = CurveDataOf(curve);
    // Must come before the two assignments, or the old domain would be gone when it is recorded.
    LocusEndpointsSave(curve);
    d->r.start = domain[0];
    d->r.end = domain[1];
    ObjRecompute(curve);
    // Dependants are recomputed from a chain of objects, so the link is cleared to make a chain of
    // this curve alone.
    curve->chain = nullptr;
    ObjRecomputeDependants(curve);
}

void LocusCommandInstall() {
    CoreHooksTable.locusSearchStop = [] { LocusSearchStart(0, 0); };
}
