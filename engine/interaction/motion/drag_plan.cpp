/*
 * Works out which objects a drag moves, which are recomputed, and in what order. DragPlanBuild
 * queues the dragged objects through DragPlanVisit, then takes requests off the queue; Apply
 * settles each by the state of the object's parents and queues requests to parents and children
 * until none remain. The objects reached are then sorted so that parents come first, and the
 * moving ones are reversed into a plan linked from parent to child. All this shares gPlan and the
 * objects' dragFlags, which Release resets. DependentsCollect separately lists the given objects
 * with their dependants and borrows the same dragFlags field.
 */
#include "engine/interaction/motion/drag_plan.h"

#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"

#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <vector>

// ---- the planner --------------------------------------------------------------------------

namespace {

constexpr int kBlockRecords = 64;

// Planning state of one object. Links are work indices with -1 for none, and a nonzero request
// means the object is waiting in the queue.
struct DragWork {
    ObjectRecord* object;
    int outNext, outPrev; // output list; outNext -1 while not in it (see inOut)
    int qNext;            // work queue
    ObjectRecord* driver;
    int16_t group;
    int8_t request;
    // Needed because the last entry of the output list also has outNext -1.
    uint8_t inOut;
    uint16_t flags;
    uint8_t marks; // 0x01 children visited, 0x02 emitted
};

enum : uint8_t { MarkChildrenVisited = 1, MarkEmitted = 2 };

// For each parent role 0 to 4: 0 no such parent, 1 all fixed, 2 some moving, 3 all moving. A test
// for 2 or more therefore asks whether any parent in that role moves.
struct Census {
    int c[5];
    bool conflict;
};

// Requests travel through the queue alone: DragPlanVisit stores and enqueues, and Apply does the
// work later, so a long line of dependants does not become deep recursion.
struct Planner {
    int mode = 0;
    std::vector<DragWork*> blocks;
    int count = 0;
    std::vector<ObjectRecord*> groups{nullptr}; // from 1
    int qHead = -1, qTail = -1;
    int outHead = -1, outTail = -1;
    // Objects whose dragFlags hold an index, kept so that Release can zero them.
    std::vector<ObjectRecord*> touched;
    bool failed = false;
};
Planner* gPlan = nullptr;

// Index 70 is entry 6 of block 1. Blocks are never moved, so a DragWork pointer stays good while
// later visits add records.
DragWork* Work(int index) { return &gPlan->blocks[index / kBlockRecords][index % kBlockRecords]; }
// dragFlags holds the work index plus one, so 0 means the object is not in the plan.
DragWork* WorkOf(const ObjectRecord* o) {
    return o->dragFlags > 0 ? Work(o->dragFlags - 1) : nullptr;
}
int IndexOf(const DragWork* w) { return w->object->dragFlags - 1; }

DragWork* NewWork(ObjectRecord* o) {
    if (gPlan->count % kBlockRecords == 0) {
        auto* block = new (std::nothrow) DragWork[kBlockRecords];
        if (!block) return nullptr;
        // Zero is the starting state: no request waiting, no flags, group 0, not in the output
        // list.
        std::memset(static_cast<void*>(block), 0, sizeof(DragWork) * kBlockRecords);
        gPlan->blocks.push_back(block);
    }
    DragWork* w = Work(gPlan->count);
    w->object = o;
    w->outNext = w->outPrev = w->qNext = -1;
    o->dragFlags = ++gPlan->count;
    gPlan->touched.push_back(o);
    return w;
}

int Role(const ObjectRecord* o, int index) {
    return ProductionDragRole(o->production, gPlan->mode, index);
}

bool IsCalc(const ObjectRecord* o) { return o->kind == KindCalc; }
bool IsIndependentCalc(const ObjectRecord* o) {
    return o->kind == KindCalc && o->production == ProdIndependent;
}

// An object outside the plan is fixed, and so is one whose flags are exactly DragSelfPositioned. A
// record that was just queued and has no flags yet already counts as moving.
bool Moving(const ObjectRecord* parent) {
    const DragWork* w = WorkOf(parent);
    return w && w->flags != DragSelfPositioned;
}

Census TakeCensus(ObjectRecord* o, DragWork* self) {
    Census census{{0, 0, 0, 0, 0}, false};
    int n = 0;
    ObjectRecord* const* parents = ObjParents(o, &n);
    // The last parent of a locus is left out of the count.
    if (o->production == ProdLocus && n > 0) --n;
    int fixed[5] = {}, moving[5] = {};
    for (int i = 0; i < n; ++i) {
        const int role = Role(o, i);
        if (role < 0 || role > 4) continue;
        ObjectRecord* p = parents[i];
        if (Moving(p)) {
            ++moving[role];
            const DragWork* pw = WorkOf(p);
            // A moving role 1 parent is acceptable only if this object drives it. Moving parents
            // in roles 0, 2 and 3 must share this object's group; role 4 never raises a conflict.
            if (role == 1 && pw->driver != o) census.conflict = true;
            if ((role == 0 || role == 2 || role == 3) && pw->group != self->group)
                census.conflict = true;
        } else {
            ++fixed[role];
        }
    }
    for (int r = 0; r < 5; ++r)
        census.c[r] = !moving[r] && !fixed[r] ? 0 : !moving[r] ? 1 : !fixed[r] ? 3 : 2;
    return census;
}

int FirstParentRole(const ObjectRecord* o) { return Role(o, 0); }

// The transformation group of an object whose pre-image follows it.
int GroupLookup(ObjectRecord* o) {
    int n = 0;
    ObjectRecord* const* mine = ObjParents(o, &n);
    std::vector<ObjectRecord*> own(mine, mine + n);
    int pb = 0;
    const void* myParams = ObjParamBytes(o, &pb);
    // A group is shared when the production, the parameter bytes and the parents after the first
    // all agree: two images made the same way from different pre-images get one number. The
    // group's first object must still be moving in that group. Groups are only appended, so a
    // number stays valid for the whole plan.
    for (size_t g = 1; g < gPlan->groups.size(); ++g) {
        ObjectRecord* q = gPlan->groups[g];
        if (q == o) return int(g);
        if (q->production != o->production) continue;
        const DragWork* qw = WorkOf(q);
        if (!qw || !(qw->flags & DragMoves) || qw->group != int(g)) continue;
        int m = 0;
        ObjectRecord* const* theirs = ObjParents(q, &m);
        if (m != n) continue;
        bool same = true;
        for (int i = 1; i < n && same; ++i)
            same = theirs[i] == own[size_t(i)];
        int qb = 0;
        const void* qParams = ObjParamBytes(q, &qb);
        if (same && qb == pb && (pb == 0 || std::memcmp(qParams, myParams, size_t(pb)) == 0))
            return int(g);
    }
    gPlan->groups.push_back(o);
    return int(gPlan->groups.size() - 1);
}

// Ranks requests by strength as separate bits, from weakest to strongest: 3, 2, 1, 4. Having one
// bit each lets DragPlanVisit recognise a pair of requests whichever came first.
int Mask(int request) {
    static const int masks[6] = {0, 8, 2, 1, 16, 0};
    return request >= 0 && request <= 5 ? masks[request] : 0;
}

void Enqueue(DragWork* w) {
    const int index = IndexOf(w);
    w->qNext = -1;
    if (gPlan->qTail >= 0)
        Work(gPlan->qTail)->qNext = index;
    else
        gPlan->qHead = index;
    gPlan->qTail = index;
}

} // namespace

