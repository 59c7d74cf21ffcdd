// Split: the Split/Merge wording, splitting a shared free point into one point per group of
// dependants, splitting a constrained point free, and keeping construction order when parents
// change. Each split is one record whose own items make the change, so undo and redo run the
// same routines.
#include "engine/core/alert.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/interaction/commands/split_merge.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/objects/point.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Name items of string list 1 and of the undo names (list 8).
enum : uint16_t { ItemSplitFrom = 55, ItemSplitPoint = 56, ItemMergeTo = 57, ItemMergePoints = 58 };
enum : int16_t { UndoNameSplitPoint = 6, UndoNameSplitFrom = 7 };
enum : uint16_t { HandlerSplit = 14, HandlerMerge = 15 };
// Bound for both coordinates of a point split from its parents; SplitFromItemApply clamps to
// -30000..30000 before it sets the position.
constexpr int kCoordinateLimit = 30000;

// Item data is a plain run of bytes, so a field may lie at an offset its type is not aligned for.
// Copying with memcpy is valid there, where a cast pointer would not be; T must be trivially
// copyable.
template <typename T> T Get(const uint8_t* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
template <typename T> void Put(uint8_t* at, T v) { std::memcpy(at, &v, sizeof v); }

bool IsFreePoint(const ObjectRecord* o) {
    return o->kind == KindPoint && o->production == ProdIndependent;
}
// The production is checked before it serves as an index into ProductionTable; the order of the &&
// operands matters.
bool Splittable(const ObjectRecord* o) {
    return o->kind == KindPoint && ProductionIsValid(o->production) &&
           (ProductionTable[o->production].flags & ProdFlagSplittable);
}
// Decides which children SplitCountGroups keeps together with their other parents. Children that
// fail this test count one by one, unless a group's stamp reaches them.
bool Structural(const ObjectRecord* o) {
    return ProductionIsValid(o->production) &&
           (ProductionTable[o->production].flags & ProdFlagAxisLike);
}
// A range test, so it holds only while the unit point productions stay consecutive in their
// enumeration, with these two at the ends.
bool IsUnitPoint(const ObjectRecord* o) {
    return o->production >= ProdUnitPointX && o->production <= ProdUnitPointYRectByAxis;
}

// Callers walk this snapshot, not the live list, so relinking children or a pool that moves during
// an allocation cannot disturb their loops. With n at 0 the result is empty.
std::vector<ObjectRecord*> Copy(ObjectRecord* const* items, int n) {
    return std::vector<ObjectRecord*>(items, items + n);
}
std::vector<ObjectRecord*> ChildrenOf(const ObjectRecord* o) {
    int n = 0;
    ObjectRecord* const* c = ObjChildren(o, &n);
    return Copy(c, n);
}
std::vector<ObjectRecord*> ParentsOf(const ObjectRecord* o) {
    int n = 0;
    ObjectRecord* const* p = ObjParents(o, &n);
    return Copy(p, n);
}

// Gives an object's whole group (through parents and children, among the objects bearing the
// old stamp) the new stamp.
void SplitRestampGroup(ObjectRecord* start, uint32_t from, uint32_t to) {
    // The stamp doubles as the visited mark: an object is restamped before its neighbours are
    // pushed, so the way back from child to parent ends at the test. This needs `from` and `to` to
    // differ, or the walk would revisit the same objects for ever.
    std::vector<ObjectRecord*> todo{start};
    while (!todo.empty()) {
        ObjectRecord* o = todo.back();
        todo.pop_back();
        if (o->visitStamp != from) continue;
        o->visitStamp = to;
        for (ObjectRecord* p : ParentsOf(o))
            todo.push_back(p);
        for (ObjectRecord* c : ChildrenOf(o))
            todo.push_back(c);
    }
}

// A coordinate system goes as one: the stamp spreads from unit points to their axes, from axes
// to their systems, the systems' other axes, their first parents and their unit points.
void SplitStampCoordSystem(ObjectRecord* start, uint32_t stamp, const ObjectRecord* point) {
    std::vector<ObjectRecord*> todo{start};
    // The stamp cannot mark visited objects here, because the start already bears it when
    // SplitCountGroups calls; hence a separate list.
    std::vector<ObjectRecord*> seen;
    while (!todo.empty()) {
        ObjectRecord* o = todo.back();
        todo.pop_back();
        if (std::find(seen.begin(), seen.end(), o) != seen.end()) continue;
        seen.push_back(o);
        // The point being split is shared by the groups and belongs to none, so it keeps its own
        // stamp even when the walk passes through it.
        if (o != point) o->visitStamp = stamp;
        if (IsUnitPoint(o)) {
            for (ObjectRecord* c : ChildrenOf(o))
                if (c->kind == KindAxis) todo.push_back(c);
        } else if (o->kind == KindAxis) {
            for (ObjectRecord* c : ChildrenOf(o)) {
                if (c->kind != KindCoordSystem) continue;
                // The system is stamped here but not pushed; its axes are, and that is how one
                // axis brings in the other.
                c->visitStamp = stamp;
                for (ObjectRecord* axis : ParentsOf(c))
                    if (axis->kind == KindAxis) todo.push_back(axis);
            }
            std::vector<ObjectRecord*> parents = ParentsOf(o);
            // An axis's first parent gets the stamp without being walked; the walk goes on only
            // from parents that are unit points.
            if (!parents.empty() && parents[0] != point) parents[0]->visitStamp = stamp;
            for (ObjectRecord* p : parents)
                if (IsUnitPoint(p)) todo.push_back(p);
        }
    }
}

// Replaces the first reference to `from` in the child's parent list by `to`, moving the child
// from one child list to the other. False when the new link cannot be made.
bool Reattach(ObjectRecord* child, ObjectRecord* from, ObjectRecord* to) {
    // The append comes first because it is the step that can fail: on false, the child's parents
    // and the old child list are still as they were.
    if (!PtrListAppend(&to->children, child)) return false;
    int n = 0;
    // Fetched only after the append, since growing a list may move the pool the items lie in.
    void** items = PtrListItemsCount(child->parents, &n);
    for (int i = 0; i < n; ++i)
        if (items[i] == from) {
            // Only one reference changes per call. A child that refers to the point twice stands
            // in its child list twice and gets one pair, and so one call, for each reference.
            items[i] = to;
            break;
        }
    if (from->children) PtrListRemove(from->children, child, true);
    ++CurrentSketch->structureCount;
    return true;
}

void SelectIfShown(ObjectRecord* o) {
    if (ObjInList(o) && o->exists && o->hidden == ObjShown && KindSelectable(o->kind)) SelAdd(o);
}

// ---- split point item: {point, x, y, {child, other point} ...} ------------------------------

constexpr uint32_t kPairBytes = 2 * kUndoObjectBytes;
// Bytes before the first pair: the point, then x and y as two doubles of 8 bytes each.
constexpr uint32_t kSplitHead = kUndoObjectBytes + 16;

// One pair in one direction: forward the child leaves the split point for the other point
// (put back into the sketch first when it is out), backward it returns, and an other point
// left without children goes out of the sketch.
bool SplitMovePair(int undo, ObjectRecord* point, ObjectRecord* child, ObjectRecord* other,
                   ObjectRecord** chain) {
    if (!undo) {
        if (!ObjInList(other)) {
            other->ringNext = point; // back right after the split point
            if (UndoRestoreObject(other)) return false;
            // A restored point goes to the front of the caller's chain, so that SplitItemApply
            // recomputes it along with the others. A point already in the list skips this and is
            // not chained a second time.
            other->chain = *chain;
            *chain = other;
        }
        if (!Reattach(child, point, other)) return false;
        LabelPropagate(other);
        SelectIfShown(other);
        return true;
    }
    if (!Reattach(child, other, point)) return false;
    // Counted after the child has left, so only the pair that takes the last child away detaches
    // the other point.
    int left = 0;
    ObjChildren(other, &left);
    if (left == 0 && ObjInList(other)) UndoDetachObject(other, UndoDetachUndo);
    return true;
}

// Exchanges the point's position with the one in the item, so the same call serves do, undo and
// redo, and a second call cancels the first. With the point at (100, 100) and (114.5, 96.1) in the
// item, the point moves there and the item then holds (100, 100).
void SwapPosition(ObjectRecord* point, uint8_t* d) {
    // Both stored values are read before the item is overwritten with the current position.
    const double x = Get<double>(d + kUndoObjectBytes), y = Get<double>(d + kUndoObjectBytes + 8);
    const PointData* at = PointDataOf(point);
    Put(d + kUndoObjectBytes, at->x);
    Put(d + kUndoObjectBytes + 8, at->y);
    ObjInvalidate(point);
    PointSetPosition(point, x, y, point->exists, nullptr, 1);
}

// Returns 0 when done and 100 when memory ran out, in which case the moves already made are
// reversed. An item too short for its head is passed over as done.
int SplitItemApply(int undo, const UndoItem& item, const UndoItem&) {
    if (item.length < kSplitHead) return 0;
    uint8_t* d = item.data;
    ObjectRecord* point = Get<ObjectRecord*>(d);
    SwapPosition(point, d);
    ++CurrentSketch->structureCount;
    // Whole pairs only; the division drops any remainder.
    const uint32_t pairs = (item.length - kSplitHead) / kPairBytes;
    auto child = [&](uint32_t i) { return Get<ObjectRecord*>(d + kSplitHead + i * kPairBytes); };
    auto other = [&](uint32_t i) {
        return Get<ObjectRecord*>(d + kSplitHead + i * kPairBytes + kUndoObjectBytes);
    };
    // The chain starts as the split point alone, ended by null, and restored points are put in
    // front of it. A chain pointer left from earlier use would otherwise lead the recomputation to
    // unrelated objects.
    ObjectRecord* chain = point;
    point->chain = nullptr;
    for (uint32_t i = 0; i < pairs; ++i) {
        // A pair whose other point is the split point itself belongs to the first group, which
        // stays where it is.
        if (other(i) == point || SplitMovePair(undo, point, child(i), other(i), &chain)) continue;
        // Out of memory: the pairs moved so far go back, and so does the position.
        ObjectRecord* ignored = nullptr;
        // Runs backwards from the last pair that succeeded: a failure at i = 3 reverses 2, 1, 0,
        // and a failure at 0 reverses nothing. The unsigned index is tested before it is
        // decremented, so it never wraps inside the body.
        for (uint32_t k = i; k-- > 0;)
            if (other(k) != point) SplitMovePair(!undo, point, child(k), other(k), &ignored);
        SwapPosition(point, d);
        return 100;
    }
    if (undo) {
        SketchReorderAfterParents(point, 0, 0);
        LabelPropagate(point);
    }
    // Once for the whole chain, after the last pair has moved, so that dependants are computed
    // from their final parents.
    ObjRecomputeDependants(chain);
    SelectIfShown(point);
    return 0;
}

// The item owns the other points only while they are out of the sketch, as after an undo; points
// in the sketch are left alone.
void SplitItemFree(const UndoItem& item, int) {
    if (item.length < kSplitHead) return;
    ObjectRecord* point = Get<ObjectRecord*>(item.data);
    const uint32_t pairs = (item.length - kSplitHead) / kPairBytes;
    std::vector<ObjectRecord*> gone;
    for (uint32_t i = 0; i < pairs; ++i) {
        ObjectRecord* other =
            Get<ObjectRecord*>(item.data + kSplitHead + i * kPairBytes + kUndoObjectBytes);
        if (other == point || ObjInList(other)) continue;
        if (std::find(gone.begin(), gone.end(), other) != gone.end()) continue;
        gone.push_back(other);
        ObjDestroy(other, 0, 1);
    }
}

// ---- split from item: {point, production, type, parents, params} ----------------------------

constexpr uint32_t kSplitFromBytes = kUndoObjectBytes + 16;

// Gives 0 both for an empty list and when no new list can be made. The caller tells them apart by
// whether it had a list to copy.
PtrList CopyList(PtrList list) {
    int n = 0;
    void** items = list ? PtrListItemsCount(list, &n) : nullptr;
    if (n == 0) return 0;
    PtrList copy = 0;
    if (PtrListNew(n, n, &copy) != 1) return 0;
    items = PtrListItems(list); // the pool may have moved
    std::memcpy(PtrListItems(copy), items, size_t(n) * kPtrSlot);
    return copy;
}

// The parent and parameter lists have one owner at a time: splitting hands them from the point to
// the item, undo hands them back, and each time the giver's handle is set to 0.
int SplitFromItemApply(int undo, const UndoItem& item, const UndoItem&) {
    if (item.length < kSplitFromBytes) return 0;
    uint8_t* d = item.data;
    ObjectRecord* point = Get<ObjectRecord*>(d);
    // From here: production at 0, type at 4, parent list at 8, parameter list at 12, which makes
    // the 16 bytes after the point.
    uint8_t* f = d + kUndoObjectBytes;
    ++CurrentSketch->structureCount;
    if (undo) {
        PtrList saved = Get<PtrList>(f + 8);
        // The point is linked with a copy, so the saved list is still in the item if a step fails.
        // It is freed only once the link stands, and its slot is cleared so that SplitFromItemFree
        // cannot free it again.
        PtrList linked = CopyList(saved);
        if (saved && !linked) return 100;
        if (!ObjLinkToParents(point, linked)) return 100;
        PtrListFree(&saved);
        Put<PtrList>(f + 8, 0);
        // Production, type and parameters must be back before ObjUpdate, which is to work on the
        // constrained point and not on the free one.
        point->production = Get<int32_t>(f);
        point->type = Get<int32_t>(f + 4);
        point->params = Get<PtrList>(f + 12);
        Put<PtrList>(f + 12, 0);
        ObjUpdate(point, nullptr, 1);
        SketchReorderAfterParents(point, 1, 0);
    } else {
        ObjInvalidate(point);
        ObjUnlinkFromParents(point);
        // The old construction is recorded before the point's own fields are overwritten just
        // below.
        Put<int32_t>(f, point->production);
        Put<int32_t>(f + 4, point->type);
        Put<PtrList>(f + 8, point->parents);
        Put<PtrList>(f + 12, point->params);
        point->parents = point->params = 0;
        point->production = ProdIndependent;
        point->type = TypePoint;
        const PointData* p = PointDataOf(point);
        // Shifts by 10, rounds to the nearest whole number, then clamps: 100.3 gives floor(110.8)
        // = 110, 100.5 gives 111, and 29995 gives 30005, cut to 30000.
        auto place = [](double v) {
            return std::clamp(std::floor(v + 10 + 0.5), double(-kCoordinateLimit),
                              double(kCoordinateLimit));
        };
        // SwapPosition passes the point's own exists flag as the fourth argument; here it is 1, so
        // the freed point exists even if its construction had no result.
        PointSetPosition(point, place(p->x), place(p->y), 1, nullptr, 1);
    }
    ObjRelayer(point);
    SelectIfShown(point);
    // Cleared so that the recomputation starts from this point alone.
    point->chain = nullptr;
    ObjRecomputeDependants(point);
    return 0;
}

// While the split stands, the lists are the item's to free. After an undo both slots hold 0,
// because the point has the lists again.
void SplitFromItemFree(const UndoItem& item, int) {
    if (item.length < kSplitFromBytes) return;
    uint8_t* f = item.data + kUndoObjectBytes;
    PtrList parents = Get<PtrList>(f + 8), params = Get<PtrList>(f + 12);
    PtrListFree(&parents);
    PtrListFree(&params);
}

// The loci below the point that it does not drive as their third parent, with everything
// that depends on them, each once.
std::vector<ObjectRecord*> SplitCollectLoci(ObjectRecord* point) {
    std::vector<ObjectRecord*> out;
    const uint32_t stamp = ObjNewStamp();
    std::vector<ObjectRecord*> todo;
    for (ObjectRecord* c : ChildrenOf(point))
        if (c->production == ProdLocus && ObjParent(c, 2) != point) todo.push_back(c);
    while (!todo.empty()) {
        ObjectRecord* o = todo.back();
        todo.pop_back();
        // An object that hangs on two of the loci is pushed twice but listed once.
        if (!ObjStampOnce(o, stamp)) continue;
        out.push_back(o);
        for (ObjectRecord* c : ChildrenOf(o))
            todo.push_back(c);
    }
    return out;
}

// Commits a record whose items make the change. When they cannot, the record would stay as a
// step to redo that never happened: it goes, and running out of memory is told.
void CommitApplied(UndoRecord* record) {
    UndoCommitRecord(record, 1);
    // The record being the sketch's last undo step is the sign that its items were applied.
    if (CurrentSketch->undoLast == record) return;
    UndoDropRedo(CurrentSketch, nullptr);
    AlertShow(StatusNoMemory, 1);
}

// Takes the first point from the head of the selection. SplitMergeDescribe and CmdSplit share this
// search, so the command acts on the point the wording was chosen for.
ObjectRecord* LatestPoint() {
    for (ObjectRecord* o = CurrentSketch->selectionHead; o; o = o->nextSelected)
        if (o->kind == KindPoint) return o;
    return nullptr;
}

// Only prepares the split: it sorts the children into groups, creates the new points and fills the
// item. The children change parents in SplitItemApply, when the record is committed.
void SplitFree(ObjectRecord* point) {
    uint32_t before = 0;
    const int groups = SplitCountGroups(point, &before);
    if (groups < 2) {
        AlertShow(AlertSplitChildren, 1);
        return;
    }
    // The groups are read from the stamps SplitCountGroups has just left, so this must come before
    // anything that stamps objects anew.
    std::vector<ObjectRecord*> entries = ChildrenOf(point);
    // Structure groups first, the most recently stamped first; then the other entries from the
    // last back, one point each.
    std::vector<uint32_t> stamps;
    for (ObjectRecord* c : entries)
        if (c->visitStamp > before &&
            std::find(stamps.begin(), stamps.end(), c->visitStamp) == stamps.end())
            stamps.push_back(c->visitStamp);
    std::sort(stamps.rbegin(), stamps.rend());
    // served[g] lists the children that points[g] will get. With before = 10 and entries A (11), B
    // (4), C (12), D (11), the stamps sort to 12, 11 and the result is {C}, {A, D}, {B}: C stays
    // with the split point and two new points are made.
    std::vector<std::vector<ObjectRecord*>> served;
    for (uint32_t s : stamps) {
        served.emplace_back();
        for (ObjectRecord* c : entries)
            if (c->visitStamp == s) served.back().push_back(c);
    }
    std::vector<ObjectRecord*> seen;
    std::vector<bool> labelRule;
    for (size_t i = entries.size(); i-- > 0;) {
        ObjectRecord* c = entries[i];
        if (c->visitStamp > before) continue;
        // A child listed twice gets a separate point for each entry; labelRule leaves the point
        // for the repeated entry without a label.
        const bool again = std::find(seen.begin(), seen.end(), c) != seen.end();
        seen.push_back(c);
        served.push_back({c});
        labelRule.resize(served.size(), true);
        labelRule.back() = !again;
    }
    // Covers the case where the loop above added nothing; entries already set keep their value.
    labelRule.resize(served.size(), true);
    // The split point serves the first group; every other group gets a new free point.
    std::vector<ObjectRecord*> points{point};
    for (size_t g = 1; g < served.size(); ++g) {
        int16_t code = 0;
        ObjectRecord* p = ObjCreate(ProdIndependent, nullptr, 0, 0, 0, 0, &code);
        if (!p) {
            // Starts at 1, because points[0] is the user's own point and must survive the failure.
            for (size_t k = 1; k < points.size(); ++k)
                ObjDestroy(points[k], 0, 1);
            AlertShow(StatusNoMemory, 1);
            return;
        }
        if (labelRule[g] && LabelIsShown(point)) LabelShow(p, 1, nullptr, 0);
        points.push_back(p);
    }
    // The first group's pairs are counted and written too, although SplitItemApply passes over
    // them.
    uint32_t pairs = 0;
    for (const auto& group : served)
        pairs += uint32_t(group.size());
    UndoNameSpec name{UndoNameSplitPoint, -2, 0, nullptr};
    uint8_t* cursor = nullptr;
    const uint32_t bytes = kSplitHead + pairs * kPairBytes;
    UndoRecord* record = UndoBeginRecord(name, 1, bytes, &cursor);
    if (!record) {
        for (size_t k = 1; k < points.size(); ++k)
            ObjDestroy(points[k], 0, 1);
        AlertShow(StatusNoMemory, 1);
        return;
    }
    // Around the old place: a circle of 15 pixels from 15 degrees, counter-clockwise.
    const PointData* at = PointDataOf(point);
    const double x0 = at->x, y0 = at->y;
    const size_t k = points.size();
    double newX = x0, newY = y0;
    for (size_t i = 0; i < k; ++i) {
        // Equal steps round the circle: two points stand at 15 and 195 degrees, which for (100,
        // 100) gives about (114.5, 96.1) and (85.5, 103.9). The sine is subtracted because y grows
        // downwards.
        const double a = std::numbers::pi / 12 + double(i) * 2 * std::numbers::pi / double(k);
        const double x = x0 + 15 * std::cos(a), y = y0 - 15 * std::sin(a);
        // The split point is not moved yet: its new place goes into the item, and SwapPosition
        // exchanges it on commit, which keeps the old place for undo. The new points can be placed
        // at once.
        if (i == 0) {
            newX = x;
            newY = y;
        } else {
            PointSetPosition(points[i], x, y, 1, nullptr, 0);
        }
    }
    UndoPutItemHeader(&cursor, UndoItemSplitPoint, bytes);
    Put(cursor, point);
    Put(cursor + kUndoObjectBytes, newX);
    Put(cursor + kUndoObjectBytes + 8, newY);
    uint8_t* pair = cursor + kSplitHead;
    for (size_t g = 0; g < served.size(); ++g)
        for (ObjectRecord* c : served[g]) {
            Put(pair, c);
            Put(pair + kUndoObjectBytes, points[g]);
            pair += kPairBytes;
        }
    CommitApplied(record);
}

// Frees a constrained point from its parents. Loci that cannot outlast the change go in the same
// record, so one undo step brings back both.
void SplitFromParents(ObjectRecord* point) {
    std::vector<ObjectRecord*> loci = SplitCollectLoci(point);
    int common = 0;
    std::vector<ObjectRecord*> parents = ParentsOf(point);
    for (size_t i = 0; i < parents.size(); ++i)
        common = i == 0 ? parents[i]->type : TypeCommonAncestor(common, parents[i]->type);
    // The name's code combines the parents' common type with whether there are several: type 5
    // gives 8 for one parent and 9 for more. Without parents it is -2, as in SplitFree.
    const int16_t code = parents.empty() ? -2 : int16_t(2 * common - 2 + (parents.size() > 1));
    UndoNameSpec name{UndoNameSplitFrom, code, 0, nullptr};
    const uint32_t lociBytes = uint32_t(loci.size()) * kUndoObjectBytes;
    uint8_t* cursor = nullptr;
    UndoRecord* record =
        UndoBeginRecord(name, loci.empty() ? 1 : 2, lociBytes + kSplitFromBytes, &cursor);
    if (!record) {
        AlertShow(StatusNoMemory, 1);
        return;
    }
    // Present only when there are loci; the item count given to UndoBeginRecord, 2 or 1, and the
    // byte count must agree with this.
    if (!loci.empty()) UndoPutObjectArray(&cursor, int(loci.size()), loci.data(), UndoItemDeleted);
    UndoPutItemHeader(&cursor, UndoItemSplitText, kSplitFromBytes);
    Put(cursor, point);
    // SplitFromItemApply writes these four fields again from the point when the record is
    // committed, and takes over the lists then.
    Put<int32_t>(cursor + kUndoObjectBytes, point->production);
    Put<int32_t>(cursor + kUndoObjectBytes + 4, point->type);
    Put<PtrList>(cursor + kUndoObjectBytes + 8, point->parents);
    Put<PtrList>(cursor + kUndoObjectBytes + 12, point->params);
    CommitApplied(record);
}

} // namespace

