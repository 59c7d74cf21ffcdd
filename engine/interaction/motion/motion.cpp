/*
 * Moves objects frame by frame, through controllers that animate their targets and through a
 * single drag held in gDrag. MotionStart links a controller into its sketch's runList;
 * MotionStepAll steps the list, applies the drag plan, and then recomputes the moving set, the
 * chain of objects that move or depend on movers. Whatever changes the movers marks that set
 * stale, and MotionRebuildIfStale builds it again before use. While a sketch's depth is above 0,
 * stopping a controller only marks it, and StopPendingOf frees it later. Undo records are written
 * from the same set, before the first step.
 */
#include "engine/interaction/motion/motion.h"

#include "engine/core/alert.h"
#include "engine/core/command_groups.h"
#include "engine/core/core_hooks.h"
#include "engine/core/kind_table.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/path_ops.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_clock.h"
#include "engine/core/stream_field.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/keys.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/objects/button.h"
#include "engine/objects/calc.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

// Means "in no chain", which null cannot express because null ends a chain. It must not be
// dereferenced, so loops along the chain link test for both.
MotionController* MotionNoLink() { return reinterpret_cast<MotionController*>(~uintptr_t(0)); }

namespace {

// There is one drag at a time for all sketches, and it owns its plan until MotionDragEnd frees it.
struct DragState {
    int active = 0;
    // Set when the drag begins and cleared by the first build for an undo record, so a later
    // record made during the drag does not take the dragged objects again.
    int rebuildPending = 0;
    SketchRecord* sketch = nullptr;
    DragPlanEntry* plan = nullptr;
    std::vector<uint8_t> saved;    // start states of the plan's own movers, in plan order
    std::vector<uint32_t> savedAt; // where each plan entry's state starts (or ~0)
    GeomPoint press{0, 0}, current{0, 0};
    GeomPoint centre{0, 0};
    ObjectRecord* axis = nullptr;
    double tick = 1, offset = 0;
    int mode = 0;
    // The point and structure the plan was last applied at: a button held still moves nothing.
    bool applied = false;
    GeomPoint appliedAt{0, 0};
    uint32_t appliedStructure = 0;
};
DragState gDrag;

int gRunning = 0;
std::vector<SketchRecord*> gActiveSketches; // sketches with controllers
// How many controllers hold each starting button; an entry goes when its count falls to zero.
std::vector<std::pair<const ObjectRecord*, int>> gButtonHolds;

bool IsFront(const SketchRecord* s) { return s && s == FrontSketch; }

void MarkGroups(const SketchRecord* s) {
    if (!IsFront(s)) return;
    CmdGroupInvalidate(7);
    CmdGroupInvalidate(8);
}

// The buttonHeld flag limits a controller to one hold. A button that started three controllers has
// a count of 3 and leaves the list at the third release.
void HoldButton(MotionController* c) {
    if (!c->startingButton || c->buttonHeld) return;
    c->buttonHeld = 1;
    ButtonRunBegin(c->startingButton);
    for (auto& h : gButtonHolds)
        if (h.first == c->startingButton) {
            ++h.second;
            return;
        }
    gButtonHolds.push_back({c->startingButton, 1});
}

// Releases the starting button's run count; a controller releases it once whatever happens.
void ReleaseButton(MotionController* c) {
    if (!c->buttonHeld) return;
    c->buttonHeld = 0;
    for (size_t i = 0; i < gButtonHolds.size(); ++i)
        if (gButtonHolds[i].first == c->startingButton) {
            if (--gButtonHolds[i].second <= 0) gButtonHolds.erase(gButtonHolds.begin() + long(i));
            break;
        }
    ButtonRunStop(c->startingButton);
}

void NoteSketchActive(SketchRecord* s, bool active) {
    auto it = std::find(gActiveSketches.begin(), gActiveSketches.end(), s);
    if (active && it == gActiveSketches.end()) gActiveSketches.push_back(s);
    if (!active && it != gActiveSketches.end()) gActiveSketches.erase(it);
}

// Calls the kind's target function with 0, 1, 2 and so on until it reports that no more follow. An
// index may yield no object, and then f is not called for it.
template <typename F> void ForTargets(MotionController* c, F f) {
    for (int i = 0;; ++i) {
        ObjectRecord* o = nullptr;
        int driven = 0;
        const int more = MotionKindTable[c->kind].target(c, i, &o, &driven);
        if (o) f(o, driven);
        if (!more) break;
    }
}

bool DrivesObject(MotionController* c, const ObjectRecord* object) {
    bool found = false;
    ForTargets(c, [&](ObjectRecord* o, int) { found = found || o == object; });
    return found;
}

// Does not unlink the controller; one that is in a run list has to be taken out before this call.
void FreeController(MotionController* c) {
    ReleaseButton(c);
    delete c;
}

// A stop frees the controller and changes the list, so the search starts again from the head each
// time. It needs depth 0, because otherwise MotionStopController would only mark the controller
// again.
void StopPendingOf(SketchRecord* s) {
    MotionBlock& b = s->motion;
    bool again = true;
    while (again && b.depth == 0) {
        again = false;
        for (MotionController* c = b.runList; c; c = c->next)
            if (c->stopPending) {
                MotionStopController(c);
                again = true;
                break;
            }
    }
}

// ---- geometry states ------------------------------------------------------------------------

StreamField StateField(int mode) {
    StreamField f{};
    f.mode = mode;
    f.advance = 1;
    return f;
}

// The buffer at the given position must have room for ObjStateSize(o) bytes.
void SaveState(ObjectRecord* o, uint8_t* at) {
    StreamField f = StateField(FieldTransfer);
    f.source.form = FieldFormRecord;
    f.source.itemKind = FieldItemOffset;
    f.source.item = reinterpret_cast<uintptr_t>(o);
    f.destination.form = FieldFormNative;
    f.destination.cursor = at;
    KindStateTransfer(&f, o->kind);
}

// The reverse of SaveState. ApplyDragPlan puts the start state back before each transform, so a
// drag is measured from the press and does not build up from frame to frame.
void RestoreState(ObjectRecord* o, uint8_t* at) {
    StreamField f = StateField(FieldTransfer);
    f.source.form = FieldFormNative;
    f.source.cursor = at;
    f.source.length = int32_t(ObjStateSize(o));
    f.destination.form = FieldFormRecord;
    f.destination.itemKind = FieldItemOffset;
    f.destination.item = reinterpret_cast<uintptr_t>(o);
    KindStateTransfer(&f, o->kind);
}

bool MarkedSystemExists(SketchRecord* s) {
    const MarkSlot& slot = s->marks.slots[MarkSlotCoordSystem];
    return slot.state == MarkSet3 && slot.object && slot.object->exists;
}

} // namespace