// Leaves a request for an object, adding it to the plan if needed; returns 0 only when memory runs
// out. Group -1 means keep the group it has. At most one request waits per object, so a second one
// is merged with the first by the rules below.
int DragPlanVisit(ObjectRecord* o, ObjectRecord* from, int state, int group) {
    DragWork* w = WorkOf(o);
    if (!w) {
        w = NewWork(o);
        if (!w) return 0;
    }
    if (state == 5) {
        // Request 5 is given to the objects being dragged. It survives only where the first parent
        // has role 5; for the others it becomes request 1.
        if (FirstParentRole(o) == 5)
            w->flags = DragSelfPositioned;
        else
            state = 1;
    }
    // A waiting 5 gives way to whatever comes next. The object is already queued, so it is not
    // enqueued again.
    if (w->request == 5) {
        w->request = int8_t(state);
        if (group != -1) w->group = int16_t(group);
        return 1;
    }
    if (state == w->request && group == w->group) return 1;
    if (state == 1 && (w->flags & DragDirect)) return 1;
    if (w->request != 0) {
        const DragWork* fw = from ? WorkOf(from) : nullptr;
        // News from a parent that moves in the same group changes nothing for an object that moves
        // too. If that parent no longer moves by the group, the news is raised to request 2 unless
        // the object is dragged directly.
        if (state == 3 && (w->flags & DragMoves) && fw && w->group == fw->group) {
            if (fw->flags & DragMoves) return 1;
            if (!(w->flags & DragDirect)) state = 2;
        }
        const int both = Mask(state) | Mask(w->request);
        // Requests 2 and 3 meet: with the same group the object can still follow as 2, but two
        // different groups cannot both be obeyed, so it falls back to 4 in group 0.
        if (both == (2 | 1)) {
            if (group == -1 || group == w->group) {
                state = 2;
            } else {
                state = 4;
                group = 0;
            }
        } else if (both == (8 | 1)) {
            state = 4;
            // Otherwise the stronger request stays: a new 1 (rank 8) is dropped while a 4 (rank
            // 16) waits, whereas a new 4 replaces a waiting 1.
            group = 0;
        } else if (Mask(state) < Mask(w->request)) {
            return 1;
        }
    } else {
        // An object that was settled before is queued again here, since DragPlanBuild zeroes the
        // request when it takes the object off the queue.
        Enqueue(w);
    }
    w->request = int8_t(state);
    if (group != -1) w->group = int16_t(group);
    return 1;
}

