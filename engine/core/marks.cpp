/*
 * Keeps the current sketch's marks, the objects chosen as centre, mirror, angle, ratio, distance
 * or coordinate system for later commands. Numbers 0 to 20 are slots that each name one object;
 * higher numbers are marks that many objects can carry, held as bits in the object and counted in
 * the sketch. Neighbouring slots can form a group whose head slot sums up the members after it, so
 * a change to a member has to reach the head through GroupUpdate. MarkObjectChanged keeps slots,
 * bits and counts in step when an object is detached, restored or destroyed. The MarkFind
 * functions return a marked object or choose a substitute, which the origin and mirror searches
 * also mark.
 */
#include "engine/core/marks.h"

#include "engine/core/command_groups.h"
#include "engine/core/core_hooks.h"
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"

#include <cmath>

// Indexed by slot number: the type an object must have to enter the slot, then its flags. The
// order of the rows matters, because a group is a run of neighbouring slots found by walking from
// its first flag to its last.
const MarkSlotDef MarkSlotTable[21] = {
    {TypePoint, 7},           {TypeStraight, 7},        {0, 1},
    {TypePoint, 2},           {TypePoint, 6},           {0, 9},
    {TypePoint, 10},          {TypePoint, 10},          {TypePoint, 14},
    {TypeAngleMeasure, 15},   {TypeScalarMeasure, 23},  {0, 17},
    {TypeStraight, 18},       {TypeStraight, 22},       {0, 17},
    {TypePoint, 18},          {TypePoint, 18},          {TypePoint, 22},
    {TypeDistanceMeasure, 7}, {TypeDistanceMeasure, 7}, {TypeCoordSystem, 7},
};

namespace {
constexpr int kFamilyMask = MarkFamilyAngle | MarkFamilyScale;
// A slot with all three flags is a group of its own: it has no separate head, and its own state is
// the state of the mark.
constexpr int kAlone = MarkGroupFirst | MarkHoldsObject | MarkGroupLast;

MarksArea& Area() { return CurrentSketch->marks; }
int Flags(int n) { return MarkSlotTable[n].flags; }

// Walks down to the slot that opens the group of n; a head returns itself.
int GroupHead(int n) {
    while (n > 0 && !(Flags(n) & MarkGroupFirst))
        --n;
    return n;
}

int GroupLast(int n) {
    while (n < 20 && !(Flags(n) & MarkGroupLast))
        ++n;
    return n;
}

void TellDialogs(int n, int state) {
    if (CoreHooksTable.transformSetMarkState) CoreHooksTable.transformSetMarkState(n, state);
}

// One object may sit in several slots, so its bit can be cleared only after a look at all of them.
// Call this after the slot has changed, or the old entry is still found.
void RecomputeSlotBit(ObjectRecord* object) {
    if (!object) return;
    bool occupies = false;
    for (const MarkSlot& s : Area().slots)
        occupies = occupies || s.object == object;
    if (occupies)
        object->markBits |= kMarkOccupiesSlot;
    else
        object->markBits &= ~kMarkOccupiesSlot;
}

void EmptySlot(int n) {
    MarkSlot& s = Area().slots[n];
    ObjectRecord* old = s.object;
    s = {nullptr, MarkEmpty};
    RecomputeSlotBit(old);
}

// Derives the head from its members by taking their lowest state: members at MarkSet3, 1 and
// MarkSet3 give a head of 1. One empty member empties the whole group. The head names the first
// member only when all of them are at MarkSet3; in between it has a state but no object.
void GroupUpdate(int n) {
    MarksArea& m = Area();
    if ((Flags(n) & kAlone) == kAlone) {
        TellDialogs(n, m.slots[n].state);
        return;
    }
    int head = GroupHead(n);
    int last = GroupLast(n);
    int state = MarkSet3;
    for (int i = head + 1; i <= last; ++i)
        if (m.slots[i].state < state) state = m.slots[i].state;
    ObjectRecord* oldHead = m.slots[head].object;
    if (state == MarkEmpty) {
        for (int i = head + 1; i <= last; ++i)
            EmptySlot(i);
        m.slots[head] = {nullptr, MarkEmpty};
    } else {
        m.slots[head] = {state == MarkSet3 ? m.slots[head + 1].object : nullptr, state};
    }
    RecomputeSlotBit(oldHead);
    RecomputeSlotBit(m.slots[head].object);
    TellDialogs(head, state);
}

// Empties every group of the family other than the one holding slot n.
void EmptyFamilyOthers(int n) {
    // Marks of one family exclude each other, so completing one drops its rivals, whether they are
    // single slots or groups. The loop goes from head to head by starting again one past each
    // group's last slot.
    int family = Flags(n) & kFamilyMask;
    int own = GroupHead(n);
    for (int head = 0; head <= 20; head = GroupLast(head) + 1) {
        if (head == own || !(Flags(head) & family)) continue;
        int last = GroupLast(head);
        for (int i = head; i <= last; ++i)
            EmptySlot(i);
        TellDialogs(head, MarkEmpty);
    }
}

void Feedback(int n) {
    MarksArea& m = Area();
    // The head of a group is skipped because it only repeats its first member. Members not at
    // MarkSet3 are passed as null, so the positions still match the slots.
    int head = (Flags(n) & kAlone) == kAlone ? n : GroupHead(n) + 1;
    ObjectRecord* members[4] = {};
    int count = 0;
    for (int i = head; i <= n && count < 4; ++i)
        members[count++] = m.slots[i].state == MarkSet3 ? m.slots[i].object : nullptr;
    PortMarkFeedback(members, count, n);
}

void MarkCoordGroups() {
    if (!CurrentIsFront) return;
    CmdGroupInvalidate(11);
    CmdGroupInvalidate(1);
    CmdGroupInvalidate(12);
}

// Shown coordinate systems first; otherwise the last hidden one.
ObjectRecord* FindOtherSystem(const ObjectRecord* except) {
    ObjectRecord* hidden = nullptr;
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next) {
        if (o == except || o->kind != KindCoordSystem || !o->exists) continue;
        if (o->hidden == ObjShown) return o;
        hidden = o;
    }
    return hidden;
}