// Besides the count it leaves its result in the stamps: objects with a stamp above *before belong
// to the group of that number. Callers read them afterwards, so nothing may stamp objects in
// between.
int SplitCountGroups(ObjectRecord* point, uint32_t* before) {
    SketchRecord* s = CurrentSketch;
    *before = s->visitStamp;
    const uint32_t mark = *before;
    int groups = 0;
    std::vector<ObjectRecord*> entries = ChildrenOf(point);
    for (ObjectRecord* child : entries) {
        if (!Structural(child)) continue;
        uint32_t stamp = child->visitStamp;
        // A child already stamped above the mark was reached from an earlier one and opens no
        // group of its own.
        if (stamp <= mark) {
            stamp = ObjNewStamp();
            ++groups;
            child->visitStamp = stamp;
            if (child->kind == KindAxis || IsUnitPoint(child))
                SplitStampCoordSystem(child, stamp, point);
        }
        for (ObjectRecord* p : ParentsOf(child)) {
            if (p == point) continue;
            // Another parent shared with an earlier group joins the two. If A (11) has stamped P
            // and B (12) also has P as a parent, group 11 is restamped to 12 and the count falls
            // from 2 to 1.
            if (p->visitStamp > mark && p->visitStamp != stamp) {
                SplitRestampGroup(p, p->visitStamp, stamp);
                --groups;
            } else {
                p->visitStamp = stamp;
            }
        }
    }
    // What no group has reached counts once per entry, so a child listed twice adds two.
    for (ObjectRecord* child : entries)
        if (child->visitStamp <= mark) ++groups;
    return groups;
}