int MotionButtonHolds(const ObjectRecord* button) {
    for (auto& h : gButtonHolds)
        if (h.first == button) return h.second;
    return 0;
}

int MotionRunningCount() { return gRunning; }

int MotionListMovingObjects(ObjectRecord*** list) {
    *list = nullptr;
    SketchRecord* s = CurrentSketch;
    if (!s) return 0;
    // An object driven by two controllers is listed once, and controllers about to stop are left
    // out. The array comes from MemAlloc and passes to the caller.
    std::vector<ObjectRecord*> objects;
    for (MotionController* c = s->motion.runList; c; c = c->next)
        if (!c->stopPending)
            ForTargets(c, [&](ObjectRecord* o, int) {
                if (std::find(objects.begin(), objects.end(), o) == objects.end())
                    objects.push_back(o);
            });
    if (objects.empty()) return 0;
    *list = static_cast<ObjectRecord**>(MemAlloc(sizeof(ObjectRecord*) * objects.size(), 0));
    if (!*list) return 0;
    std::memcpy(*list, objects.data(), sizeof(ObjectRecord*) * objects.size());
    return int(objects.size());
}

// ---- controllers ----------------------------------------------------------------------------

MotionController* MotionCreate(ObjectRecord* target, ObjectRecord* data, int kind, int a, int b,
                               double* speed) {
    if (kind < 0 || kind >= MotionKindCount || !CurrentSketch) return nullptr;
    auto* c = new (std::nothrow) MotionController;
    if (!c) return nullptr;
    c->chain = MotionNoLink();
    c->next = MotionNoLink();
    c->kind = kind;
    c->target = target;
    c->sketch = CurrentSketch;
    // Without a speed from the caller, three times the base speed is used. The kind's init may
    // change the value, and the caller gets the result back through speed.
    double s = speed ? *speed : MotionBaseSpeed() * 3.0;
    MotionKindTable[kind].init(c, data, kind, a, b, &s);
    if (speed) *speed = s;
    return c;
}

// Returns 0 with the controller running, or an alert code with the controller already freed, so a
// caller must not touch it after a failure. newTarget becomes 1 when at least one target was not
// being moved before; callers use that to decide whether an undo record is needed.
int MotionStart(MotionController* c, ObjectRecord* startingButton, int* newTarget) {
    SketchRecord* s = c->sketch;
    MotionBlock& b = s->motion;
    MarkGroups(s);
    c->stopPending = 0;
    c->startingButton = startingButton;
    // Held before the kind's start function runs, so that the failure path releases it through
    // FreeController like any other hold.
    HoldButton(c);
    c->notRecorded = 1;
    if (const int code = MotionKindTable[c->kind].start(c)) {
        if (MotionKindTable[c->kind].stop) MotionKindTable[c->kind].stop(c);
        FreeController(c);
        return code;
    }
    if (newTarget) *newTarget = 0;
    ForTargets(c, [&](ObjectRecord* target, int) {
        // A target follows one controller at a time, so the one already driving it is stopped. Its
        // notRecorded value is taken over: if the earlier motion is in an undo record, this
        // continuation is not recorded a second time.
        MotionController* other = nullptr;
        for (MotionController* o = b.runList; o && !other; o = o->next)
            if (!o->stopPending && DrivesObject(o, target)) other = o;
        if (other) {
            c->notRecorded = other->notRecorded;
            MotionStopController(other);
        } else if (newTarget) {
            *newTarget = 1;
        }
    });
    MotionMovingSetInvalidate();
    if (IsFront(s) && !b.runList) InteractionSetMode(ModeMotionRunning, true);
    c->next = b.runList;
    b.runList = c;
    NoteSketchActive(s, true);
    // A target that is being dragged stays under the drag; the controller waits until
    // MotionResyncAfterDrag releases it.
    if (gDrag.active && gDrag.sketch == s)
        for (int i = 0; gDrag.plan[i].object; ++i)
            if (DrivesObject(c, gDrag.plan[i].object)) c->suspended = 1;
    MotionClockStart(s);
    // gRunning counts over all sketches, so the commands are refreshed only when the first
    // controller starts and when the last one stops.
    if (gRunning++ == 0) CmdGroupInvalidate(7);
    return 0;
}

// With depth at 0 the controller is freed on return. Above 0 a loop may still be walking the run
// list, so the controller is marked and stays linked, while its button is released at once.
void MotionStopController(MotionController* c) {
    SketchRecord* s = c->sketch;
    MotionBlock& b = s->motion;
    if (b.depth > 0) {
        if (!c->stopPending) {
            c->stopPending = 1;
            b.deferredStop = 1;
            ReleaseButton(c);
        }
        return;
    }
    if (MotionKindTable[c->kind].stop) MotionKindTable[c->kind].stop(c);
    MarkGroups(s);
    if (--gRunning == 0) CmdGroupInvalidate(7);
    {
        // MotionMovingSetInvalidate works on the current sketch, which need not be the
        // controller's.
        SketchCurrentScope scope(s);
        MotionMovingSetInvalidate();
    }
    for (MotionController** link = &b.runList; *link; link = &(*link)->next)
        if (*link == c) {
            *link = c->next;
            break;
        }
    FreeController(c);
    if (!b.runList) {
        // The pause ends with the last controller, otherwise the next motion would start paused.
        b.paused = 0;
        NoteSketchActive(s, false);
        if (IsFront(s)) {
            InteractionSetMode(ModeMotionRunning | ModeMotionPaused, false);
            MarkGroups(s);
        }
    }
}

namespace {
// Stops a set of controllers chained through their chain link, with stops deferred until all
// are handled.
void StopChain(SketchRecord* s, MotionController* chain, bool select) {
    MotionBlock& b = s->motion;
    // With depth raised, the stops below only mark, so no controller is freed while the chain is
    // being followed. StopPendingOf removes them once depth is back to 0, or an outer caller does
    // so later.
    ++b.depth;
    for (MotionController* c = chain; c && c != MotionNoLink();) {
        MotionController* next = c->chain;
        if (select && c->target && c->target->exists && c->target->hidden == ObjShown)
            SelAdd(c->target);
        MotionStopController(c);
        c = next;
    }
    --b.depth;
    if (b.depth == 0) StopPendingOf(s);
}
} // namespace

void MotionStopAll(int bits) {
    SketchRecord* s = CurrentSketch;
    if (!s || !s->motion.runList) return;
    // Bit 2 limits the stop to the controllers behind the selection; bit 1 adds the stopped
    // targets to the selection.
    MotionController* chain = MotionControllersOf((bits & 2) != 0);
    StopChain(s, chain, (bits & 1) != 0);
}

void MotionStopAllSketches() {
    // Works on a copy, because stopping a sketch's last controller erases the sketch from
    // gActiveSketches.
    const std::vector<SketchRecord*> sketches = gActiveSketches;
    for (SketchRecord* s : sketches) {
        SketchCurrentScope scope(s);
        MotionStopAll(0);
    }
}