// Passing -1 asks for the remembered flag, while SetWasMarked passes the value to store. Without
// the hook nothing is remembered and the answer is false.
bool WasMarked(ObjectRecord* system) {
    return CoreHooksTable.coordSystemWasMarked && CoreHooksTable.coordSystemWasMarked(system, -1);
}

void SetWasMarked(ObjectRecord* system, int value) {
    if (CoreHooksTable.coordSystemWasMarked) CoreHooksTable.coordSystemWasMarked(system, value);
}
} // namespace

// Returns 1 when the mark is accepted and 0 for a negative number or an object of the wrong type;
// numbers above 20 take an object of any type. The members of a group must be set in order, the
// last one last, because only the last updates the head.
int MarkSet(int n, ObjectRecord* object, int feedback) {
    MarksArea& m = Area();
    if (n > 20) {
        uint32_t bit = 1u << (n - 21);
        // The count rises only when the bit was clear, so marking an object twice counts it once.
        if (!(object->markBits & bit)) {
            object->markBits |= bit;
            ++m.multiCount[n - 21];
        }
        return 1;
    }
    if (n < 0 || !TypeIsA(object->type, MarkSlotTable[n].requiredType)) return 0;
    // The two distance slots hold the latest two distances. Marking A, B and C in turn through the
    // second slot gives A and A, then A and B, then B and C.
    if (n == MarkSlotDistance2) {
        MarkSlot& second = m.slots[MarkSlotDistance2];
        if (second.object && second.state == MarkSet3) {
            ObjectRecord* previous = m.slots[MarkSlotDistance1].object;
            m.slots[MarkSlotDistance1] = second;
            RecomputeSlotBit(previous);
        } else if (m.slots[MarkSlotDistance1].state == MarkEmpty) {
            m.slots[MarkSlotDistance1] = {object, MarkSet3};
            object->markBits |= kMarkOccupiesSlot;
        }
    } else if (n == MarkSlotCoordSystem) {
        MarkCoordGroups();
    }
    MarkSlot& slot = m.slots[n];
    if (slot.object != object) {
        ObjectRecord* previous = slot.object;
        slot = {object, MarkSet3};
        object->markBits |= kMarkOccupiesSlot;
        // The previous object is checked only now that the slot names the new one; it keeps its
        // bit if another slot still holds it.
        RecomputeSlotBit(previous);
    }
    int flags = Flags(n);
    // If an earlier member is still empty at this point, GroupUpdate empties the group, the object
    // just set included.
    if ((flags & (MarkGroupFirst | MarkGroupLast)) == MarkGroupLast) GroupUpdate(n);
    if ((flags & kFamilyMask) && (flags & MarkGroupLast)) EmptyFamilyOthers(n);
    if (feedback && (flags & MarkGroupLast)) Feedback(n);
    TellDialogs(n, MarkSet3);
    return 1;
}