// Returns 1 with all four outputs set, or 0 with none of them touched.
int SplitMergeDescribe(uint16_t* nameItem, uint16_t* variant, uint16_t* handler,
                       int32_t* parameter) {
    SketchRecord* s = CurrentSketch;
    if (!s || !s->selectionHead) return 0;
    ObjectRecord* r = s->selectionHead;
    const int n = SelCount();
    auto offer = [&](uint16_t item, uint16_t v, uint16_t h, int32_t p) {
        *nameItem = item;
        *variant = v;
        *handler = h;
        *parameter = p;
        return 1;
    };
    const bool textual = r->kind == KindText || r->kind == KindMeasure || r->kind == KindCalc;
    if (!textual && n == 1 && r->kind == KindPoint) {
        uint32_t before = 0;
        int children = 0;
        ObjChildren(r, &children);
        // The cheap tests come first, so the children are grouped only for a free point that has
        // at least two.
        if (IsFreePoint(r) && children > 1 && SplitCountGroups(r, &before) >= 2)
            return offer(ItemSplitPoint, 0, HandlerSplit, 0);
        if (Splittable(r)) {
            // Called for its stamps, not its count. A stamped parent of r belongs to a structure
            // that also holds a child of r, so the point cannot be split from it alone and nothing
            // is offered.
            SplitCountGroups(r, &before);
            bool stamped = false;
            for (ObjectRecord* p : ParentsOf(r))
                stamped = stamped || p->visitStamp > before;
            if (!stamped) return offer(ItemSplitFrom, 5, HandlerSplit, 1);
        }
        return 0;
    }
    if (!textual && n == 2) {
        ObjectRecord* other = r->nextSelected;
        // If both are free, the one at the head of the selection is taken as f.
        ObjectRecord* f = IsFreePoint(r) ? r : IsFreePoint(other) ? other : nullptr;
        if (f) {
            ObjectRecord* g = f == r ? other : r;
            // If g depended on f, merging them would make a point its own ancestor.
            if (g->kind == KindPoint && !ObjIsDescendant(g, f))
                return offer(ItemMergePoints, 0, HandlerMerge, 0);
            if (g->kind != KindPoint && TypeIsA(g->type, TypeAnyPath) && !ObjIsDescendant(g, f))
                return offer(ItemMergeTo, 6, HandlerMerge, 1);
        }
    }
    // The last case asks for the point together with exactly its parents: a point with two parents
    // needs three selected objects, and any stranger among them ends the offer.
    ObjectRecord* p = LatestPoint();
    if (!p || !Splittable(p)) return 0;
    std::vector<ObjectRecord*> parents = ParentsOf(p);
    int selectedParents = 0;
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected) {
        if (o == p) continue;
        if (std::find(parents.begin(), parents.end(), o) == parents.end()) return 0;
        ++selectedParents;
    }
    if (selectedParents != int(parents.size())) return 0;
    return offer(ItemSplitFrom, 6, HandlerSplit, 1);
}