void MotionStopForButton(ObjectRecord* button) {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    // The controllers are gathered through their chain links first and stopped together
    // afterwards, as a stop can unlink them from the list being walked.
    MotionController* chain = nullptr;
    for (MotionController* c = s->motion.runList; c; c = c->next)
        if (c->startingButton == button) {
            c->chain = chain;
            chain = c;
        }
    StopChain(s, chain, false);
}

void MotionStopForObject(ObjectRecord* object, int others, int parameters) {
    // A button going away no longer holds its controllers, wherever they run.
    for (SketchRecord* s : gActiveSketches)
        for (MotionController* c = s->motion.runList; c; c = c->next)
            if (c->startingButton == object) {
                // The release has to come first, since it finds the hold by the pointer that is
                // cleared next.
                ReleaseButton(c);
                c->startingButton = nullptr;
            }
    SketchRecord* s = CurrentSketch;
    if (!s || !s->motion.runList) return;
    MotionController* chain = nullptr;
    for (MotionController* c = s->motion.runList; c; c = c->next) {
        // Parameter controllers stop only when parameters is set, the other kinds only when others
        // is set.
        const bool param = c->kind == MotionKindParameter;
        if ((param ? parameters : others) && MotionKindTable[c->kind].actsOn(c, object)) {
            c->chain = chain;
            chain = c;
        }
    }
    StopChain(s, chain, false);
    // Brings motionState up to date after the stops, before it is read. If the object still takes
    // part in a motion, the set is left stale for another build.
    MotionRebuildIfStale();
    if (object->motionState != MotionStill) MotionMovingSetInvalidate();
}

void MotionPauseToggle() {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    // A pause holds back the controllers only; MotionStepAll goes on applying a drag.
    s->motion.paused = !s->motion.paused;
    if (IsFront(s)) InteractionSetMode(ModeMotionPaused, s->motion.paused != 0);
    MarkGroups(s);
    CmdGroupInvalidate(8);
}

MotionController* MotionFindByTarget(ObjectRecord* target) {
    if (!CurrentSketch) return nullptr;
    for (MotionController* c = CurrentSketch->motion.runList; c; c = c->next)
        if (!c->stopPending && DrivesObject(c, target)) return c;
    return nullptr;
}

namespace {
struct CollectWalk {
    // The stamp lets the walks from several selected objects share what was already visited, and
    // left counts the controllers not yet found so that the walks can end early.
    uint32_t stamp;
    MotionController* head;
    int left;
};

// An object that is only recomputed moves because of something above it, so the walk passes
// through it, once per stamp. An object that moves by itself leads to its controller, and the walk
// goes no higher there.
int CollectAncestor(ObjectRecord* o, void* data) {
    auto* w = static_cast<CollectWalk*>(data);
    if (w->left <= 0) return 0;
    const int state = o->motionState;
    if (state >= MotionRecomputeQuiet && state <= MotionRecomputeAll)
        return ObjStampOnce(o, w->stamp);
    if (state >= MotionTextMoved) {
        MotionController* c = MotionFindByTarget(o);
        // The no-link mark shows that the controller has not been collected; one reached from two
        // selected objects is therefore linked once.
        if (c && c->chain == MotionNoLink()) {
            c->chain = w->head;
            w->head = c;
            --w->left;
        }
    }
    return 0;
}
} // namespace

// The result hangs together by the chain links, which the next call overwrites, so it should be
// used up before then. With selectionOnly it also holds the controllers of objects that the
// selected ones depend on.
MotionController* MotionControllersOf(int selectionOnly) {
    SketchRecord* s = CurrentSketch;
    if (!s) return nullptr;
    MotionController* head = nullptr;
    if (!selectionOnly) {
        for (MotionController* c = s->motion.runList; c; c = c->next) {
            c->chain = head;
            head = c;
        }
        return head;
    }
    // CollectAncestor judges objects by motionState, so a stale set has to be rebuilt before the
    // walk.
    MotionRebuildIfStale();
    int count = 0;
    for (MotionController* c = s->motion.runList; c; c = c->next, ++count)
        c->chain = MotionNoLink();
    CollectWalk walk{ObjNewStamp(), nullptr, count};
    for (ObjectRecord* o = s->selectionHead; o && walk.left > 0; o = o->nextSelected)
        WalkAncestors(1, o, CollectAncestor, &walk);
    return walk.head;
}

void MotionReverse(int selectionOnly) {
    for (MotionController* c = MotionControllersOf(selectionOnly); c && c != MotionNoLink();
         c = c->chain)
        if (MotionKindTable[c->kind].reverse) MotionKindTable[c->kind].reverse(c);
}

void MotionSetSpeed(double* value, int selectionOnly, int relative) {
    // An absolute value counts in units of three times the base speed, so 2 means six times the
    // base. A relative value is handed on unchanged, as a factor.
    const double speed = relative ? *value : MotionBaseSpeed() * *value * 3.0;
    for (MotionController* c = MotionControllersOf(selectionOnly); c && c != MotionNoLink();
         c = c->chain)
        MotionKindTable[c->kind].setSpeed(c, speed, relative);
}

namespace {
double SpeedOf(const MotionController* c) {
    switch (c->kind) {
    case MotionKindRandomPlane:
        return c->k.stepLength;
    case MotionKindBounce:
        // The step of a bounce carries its direction in its sign.
        return std::fabs(c->k.step);
    default:
        return c->k.speed;
    }
}
} // namespace

void MotionSpeedOf(int selectionOnly, double minMax[2], int* hasPathMotion) {
    minMax[0] = minMax[1] = 0;
    if (hasPathMotion) *hasPathMotion = 0;
    bool any = false;
    // The unit that MotionSetSpeed uses for absolute values: controllers at 3 and 6 times the base
    // speed are reported as 1 and 2.
    const double unit = MotionBaseSpeed() * 3.0;
    for (MotionController* c = MotionControllersOf(selectionOnly); c && c != MotionNoLink();
         c = c->chain) {
        const double v = SpeedOf(c) / unit;
        // Written this way it skips NaN along with zero and negative speeds. If nothing is left,
        // both results stay 0.
        if (!(v > 0)) continue;
        minMax[0] = any ? std::min(minMax[0], v) : v;
        minMax[1] = any ? std::max(minMax[1], v) : v;
        any = true;
        if (hasPathMotion &&
            (c->kind == MotionKindAlongPath || (c->kind == MotionKindParameter && !c->k.random)))
            *hasPathMotion = 1;
    }
}

// ---- the moving set -------------------------------------------------------------------------

void MotionMovingSetInvalidate() {
    if (CurrentSketch) CurrentSketch->motion.stale = 1;
}