namespace {

// Sends a request to the parents whose role is in roleMask, last parent first. Without extra,
// parents in roles 4 and 5 that are not yet in the plan are left out of it.
bool VisitParents(ObjectRecord* o, unsigned roleMask, int request, int group, bool extra) {
    int n = 0;
    ObjParents(o, &n);
    for (int i = n - 1; i >= 0; --i) {
        const int role = Role(o, i);
        if (role < 0 || role > 7 || !(roleMask & (1u << role))) continue;
        ObjectRecord* p = ObjParent(o, i);
        DragWork* pw = WorkOf(p);
        if (role == 5) {
            // Independent calculations are never asked, nor are other calculations that the plan
            // has not reached.
            if ((IsCalc(p) && !pw) || IsIndependentCalc(p)) continue;
            if (!pw && (!extra || IsCalc(o))) continue;
        }
        if (role == 4 && !extra && !pw) continue;
        if (!DragPlanVisit(p, o, request, group)) return false;
        // Request 2 makes this object the parent's driver, the one to be told if the parent later
        // stops following it.
        if (request == 2) WorkOf(p)->driver = o;
    }
    return true;
}

constexpr unsigned R(int r) { return 1u << r; }

// Sends request 1 back to parents in the roles where something already moves. New parents are held
// back while role 2 or 3 is wholly fixed or a role 4 parent is fixed.
bool Revisit(ObjectRecord* o, DragWork* w, const Census& k) {
    const int* c = k.c;
    unsigned mask = R(0) | R(5);
    if (c[2] >= 2) mask |= R(1) | R(2) | R(3);
    if ((c[1] >= 2 && k.conflict) || c[3] >= 2) mask |= R(1) | R(3);
    if (c[4] >= 2) mask |= R(1) | R(3) | R(4);
    const bool extra = !(c[2] == 1 || c[3] == 1 || c[4] == 1 || c[4] == 2);
    if (extra && (c[4] == 0 || c[4] == 3)) w->flags |= DragParentsSettled;
    return VisitParents(o, mask, 1, -1, extra);
}

// The fallback: the object gives up its group and driver and is recomputed from its parents. Its
// driver is told first, because the link is cleared next. The flags are rebuilt before Revisit,
// which may add DragParentsSettled to them.
bool State4(ObjectRecord* o, DragWork* w, const Census& k) {
    if ((w->flags & DragMoves) && w->driver)
        if (!DragPlanVisit(w->driver, o, 4, 0)) return false;
    w->group = 0;
    w->driver = nullptr;
    w->flags = uint16_t((w->flags & DragSelfPositioned) | DragRecompute);
    if (!VisitParents(o, R(0) | R(5), 1, 0, true)) return false;
    return Revisit(o, w, k);
}

// Tries to move the object directly in group 0. Moving parents in roles 2 to 4, or any parent in
// role 0 or a first parent in role 5, make it a recomputed object instead, after the role 0 or
// role 5 parents have been asked to move.
bool State1(ObjectRecord* o, DragWork* w, const Census& k) {
    const int* c = k.c;
    if (FirstParentRole(o) == 5) {
        if (!VisitParents(o, R(5), 1, 0, true)) return false;
        return State4(o, w, k);
    }
    if (c[2] >= 2 || c[3] >= 2 || c[4] >= 2) return State4(o, w, k);
    if (c[0] != 0) {
        if (!VisitParents(o, R(0), 1, 0, true)) return false;
        return State4(o, w, k);
    }
    ObjectRecord* first = ObjParent(o, 0);
    DragWork* fw = first ? WorkOf(first) : nullptr;
    // The pre-image cannot serve two masters: if another object drives it, or role 1 is only
    // partly moving, this object is recomputed.
    if (c[1] == 2 || (c[1] == 3 && fw && fw->driver && fw->driver != o)) return State4(o, w, k);
    if (w->driver) {
        if (!DragPlanVisit(w->driver, o, 4, 0)) return false;
        w->driver = nullptr;
    }
    w->flags = (c[2] == 0 && c[3] == 0 && c[4] == 0) ? 0x3a : 0x1a;
    w->group = 0;
    if (c[1] == 0) {
        w->flags |= DragOwnTransform;
        return true;
    }
    // The pre-image has to move so that its image lands where this object was dragged, so it is
    // given this object's transformation group and named as driven by it.
    const int g = GroupLookup(o);
    if (c[1] == 1 || !fw || fw->group != g) {
        if (!fw) {
            if (!DragPlanVisit(first, o, 2, g)) return false;
            // The visit has just created the record, so this lookup cannot be null.
            fw = WorkOf(first);
        }
        fw->group = int16_t(g);
        fw->driver = o;
        if (!VisitParents(o, R(1), 2, g, true)) return false;
    }
    return true;
}

// Tries to let the object follow a group. With no role 0 or 1 parents, no moving parent in roles 2
// to 4 and no conflict, it moves by itself; otherwise its parents are asked to follow as well, or
// it falls back to State4.
bool State2(ObjectRecord* o, DragWork* w, const Census& k) {
    const int* c = k.c;
    if (!k.conflict && c[0] == 0 && c[1] == 0 && c[2] < 2 && c[3] < 2 && c[4] < 2) {
        w->flags |= DragMoves;
        if (FirstParentRole(o) != 5)
            w->flags |= DragOwnTransform;
        else if (!VisitParents(o, R(5), 2, w->group, true))
            return false;
        return true;
    }
    if (c[3] >= 2 || (c[2] >= 2 && c[1] != 0) || k.conflict) return State4(o, w, k);
    w->flags = w->group == 0 ? 0x12 : 0x02;
    if (!VisitParents(o, R(0), 2, w->group, true)) return false;
    if (c[1] == 1) {
        // With a fixed pre-image, the request goes on to it under the group of this object's
        // transformation, not the object's own group.
        const int g = GroupLookup(o);
        if (!VisitParents(o, R(1), 2, g, true)) return false;
        // Clearing the marks makes Apply tell the children again.
        w->marks = 0;
    }
    if (c[2] >= 2) {
        if (!VisitParents(o, R(2) | R(3), 2, w->group, true)) return false;
        if (w->group == 0 && (c[4] == 0 || c[4] == 3)) w->flags |= DragParentsSettled;
    } else if (c[2] == 0 && c[3] == 0 && (c[4] == 0 || c[4] == 3) && w->group == 0) {
        w->flags |= DragParentsSettled;
    }
    if (c[4] >= 2 && !VisitParents(o, R(4), 2, w->group, true)) return false;
    return true;
}

// Handles news that a parent changed. A moving object checks that its reasons for moving still
// hold: no moving parent in roles 2 to 4, role 0 parents in the plan moving in its own group, and
// a pre-image in the matching transformation group. If one fails, it is recomputed.
bool State3(ObjectRecord* o, DragWork* w, const Census& k) {
    const int* c = k.c;
    if (w->flags & DragMoves) {
        bool recompute = c[2] >= 2 || c[3] >= 2 || c[4] >= 2;
        int n = 0;
        ObjectRecord* const* parents = ObjParents(o, &n);
        std::vector<ObjectRecord*> ps(parents, parents + n);
        for (int i = 0; i < n && !recompute; ++i) {
            if (Role(o, i) != 0) continue;
            const DragWork* pw = WorkOf(ps[size_t(i)]);
            if (pw && (pw->group != w->group || !(pw->flags & DragMoves))) recompute = true;
        }
        if (!recompute && c[1] != 0) {
            const DragWork* fw = n ? WorkOf(ps[0]) : nullptr;
            recompute = !fw || GroupLookup(o) != fw->group;
        }
        if (recompute) return State4(o, w, k);
    }
    if ((w->flags & DragRecompute) && !(w->flags & DragParentsSettled) && !Revisit(o, w, k))
        return false;
    // A self-positioned object that had not passed anything on now has to tell its children, once;
    // setting DragPropagated below prevents a repeat.
    if ((w->flags & DragSelfPositioned) && !(w->flags & DragPropagated))
        w->marks &= uint8_t(~MarkChildrenVisited);
    w->flags |= DragPropagated;
    return true;
}

// The role a child gives this parent: its first position holding it with an affected role.
int ChildRole(const ObjectRecord* child, const ObjectRecord* parent) {
    int n = 0;
    ObjectRecord* const* ps = ObjParents(child, &n);
    // A locus gives its second parent role 0, unless the third parent is a point on a path or has
    // that second parent as its own first parent.
    if (child->production == ProdLocus && n >= 3 && ps[1] == parent) {
        const ObjectRecord* driver = ps[2];
        if (!(driver->production == ProdPointOnPath || ObjParent(driver, 0) == parent)) return 0;
    }
    for (int i = 0; i < n; ++i)
        if (ps[i] == parent) {
            const int role = Role(child, i);
            if (role != ProdDragUnaffected) return role;
        }
    return ProdDragUnaffected;
}

void AppendOut(DragWork* w) {
    const int index = IndexOf(w);
    w->inOut = 1;
    w->outNext = -1;
    w->outPrev = gPlan->outTail;
    if (gPlan->outTail >= 0)
        Work(gPlan->outTail)->outNext = index;
    else
        gPlan->outHead = index;
    gPlan->outTail = index;
}

bool Apply(DragWork* w, int state) {
    ObjectRecord* o = w->object;
    if (!w->inOut) {
        AppendOut(w);
        // Request 5 leaves the flags at exactly DragSelfPositioned, which is what Moving and the
        // early return below test for.
        if (state != 5) w->flags |= DragPropagated;
    }
    const Census k = TakeCensus(o, w);
    bool ok = true;
    switch (state) {
    case 1:
        ok = State1(o, w, k);
        break;
    case 2:
        ok = State2(o, w, k);
        break;
    case 3:
        ok = State3(o, w, k);
        break;
    case 4:
        ok = State4(o, w, k);
        break;
    default:
        break;
    }
    if (!ok) return false;
    // Children are told once, until a state function clears the mark, which keeps the requests
    // from circling.
    if (w->flags == DragSelfPositioned || (w->marks & MarkChildrenVisited) || IsIndependentCalc(o))
        return true;
    int n = 0;
    ObjectRecord* const* kids = ObjChildren(o, &n);
    std::vector<ObjectRecord*> children(kids, kids + n);
    const int group = w->group;
    for (ObjectRecord* child : children) {
        const int role = ChildRole(child, o);
        if (role == ProdDragUnaffected) continue;
        // Only a role 0 child is offered this object's group; the others keep their own.
        if (!DragPlanVisit(child, o, 3, role == 0 ? group : -1)) return false;
    }
    WorkOf(o)->marks |= MarkChildrenVisited;
    return true;
}

// Parents outside the plan, and purely self-positioned ones, do not hold a child back; any other
// parent has to be emitted first.
bool ParentsSettled(const ObjectRecord* o) {
    int n = 0;
    ObjectRecord* const* ps = ObjParents(o, &n);
    for (int i = 0; i < n; ++i) {
        const DragWork* pw = WorkOf(ps[i]);
        if (pw && pw->flags != DragSelfPositioned && !(pw->marks & MarkEmitted)) return false;
    }
    return true;
}

// Zeroing dragFlags matters as much as freeing: a leftover index would point into the next plan's
// blocks.
void Release() {
    for (ObjectRecord* o : gPlan->touched)
        o->dragFlags = 0;
    for (DragWork* b : gPlan->blocks)
        delete[] b;
    delete gPlan;
    gPlan = nullptr;
}

} // namespace

