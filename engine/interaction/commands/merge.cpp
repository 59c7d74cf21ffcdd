// Merge: a free point joins another point, which takes over its dependants, or a path, on which
// it becomes a point on the path. Dependants are rebuilt on the survivor; one that would
// duplicate an existing object is replaced by it, one that degenerates goes. The sketch changes
// as the merge works; one record then undoes and redoes the whole of it. The point first
// glides to its target, paced from the event loop.
#include "engine/core/alert.h"
#include "engine/core/idle.h"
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
#include "engine/core/status.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/interaction/commands/split_merge.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/objects/point.h"
#include "engine/objects/polygon.h"

#include <algorithm>
#include <cstring>
#include <vector>

void SplitMergeRegisterSplit();

namespace {

enum : int16_t { UndoNameMergePoints = 3, UndoNameMergeTo = 4 };

// Undo data is packed without padding. With 8-byte object slots an entry takes 20 bytes, so the
// second starts at offset 20, which is not aligned for a pointer. Copying the bytes works at any
// offset.
template <typename T> T Get(const uint8_t* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
template <typename T> void Put(uint8_t* at, T v) { std::memcpy(at, &v, sizeof v); }

struct Replacement {
    ObjectRecord* old;
    ObjectRecord* survivor; // none: the old object is deleted
    int32_t hidden;         // the survivor's hidden state when the entry was made
};
struct SavedList {
    ObjectRecord* object;
    PtrList parents;
};

// Packed sizes shared by the code that writes and reads the data: an entry is old object, survivor
// and hidden state, a saved list is object and list handle, and a path merge is point, path and
// two doubles. With 8-byte slots they come to 20, 12 and 32.
constexpr uint32_t kEntryBytes = 2 * kUndoObjectBytes + 4;
constexpr uint32_t kSavedBytes = kUndoObjectBytes + 4;
constexpr uint32_t kToPathBytes = 2 * kUndoObjectBytes + 16;

// The working state of one merge.
struct MergeWork {
    // Both a work list and a history: handling one entry may append more behind it, and RollBack
    // walks the applied ones backward.
    std::vector<Replacement> entries;
    // Parent lists as they were before the merge first changed them, one per object. The lists
    // belong to this struct until MergeWriteUndo hands them to the record or frees them.
    std::vector<SavedList> saved;
    // Objects already turned by Flip, in the order it was done.
    std::vector<ObjectRecord*> flips;
};

// Returns a copy, because callers relink, detach or replace the children while they go through
// them.
std::vector<ObjectRecord*> ChildrenOf(const ObjectRecord* o) {
    int n = 0;
    ObjectRecord* const* c = ObjChildren(o, &n);
    return std::vector<ObjectRecord*>(c, c + n);
}
std::vector<ObjectRecord*> ParentsOf(const ObjectRecord* o) {
    int n = 0;
    ObjectRecord* const* p = ObjParents(o, &n);
    return std::vector<ObjectRecord*>(p, p + n);
}

void SelectIfShown(ObjectRecord* o) {
    if (o && ObjInList(o) && o->exists && o->hidden == ObjShown && KindSelectable(o->kind))
        SelAdd(o);
}

// Returns 0 for an empty input as well as for a failed allocation, so a caller that may pass
// nothing has to check for that itself.
PtrList ListOf(const std::vector<ObjectRecord*>& items) {
    PtrList list = 0;
    const int n = int(items.size());
    if (n == 0 || PtrListNew(n, n, &list) != 1) return 0;
    void** at = PtrListItems(list);
    for (int i = 0; i < n; ++i)
        at[i] = items[size_t(i)];
    return list;
}

int Occurrences(const std::vector<ObjectRecord*>& items, const ObjectRecord* o) {
    return int(std::count(items.begin(), items.end(), o));
}

// Gives the object a new parent list; each parent's child list then holds it once per occurrence
// (whatever it held before, which an undo of repeated parents may have left short or over), and
// the child list of `leave` stays as it is. False, with nothing changed, when a link cannot be
// made.
bool Reparent(ObjectRecord* object, const std::vector<ObjectRecord*>& parents,
              ObjectRecord* leave) {
    // Old and new parents are joined, sorted and made unique so that each one is balanced once.
    // Taking out `leave` keeps both loops below away from its child list.
    std::vector<ObjectRecord*> touched = ParentsOf(object);
    touched.insert(touched.end(), parents.begin(), parents.end());
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    std::erase(touched, leave);
    int n = 0;
    void** items = object->parents ? PtrListItemsCount(object->parents, &n) : nullptr;
    PtrList list = 0;
    // A new list is needed only when the number of parents changes, otherwise the present one is
    // overwritten in place. It is made before the links, so a failure here has nothing to take
    // back.
    if (n != int(parents.size()) && !parents.empty() && !(list = ListOf(parents))) return false;
    std::vector<ObjectRecord*> appended;
    for (ObjectRecord* p : touched) {
        // Missing links are added first. Going from {A, B} to {B, B}, B holds the object once and
        // needs it twice, so one link is appended, while A waits for the removal loop.
        for (int k = Occurrences(ChildrenOf(p), object); k < Occurrences(parents, p); ++k) {
            if (PtrListAppend(&p->children, object)) {
                appended.push_back(p);
                continue;
            }
            // A parent stands in this list once per link added, so removing one link for each
            // brings the child lists back.
            for (ObjectRecord* q : appended)
                PtrListRemove(q->children, object, true);
            PtrListFree(&list);
            return false;
        }
    }
    // Surplus links go only after every append has succeeded, which leaves the failure path above
    // with nothing but appends to reverse.
    for (ObjectRecord* p : touched)
        for (int k = Occurrences(ChildrenOf(p), object); k > Occurrences(parents, p); --k)
            PtrListRemove(p->children, object, true);
    if (n == int(parents.size())) {
        for (int i = 0; i < n; ++i)
            items[i] = parents[size_t(i)];
    } else {
        PtrListFree(&object->parents);
        object->parents = list;
    }
    ++CurrentSketch->structureCount;
    return true;
}

std::vector<ObjectRecord*> Replaced(const ObjectRecord* object, ObjectRecord* from,
                                    ObjectRecord* to) {
    // Every occurrence is exchanged. For a segment {P, Q}, putting Q in place of P gives {Q, Q},
    // which is how a degenerate result comes to light.
    std::vector<ObjectRecord*> parents = ParentsOf(object);
    std::replace(parents.begin(), parents.end(), from, to);
    return parents;
}

// Takes the object out of the sketch while it keeps its child list for the way back.
void DetachKeepingChildren(ObjectRecord* o) {
    // The child list is hidden from UndoDetachObject and put back afterwards. The backward pass
    // and MergeCheckLoci both read the former children from an object that is already out of the
    // sketch.
    const PtrList kept = o->children;
    o->children = 0;
    UndoDetachObject(o, UndoDetachDelete);
    o->children = kept;
}

void RefreshLabels(ObjectRecord* o) {
    if (ObjInList(o)) LabelPropagate(o);
}

// Entries [0, count) of packed replacement data, forward first to last or backward last to
// first; then the saved parent lists go back (backward).
int ApplyEntries(int undo, uint8_t* data, uint32_t count, const uint8_t* saved,
                 uint32_t savedCount) {
    ++CurrentSketch->structureCount;
    auto entry = [&](uint32_t i) {
        const uint8_t* at = data + i * kEntryBytes;
        return Replacement{Get<ObjectRecord*>(at), Get<ObjectRecord*>(at + kUndoObjectBytes),
                           Get<int32_t>(at + 2 * kUndoObjectBytes)};
    };
    if (!undo) {
        for (uint32_t i = 0; i < count; ++i) {
            Replacement e = entry(i);
            // An entry whose old object is already out is passed over, and the backward pass
            // likewise skips one that is already in.
            if (!ObjInList(e.old)) continue;
            if (!e.survivor) {
                ObjInvalidate(e.old);
                DetachKeepingChildren(e.old);
                continue;
            }
            // The survivor takes the smaller of the two hidden values. Its own earlier value is in
            // the entry, from which the backward pass restores it.
            ObjSetHiddenIfChanged(e.survivor, std::min(e.survivor->hidden, e.old->hidden), 0);
            for (ObjectRecord* c : ChildrenOf(e.old)) {
                if (!ObjInList(c)) continue;
                // The old object is passed as the list to leave alone, so that it still names
                // these children when the merge is undone.
                if (!Reparent(c, Replaced(c, e.old, e.survivor), e.old)) return 100;
            }
            DetachKeepingChildren(e.old);
            // Recomputation takes stamps of its own, so the positions are stamped afresh.
            SketchRenumberObjects();
            // A child may stand before its new parent in the sketch order, so it is moved behind
            // its parents.
            for (ObjectRecord* c : ChildrenOf(e.survivor))
                SketchReorderAfterParents(c, 1, 1);
            RefreshLabels(e.survivor);
        }
    } else {
        // Later entries were made on the state that earlier ones left, so they have to be undone
        // first.
        for (uint32_t i = count; i-- > 0;) {
            Replacement e = entry(i);
            if (ObjInList(e.old)) continue;
            if (e.survivor) {
                ObjSetHiddenIfChanged(e.survivor, e.hidden, 0);
                for (ObjectRecord* c : ChildrenOf(e.old)) {
                    if (!ObjInList(c)) continue;
                    // Exchanging back can overshoot. If {P, Q, R} became {Q, Q, R}, this gives {P,
                    // P, R}, and the saved list applied further down sets {P, Q, R} again.
                    std::vector<ObjectRecord*> parents = Replaced(c, e.survivor, e.old);
                    if (!Reparent(c, parents, e.old)) return 100;
                }
            }
            if (UndoRestoreObject(e.old)) return 100;
            SketchReorderAfterParents(e.old, 1, 0);
        }
        // Runs after all the entries, when the old objects that the saved lists name are back in
        // the sketch. No child list is left out this time, so the links on both sides are brought
        // into line.
        for (uint32_t i = 0; i < savedCount; ++i) {
            const uint8_t* at = saved + i * kSavedBytes;
            ObjectRecord* o = Get<ObjectRecord*>(at);
            PtrList list = Get<PtrList>(at + kUndoObjectBytes);
            int n = 0;
            void** items = list ? PtrListItemsCount(list, &n) : nullptr;
            std::vector<ObjectRecord*> parents;
            for (int k = 0; k < n; ++k)
                parents.push_back(static_cast<ObjectRecord*>(items[k]));
            if (ObjInList(o) && !Reparent(o, parents, nullptr)) return 100;
        }
    }
    // An interior whose vertices met or parted takes the type of its distinct vertex count.
    for (uint32_t i = 0; i < count; ++i) {
        Replacement e = entry(i);
        // Both objects are tried, because which of them is in the sketch depends on the direction.
        for (ObjectRecord* o : {e.old, e.survivor})
            if (o && ObjInList(o)) PolygonRetypeChildren(o);
    }
    if (count == 0) return 0;
    // Only the first entry gets the closing recomputation and selection. Forward the focus is the
    // survivor, and there is none for a plain deletion. Backward it is the restored object, with
    // the survivor selected beside it.
    Replacement first = entry(0);
    ObjectRecord* focus = undo ? first.old : first.survivor;
    if (focus && ObjInList(focus)) {
        RefreshLabels(focus);
        focus->chain = nullptr;
        ObjRecomputeDependants(focus);
        SelectIfShown(focus);
    }
    if (undo) SelectIfShown(first.survivor);
    return 0;
}

int MergeItemApply(int undo, const UndoItem& item, const UndoItem& next) {
    // The saved lists have no apply function of their own. They are read here from the item that
    // directly follows, which is why MergeWriteUndo writes the two side by side.
    const bool lists = next.type == UndoItemMergeExtra;
    return ApplyEntries(undo, item.data, item.length / kEntryBytes, lists ? next.data : nullptr,
                        lists ? next.length / kSavedBytes : 0);
}

void MergeItemFree(const UndoItem& item, int) {
    const uint32_t count = item.length / kEntryBytes;
    for (uint32_t i = 0; i < count; ++i) {
        ObjectRecord* old = Get<ObjectRecord*>(item.data + i * kEntryBytes);
        // An object still in the sketch belongs to the sketch. Only one that the merge took out,
        // and that was not brought back, goes with the record.
        if (ObjInList(old)) continue;
        // Its parents may have gone before it: the lists go without being walked.
        PtrListFree(&old->parents);
        PtrListFree(&old->children);
        ObjDestroy(old, 0, 1);
    }
}

void MergeListsItemFree(const UndoItem& item, int) {
    // The bound needs room for a whole saved list, so a shorter rest at the end is not read.
    for (uint32_t at = 0; at + kSavedBytes <= item.length; at += kSavedBytes) {
        PtrList list = Get<PtrList>(item.data + at + kUndoObjectBytes);
        PtrListFree(&list);
    }
}

// An intersection takes the other root; a point on a path goes to 1 - t.
void Flip(ObjectRecord* o) {
    // Turning twice gives the first state back, so undo, redo and RollBack all use this one
    // function. A parameter of 0.25 becomes 0.75 and then 0.25 again. The parameter is read from
    // the point's position and not from its record, so the point has to be recomputed between two
    // turns.
    switch (o->production) {
    case ProdIntersectStraightCurve1:
        o->production = ProdIntersectStraightCurve2;
        break;
    case ProdIntersectStraightCurve2:
        o->production = ProdIntersectStraightCurve1;
        break;
    case ProdPointOnPath: {
        ObjectRecord* path = ObjParent(o, 0);
        const PathOpsDef* ops = PathOpsOf(path);
        // A path without operations, or a point without a parameter record, is left as it is.
        if (!ops) break;
        void* record = PathParamRecord(o, ops->words);
        if (!record) break;
        double t = 0;
        const GeomPoint here = PointPosition(o);
        GeomPoint nearest = here;
        PathOpNearestParam(path, &here, &nearest, &t, nullptr);
        t = 1 - t;
        PathOpParamToRecord(path, &t, record);
        break;
    }
    default:
        break;
    }
}

int FlipItemApply(int, const UndoItem& item, const UndoItem&) {
    ObjectRecord* chain = nullptr;
    for (uint32_t at = 0; at + kUndoObjectBytes <= item.length; at += kUndoObjectBytes) {
        ObjectRecord* o = Get<ObjectRecord*>(item.data + at);
        // Turned even when out of the sketch, so that the object keeps in step with the record.
        // Only those in the sketch are recomputed.
        Flip(o);
        if (!ObjInList(o)) continue;
        ObjRecompute(o);
        // The objects are linked into one chain, so their dependants are recomputed together after
        // all have been turned.
        o->chain = chain;
        chain = o;
    }
    ObjRecomputeDependants(chain);
    return 0;
}

// ---- merge onto a path: {point, path, x, y} ------------------------------------------------

int MergeToPathItemApply(int undo, const UndoItem& item, const UndoItem&) {
    // An item too short to hold the point, the path and the position changes nothing and still
    // counts as done.
    if (item.length < kToPathBytes) return 0;
    ObjectRecord* p = Get<ObjectRecord*>(item.data);
    ObjectRecord* path = Get<ObjectRecord*>(item.data + kUndoObjectBytes);
    ++CurrentSketch->structureCount;
    if (!undo) {
        const PathOpsDef* ops = PathOpsOf(path);
        if (!ops) return 100;
        // The parameter words take 4 bytes each and are rounded up to whole pointer slots. With
        // 8-byte slots, 3 words are 12 bytes and need 2 slots. A count of 0 is treated as 1, so
        // the list is never empty.
        const int slots = int((4 * std::max(ops->words, 1) + kPtrSlot - 1) / kPtrSlot);
        // Both lists and the link to the path come first because they can fail. The point's
        // production, type and parameters change only once all of them have succeeded.
        PtrList params = 0, parents = 0;
        if (PtrListNew(slots, slots, &params) != 1) return 100;
        std::memset(PtrListItems(params), 0, size_t(slots) * kPtrSlot);
        if (PtrListNew(1, 1, &parents) != 1) {
            PtrListFree(&params);
            return 100;
        }
        PtrListItems(parents)[0] = path;
        if (!ObjLinkToParents(p, parents)) {
            PtrListFree(&params);
            return 100;
        }
        ObjInvalidate(p);
        PtrListFree(&p->params);
        p->params = params;
        p->production = ProdPointOnPath;
        p->type = TypePointOnPath;
        const GeomPoint here = PointPosition(p);
        GeomPoint nearest = here;
        // Writes the parameter nearest to the point's present position into the new record, which
        // must be filled before the update below works from it.
        PathOpNearestParam(path, &here, &nearest, nullptr, PtrListItems(p->params));
        ObjUpdate(p, nullptr, 1);
        // The point now depends on the path, so it has to come after it in the sketch order.
        SketchReorderAfterParents(p, 1, 0);
    } else {
        ObjInvalidate(p);
        // The links have to go while the parent list still stands, so this precedes the freeing
        // below.
        ObjUnlinkFromParents(p);
        PtrListFree(&p->params);
        PtrListFree(&p->parents);
        p->production = ProdIndependent;
        p->type = TypePoint;
        // The free position comes from the item, since the point may have moved along the path in
        // the meantime.
        PointSetPosition(p, Get<double>(item.data + 2 * kUndoObjectBytes),
                         Get<double>(item.data + 2 * kUndoObjectBytes + 8), 1, nullptr, 1);
    }
    ObjRelayer(p);
    p->chain = nullptr;
    ObjRecomputeDependants(p);
    SelectIfShown(p);
    if (undo) SelectIfShown(path);
    return 0;
}

// ---- building the replacements --------------------------------------------------------------

// Entries from `from` on are looked at: one that replaces old already, or one that replaces the
// survivor (whose own survivor is then taken, so that chains end at the last one).
void MergeAddReplacement(MergeWork& w, ObjectRecord* old, ObjectRecord* survivor, size_t from) {
    // The first entry for an object wins, and later requests for it are dropped.
    for (size_t j = from; j < w.entries.size(); ++j)
        if (w.entries[j].old == old) return;
    // With A to B already listed, a request for X to A is stored as X to B, because A will be gone
    // by the time X is handled. If A is to be deleted, X gets no survivor either.
    for (size_t j = from; j < w.entries.size(); ++j)
        if (survivor && w.entries[j].old == survivor) survivor = w.entries[j].survivor;
    w.entries.push_back({old, survivor, survivor ? survivor->hidden : 0});
}

// The dependants that follow the object turn the other way with it.
void MergeCollectFlips(MergeWork& w, ObjectRecord* object) {
    // Goes down first through children whose source parent is this object, so what follows them is
    // turned as well. Only intersections and points on a path are recorded and turned.
    std::vector<ObjectRecord*> children = ChildrenOf(object);
    for (size_t i = children.size(); i-- > 0;) {
        ObjectRecord* c = children[i];
        // The source is the index of the parent that an object follows, and 0xFFFF means that it
        // follows none.
        const uint16_t source =
            ProductionIsValid(c->production) ? ProductionTable[c->production].source : 0xFFFF;
        if (source != 0xFFFF && ObjParent(c, source) == object) MergeCollectFlips(w, c);
        if (c->production == ProdIntersectStraightCurve1 ||
            c->production == ProdIntersectStraightCurve2 || c->production == ProdPointOnPath) {
            w.flips.push_back(c);
            Flip(c);
        }
    }
}

// A degenerate segment or circle hands its midpoints and the points on it to its first parent.
void MergeReplaceOnDegenerate(MergeWork& w, ObjectRecord* d, ObjectRecord* first, size_t i) {
    if (d->production != ProdSegment && d->production != ProdCircleByPoint) return;
    // Merging the ends of a segment leaves {Q, Q}. Its midpoint can then only lie at Q, so Q takes
    // over the midpoint's dependants and they are not deleted.
    for (ObjectRecord* c : ChildrenOf(d))
        if (c->production == ProdMidpoint || c->production == ProdPointOnPath)
            MergeAddReplacement(w, c, first, i + 1);
}

bool SaveParents(MergeWork& w, ObjectRecord* d) {
    // The mark lets only the first call save a list. A second copy would hold parents that the
    // merge has already changed.
    if (MarkTestBit(MarkTempMerge, d)) return true;
    int n = 0;
    void** items = PtrListItemsCount(d->parents, &n);
    PtrList copy = 0;
    if (n > 0) {
        if (PtrListNew(n, n, &copy) != 1) return false;
        // The items are fetched again after the allocation, so the copy does not rely on an
        // address taken before it.
        items = PtrListItems(d->parents);
        std::memcpy(PtrListItems(copy), items, size_t(n) * kPtrSlot);
    }
    w.saved.push_back({d, copy});
    MarkSet(MarkTempMerge, d, 0);
    return true;
}

void ApplyOne(MergeWork& w, size_t i) {
    // Packs a single entry in the undo format, so that the merge itself runs the same code as a
    // later redo.
    uint8_t data[kEntryBytes];
    Put(data, w.entries[i].old);
    Put(data + kUndoObjectBytes, w.entries[i].survivor);
    Put(data + 2 * kUndoObjectBytes, w.entries[i].hidden);
    ApplyEntries(0, data, 1, nullptr, 0);
}

bool MergeRebuildChildren(MergeWork& w, size_t i) {
    // Taken out by value, because MergeAddReplacement may grow the vector and move its entries.
    ObjectRecord* old = w.entries[i].old;
    ObjectRecord* survivor = w.entries[i].survivor;
    std::vector<ObjectRecord*> children = ChildrenOf(old);
    for (size_t k = children.size(); k-- > 0;) {
        ObjectRecord* d = children[k];
        if (!ObjInList(d)) continue;
        if (!survivor) {
            // What depends on a deleted object goes too. Each child gets its own entry, which
            // brings in its own children when its turn comes.
            MergeAddReplacement(w, d, nullptr, i + 1);
        } else {
            std::vector<ObjectRecord*> parents = Replaced(d, old, survivor);
            PtrList list = ListOf(parents);
            if (!list) return false;
            int reversed = 0;
            const int reuse =
                ProductionIsValid(d->production) ? ProductionTable[d->production].reuse : 0;
            // Asks whether the child, once moved to the survivor, would repeat an object that
            // exists. Merging P into Q with segments PR and QR turns PR into {Q, R}. QR is then
            // found and replaces PR.
            ObjectRecord* found = ObjFindExisting(reuse, list, d->params, d->production, nullptr,
                                                  d->hidden > 1, &reversed);
            PtrListFree(&list);
            if (found && found != d) {
                MergeAddReplacement(w, d, found, i + 1);
                // The found object runs the other way, so a point at 0.25 of the old one lies at
                // 0.75 of it. The dependants are turned so that they stay in place.
                if (reversed) MergeCollectFlips(w, d);
            } else if (!ProductionParentsDistinct(d->production, parents.data(),
                                                  int(parents.size()))) {
                // The midpoints and points must be listed before the deletion. When the deletion
                // is handled they are already out of the sketch, and its rule of deleting all
                // children passes them over.
                MergeReplaceOnDegenerate(w, d, parents[0], i);
                MergeAddReplacement(w, d, nullptr, i + 1);
            }
        }
        // Has to come before ApplyOne, which changes this child's parents. Failing here leaves the
        // entry unapplied, as RollBack expects.
        if (!SaveParents(w, d)) return false;
    }
    // Applies only when the old object has a label of its own above the numbered level and the
    // survivor has none above it. The length is not used afterwards.
    if (survivor && KindOwnLabel(old, old->kind) && old->label.level > LabelLevelNumbered &&
        survivor->label.level <= LabelLevelNumbered) {
        int length = 0;
        LabelGetText(survivor, LabelLevelFromParents, &length);
    }
    ApplyOne(w, i);
    return true;
}

// Loci whose driver would come to depend on what it drives go.
bool MergeCheckLoci(MergeWork& w, ObjectRecord* p) {
    // Any growth past this size means new deletions, which tells the caller to run ProcessFrom
    // again.
    const size_t before = w.entries.size();
    // The stamp makes the walk visit each object once, even when several ways lead to it.
    const uint32_t stamp = ObjNewStamp();
    std::vector<ObjectRecord*> todo = ChildrenOf(p);
    while (!todo.empty()) {
        ObjectRecord* o = todo.back();
        todo.pop_back();
        if (!ObjStampOnce(o, stamp) || !ObjInList(o)) continue;
        if (o->production == ProdLocus) {
            ObjectRecord* second = ObjParent(o, 1);
            ObjectRecord* third = ObjParent(o, 2);
            bool loops = false;
            std::vector<ObjectRecord*> up =
                second ? std::vector<ObjectRecord*>{second} : std::vector<ObjectRecord*>{};
            std::vector<ObjectRecord*> met;
            // Climbs from the locus's second parent through all its ancestors. Meeting the third
            // parent on the way, or as the starting object itself, means a loop. Objects already
            // met are not climbed again.
            while (!up.empty() && !loops) {
                ObjectRecord* a = up.back();
                up.pop_back();
                if (a == third) loops = true;
                if (std::find(met.begin(), met.end(), a) != met.end()) continue;
                met.push_back(a);
                for (ObjectRecord* q : ParentsOf(a))
                    up.push_back(q);
            }
            if (loops) {
                // The search covers all entries from 0, so a locus that is already listed is not
                // added twice. Its dependants need no walk here, since handling the deletion
                // brings them in.
                MergeAddReplacement(w, o, nullptr, 0);
                continue;
            }
        }
        for (ObjectRecord* c : ChildrenOf(o))
            todo.push_back(c);
    }
    return w.entries.size() > before;
}

bool ProcessFrom(MergeWork& w, size_t* next) {
    // The size is read anew each round because handling an entry may append others. The index
    // stays with the caller: a second call goes on from there, and after a failure it equals the
    // number of entries applied.
    for (; *next < w.entries.size(); ++*next)
        if (!MergeRebuildChildren(w, *next)) return false;
    return true;
}

// Undoes what a failed merge applied, newest first.
void RollBack(MergeWork& w, size_t applied) {
    for (size_t i = applied; i-- > 0;) {
        uint8_t data[kEntryBytes];
        Put(data, w.entries[i].old);
        Put(data + kUndoObjectBytes, w.entries[i].survivor);
        Put(data + 2 * kUndoObjectBytes, w.entries[i].hidden);
        std::vector<uint8_t> lists;
        // The saved lists go in only with entry 0, the last to be undone, because they name
        // objects that the other entries must have brought back first.
        if (i == 0)
            for (const SavedList& s : w.saved) {
                uint8_t at[kSavedBytes];
                Put(at, s.object);
                Put(at + kUndoObjectBytes, s.parents);
                lists.insert(lists.end(), at, at + kSavedBytes);
            }
        ApplyEntries(1, data, 1, lists.data(), uint32_t(lists.size() / kSavedBytes));
    }
    for (SavedList& s : w.saved)
        PtrListFree(&s.parents);
    w.saved.clear();
    // Turned back in reverse order, then recomputed in a second loop once every one has its former
    // state.
    for (size_t i = w.flips.size(); i-- > 0;)
        Flip(w.flips[i]);
    for (ObjectRecord* o : w.flips)
        if (ObjInList(o)) ObjRecompute(o);
}

bool Repeats(const ObjectRecord* o) {
    std::vector<ObjectRecord*> parents = ParentsOf(o);
    // Sorting brings equal parents together, so {Q, R, Q} becomes {Q, Q, R} and the neighbours
    // match.
    std::sort(parents.begin(), parents.end());
    return std::adjacent_find(parents.begin(), parents.end()) != parents.end();
}

// Writes the record; on failure the caller rolls back (the saved lists are still its own).
bool MergeWriteUndo(MergeWork& w, const uint8_t* toPath, int16_t nameItem, int16_t typeCode) {
    // Only objects whose parents now repeat need their saved list. {Q, R} turns back into {P, R}
    // by exchange alone, but {Q, Q} does not show which Q was P.
    std::vector<SavedList> kept;
    for (const SavedList& s : w.saved)
        if (Repeats(s.object)) kept.push_back(s);
    // The item count and byte total must match what is written below, because the buffer is sized
    // from them. Three entries and one kept list with 8-byte slots make 2 items and 3 * 20 + 12 =
    // 72 bytes.
    const int items = (toPath ? 1 : 0) + (w.entries.empty() ? 0 : 1) + (kept.empty() ? 0 : 1) +
                      (w.flips.empty() ? 0 : 1);
    const uint32_t bytes = (toPath ? kToPathBytes : 0) + uint32_t(w.entries.size()) * kEntryBytes +
                           uint32_t(kept.size()) * kSavedBytes +
                           uint32_t(w.flips.size()) * kUndoObjectBytes;
    UndoNameSpec name{nameItem, typeCode, 0, nullptr};
    uint8_t* cursor = nullptr;
    UndoRecord* record = UndoBeginRecord(name, items, bytes, &cursor);
    if (!record) return false;
    // From here the record owns the kept lists, so only the others are freed. Clearing the vector
    // stops them from being freed a second time.
    for (SavedList& s : w.saved)
        if (std::find_if(kept.begin(), kept.end(),
                         [&](const SavedList& k) { return k.object == s.object; }) == kept.end())
            PtrListFree(&s.parents);
    w.saved.clear();
    if (toPath) {
        UndoPutItemHeader(&cursor, UndoItemMergeToPath, kToPathBytes);
        std::memcpy(cursor, toPath, kToPathBytes);
        cursor += kToPathBytes;
    }
    if (!w.entries.empty()) {
        UndoPutItemHeader(&cursor, UndoItemMergePoints, uint32_t(w.entries.size()) * kEntryBytes);
        for (const Replacement& e : w.entries) {
            Put(cursor, e.old);
            Put(cursor + kUndoObjectBytes, e.survivor);
            Put(cursor + 2 * kUndoObjectBytes, e.hidden);
            cursor += kEntryBytes;
        }
    }
    if (!kept.empty()) {
        UndoPutItemHeader(&cursor, UndoItemMergeExtra, uint32_t(kept.size()) * kSavedBytes);
        for (const SavedList& s : kept) {
            Put(cursor, s.object);
            Put(cursor + kUndoObjectBytes, s.parents);
            cursor += kSavedBytes;
        }
    }
    if (!w.flips.empty())
        UndoPutObjectArray(&cursor, int(w.flips.size()), w.flips.data(), UndoItemFlip);
    UndoCommitRecord(record, 0);
    return true;
}

void SelectPair(ObjectRecord* a, ObjectRecord* b) {
    SelClear();
    SelectIfShown(a);
    SelectIfShown(b);
}

bool PointToPoint(ObjectRecord* p, ObjectRecord* q, double x0, double y0) {
    MergeWork w;
    const int exists = p->exists;
    // The merged point comes first, so undo and redo take it and its target as the pair to
    // recompute and select.
    w.entries.push_back({p, q, q->hidden});
    SketchRenumberObjects();
    size_t next = 0;
    bool ok = ProcessFrom(w, &next);
    // Loops through a locus can be seen only once the dependants hang on the target, so the check
    // follows the first round. The list p keeps of its children still leads to them.
    if (ok && MergeCheckLoci(w, p)) ok = ProcessFrom(w, &next);
    // By now p is at the target. An undo brings it back with whatever position it holds, so it is
    // returned to where it started.
    PointSetPosition(p, x0, y0, exists, nullptr, 1);
    MarkClearAll(MarkTempMerge);
    if (ok && MergeWriteUndo(w, nullptr, UndoNameMergePoints, -2)) {
        SelClear();
        SelectIfShown(q);
        return true;
    }
    RollBack(w, next);
    PointSetPosition(p, x0, y0, exists, nullptr, 1);
    SelectPair(p, q);
    return false;
}

bool PointToPath(ObjectRecord* p, ObjectRecord* path, double x0, double y0) {
    MergeWork w;
    uint8_t data[kToPathBytes];
    Put(data, p);
    Put(data + kUndoObjectBytes, path);
    Put(data + 2 * kUndoObjectBytes, x0);
    Put(data + 2 * kUndoObjectBytes + 8, y0);
    // The same packed bytes serve the live change, the undo record and the way back after a
    // failure.
    UndoItem item{UndoItemMergeToPath, kToPathBytes, data};
    if (MergeToPathItemApply(0, item, item)) {
        PointSetPosition(p, x0, y0, p->exists, nullptr, 1);
        SelectPair(p, path);
        return false;
    }
    SketchRenumberObjects();
    size_t next = 0;
    bool ok = true;
    // The entry list starts out empty, so here it holds only loci that loop and what depends on
    // them.
    if (MergeCheckLoci(w, p)) ok = ProcessFrom(w, &next);
    MarkClearAll(MarkTempMerge);
    const int t = path->type;
    if (ok && MergeWriteUndo(w, data, UndoNameMergeTo, int16_t(2 * t - 2))) return true;
    // Without its undo step the merge is not kept.
    RollBack(w, next);
    // The loci come back first and the point is freed last, the reverse of the order in which they
    // were done.
    MergeToPathItemApply(1, item, item);
    SelectPair(p, path);
    return false;
}

// ---- the glide --------------------------------------------------------------------------------

constexpr int kGlideSteps = 25;
constexpr int kGlideBudgetMs = 20;

struct Glide {
    IdleTask task; // first: the task leads back to its glide
    SketchRecord* sketch = nullptr;
    ObjectRecord* point = nullptr;
    ObjectRecord* target = nullptr;
    int mode = -1; // 0 onto a point, 1 onto a path, -1 motion only
    double sx = 0, sy = 0, tx = 0, ty = 0;
    // Each late step raises both the overruns and the budget, so a slow sketch gets fewer and
    // longer steps.
    int step = 0, overruns = 0, budget = kGlideBudgetMs;
    PortDeadline deadline = 0;
    int exists = 1;
};
Glide gGlide;
bool GlideSketchOpen();

void GlideEnd(bool merge) {
    // Works on a copy and clears the shared sketch first. The glide then no longer counts as
    // active, and a further call returns at once while the merge runs.
    Glide g = gGlide;
    IdleTaskRemove(&gGlide.task);
    gGlide.sketch = nullptr;
    if (!g.sketch) return;
    SketchCurrentScope scope(g.sketch);
    if (g.mode < 0) {
        if (ObjInList(g.point)) PointSetPosition(g.point, g.tx, g.ty, g.exists, nullptr, 1);
        return;
    }
    // The sketch may have changed under the glide: merge only what still qualifies.
    const bool valid = ObjInList(g.point) && g.point->production == ProdIndependent && g.target &&
                       ObjInList(g.target) && !ObjIsDescendant(g.target, g.point);
    // A target that has come to depend on the point would make it its own ancestor. In this and
    // the other failed cases the point, if still there, returns to its start.
    if (!valid) {
        if (ObjInList(g.point)) PointSetPosition(g.point, g.sx, g.sy, g.exists, nullptr, 1);
        return;
    }
    PointSetPosition(g.point, g.tx, g.ty, g.exists, nullptr, 1);
    bool ok = true;
    // The start position goes along because the point already stands at the target, while undo has
    // to return it to where the glide began.
    if (merge && g.mode == 0) ok = PointToPoint(g.point, g.target, g.sx, g.sy);
    if (merge && g.mode == 1) ok = PointToPath(g.point, g.target, g.sx, g.sy);
    if (!ok) AlertShow(StatusNoMemory, 1);
    PortFlushSketchUpdate(true);
}

void PlaceAt(int step) {
    Glide& g = gGlide;
    SketchCurrentScope scope(g.sketch);
    if (!ObjInList(g.point)) return;
    ObjInvalidate(g.point);
    // Step 5 of 25 gives 0.2, so a move from 10 to 60 stands at 20. The last step takes the target
    // itself, which avoids a rounding difference.
    const double f = double(step) / kGlideSteps;
    const double x = step >= kGlideSteps ? g.tx : g.sx + (g.tx - g.sx) * f;
    const double y = step >= kGlideSteps ? g.ty : g.sy + (g.ty - g.sy) * f;
    PointSetPosition(g.point, x, y, g.exists, nullptr, 1);
    g.point->chain = nullptr;
    ObjRecomputeDependants(g.point);
    PortFlushSketchUpdate(true);
}

int GlideStep(IdleTask*, int finish) {
    Glide& g = gGlide;
    if (!g.sketch) return 0;
    if (!GlideSketchOpen()) {
        // Closed under the glide: nothing of it is left to touch.
        g.sketch = nullptr;
        return 0;
    }
    // Before the deadline the step only reports what it waits for and stays queued. A forced
    // finish does not wait.
    if (!finish && !PortDeadlinePassed(g.deadline)) {
        IdleNoteWaiting(g.deadline);
        return 1;
    }
    // A press during the glide jumps the point to the target at once.
    int step = finish || PortMouseButtonDown() ? kGlideSteps
                                               : std::min(g.step + 1 + g.overruns, kGlideSteps - 1);
    // The step above is capped at 24, so a late glide still shows the position just short of the
    // target, and the end follows from there. At step 10 with 2 overruns the next is 13, and at 23
    // it is 24.
    if (g.step == kGlideSteps - 1) step = kGlideSteps;
    g.step = step;
    if (step >= kGlideSteps) {
        GlideEnd(true);
        return 0;
    }
    // Set before the point is placed, so the time for recomputing and drawing counts towards the
    // step. After one overrun the budget is 40 ms and the glide advances by 2.
    PortSetDeadline(&g.deadline, g.budget);
    PlaceAt(step);
    if (PortDeadlinePassed(g.deadline)) {
        ++g.overruns;
        g.budget += kGlideBudgetMs;
    }
    return 1;
}

void GlideStart(ObjectRecord* p, ObjectRecord* target, int mode, double x, double y) {
    // There is only one glide record, so a running glide is brought to its end, merge included,
    // before the record is overwritten.
    if (gGlide.sketch) MergeGlideFinish();
    const PointData* at = PointDataOf(p);
    gGlide.sketch = CurrentSketch;
    gGlide.point = p;
    gGlide.target = target;
    gGlide.mode = mode;
    gGlide.sx = at->x;
    gGlide.sy = at->y;
    gGlide.tx = x;
    gGlide.ty = y;
    gGlide.step = 0;
    gGlide.overruns = 0;
    gGlide.budget = kGlideBudgetMs;
    gGlide.exists = p->exists;
    // A deadline of zero makes the first step due at once.
    PortSetDeadline(&gGlide.deadline, 0);
    IdleTaskAdd(&gGlide.task, GlideStep, 0);
}

// The glide's sketch is still open: the front sketch or the page of an open document.
bool GlideSketchOpen() {
    // Only the pointer is compared here and below, never what it points to, because a closed
    // sketch may no longer exist.
    if (gGlide.sketch == FrontSketch) return true;
    struct Find {
        SketchRecord* sketch;
        bool found;
    } find{gGlide.sketch, false};
    PortForEachSketch(
        [](DocumentRecord*, SketchRecord* page, void* data) {
            auto* f = static_cast<Find*>(data);
            if (page == f->sketch) f->found = true;
        },
        &find);
    return find.found;
}

} // namespace

void MergeAnimate(ObjectRecord* point, double x, double y) { GlideStart(point, nullptr, -1, x, y); }

bool MergeGlideActive() { return gGlide.sketch != nullptr; }

void MergeGlideFinish() {
    if (gGlide.sketch) IdleTaskFinish(&gGlide.task);
}

bool MergePointToPoint(ObjectRecord* point, ObjectRecord* target) {
    // The present position serves as the start position, since no glide comes before this merge.
    const PointData* at = PointDataOf(point);
    return PointToPoint(point, target, at->x, at->y);
}

bool MergePointToPath(ObjectRecord* point, ObjectRecord* path) {
    const PointData* at = PointDataOf(point);
    return PointToPath(point, path, at->x, at->y);
}

void CmdMerge(int32_t parameter) {
    SketchRecord* s = CurrentSketch;
    // Needs at least two selected objects, and only the two latest are looked at.
    if ((parameter != 0 && parameter != 1) || !s || !s->selectionHead ||
        !s->selectionHead->nextSelected)
        return;
    ObjectRecord* latest = s->selectionHead;
    ObjectRecord* earlier = latest->nextSelected;
    // When both are free points, the one selected earlier moves to the later one. If the earlier
    // is not free, the later one must be.
    const bool earlierFree = earlier->kind == KindPoint && earlier->production == ProdIndependent;
    ObjectRecord* p = earlierFree ? earlier : latest;
    ObjectRecord* target = earlierFree ? latest : earlier;
    if (p->kind != KindPoint || p->production != ProdIndependent) return;
    // A motion still running on the point would work against the glide, so it is stopped before
    // the position is read.
    MotionStopForObject(p, 1, 1);
    GeomPoint to{};
    if (parameter == 0) {
        to = PointPosition(target);
    } else {
        const GeomPoint here = PointPosition(p);
        to = here;
        // The glide heads for the place on the path nearest to the point, where the merge will
        // then attach it.
        PathOpNearestParam(target, &here, &to, nullptr, nullptr);
    }
    GlideStart(p, target, parameter, to.x, to.y);
}

void SplitMergeRegister() {
    SplitMergeRegisterSplit();
    UndoItemRegister(UndoItemMergePoints, {MergeItemApply, MergeItemFree});
    // The lists have no apply function because MergeItemApply reads them, but they own memory and
    // so need a free function. The two items registered below own nothing.
    UndoItemRegister(UndoItemMergeExtra, {nullptr, MergeListsItemFree});
    UndoItemRegister(UndoItemFlip, {FlipItemApply, nullptr});
    UndoItemRegister(UndoItemMergeToPath, {MergeToPathItemApply, nullptr});
}