void MotionRebuildIfStale() {
    // Added or removed objects show up as a changed structureCount even when nobody marked the set
    // stale.
    SketchRecord* s = CurrentSketch;
    if (s && (s->motion.stale || s->motion.structureSeen != s->structureCount))
        MotionBuildMovingSet(0);
}

// Clears all states, marks the objects that move by themselves, then scans the sketch for what
// depends on them. With recordOnly it takes only movers that are in no undo record yet and counts
// them as recorded. Such a set may be incomplete, so MotionRecordUndo marks it stale afterwards.
void MotionBuildMovingSet(int recordOnly) {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    MotionBlock& b = s->motion;
    for (ObjectRecord* o = s->firstObject; o; o = o->next) {
        o->motionState = MotionStill;
        o->motionChain = ObjNoLink();
    }
    b.movingSet = nullptr;
    b.structureSeen = s->structureCount;
    b.movingBounds = kShortRectEmpty;
    int marked = 0;
    ObjectRecord* lastMarked = nullptr;
    auto mark = [&](ObjectRecord* o, int32_t state) {
        // Counts an object once even when the drag and a controller both move it; the later mark
        // decides its state.
        if (o->motionState == MotionStill) {
            ++marked;
            lastMarked = o;
        }
        o->motionState = state;
    };
    if (gDrag.active && gDrag.sketch == s && (!recordOnly || gDrag.rebuildPending)) {
        if (recordOnly) gDrag.rebuildPending = 0;
        for (int i = 0; gDrag.plan[i].object; ++i) {
            ObjectRecord* o = gDrag.plan[i].object;
            if (gDrag.plan[i].flags & DragOwnTransform)
                mark(o, KindTable[o->kind].textLike ? MotionTextMoved : MotionDirect);
        }
    }
    for (MotionController* c = b.runList; c; c = c->next) {
        if (c->stopPending || (recordOnly && !c->notRecorded)) continue;
        if (recordOnly) c->notRecorded = 0;
        // A target driven by its value that the drag has already marked as moved text gets the
        // combined state, so neither the position nor the value is lost from view.
        ForTargets(c, [&](ObjectRecord* o, int driven) {
            if (!driven)
                mark(o, MotionDirect);
            else
                mark(o, o->motionState == MotionTextMoved ? MotionDrivenText : MotionDriven);
        });
    }
    // Set only when a single point is the sole mover, which is what the locus case below depends
    // on.
    ObjectRecord* single = marked == 1 && lastMarked->kind == KindPoint ? lastMarked : nullptr;
    ObjectRecord* tail = nullptr;
    // The scan relies on parents standing before their dependants in the list: a parent's state is
    // final when it is read here, and the chain comes out in an order fit for recomputing.
    for (ObjectRecord* o = s->firstObject; o; o = o->next) {
        int n = 0;
        ObjectRecord* const* ps = ObjParents(o, &n);
        int moving = 0;
        for (int i = 0; i < n; ++i) {
            const int st = ps[i]->motionState;
            // A text that merely changes its place does not count as a moving parent, nor does a
            // parent whose role leaves the object unaffected.
            if (st != MotionStill && st != MotionTextMoved &&
                ProductionDragRole(o->production, 0, i) != ProdDragUnaffected)
                ++moving;
        }
        const bool draggable = ProductionIsValid(o->production) &&
                               (ProductionTable[o->production].flags & ProdFlagDraggable);
        bool add = false;
        if (moving) {
            add = true;
            if (o->motionState == MotionDirect && draggable) {
                // The point has a freedom of its own and moving parents as well; MotionRecordUndo
                // saves its parameter block instead of its state.
                o->motionState = MotionPointWithParents;
            } else if (o->motionState == MotionTextMoved) {
                // With a moving parent the text is more than shifted, so from here on it counts as
                // a moving parent for its own dependants.
                o->motionState = MotionDirect;
            } else if (o->production == ProdLocus && single && n >= 3 && ps[2] == single &&
                       single->production == ProdPointOnPath &&
                       PathOpEndKind(ObjParent(single, 0)) <= PathEndsTwo) {
                add = false; // the locus does not change while its driver runs along the path
            } else {
                // An object with two parents, both moving, and no freedom of its own gets
                // MotionRecomputeAll; with one of them moving it gets MotionRecomputeSome.
                // Functions are then set to the quiet state whatever the count.
                o->motionState =
                    (moving == n && !draggable) ? MotionRecomputeAll : MotionRecomputeSome;
                if (ProductionIsValid(o->production) &&
                    (ProductionTable[o->production].flags & ProdFlagFunction))
                    o->motionState = MotionRecomputeQuiet;
            }
        } else {
            // Without a moving parent, only the objects marked as movers above join the set.
            add = o->motionState >= MotionTextMoved && o->motionState != MotionPointWithParents;
        }
        if (!add) continue;
        // Null marks a member that is last so far, while ObjNoLink, set at the start, marks an
        // object outside the set.
        o->motionChain = nullptr;
        if (tail)
            tail->motionChain = o;
        else
            b.movingSet = o;
        tail = o;
        // Quiet objects add no area to redraw; MotionRecomputeMovingSet adds theirs when they
        // appear or vanish.
        if (o->motionState != MotionRecomputeQuiet) ObjBoundsAdd(&b.movingBounds, o);
    }
    b.stale = 0;
}

void MotionRecomputeMovingSet() {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    MotionBlock& b = s->motion;
    // The old places are invalidated before the bounds are gathered anew, and the new places at
    // the end, so both get redrawn.
    SketchInvalidateRect(&b.movingBounds);
    b.movingBounds = kShortRectEmpty;
    auto chained = [](const ObjectRecord* o) { return static_cast<ObjectRecord*>(o->motionChain); };
    ObjVisitAhead(b.movingSet, chained, [&b](ObjectRecord* o) {
        if (o->motionState == MotionRecomputeQuiet) {
            const int existed = o->exists;
            ShortRect old = o->bounds;
            ObjUpdate(o, nullptr, 1);
            // A quiet object touches the screen only when its existence changes, and then its old
            // and new bounds both count.
            if (existed != o->exists) {
                ShortRectUnion(old, b.movingBounds);
                ObjBoundsAdd(&b.movingBounds, o);
            }
        } else {
            ObjUpdate(o, &b.movingBounds, 1);
        }
    });
    SketchInvalidateRect(&b.movingBounds);
}