int DragPlanCount(const DragPlanEntry* plan) {
    int n = 0;
    while (plan && plan[n].object)
        ++n;
    return n;
}

// Returns 1 with two arrays from new[] that pass to the caller, each closed by an entry with a
// null object, or 0 with both pointers null.
int DragPlanBuild(ObjectRecord* objects, int mode, DragPlanEntry** planOut,
                  DragOrderedEntry** orderedOut) {
    *planOut = nullptr;
    *orderedOut = nullptr;
    if (gPlan) return 0; // one plan at a time
    gPlan = new (std::nothrow) Planner;
    if (!gPlan) return 0;
    gPlan->mode = mode;
    bool ok = true;
    for (ObjectRecord* o = objects; o && ok; o = o->chain)
        ok = DragPlanVisit(o, nullptr, 5, 0);
    while (ok && gPlan->qHead >= 0) {
        DragWork* w = Work(gPlan->qHead);
        gPlan->qHead = w->qNext;
        if (gPlan->qHead < 0) gPlan->qTail = -1;
        w->qNext = -1;
        const int state = w->request;
        // Cleared before Apply, so that a request arriving for this object meanwhile queues it
        // again instead of being merged into one already taken.
        w->request = 0;
        ok = Apply(w, state);
    }
    // Objects still queued belong to the output list too.
    for (int q = gPlan->qHead; q >= 0; q = Work(q)->qNext)
        if (!Work(q)->inOut) AppendOut(Work(q));

    DragOrderedEntry* ordered = nullptr;
    DragPlanEntry* plan = nullptr;
    std::vector<int> counted;
    if (ok) {
        int total = 0;
        for (int i = gPlan->outHead; i >= 0; i = Work(i)->outNext)
            ++total;
        ordered = new (std::nothrow) DragOrderedEntry[size_t(total) + 1];
        ok = ordered != nullptr;
        if (ok) {
            // The output list as a ring: from the place after the last emitted object, the first
            // object whose parents are settled comes next. Ring positions are list positions, so
            // the settled objects in an ordered set answer "first from here" at once.
            std::vector<int> order; // ring position -> work index
            order.reserve(size_t(total));
            for (int i = gPlan->outHead; i >= 0; i = Work(i)->outNext) {
                Work(i)->outPrev = int(order.size()); // reused: the ring position
                order.push_back(i);
            }
            std::set<int> ready;
            for (int pos = 0; pos < total; ++pos)
                if (ParentsSettled(Work(order[size_t(pos)])->object)) ready.insert(pos);
            int emitted = 0, at = 0;
            while (emitted < total) {
                if (ready.empty()) { // a cycle cannot occur; take what is left in ring order
                    for (int pos = 0; pos < total; ++pos)
                        if (!(Work(order[size_t(pos)])->marks & MarkEmitted)) ready.insert(pos);
                }
                // With positions 1 and 4 ready and at 2, position 4 is taken; at becomes 5,
                // nothing lies beyond, and the search wraps round to 1.
                auto it = ready.lower_bound(at);
                if (it == ready.end()) it = ready.begin();
                const int pos = *it;
                ready.erase(it);
                DragWork* w = Work(order[size_t(pos)]);
                w->marks |= MarkEmitted;
                ordered[emitted++] = {w->object, w->flags};
                // Objects that are merely recomputed appear in the ordered list but not in the
                // plan.
                if (w->flags & (DragMoves | DragOwnTransform | DragDirect | DragSelfPositioned))
                    counted.push_back(order[size_t(pos)]);
                at = pos + 1;
                int n = 0;
                ObjectRecord* const* kids = ObjChildren(w->object, &n);
                // Emitting an object can settle only its children, so they alone are tested again.
                for (int k = 0; k < n; ++k) {
                    DragWork* cw = WorkOf(kids[k]);
                    if (!cw || (cw->marks & MarkEmitted) || ready.count(cw->outPrev)) continue;
                    if (ParentsSettled(cw->object)) ready.insert(cw->outPrev);
                }
            }
            ordered[emitted] = {nullptr, 0};
        }
    }
    if (ok) {
        plan = new (std::nothrow) DragPlanEntry[counted.size() + 1];
        ok = plan != nullptr;
    }
    if (ok) {
        std::vector<int16_t> groupOf;
        int n = 0;
        // Going backwards puts children before parents, so the entry that governs a parent already
        // exists. For a segment AB with all three objects counted in the order A, B, AB, the plan
        // is AB, B, A: both points get governing 0, and AB ends with two governed entries.
        for (auto it = counted.rbegin(); it != counted.rend(); ++it) {
            DragWork* w = Work(*it);
            if (w->flags == DragSelfPositioned) w->flags = 0x4c;
            DragPlanEntry& e = plan[n];
            e.object = w->object;
            e.flags = w->flags;
            e.governing = -1;
            if (!(w->flags & DragDirect)) {
                for (int j = n - 1; j >= 0; --j) {
                    int m = 0;
                    ObjectRecord* const* ps = ObjParents(plan[j].object, &m);
                    bool parent = false;
                    for (int i = 0; i < m && !parent; ++i)
                        parent = ps[i] == w->object;
                    if (parent) {
                        e.governing = int16_t(j);
                        ++plan[j].governed;
                        break;
                    }
                }
            }
            // Runs in step with the plan's indices, so it is of use only before pruning shifts
            // them.
            groupOf.push_back(w->group);
            e.groupChanged = e.governing >= 0 && groupOf[size_t(e.governing)] != w->group;
            ++n;
        }
        // Prune entries that neither move by themselves nor lead others.
        bool again = true;
        while (again) {
            again = false;
            for (int i = n - 1; i >= 0; --i) {
                // Removing an entry takes one from its governor's count, which may make the
                // governor removable too, so the scan restarts after each removal.
                if (plan[i].governed != 0 || (plan[i].flags & DragOwnTransform)) continue;
                const int gov = plan[i].governing;
                for (int j = i; j + 1 < n; ++j)
                    plan[j] = plan[j + 1];
                --n;
                // Entries behind the gap moved down by one, so references to them follow. Nothing
                // can refer to the removed entry, as its count was 0.
                for (int j = 0; j < n; ++j)
                    if (plan[j].governing > i) --plan[j].governing;
                if (gov >= 0) --plan[gov].governed;
                again = true;
                break;
            }
        }
        plan[n] = DragPlanEntry{};
    }
    // Runs on success and failure alike; the two arrays hold copies and do not need the work
    // records.
    Release();
    if (!ok) {
        delete[] ordered;
        delete[] plan;
        return 0;
    }
    *planOut = plan;
    *orderedOut = ordered;
    return 1;
}