// The parameter is the value SplitMergeDescribe gave out: 0 splits a free point among its
// dependants, 1 splits a point from its parents. Other values do nothing.
void CmdSplit(int32_t parameter) {
    if (!CurrentSketch || (parameter != 0 && parameter != 1)) return;
    ObjectRecord* point = LatestPoint();
    if (!point) return;
    // The point leads the selection.
    SelRemove(point);
    SelAdd(point);
    // Must precede the split, which reads the point's position for the undo item.
    MotionStopForObject(point, 1, 1);
    if (parameter == 0)
        SplitFree(point);
    else
        SplitFromParents(point);
}

// Searches upwards from a's parents for b; a itself is not tested at the start. It stamps the
// ancestors it passes, which overwrites groups left by SplitCountGroups.
bool ObjIsDescendant(ObjectRecord* a, ObjectRecord* b) {
    const uint32_t stamp = ObjNewStamp();
    std::vector<ObjectRecord*> todo = ParentsOf(a);
    while (!todo.empty()) {
        ObjectRecord* o = todo.back();
        todo.pop_back();
        if (o == b) return true;
        if (!ObjStampOnce(o, stamp)) continue;
        for (ObjectRecord* p : ParentsOf(o))
            todo.push_back(p);
    }
    return false;
}

// Must have run before a record with either item is committed, since the change itself is made by
// these routines. UndoItemSplitText is the item for splitting a point from its parents.
void SplitMergeRegisterSplit() {
    UndoItemRegister(UndoItemSplitPoint, {SplitItemApply, SplitItemFree});
    UndoItemRegister(UndoItemSplitText, {SplitFromItemApply, SplitFromItemFree});
}