// Clears just this slot: neither the group head nor the dialogs are told. For numbers above 20 the
// object says whose bit to clear, and null does nothing.
void MarkClear(MarksArea* marks, int n, ObjectRecord* object) {
    if (n > 20) {
        uint32_t bit = 1u << (n - 21);
        if (object && (object->markBits & bit)) {
            object->markBits &= ~bit;
            --marks->multiCount[n - 21];
        }
        return;
    }
    ObjectRecord* old = marks->slots[n].object;
    marks->slots[n] = {nullptr, MarkEmpty};
    // RecomputeSlotBit looks at the slots of the current sketch, so it would give a wrong answer
    // for the marks of another one.
    if (&Area() == marks) {
        RecomputeSlotBit(old);
        if (object != old) RecomputeSlotBit(object);
    }
}

void MarkClearAll(int n) {
    MarksArea& m = Area();
    if (n <= 20) {
        MarkClear(&m, n, m.slots[n].object);
        return;
    }
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
        MarkClear(&m, n, o);
}

// For a slot this tells only whether an object is named there, even one that is detached at the
// moment; MarkIsSet tells whether the mark can be used.
int MarkGet(int n) {
    const MarksArea& m = Area();
    if (n > 20) return m.multiCount[n - 21];
    return m.slots[n].object ? 1 : 0;
}

bool MarkTestBit(int n, const ObjectRecord* object) {
    return n > 20 && (object->markBits & (1u << (n - 21))) != 0;
}

bool MarkSlotIsGroupEnd(int n) { return n >= 0 && n <= 20 && (Flags(n) & MarkGroupLast); }

// Any member answers for its whole group, since the state is read from the head.
bool MarkIsSet(int n) {
    if (n < 0 || n > 20) return false;
    return Area().slots[GroupHead(n)].state == MarkSet3;
}

// A change of 0 means the object is destroyed, 1 or 2 that it is detached for now, and 3 that it
// is back. Detached objects stay in their slots with the lower state, which keeps their slot bit
// set and lets a later 3 pass the markBits test and restore them.
void MarkObjectChanged(ObjectRecord* object, int change) {
    SketchRecord* sketch = CurrentSketch;
    if (!sketch) return;
    MarksArea& m = sketch->marks;
    if (object->kind == KindCoordSystem) {
        if (change == 1 || change == 2) {
            SetWasMarked(object, 0);
        } else if (change == 3 && WasMarked(object)) {
            MarkSet(MarkSlotCoordSystem, object, 0);
        }
    }
    if (!object->markBits) return;
    if (m.slots[MarkSlotCoordSystem].object == object) {
        MarkCoordGroups();
        if (change == 1 || change == 2) {
            if (ObjectRecord* other = FindOtherSystem(object)) {
                SetWasMarked(object, 1);
                MarkSet(MarkSlotCoordSystem, other, 0);
            }
        }
    }
    bool found = false;
    for (int n = 0; n <= 20; ++n) {
        // Heads are passed over here because GroupUpdate derives them from the members.
        if (m.slots[n].object != object || !(Flags(n) & MarkHoldsObject)) continue;
        found = true;
        if (change == 0)
            m.slots[n] = {nullptr, MarkEmpty};
        else
            m.slots[n].state = change == 3 ? MarkSet3 : change;
        GroupUpdate(n);
    }
    if (change == 0) {
        // Group heads may still name the object through a group by itself.
        for (MarkSlot& s : m.slots)
            if (s.object == object) s = {nullptr, MarkEmpty};
    }
    if (change == 3 && !found) object->markBits &= ~kMarkOccupiesSlot;
    if (change != 3) RecomputeSlotBit(object);
    // These marks are dropped on detaching as well as on destruction, and change 3 does not bring
    // them back.
    if (change <= 2) {
        for (int k = 0; k < kMultiMarkCount; ++k) {
            uint32_t bit = 1u << k;
            if (!(object->markBits & bit)) continue;
            // Step-by-step application may keep the script mark on a detached object; a
            // destroyed one loses it whatever the answer, or the count would never come down.
            if (k + 21 == MarkTempScript &&
                !(CoreHooksTable.scriptStepObjectChanged &&
                  CoreHooksTable.scriptStepObjectChanged(object, change)) &&
                change != 0)
                continue;
            object->markBits &= ~bit;
            --m.multiCount[k];
        }
    }
}