int MotionRecordUndo(const UndoNameSpec& name, ObjectRecord* selection) {
    SketchRecord* s = CurrentSketch;
    if (!s) return 0;
    // Writes the present states, so it has to run after the controllers or the drag are set up and
    // before they move anything. The build takes only what no earlier record holds.
    MotionBuildMovingSet(1);
    std::vector<ObjectRecord*> moved, withParents;
    bool values = false;
    for (ObjectRecord* o = s->motion.movingSet; o; o = static_cast<ObjectRecord*>(o->motionChain)) {
        const int st = o->motionState;
        if (st == MotionTextMoved || st == MotionDirect || st == MotionDriven ||
            st == MotionDrivenText)
            moved.push_back(o);
        if (st == MotionPointWithParents) withParents.push_back(o);
        if (st == MotionDriven || st == MotionDrivenText) values = true;
    }
    std::vector<ObjectRecord*> selected;
    for (ObjectRecord* o = selection; o; o = o->chain)
        if (o->exists && o->hidden == ObjShown) selected.push_back(o);
    const int count = int(moved.size());
    // The moved objects and their states are written in any case; the other items are added to the
    // count as they turn out to be needed.
    int items = 2;
    uint32_t bytes = uint32_t(count) * kUndoObjectBytes + UndoMovedStatesBytes(moved.data(), count);
    for (ObjectRecord* o : withParents) {
        int pb = 0;
        ObjParamBytes(o, &pb);
        ++items;
        // Whole groups of four bytes are kept, so a block of 10 bytes counts as 8. The writing
        // loop below must round the same way or the record's size would not match.
        bytes += kUndoObjectBytes + uint32_t(pb) / 4 * 4;
    }
    std::vector<ObjectRecord*> params;
    if (values) {
        for (ObjectRecord* o : moved)
            if (o->motionState == MotionDriven || o->motionState == MotionDrivenText)
                params.push_back(o);
        ++items;
        // One entry more than there are parameters, for the zero entry that ends the list.
        bytes += uint32_t(params.size() + 1) * kUndoParamEntryBytes;
    }
    if (!selected.empty()) {
        ++items;
        bytes += uint32_t(selected.size()) * kUndoObjectBytes;
    }
    uint8_t* at = nullptr;
    UndoRecord* record = UndoBeginRecord(name, items, bytes, &at);
    if (!record) {
        // The build above may have left movers out, so the set must not be used for stepping, here
        // or after a successful commit.
        MotionMovingSetInvalidate();
        return AlertNoMemory;
    }
    UndoPutObjectArray(&at, count, moved.data(), UndoItemMovedObjects);
    UndoPutMovedStates(&at, moved.data(), count);
    for (ObjectRecord* o : withParents) {
        int pb = 0;
        const void* block = ObjParamBytes(o, &pb);
        const uint32_t n = uint32_t(pb) / 4 * 4;
        UndoPutItemHeader(&at, UndoItemParamBlock, kUndoObjectBytes + n);
        std::memcpy(at, &o, kUndoObjectBytes);
        if (n) std::memcpy(at + kUndoObjectBytes, block, n);
        at += kUndoObjectBytes + n;
    }
    if (values) {
        UndoPutItemHeader(&at, UndoItemParamValues,
                          uint32_t(params.size() + 1) * kUndoParamEntryBytes);
        for (ObjectRecord* o : params) {
            const double v = ParamGetValue(o);
            std::memcpy(at, &o, kUndoObjectBytes);
            std::memcpy(at + kUndoObjectBytes, &v, 8);
            at += kUndoParamEntryBytes;
        }
        std::memset(at, 0, kUndoParamEntryBytes);
        at += kUndoParamEntryBytes;
    }
    if (!selected.empty())
        UndoPutObjectArray(&at, int(selected.size()), selected.data(), UndoItemSelection);
    UndoCommitRecord(record, 0);
    MotionMovingSetInvalidate();
    return 0;
}

// ---- stepping -------------------------------------------------------------------------------

void MotionDragTransform(TransformParams* t) {
    *t = TransformParams{};
    t->cos = 1;
    t->ratio = 1;
    t->cx = gDrag.centre.x;
    t->cy = gDrag.centre.y;
    // A translation is the difference between the two points and does not use the centre.
    if (gDrag.mode == 0) {
        t->dx = gDrag.current.x - gDrag.press.x;
        t->dy = gDrag.current.y - gDrag.press.y;
        return;
    }
    // The vectors run from the centre to the press (u) and to the present point (v). With u = (10,
    // 0) and v = (0, 20), dot is 0 and cross is 200, a cosine of 0 and a sine of 1. When dilating,
    // v = (20, 5) gives 200 / 100 = 2, and a point on the far side of the centre gives a negative
    // ratio.
    const double ux = gDrag.press.x - gDrag.centre.x, uy = gDrag.press.y - gDrag.centre.y;
    const double vx = gDrag.current.x - gDrag.centre.x, vy = gDrag.current.y - gDrag.centre.y;
    const double dot = ux * vx + uy * vy, cross = ux * vy - uy * vx;
    const double u2 = ux * ux + uy * uy;
    // A press on the centre gives no direction and no length to compare with, so the identity set
    // above stands.
    if (std::fabs(u2) <= 0.0004) return;
    if (gDrag.mode == 1) {
        const double n = std::sqrt(dot * dot + cross * cross);
        // With the present point on the centre the angle is undefined, and no rotation is applied.
        if (n <= 0.0004) return;
        t->cos = dot / n;
        t->sine = cross / n;
    } else {
        t->ratio = dot / u2;
    }
}

namespace {
// Computes the transform from the press to the present point and applies it to the start states. A
// follower copies the workspace of its governing entry, so that entry has to stand earlier in the
// plan.
void ApplyDragPlan(SketchRecord* s) {
    TransformParams t;
    MotionDragTransform(&t);
    const KindMapFn map = PointTransforms[gDrag.mode];
    for (int i = 0; gDrag.plan[i].object; ++i) {
        DragPlanEntry& e = gDrag.plan[i];
        if (e.flags & DragDirect) {
            e.workspace = t;
        } else if (e.governing >= 0) {
            e.workspace = gDrag.plan[e.governing].workspace;
            if (e.groupChanged) {
                ObjectRecord* image = gDrag.plan[e.governing].object;
                int n = 0;
                // The movement is passed back through the governing object's own transformation,
                // so the follower gets the movement it needs on its side of that transformation.
                XformApplyInverse(gDrag.mode, image, ObjParents(image, &n), &e.workspace);
            }
        }
        // Tested only after the workspace is set, because later entries may follow one that does
        // not move itself.
        if (!(e.flags & DragOwnTransform)) continue;
        ObjectRecord* o = e.object;
        if (gDrag.savedAt[size_t(i)] != ~0u)
            RestoreState(o, gDrag.saved.data() + gDrag.savedAt[size_t(i)]);
        KindTransform(o, o, o->kind, &e.workspace, map);
        if (s->motion.snapToGrid && o->kind == KindPoint) PointSnapToGrid(o, 100);
        ++o->recomputeCount;
    }
}
} // namespace