// Lists the given objects and their dependants in sketch order, closed by a null object; the
// caller owns the array. It must not run while a plan is being built, since it overwrites the work
// indices in dragFlags.
int DependentsCollect(ObjectRecord* objects, DependentEntry** list) {
    *list = nullptr;
    SketchRecord* sketch = CurrentSketch;
    if (!sketch) return 0;
    for (ObjectRecord* o = objects; o; o = o->chain)
        o->dragFlags = 0x0c;
    std::vector<DependentEntry> out;
    // The marks spread in a single pass, which relies on parents standing before their children in
    // the sketch's list.
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next) {
        if (o->dragFlags == 0) {
            int n = 0;
            ObjectRecord* const* ps = ObjParents(o, &n);
            for (int i = 0; i < n; ++i)
                if (ps[i]->dragFlags &&
                    ProductionDragRole(o->production, 0, i) != ProdDragUnaffected) {
                    o->dragFlags = 0x01;
                    break;
                }
        }
        if (o->dragFlags) out.push_back({o, uint32_t(o->dragFlags)});
    }
    for (const DependentEntry& e : out)
        e.object->dragFlags = 0;
    // Covers given objects that were not met in the sketch's list. Both clearing loops run before
    // the allocation, so a failure leaves no marks behind.
    for (ObjectRecord* o = objects; o; o = o->chain)
        o->dragFlags = 0;
    auto* result = new (std::nothrow) DependentEntry[out.size() + 1];
    if (!result) return 0;
    for (size_t i = 0; i < out.size(); ++i)
        result[i] = out[i];
    result[out.size()] = {nullptr, 0};
    *list = result;
    return 1;
}