// With create 0 this only looks: the system found may be hidden and is not marked. Otherwise a
// hidden system is shown, or a new one made when there is none, and the result is marked. created
// becomes 1 in both of those cases, not just for a new system.
ObjectRecord* MarkFindCoordSystem(int unitKind, int create, int* created, double range1,
                                  double range2) {
    if (created) *created = 0;
    const MarkSlot& slot = Area().slots[MarkSlotCoordSystem];
    if (slot.object && slot.state == MarkSet3 && slot.object->exists) return slot.object;
    ObjectRecord* found = FindOtherSystem(nullptr);
    if (!create) return found;
    if (found) {
        if (found->hidden != ObjShown) {
            if (CoreHooksTable.showAxes)
                CoreHooksTable.showAxes(found);
            else
                ObjSetHidden(found, ObjShown, 1);
            if (created) *created = 1;
        }
        MarkSet(MarkSlotCoordSystem, found, 1);
        return found;
    }
    if (!CoreHooksTable.createCoordSystem) return nullptr;
    found = CoreHooksTable.createCoordSystem(unitKind, range1, range2);
    if (found) {
        if (created) *created = 1;
        MarkSet(MarkSlotCoordSystem, found, 0);
    }
    return found;
}

namespace {
// The middle of the window; false when the port knows no window (the middle is then 100, 100).
bool WindowMiddle(double* cx, double* cy, ShortRect* visible) {
    SketchRecord* sketch = CurrentSketch;
    if (!PortUpdateVisibleRect(sketch)) {
        *cx = *cy = 100;
        // visible is left unset here, so a caller may read it only after a true result.
        return false;
    }
    *visible = sketch->visibleRect;
    *cx = (visible->left + visible->right) / 2.0;
    *cy = (visible->top + visible->bottom) / 2.0;
    return true;
}

// Pass 0 accepts shown objects only; pass 1 adds those hidden by the user. Objects hidden in
// another way are refused in both, and null is allowed as input.
bool AllowedByPass(const ObjectRecord* o, int pass) {
    return o && o->exists && (o->hidden == ObjShown || (pass == 1 && o->hidden == ObjHiddenByUser));
}

// Works for any slot, not just those of points: the mirror and the coordinate system are read
// through it too. A detached object gives null.
ObjectRecord* MarkedPoint(int n) {
    const MarkSlot& s = Area().slots[n];
    return s.state == MarkSet3 ? s.object : nullptr;
}

// The origin of the marked coordinate system: the first parent of its first axis, or the centre
// when that is a circle by centre; any other first parent (the unit circle of an image, say)
// is returned as it is, and the caller puts a free point at the axis's origin.
ObjectRecord* MarkedOrigin() {
    ObjectRecord* system = MarkedPoint(MarkSlotCoordSystem);
    ObjectRecord* axis = system ? ObjParent(system, 0) : nullptr;
    ObjectRecord* origin = axis ? ObjParent(axis, 0) : nullptr;
    if (origin && origin->kind == KindCircle &&
        (origin->production == ProdCircleByPoint || origin->production == ProdCircleByRadius))
        origin = ObjParent(origin, 0);
    return origin;
}

// A free point at the origin of the marked system's first axis.
ObjectRecord* FreeOriginPoint() {
    ObjectRecord* system = MarkedPoint(MarkSlotCoordSystem);
    ObjectRecord* axis = system ? ObjParent(system, 0) : nullptr;
    if (!axis || axis->kind != KindAxis || !CoreHooksTable.pointSetPosition ||
        !CoreHooksTable.axisOrigin)
        return nullptr;
    double x = 0, y = 0;
    CoreHooksTable.axisOrigin(axis, &x, &y);
    int16_t code;
    ObjectRecord* point = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 1, &code);
    if (!point) return nullptr;
    CoreHooksTable.pointSetPosition(point, x, y);
    ObjUpdate(point, nullptr, 1);
    return point;
}

// The first pass takes only shown points inside the window, when there is one; the second also
// takes points outside it and those hidden by the user.
ObjectRecord* NearestPoint(double cx, double cy, const ShortRect* visible) {
    if (!CoreHooksTable.pointPosition) return nullptr;
    for (int pass = 0; pass < 2; ++pass) {
        ObjectRecord* best = nullptr;
        double bestDistance = 0;
        for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next) {
            if (o->kind != KindPoint || !o->exists || o->hidden > ObjHiddenByUser) continue;
            double x, y;
            if (!CoreHooksTable.pointPosition(o, &x, &y)) continue;
            if (pass == 0) {
                ShortPoint pixel = {GeomPixel(x), GeomPixel(y)};
                if (o->hidden != ObjShown || (visible && !ShortRectContainsPoint(pixel, *visible)))
                    continue;
            }
            // Squared distances are enough for comparing: from (100, 100) the point (103, 104)
            // gives 9 + 16 = 25. On a tie the earlier object in the list stays.
            double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (!best || d < bestDistance) {
                best = o;
                bestDistance = d;
            }
        }
        if (best) return best;
    }
    return nullptr;
}