// Returns 1 when something moved, 2 when nothing moved but the clock is still needed, and 0 when
// it may stop.
int MotionStepAll() {
    SketchRecord* s = CurrentSketch;
    if (!s) return 0;
    MotionBlock& b = s->motion;
    // Comes first because a key step may shift the drag point, or end the drag and free its plan;
    // gDrag is read only after it.
    const bool keys = KeysClockStep();
    MotionRebuildIfStale();
    const bool drag = gDrag.active && gDrag.sketch == s;
    if (!drag && !b.runList) return keys ? 1 : 0;
    // Keeps the run list intact during the loop: a controller stopped by its own step or by
    // another one stays linked until depth is back to 0.
    ++b.depth;
    bool moved = false;
    if (!b.paused && b.runList) {
        PortUpdateVisibleRect(s);
        for (MotionController* c = b.runList; c; c = c->next) {
            if (c->suspended || c->stopPending) continue;
            // A controller whose time is up still takes this step before it is stopped.
            const bool timeUp = c->timeLimitOn && PortDeadlinePassed(c->timeDeadline);
            ForTargets(c, [](ObjectRecord* o, int) { ++o->recomputeCount; });
            if (!MotionKindTable[c->kind].step(c) || timeUp)
                MotionStopController(c);
            else
                moved = true;
        }
    }
    // The plan is applied again when anything it starts from may have changed.
    if (drag &&
        (moved || keys || !gDrag.applied || gDrag.appliedAt.x != gDrag.current.x ||
         gDrag.appliedAt.y != gDrag.current.y || gDrag.appliedStructure != s->structureCount)) {
        ApplyDragPlan(s);
        moved = true;
        gDrag.applied = true;
        gDrag.appliedAt = gDrag.current;
        gDrag.appliedStructure = s->structureCount;
    }
    --b.depth;
    // A controller that ends with this step does not set moved. Its deferred stop still has the
    // set recomputed, so the last position reaches the screen.
    if (moved || b.deferredStop) {
        MotionRebuildIfStale();
        MotionRecomputeMovingSet();
        b.deferredStop = 0;
    }
    if (b.depth == 0) StopPendingOf(s);
    if (moved) {
        ++b.stepCount;
        return 1;
    }
    // A drag keeps the clock until the button is released, though it moved nothing this step.
    return b.paused || drag ? 2 : 0;
}

// ---- drags ----------------------------------------------------------------------------------

bool MotionDragActive() { return gDrag.active != 0; }