// Shows the answer when hidden and marks it in slot n with feedback, unless it is marked there.
ObjectRecord* ShowAndMark(ObjectRecord* answer, int n) {
    if (!answer) return nullptr;
    const MarkSlot& s = Area().slots[n];
    if (s.object == answer && s.state == MarkSet3) return answer;
    if (answer->hidden != ObjShown) ObjSetHidden(answer, ObjShown, 1);
    MarkSet(n, answer, 1);
    return answer;
}
} // namespace

// Tries the marked centre, then the origins suggested by other marks, then the point nearest the
// middle of the window, and at last makes a free point there. The preference puts the angle vertex
// before the ratio point (1) or after it (2); any other value leaves it out.
ObjectRecord* MarkFindOrigin(int preference) {
    ObjectRecord* centre = MarkedPoint(MarkSlotCenter);
    if (centre && centre->exists) return centre;
    // All candidates are tried as shown objects before any hidden one is considered, so a shown
    // ratio point wins over a hidden system origin.
    for (int pass = 0; pass < 2; ++pass) {
        ObjectRecord* candidates[4] = {
            MarkedOrigin(), preference == 1 ? MarkedPoint(MarkSlotAngleVertex) : nullptr,
            MarkedPoint(MarkSlotRatioPoint3),
            preference == 2 ? MarkedPoint(MarkSlotAngleVertex) : nullptr};
        for (ObjectRecord* c : candidates) {
            if (!AllowedByPass(c, pass)) continue;
            // A candidate that is not a point is replaced by a new free point at the axis origin.
            // If that cannot be made, the next candidate is tried.
            if (c->kind != KindPoint) c = FreeOriginPoint();
            if (c) return ShowAndMark(c, MarkSlotCenter);
        }
    }
    double cx, cy;
    ShortRect visible;
    bool window = WindowMiddle(&cx, &cy, &visible);
    ObjectRecord* nearest = NearestPoint(cx, cy, window ? &visible : nullptr);
    if (nearest) return ShowAndMark(nearest, MarkSlotCenter);
    if (!CoreHooksTable.pointSetPosition) return nullptr;
    int16_t code;
    ObjectRecord* point = ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 1, &code);
    if (!point) return nullptr;
    CoreHooksTable.pointSetPosition(point, cx, cy);
    ObjUpdate(point, nullptr, 1);
    return ShowAndMark(point, MarkSlotCenter);
}

// Unlike MarkFindOrigin this never makes an object: with no usable line or axis the answer is
// null.
ObjectRecord* MarkFindMirror() {
    ObjectRecord* mirror = MarkedPoint(MarkSlotMirror);
    if (mirror && mirror->exists) return mirror;
    if (!CoreHooksTable.straightLine) return nullptr;
    double cx, cy;
    ShortRect visible;
    WindowMiddle(&cx, &cy, &visible);
    for (int pass = 0; pass < 2; ++pass) {
        ObjectRecord* best = nullptr;
        // Also a limit: a line at this distance or farther from the middle is not chosen.
        double bestDistance = 32767;
        for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next) {
            if ((o->kind != KindStraight && o->kind != KindAxis) || !AllowedByPass(o, pass))
                continue;
            double x0, y0, m;
            int vertical = 0;
            if (!CoreHooksTable.straightLine(o, &x0, &y0, &m, &vertical)) continue;
            // The distance is perpendicular to the endless line, so a segment counts by its
            // extension. With slope 0.75 through (0, 0) and the middle at (100, 100), the vertical
            // gap is 25, and dividing by 1.25 gives 20. A vertical line has no finite slope and is
            // measured by x alone.
            double d = vertical ? std::fabs(x0 - cx)
                                : std::fabs((cx - x0) * m + (y0 - cy)) / std::sqrt(m * m + 1);
            if (d < bestDistance) {
                best = o;
                bestDistance = d;
            }
        }
        if (best) return ShowAndMark(best, MarkSlotMirror);
    }
    return nullptr;
}