// Takes over the plan whatever the result, so the caller must not free it. The press is where
// displacements, angles and ratios are measured from.
int MotionDragBegin(GeomPoint press, DragPlanEntry* plan, const UndoNameSpec& name,
                    ObjectRecord* rescaledAxis, int mode) {
    SketchRecord* s = CurrentSketch;
    if (!s || !plan) {
        delete[] plan;
        return 0;
    }
    // The state can hold one drag only, so an earlier one is completed and its plan freed before
    // it is overwritten.
    if (gDrag.active) MotionDragEnd();
    gDrag = DragState{};
    gDrag.mode = mode;
    if (rescaledAxis) {
        double tick = 0, offset = 0;
        const ShortPoint p = GeomPixelPoint(press);
        // The origin's own tick stands for no scale: rescaling by it would divide by zero.
        if (!AxisTickHit(rescaledAxis, p, &tick, &offset) || tick == 0 || !std::isfinite(tick)) {
            delete[] plan;
            return 0;
        }
        gDrag.axis = rescaledAxis;
        gDrag.tick = tick;
        gDrag.offset = offset;
        // Rescaling an axis is carried out as a translation, whatever mode was passed in.
        gDrag.mode = 0;
    } else if (mode == 1 || mode == 2) {
        // Rotating and dilating need a marked centre; without one the drag does not begin.
        ObjectRecord* centre = MarkFindOrigin(0);
        if (!centre) {
            delete[] plan;
            return 0;
        }
        gDrag.centre = PointPosition(centre);
    }
    gDrag.active = 1;
    gDrag.sketch = s;
    gDrag.plan = plan;
    gDrag.rebuildPending = 1;
    s->motion.snapToGrid = !rescaledAxis && s->snapFlag && MarkedSystemExists(s);
    gDrag.press = gDrag.current = press;
    MotionMovingSetInvalidate();
    for (MotionController* c = s->motion.runList; c; c = c->next)
        for (int i = 0; plan[i].object; ++i)
            if ((plan[i].flags & DragOwnTransform) &&
                MotionKindTable[c->kind].actsOn(c, plan[i].object) &&
                DrivesObject(c, plan[i].object)) {
                // The kind is told with 1 that a drag takes hold of its target and with 0 when the
                // drag lets go. In between, MotionStepAll skips the suspended controller.
                if (MotionKindTable[c->kind].resyncAfterDrag)
                    MotionKindTable[c->kind].resyncAfterDrag(c, 1);
                c->suspended = 1;
                break;
            }
    const int n = DragPlanCount(plan);
    uint32_t total = 0;
    // Entries that save nothing keep ~0. With state sizes 16, none and 24 the offsets are 0, ~0
    // and 16, and the buffer holds 40 bytes.
    gDrag.savedAt.assign(size_t(n), ~0u);
    for (int i = 0; i < n; ++i)
        if (plan[i].flags & DragOwnTransform) {
            const uint32_t size = ObjStateSize(plan[i].object);
            if (!size) continue;
            gDrag.savedAt[size_t(i)] = total;
            total += size;
        }
    bool ok = true;
    try {
        gDrag.saved.assign(total, 0);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (ok)
        for (int i = 0; i < n; ++i)
            if (gDrag.savedAt[size_t(i)] != ~0u)
                SaveState(plan[i].object, gDrag.saved.data() + gDrag.savedAt[size_t(i)]);
    // Recorded while the objects still stand at their start; the plan is applied for the first
    // time by a later step.
    if (ok) ok = MotionRecordUndo(name, SelToChain()) == 0;
    if (!ok) {
        MotionDragEnd();
        return 0;
    }
    MotionClockStart(s);
    return 1;
}

// Only stores the point. Several moves between two frames therefore cost one application of the
// plan, made with the last of them.
void MotionDragUpdate(GeomPoint point) {
    if (!gDrag.active) return;
    if (!gDrag.axis) {
        gDrag.current = point;
        return;
    }
    const AxisData* a = static_cast<const AxisData*>(ObjKindData(gDrag.axis));
    if (a->horizontal) {
        // The grabbed tick moves tick times as far as the unit point being dragged, hence the
        // division. With originX 100, offset 100 and tick 2, a pointer at 220 puts the current
        // point 10 from the press.
        gDrag.current.x = gDrag.press.x + (point.x - a->originX - gDrag.offset) / gDrag.tick;
        gDrag.current.y = gDrag.press.y;
    } else {
        gDrag.current.x = gDrag.press.x;
        gDrag.current.y = gDrag.press.y + (a->originY + gDrag.offset - point.y) / gDrag.tick;
    }
}

void MotionResyncAfterDrag() {
    SketchRecord* s = gDrag.sketch;
    if (!s) return;
    // Lets the suspended controllers carry on from where the drag left their targets; those
    // waiting to be stopped are passed over.
    for (MotionController* c = s->motion.runList; c; c = c->next)
        if (c->suspended && !c->stopPending) {
            if (MotionKindTable[c->kind].resyncAfterDrag)
                MotionKindTable[c->kind].resyncAfterDrag(c, 0);
            c->suspended = 0;
        }
}

void MotionDragEnd() {
    SketchRecord* s = gDrag.sketch;
    if (!s) return;
    // A move that came after the last frame would be lost: the objects end where the drag
    // was released.
    if (gDrag.active && (!gDrag.applied || gDrag.appliedAt.x != gDrag.current.x ||
                         gDrag.appliedAt.y != gDrag.current.y)) {
        // The drag's sketch need not be current when the drag ends, and the rebuild and
        // recomputation below work on the current one.
        SketchCurrentScope scope(s);
        ApplyDragPlan(s);
        gDrag.applied = true;
        gDrag.appliedAt = gDrag.current;
        MotionRebuildIfStale();
        MotionRecomputeMovingSet();
    }
    // Runs after the last point has been applied, so the controllers take up the final positions.
    MotionResyncAfterDrag();
    gDrag.active = 0;
    s->motion.snapToGrid = 0;
    {
        SketchCurrentScope scope(s);
        // With active already 0, the next build leaves the dragged objects out.
        MotionMovingSetInvalidate();
    }
    MarkGroups(s);
    delete[] gDrag.plan;
    gDrag = DragState{};
}

// ---- default controllers --------------------------------------------------------------------

MotionController* MotionDefaultForSelection(ObjectRecord* objects) {
    // Points on paths and calculations get a controller each; the remaining objects are animated
    // through the points that a translation would move. The result is a chain of controllers not
    // yet started, which the caller has to start or free.
    std::vector<ObjectRecord*> onPaths, calcs, rest;
    for (ObjectRecord* o = objects; o; o = o->chain) {
        if (o->production == ProdPointOnPath)
            onPaths.push_back(o);
        else if (o->kind == KindCalc)
            calcs.push_back(o);
        else
            rest.push_back(o);
    }
    MotionController* head = nullptr;
    auto add = [&](MotionController* c) {
        if (!c) return;
        c->chain = head;
        head = c;
    };
    double speed = MotionBaseSpeed() * 3.0;
    if (!rest.empty()) {
        // The plan is built from a chain, so the objects are relinked to leave out the two groups
        // handled below. The chain passed in is changed by this.
        for (size_t i = 0; i < rest.size(); ++i)
            rest[i]->chain = i + 1 < rest.size() ? rest[i + 1] : nullptr;
        DragPlanEntry* plan = nullptr;
        DragOrderedEntry* ordered = nullptr;
        if (!DragPlanBuild(rest[0], 0, &plan, &ordered)) return nullptr;
        delete[] ordered;
        for (int i = 0; plan[i].object; ++i) {
            ObjectRecord* o = plan[i].object;
            // Other objects of the plan get no controller of their own; they follow the points
            // that define them.
            if (!(plan[i].flags & DragOwnTransform) || o->kind != KindPoint) continue;
            double sp = speed;
            if (o->production == ProdIndependent) {
                add(MotionCreate(o, nullptr, MotionKindRandomPlane, 0, 0, &sp));
            } else if (o->production == ProdPointOnPath) {
                ObjectRecord* path = ObjParent(o, 0);
                add(MotionCreate(o, path, MotionKindAlongPath, PathOpEndKind(path), 1, &sp));
                // The point may also have been selected itself, and the loop below would then give
                // it a second controller.
                onPaths.erase(std::remove(onPaths.begin(), onPaths.end(), o), onPaths.end());
            } else if (o->production == ProdUnitPointX || o->production == ProdUnitPointY ||
                       o->production == ProdUnitPointYRect) {
                add(MotionCreate(o, nullptr, MotionKindBounce, 0, 0, &sp));
            }
        }
        delete[] plan;
    }
    for (ObjectRecord* o : onPaths) {
        double sp = speed;
        ObjectRecord* path = ObjParent(o, 0);
        add(MotionCreate(o, path, MotionKindAlongPath,
                         PathOpEndKind(path) == PathEndsClosed ? 0 : 1, 1, &sp));
    }
    for (ObjectRecord* o : calcs) {
        double sp = speed;
        add(MotionCreate(o, nullptr, MotionKindParameter, 0, 0, &sp));
    }
    return head;
}

// For a controller that is not in a run list: it is freed without being unlinked.
void MotionControllerFree(MotionController* c) {
    if (!c) return;
    if (MotionKindTable[c->kind].stop) MotionKindTable[c->kind].stop(c);
    FreeController(c);
}

// The array alternates a point and its destination, and a last entry without a partner is ignored.
// A speedIndex outside 0 to 2 gives the controllers a speed of 0 instead of a computed one. A
// failing pair does not hold back the others, and its code is returned only when nothing started.
int MotionMoveButtonRun(ObjectRecord* const* pairs, int count, int speedIndex, ObjectRecord* button,
                        int follow) {
    static const double kSpeeds[3] = {1.0, 3.0, 5.0};
    SketchRecord* s = CurrentSketch;
    if (!s) return 0;
    const bool instant = speedIndex < 0 || speedIndex > 2;
    const double speed = MotionBaseSpeed() * kSpeeds[instant ? 1 : speedIndex];
    int code = 0;
    double largest = 0;
    for (int i = 0; i + 1 < count; i += 2) {
        ObjectRecord* m = pairs[i];
        ObjectRecord* d = pairs[i + 1];
        if (!m || !m->exists) {
            if (!code) code = AlertMoveDestMissing;
            continue;
        }
        // A pair without an existing destination counts as a distance of 10, so that it does not
        // end the run as having nothing to move.
        double d2 = 100;
        if (d && d->exists) {
            const GeomPoint a = PointPosition(m), b = PointPosition(d);
            d2 = (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
        }
        largest = std::max(largest, d2);
    }
    if (largest == 0) return code ? code : AlertMoveNothing;
    // The frames of the farthest point: a distance over a speed, so all arrive together.
    const double frames = std::sqrt(largest) / speed;
    static int32_t group = 0;
    ++group;
    int started = 0;
    bool fresh = false;
    std::vector<ObjectRecord*> moved;
    for (int i = 0; i + 1 < count; i += 2) {
        ObjectRecord* m = pairs[i];
        ObjectRecord* d = pairs[i + 1];
        if (!m || !m->exists) continue;
        double sp = 0;
        if (!instant && d && d->exists && frames > 0) {
            const GeomPoint a = PointPosition(m), b = PointPosition(d);
            sp = std::hypot(a.x - b.x, a.y - b.y) / frames;
        }
        MotionController* c = MotionCreate(m, d, MotionKindToDestination, follow ? 2 : 0, 0, &sp);
        if (!c) {
            if (!code) code = AlertNoMemory;
            continue;
        }
        // The number marks the controllers of this run, which are picked out of the run list by it
        // further down.
        c->moveGroup = group;
        int isNew = 0;
        const int st = MotionStart(c, button, &isNew);
        if (st) {
            if (!code) code = st;
            continue;
        }
        ++started;
        fresh = fresh || isNew;
        moved.push_back(m);
    }
    int running = 0;
    for (MotionController* c = s->motion.runList; c; c = c->next)
        if (c->moveGroup == group && !c->stopPending) ++running;
    if (running < started) {
        // Points defined in terms of each other took one another's place.
        const bool paused = s->motion.paused != 0;
        // The motion stands still while the message is shown, and a pause that was already on is
        // left on.
        if (!paused) MotionPauseToggle();
        char title[128] = "", text[512] = "";
        PortLoadListStringN(9, 8, title, sizeof title);
        PortLoadListStringN(9, 58, text, sizeof text);
        PortAlert(title, text, 0, 0, false, false);
        if (!paused) MotionPauseToggle();
    }
    if (!started) return code;
    // If the points were all moving already, the controllers they replaced decided about the
    // record and no new one is made.
    if (fresh) {
        std::vector<ObjectRecord*> targets;
        for (MotionController* c = s->motion.runList; c; c = c->next)
            if (c->moveGroup == group && c->target &&
                std::find(moved.begin(), moved.end(), c->target) != moved.end())
                targets.push_back(c->target);
        const int shape = ButtonTargetsShape(targets.data(), int(targets.size()));
        ObjectRecord* chain = nullptr;
        // Walking backwards and linking at the front gives a chain in the order of targets.
        for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
            (*it)->chain = chain;
            chain = *it;
        }
        const UndoNameSpec name{21, int16_t(shape), 0, nullptr};
        // Has to follow the starts, because the objects to record are found through the run list.
        if (MotionRecordUndo(name, chain)) return AlertNoMemory;
    }
    return 0;
}

// ---- commands -------------------------------------------------------------------------------

void CmdAnimateSelection(int32_t) {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    MotionController* chain = MotionDefaultForSelection(SelToChain());
    bool started = false;
    int firstError = 0;
    for (MotionController* c = chain; c && c != MotionNoLink();) {
        // Read before the start, since a controller that fails to start is freed.
        MotionController* next = c->chain;
        int fresh = 0;
        const int code = MotionStart(c, nullptr, &fresh);
        if (code) {
            if (!firstError) firstError = code;
        } else {
            started = started || fresh;
        }
        c = next;
    }
    // An error is shown only if no new target began to move; one failure among several successes
    // passes silently.
    if (started) {
        const UndoNameSpec name{21, -2, 0, nullptr};
        if (MotionRecordUndo(name, SelToChain())) AlertShow(AlertNoMemory, 0);
        if (!PortMotionControllerVisible()) MotionControllerShow(1);
    } else if (firstError) {
        AlertShow(firstError, 0);
    }
}

void CmdChangeSpeed(int32_t flags) {
    // Bit 2 chooses faster over slower and bit 1 limits the change to the selection. The factor
    // multiplies the present speeds, so repeated commands add up.
    double factor = (flags & 2) ? kMotionFaster : kMotionSlower;
    MotionSetSpeed(&factor, flags & 1, 1);
    CmdGroupInvalidate(8);
}

namespace {
bool AnySketchRunning() {
    for (SketchRecord* s : gActiveSketches)
        if (s->motion.runList) return true;
    return false;
}
constexpr int kStopAllSketchesItem = 150;
constexpr int kHandlerStopAllSketches = 44;
} // namespace

int CmdEnableMotion(int item, int parameter, uint16_t* nameItem, uint16_t* variant,
                    uint16_t* handler, int32_t* handlerParameter) {
    // The parameter packs two numbers, the name item in the high byte and the handler in the low
    // one: 0x0102 gives name item 1 and handler 2.
    const int row = CmdItemCommand(item);
    *nameItem = uint16_t(uint16_t(parameter) >> 8);
    *handler = uint16_t(parameter & 0xFF);
    *variant = 0;
    *handlerParameter = row;
    const bool stopRow = row == CmdDisplayStopAnimation;
    // With Shift the stop row turns into the command for all sketches, and it can be enabled
    // although the front sketch has no motion.
    if (stopRow && CmdShiftState()) {
        *nameItem = kStopAllSketchesItem;
        *handler = kHandlerStopAllSketches;
        return AnySketchRunning();
    }
    SketchRecord* front = FrontSketch;
    if (!front || !front->motion.runList) return 0;
    // While the motion is paused, only the stop row stays enabled among the rows that use this
    // function.
    if (front->motion.paused) return stopRow;
    return 1;
}

void MotionUpdateMenuBits(SketchRecord*, SketchRecord* newFront) {
    // The bits are compared before and after, so the commands are refreshed only when the change
    // of front sketch makes a difference.
    const uint16_t before = InteractionState();
    InteractionSetMode(ModeMotionRunning, newFront && newFront->motion.runList);
    InteractionSetMode(ModeMotionPaused, newFront && newFront->motion.paused);
    if (InteractionState() != before) {
        CmdGroupInvalidate(7);
        CmdGroupInvalidate(8);
    }
}

// ---- start-up -------------------------------------------------------------------------------

bool MotionDragFromPress(ObjectRecord* chain, int arrowMode, ShortPoint press, int undoNameItem,
                         ObjectRecord* rescaledAxis) {
    ObjectRecord* unit = nullptr;
    // Rescaling an axis drags the unit point of its coordinate system instead of the objects
    // passed in. Its chain link is cleared so that the plan covers this one object.
    if (rescaledAxis) {
        if (!AxisOfCoordSystem(rescaledAxis, &unit) || !unit) return false;
        unit->chain = nullptr;
        chain = unit;
        arrowMode = 0;
    }
    if (!chain) return false;
    DragPlanEntry* plan = nullptr;
    DragOrderedEntry* ordered = nullptr;
    if (!DragPlanBuild(chain, arrowMode, &plan, &ordered)) return false;
    delete[] ordered;
    const UndoNameSpec name{int16_t(undoNameItem), -2, 0, nullptr};
    // The plan belongs to MotionDragBegin from here on, also when it refuses the drag.
    return MotionDragBegin({double(press.x), double(press.y)}, plan, name, rescaledAxis,
                           arrowMode) != 0;
}
