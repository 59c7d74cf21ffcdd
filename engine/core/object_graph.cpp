// Creation with reuse, linking, recomputation, destruction, visibility and graph walks.
#include "engine/core/command_groups.h"
#include "engine/core/core_hooks.h"
#include "engine/core/kind_table.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/object_slab.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/stream_field.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

int SamplingLevel = 0;

namespace {
uint32_t gKindDataSize[KindCount] = {};

constexpr int kCmdGroupObjects = 12;
constexpr int kUndoNameConstruct = 1;
constexpr int kUndoNameHide = 9;
constexpr int kUndoNameShow = 10;

void BumpStructure() {
    if (CurrentSketch) ++CurrentSketch->structureCount;
}

const ProductionDef& Prod(int production) { return ProductionTable[production]; }

bool ProdHas(int production, uint32_t flag) {
    return ProductionIsValid(production) && (Prod(production).flags & flag) != 0;
}

int ListCount(PtrList list) {
    int count = 0;
    if (list) PtrListItemsCount(list, &count);
    return count;
}

ObjectRecord* ListItem(PtrList list, int i) {
    return static_cast<ObjectRecord*>(PtrListItemAt(list, i));
}

// The i-th real (8 bytes) of a parameter block; 0 when the block is shorter.
double ParamReal(PtrList params, int i) {
    int count = 0;
    int capacity = params ? PtrListCapacityCount(params, &count) : 0;
    (void)capacity;
    size_t bytes = static_cast<size_t>(count) * kPtrSlot;
    if (bytes < static_cast<size_t>(i + 1) * sizeof(double)) return 0.0;
    double value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(PtrListItems(params)) + i * 8,
                sizeof value);
    return value;
}

bool WholeTurns(double angle) {
    double turns = angle * 0.15915494309189498;
    double frac = std::fabs(turns - std::trunc(turns));
    return frac < 1e-12 || frac > 0.999999999999;
}

void ReleaseInit(int kind, void* initData) {
    if (KindIsValid(kind) && (KindTable[kind].routines & KindSlotInit))
        KindInit(nullptr, kind, initData);
}

void FreeLabelText(const LabelRecord* label) {
    if (label && label->length > 0) MemFree(label->text);
}

int ResolveKind(const ObjectSpec& spec, PtrList parents) {
    int production = spec.production;
    ObjectRecord* first = ListCount(parents) > 0 ? ListItem(parents, 0) : nullptr;
    return ProductionResultKind(production, spec.kind, first ? first->kind : -1);
}
} // namespace

// ---- accessors -----------------------------------------------------------------------------

ObjectRecord* const* ObjParents(const ObjectRecord* object, int* count) {
    *count = 0;
    if (!object->parents) return nullptr;
    return reinterpret_cast<ObjectRecord* const*>(PtrListItemsCount(object->parents, count));
}

ObjectRecord* const* ObjChildren(const ObjectRecord* object, int* count) {
    *count = 0;
    if (!object->children) return nullptr;
    return reinterpret_cast<ObjectRecord* const*>(PtrListItemsCount(object->children, count));
}

ObjectRecord* ObjParent(const ObjectRecord* object, int index) {
    int count = 0;
    ObjectRecord* const* parents = ObjParents(object, &count);
    return index >= 0 && index < count ? parents[index] : nullptr;
}

const void* ObjParamBytes(const ObjectRecord* object, int* bytes) {
    int count = 0;
    *bytes = 0;
    if (!object->params) return nullptr;
    void** items = PtrListItemsCount(object->params, &count);
    *bytes = count * static_cast<int>(kPtrSlot);
    return items;
}

void ObjSetKindDataSize(int kind, uint32_t bytes) {
    if (KindIsValid(kind)) gKindDataSize[kind] = bytes;
}

uint32_t ObjKindDataSize(int kind) {
    if (!KindIsValid(kind)) return 0;
    if (gKindDataSize[kind]) return gKindDataSize[kind];
    // Twice the whole record of the original layout holds any kind data with pointers widened.
    return static_cast<uint32_t>(2 * KindTable[kind].recordSize);
}

namespace {
// Both the allocation and the release of a record use it: the kind sizes are set at start-up,
// before any object exists, and an object's kind never changes.
size_t ObjBlockSize(int kind) { return sizeof(ObjectRecord) + ObjKindDataSize(kind); }
} // namespace

void ObjSetDefaultLineStyle(int32_t style) { PrefsGlobal().defaultLineStyle = style; }
int32_t ObjDefaultLineStyle() { return PrefsGlobal().defaultLineStyle; }

// ---- creation ------------------------------------------------------------------------------

ObjectRecord* ObjCreate(int production, void* initData, PtrList parents, PtrList params,
                        int addToSketch, int recordUndo, int16_t* resultCode) {
    ObjectSpec spec{};
    spec.production = production;
    // A production whose kind the request decides makes a point when asked this way.
    spec.kind = KindPoint;
    spec.type = production == ProdDerivative ? TypeApproxDerivative : TypePoint;
    int kind = ResolveKind(spec, parents);
    ObjectRecord* first = ListCount(parents) > 0 ? ListItem(parents, 0) : nullptr;
    bool fromFirst = first && ProdHas(production, ProdFlagStyleFromFirst);
    if (fromFirst)
        spec.lineStyle = first->lineStyle;
    else if (KindIsValid(kind) && KindTable[kind].hasLineStyle)
        spec.lineStyle = ObjDefaultLineStyle();
    else
        spec.lineStyle = 1;
    if (fromFirst)
        spec.colour = first->colour;
    else if (CurrentSketch && KindIsValid(kind))
        spec.colour = CurrentSketch->colors[KindTable[kind].colourIndex % 12];
    return ObjConstruct(spec, initData, parents, params, nullptr, addToSketch, recordUndo,
                        resultCode, 1);
}

ObjectRecord* ObjCreateFull(const ObjectSpec& spec, void* initData, PtrList parents, PtrList params,
                            const LabelRecord* label, int16_t* resultCode, int allowReuse) {
    return ObjConstruct(spec, initData, parents, params, label, 1, 0, resultCode, allowReuse);
}

ObjectRecord* ObjConstruct(const ObjectSpec& spec, void* initData, PtrList parents, PtrList params,
                           const LabelRecord* label, int addToSketch, int recordUndo,
                           int16_t* resultCode, int allowReuse) {
    *resultCode = ObjResultNew;
    int production = ProductionIsValid(spec.production) ? spec.production : ProdIndependent;
    int kind = ResolveKind(spec, parents);
    if (!KindIsValid(kind)) kind = KindIsValid(spec.kind) ? spec.kind : KindPoint;

    if (allowReuse) {
        int reversed = 0;
        ObjectRecord* found = ObjFindExisting(Prod(production).reuse, parents, params, production,
                                              initData, spec.hidden > 1, &reversed);
        if (found) {
            PtrListFree(&parents);
            PtrListFree(&params);
            FreeLabelText(label);
            int16_t code = reversed ? ObjResultReversed : ObjResultExisting;
            int32_t previousHidden = found->hidden;
            if (spec.hidden == ObjShown && found->hidden != ObjShown) {
                ObjSetHidden(found, ObjShown, 0);
                code |= ObjResultShownBit;
            }
            *resultCode = code;
            ReleaseInit(kind, initData);
            if (recordUndo && !ObjCreateUndoRecord(found, addToSketch, code, previousHidden)) {
                *resultCode = ObjResultRefused;
                return nullptr;
            }
            return found;
        }
    }

    // Every return without an object from here on says so.
    *resultCode = ObjResultRefused;
    ObjectRecord* object = ObjAlloc(kind, spec);
    if (!object) {
        ReleaseInit(kind, initData);
        PtrListFree(&parents);
        PtrListFree(&params);
        FreeLabelText(label);
        return nullptr;
    }
    ObjectRecord* first = ListCount(parents) > 0 ? ListItem(parents, 0) : nullptr;
    int firstKind = first ? first->kind : -1;
    int firstType = first ? first->type : -1;
    if (!ObjLinkToParents(object, parents)) {
        ObjFreeStyle(object);
        const size_t size = ObjBlockSize(object->kind);
        object->~ObjectRecord();
        ObjBlockFree(object, size);
        ReleaseInit(kind, initData);
        PtrListFree(&params);
        FreeLabelText(label);
        return nullptr;
    }
    object->params = params;
    if (!object->parents) object->production = ProdIndependent;
    if (production == ProdIndependent || production == ProdDerivative)
        object->type = spec.type;
    else
        object->type = ProductionResultType(production, spec.type, firstKind, firstType);

    // Stale, so that the first layout measures the label (a zero size would never be).
    object->labelX = object->labelY = object->labelH = 0;
    object->labelW = -1;
    if (KindTable[kind].textClass != TextClassNone) ObjApplyDefaultTextStyle(object);

    // The first label comes before the kind's init: a text built there derives the label its
    // name shows, and that level must stay, or the label is never stored and the name moves on.
    if (label)
        object->label = *label;
    else
        LabelInitNew(object);
    if (KindTable[kind].routines & KindSlotInit) {
        if (!KindInit(object, kind, initData)) {
            ObjDestroy(object, 0, 1);
            *resultCode = ObjResultInitRefused;
            return nullptr;
        }
    }
    if (addToSketch) ObjAddToDocument(object, ObjNoLink());
    *resultCode = ObjResultNew;
    if (recordUndo) {
        object = ObjCreateUndoRecord(object, addToSketch, ObjResultNew);
        if (!object) *resultCode = ObjResultRefused;
    }
    return object;
}

ObjectRecord* ObjAlloc(int kind, const ObjectSpec& spec) {
    if (!KindIsValid(kind)) return nullptr;
    // The record holds them in 16 bits.
    if (spec.production != int16_t(spec.production) || spec.type != int16_t(spec.type))
        return nullptr;
    size_t size = ObjBlockSize(kind);
    // Zeroed, so that kind data nobody computed yet, or that a failed init leaves to the kind's
    // destroy routine, reads as empty.
    void* block = ObjBlockAlloc(size, MemZero);
    if (!block) return nullptr;
    auto* o = new (block) ObjectRecord;
    o->exists = 0;
    o->prev = o->next = ObjNoLink();
    o->nextSelected = ObjNoLink();
    o->chain = nullptr;
    o->motionChain = ObjNoLink(); // not in a motion chain
    o->ringPrev = o->ringNext = ObjNoLink();
    o->parents = o->children = o->params = 0;
    o->motionState = 0;
    o->dragFlags = 0;
    o->visitStamp = 0;
    o->recomputeCount = 0;
    o->markBits = 0;
    o->provisional = 0;
    o->kind = kind;
    o->production = spec.production;
    o->trace = spec.trace;
    o->hidden = spec.hidden;
    o->lineStyle = spec.lineStyle;
    o->colour = spec.colour;
    o->type = spec.type;
    o->arrowSelectable = 1;
    o->highlight = 0;
    o->toolGiven = -1;
    std::memset(&o->label, 0, sizeof o->label);
    o->style = nullptr;
    o->labelX = o->labelY = o->labelH = 0;
    o->labelW = -1;
    o->bounds = kShortRectEmpty;
    o->extBounds = kShortRectEmpty;
    return o;
}

ObjectRecord* ObjFindExisting(int reuseClass, PtrList parents, PtrList params, int production,
                              void* initData, int systemHiddenOnly, int* reversed) {
    *reversed = 0;
    if (reuseClass == 0) return nullptr;
    bool hiddenClass = reuseClass == 10 || reuseClass == 11;
    if (hiddenClass && !systemHiddenOnly) return nullptr;
    int parentCount = ListCount(parents);
    if (parentCount == 0) return nullptr;
    ObjectRecord* first = ListItem(parents, 0);

    // A match other than by first parent alone has the given parents, so it is a child of each
    // of them: the shortest child list holds every candidate, and a hub with thousands of
    // children is not searched for each new object on it.
    const bool byFirstOnly = reuseClass == 9;
    PtrList scan = first->children;
    int scanCount = ListCount(scan);
    for (int p = 1; !byFirstOnly && p < parentCount && scanCount > 1; ++p) {
        PtrList children = ListItem(parents, p)->children;
        int n = ListCount(children);
        if (n < scanCount) {
            scan = children;
            scanCount = n;
        }
    }
    ObjectRecord* best = nullptr;
    int bestRev = 0;
    int bestIndex = -1;
    for (int i = 0; i < scanCount; ++i) {
        ObjectRecord* c = ListItem(scan, i);
        if (c->production != production) continue;
        if (hiddenClass && c->hidden <= 1) continue;
        int rev = 0;
        if (byFirstOnly) {
            if (ObjParent(c, 0) != first) continue;
        } else {
            bool allowReverse = reuseClass == 4 || reuseClass == 5;
            if (!PtrListsSame(c->parents, parents, allowReverse, &rev)) continue;
            if ((reuseClass == 2 || reuseClass == 3 || reuseClass == 6) &&
                !PtrListsSame(c->params, params, false, nullptr))
                continue;
            if (reuseClass == 11 &&
                !(CoreHooksTable.sameExpression && CoreHooksTable.sameExpression(initData, c)))
                continue;
        }
        if (scan == first->children) {
            best = c;
            bestRev = rev;
            break;
        }
        if (!best) {
            best = c;
            bestRev = rev;
            continue;
        }
        // Among several matches the first in the first parent's child list is the answer.
        if (bestIndex < 0) bestIndex = PtrListIndexOf(first->children, best);
        int index = PtrListIndexOf(first->children, c);
        if (index >= 0 && (bestIndex < 0 || index < bestIndex)) {
            best = c;
            bestRev = rev;
            bestIndex = index;
        }
    }
    if (best) {
        *reversed = reuseClass == 5 ? 0 : bestRev;
        return best;
    }

    switch (reuseClass) {
    case 5: {
        ObjectRecord* point = nullptr;
        if (parentCount >= 2 && ObjCommonPoint(first, ListItem(parents, 1), &point)) return point;
        return nullptr;
    }
    case 6: {
        // A rotation by whole turns, alone or with the rotations about the same centre that
        // it continues, gives back the pre-image.
        if (parentCount < 2) return nullptr;
        ObjectRecord* centre = ListItem(parents, 1);
        double angle = std::atan2(ParamReal(params, 0), ParamReal(params, 1));
        if (WholeTurns(angle)) return first;
        ObjectRecord* pre = first;
        while (pre->production == ProdRotateFixed && ObjParent(pre, 1) == centre) {
            angle += std::atan2(ParamReal(pre->params, 0), ParamReal(pre->params, 1));
            ObjectRecord* back = ObjParent(pre, 0);
            if (!back) return nullptr;
            if (WholeTurns(angle)) return back;
            pre = back;
        }
        return nullptr;
    }
    case 7:
        if (parentCount >= 2 && first->production == ProdReflect &&
            ObjParent(first, 1) == ListItem(parents, 1))
            return ObjParent(first, 0);
        return nullptr;
    default:
        return nullptr;
    }
}

bool ObjPassesThrough(const ObjectRecord* object, const ObjectRecord* point) {
    if (ProdHas(object->production, ProdFlagThroughFirst) && ObjParent(object, 0) == point)
        return true;
    if (ProdHas(object->production, ProdFlagThroughSecond) && ObjParent(object, 1) == point)
        return true;
    return ProdHas(point->production, ProdFlagOnFirst) && ObjParent(point, 0) == object;
}

bool ObjCommonPoint(ObjectRecord* a, ObjectRecord* b, ObjectRecord** point) {
    ObjectRecord* pair[2][2] = {{a, b}, {b, a}};
    for (auto& p : pair) {
        ObjectRecord* one = p[0];
        ObjectRecord* other = p[1];
        ObjectRecord* candidates[2] = {
            ProdHas(one->production, ProdFlagThroughFirst) ? ObjParent(one, 0) : nullptr,
            ProdHas(one->production, ProdFlagThroughSecond) ? ObjParent(one, 1) : nullptr};
        for (ObjectRecord* c : candidates) {
            if (c && ObjPassesThrough(other, c)) {
                *point = c;
                return true;
            }
        }
    }
    return false;
}

int ObjLinkToParents(ObjectRecord* object, PtrList parents) {
    BumpStructure();
    int count = ListCount(parents);
    if (count == 0) {
        PtrListFree(&parents);
        object->parents = 0;
        return 1;
    }
    object->parents = parents;
    for (int i = 0; i < count; ++i) {
        ObjectRecord* parent = ListItem(parents, i);
        bool hadList = parent->children != 0;
        if (PtrListAppend(&parent->children, object)) continue;
        // Undo the links made so far; a child list made for this object goes again.
        (void)hadList;
        for (int k = i - 1; k >= 0; --k) {
            ObjectRecord* linked = ListItem(parents, k);
            PtrListRemove(linked->children, object, false);
            if (ListCount(linked->children) == 0) PtrListFree(&linked->children);
        }
        PtrListFree(&parents);
        object->parents = 0;
        return 0;
    }
    return 1;
}

void ObjAddToDocument(ObjectRecord* object, ObjectRecord* after) {
    SketchRecord* sketch = CurrentSketch;
    BumpStructure();
    MarkObjectChanged(object, 3);
    if (after == ObjNoLink()) after = sketch->lastObject;
    // Appending ranks the object after the last; anything else numbers the list again when
    // next needed.
    if (after != sketch->lastObject || (after && after->listOrder == UINT32_MAX))
        sketch->listOrderStale = true;
    else
        object->listOrder = after ? after->listOrder + 1 : 0;
    object->prev = after;
    object->next = after ? after->next : sketch->firstObject;
    if (object->next)
        object->next->prev = object;
    else
        sketch->lastObject = object;
    if (after)
        after->next = object;
    else
        sketch->firstObject = object;
    ObjLayerInsert(object);
    if (object->hidden == ObjHiddenByUser) ++sketch->hiddenCount;
    if (CurrentIsFront) CmdGroupInvalidate(kCmdGroupObjects);
}

ObjectRecord* ObjCreateUndoRecord(ObjectRecord* object, int addedToSketch, int resultCode,
                                  int32_t previousHidden) {
    bool existing = (resultCode & ~ObjResultShownBit) != ObjResultNew;
    bool shown = (resultCode & ObjResultShownBit) != 0;
    // An existing object returned unchanged (in either parent order) was not made here.
    if (existing && !shown) return object;
    SketchRecord* sketch = CurrentSketch;
    int selected = SelCount();
    UndoNameSpec name{static_cast<int16_t>(shown ? kUndoNameShow : kUndoNameConstruct),
                      static_cast<int16_t>(object->type * 2 - 2), 0, nullptr};
    uint32_t bytes = kUndoObjectBytes + static_cast<uint32_t>(selected) * kUndoObjectBytes;
    uint8_t* cursor = nullptr;
    UndoRecord* record = UndoBeginRecord(name, selected ? 2 : 1, bytes, &cursor);
    if (!record) {
        if (existing)
            ObjSetHidden(object, previousHidden, 0);
        else
            ObjDestroy(object, addedToSketch, 1);
        return nullptr;
    }
    ObjectRecord* one[1] = {object};
    UndoPutObjectArray(&cursor, 1, one, shown ? UndoItemShown : UndoItemCreated);
    if (selected) {
        // Selection order, oldest first: the chain runs newest first.
        UndoPutItemHeader(&cursor, UndoItemSelectionReplace,
                          static_cast<uint32_t>(selected) * kUndoObjectBytes);
        int i = selected;
        for (ObjectRecord* o = sketch->selectionHead; o; o = o->nextSelected) {
            --i;
            std::memcpy(cursor + static_cast<size_t>(i) * kUndoObjectBytes, &o, sizeof o);
        }
        cursor += static_cast<size_t>(selected) * kUndoObjectBytes;
    }
    UndoCommitRecord(record, 0);
    return object;
}

// ---- batches -------------------------------------------------------------------------------

namespace {
struct BatchEntry {
    ObjectRecord* object;
    int flags;
};
} // namespace

void ObjCreateBatchUndoEntry(int, void*, ObjectRecord* object, int flags) {
    if (flags == 0)
        ObjDestroy(object, 1, 1);
    else if (flags & ObjResultShownBit)
        ObjSetHidden(object, ObjHiddenByUser, 0); // keeps the hidden count right
}

ObjectRecord* ObjCreateBatch(int select, int hideSuperseded, int count, ObjBatchCreateFn create,
                             ObjBatchFailedFn failed, void* data, int typeNameCode) {
    if (count <= 0) return nullptr;
    auto* made = static_cast<BatchEntry*>(MemAlloc(sizeof(BatchEntry) * count, MemZero));
    auto* hidden = static_cast<ObjectRecord**>(MemAlloc(sizeof(ObjectRecord*) * count, MemZero));
    if (!made || !hidden) {
        MemFree(made);
        MemFree(hidden);
        return nullptr;
    }
    // A batch that fails leaves no trace, the labels its objects drew included.
    SketchRecord* sketch = CurrentSketch;
    LabelCounter counters[kLabelClassCount] = {};
    if (sketch) std::memcpy(counters, sketch->labelCounters, sizeof counters);
    int n = 0;
    for (; n < count; ++n) {
        int flags = 0;
        ObjectRecord* o = create(n, data, &flags);
        if (!o) break;
        made[n] = {o, flags};
        if (flags == 0) ObjUpdate(o, nullptr, 1);
    }
    auto failAll = [&](int upTo) {
        for (int i = upTo - 1; i >= 0; --i)
            failed(i, data, made[i].object, made[i].flags);
        if (sketch) std::memcpy(sketch->labelCounters, counters, sizeof counters);
    };
    ObjectRecord* result = nullptr;
    if (n < count) {
        failAll(n);
    } else {
        if (select) SelClear();
        int created = 0, shown = 0, hiddenCount = 0;
        for (int i = 0; i < n; ++i) {
            ObjectRecord* o = made[i].object;
            if (o->exists && o->hidden == ObjShown) {
                ObjInvalidate(o);
                if (select && KindSelectable(o->kind)) SelAdd(o);
            }
            if (made[i].flags == 0)
                ++created;
            else if (made[i].flags & ObjResultShownBit)
                ++shown;
            ObjectRecord* first = ObjParent(o, 0);
            if (hideSuperseded && first && first->hidden == ObjShown) {
                ObjSetHidden(first, ObjHiddenSuperseded, 0);
                hidden[hiddenCount++] = first;
            }
        }
        result = made[n - 1].object;
        if (typeNameCode != -999 && (created || shown)) {
            UndoNameSpec name{static_cast<int16_t>(created ? kUndoNameConstruct : kUndoNameShow),
                              static_cast<int16_t>(typeNameCode), 0, nullptr};
            int items = (created ? 1 : 0) + (shown ? 1 : 0) + (hiddenCount ? 1 : 0);
            uint32_t bytes = static_cast<uint32_t>(created + shown) * kUndoObjectBytes +
                             static_cast<uint32_t>(hiddenCount) * kUndoStatePairBytes;
            uint8_t* cursor = nullptr;
            UndoRecord* record = UndoBeginRecord(name, items, bytes, &cursor);
            if (!record) {
                SelClear();
                // The superseded parents were shown before the batch hid them.
                for (int i = hiddenCount - 1; i >= 0; --i)
                    ObjSetHidden(hidden[i], ObjShown, 0);
                failAll(n);
                result = nullptr;
            } else {
                auto put = [&](int type, int wanted, auto pick) {
                    if (!wanted) return;
                    UndoPutItemHeader(&cursor, type,
                                      static_cast<uint32_t>(wanted) * kUndoObjectBytes);
                    for (int i = 0; i < n; ++i) {
                        if (!pick(made[i])) continue;
                        std::memcpy(cursor, &made[i].object, sizeof(ObjectRecord*));
                        cursor += kUndoObjectBytes;
                    }
                };
                put(UndoItemCreated, created, [](const BatchEntry& e) { return e.flags == 0; });
                put(UndoItemShown, shown,
                    [](const BatchEntry& e) { return (e.flags & ObjResultShownBit) != 0; });
                // A hidden-state swap, not a "hidden" item: redo must hide them as superseded
                // again, not as hidden by the user (Show All Hidden would bring them back).
                if (hiddenCount) {
                    UndoPutItemHeader(&cursor, UndoItemStateSwap,
                                      static_cast<uint32_t>(hiddenCount) * kUndoStatePairBytes);
                    for (int i = 0; i < hiddenCount; ++i) {
                        std::memcpy(cursor, &hidden[i], sizeof(ObjectRecord*));
                        const int32_t before = ObjShown;
                        std::memcpy(cursor + kUndoObjectBytes, &before, sizeof before);
                        cursor += kUndoStatePairBytes;
                    }
                }
                UndoCommitRecord(record, 0);
            }
        }
    }
    MemFree(made);
    MemFree(hidden);
    return result;
}

// ---- recomputation -------------------------------------------------------------------------

void ObjUpdate(ObjectRecord* object, ShortRect* rect, int counted) {
    if (object->toolGiven != -1) return;
    if (counted) ++object->recomputeCount;
    int count = 0;
    ObjectRecord* const* parents = ObjParents(object, &count);
    if (ProdHas(object->production, ProdFlagAllParentsExist)) {
        object->exists = 1;
        for (int i = 0; i < count; ++i) {
            if (!parents[i]->exists) {
                object->exists = 0;
                break;
            }
        }
    } else {
        object->exists = 1;
    }
    if (object->exists) ProductionCompute(object->production, object, parents);
    if (counted && LabelIsShown(object) && KindOwnLabel(object, object->kind)) LabelLayout(object);
    if (rect) ObjBoundsAdd(rect, object);
}

void ObjRecompute(ObjectRecord* object) {
    ObjInvalidate(object);
    ObjUpdate(object, nullptr, 1);
    ObjInvalidate(object);
}

uint32_t ObjNewStamp() {
    SketchRecord* sketch = CurrentSketch;
    if (++sketch->visitStamp == 0) ++sketch->visitStamp; // 0 is the stamp of a new object
    return sketch->visitStamp;
}

namespace {
// An object that may join the chain, with what deciding it reads of its record, so that each
// record is fetched once while collecting. Kept between calls: a drag collects every frame.
struct Candidate {
    ObjectRecord* object;
    uint32_t order;
    PtrList children;
    PtrList parents;
    uint32_t start; // a start of a chain of them: joins whatever its parents
};
Candidate* gCandidates = nullptr;
// How far ahead records are asked for: a miss takes as long as examining a dozen or two.
constexpr int kCollectAhead = 16;
size_t gCandidateCapacity = 0;

bool CandidateRoom(size_t count) {
    if (count <= gCandidateCapacity) return true;
    size_t capacity = gCandidateCapacity ? gCandidateCapacity * 2 : 1024;
    while (capacity < count)
        capacity *= 2;
    void* block = gCandidates;
    // Without the reserves: when memory is short, the walk of the whole list serves instead.
    if (!block) {
        block = MemAlloc(capacity * sizeof(Candidate), MemNoReserve);
        if (!block) return false;
    } else if (!MemRealloc(&block, capacity * sizeof(Candidate), false)) {
        return false;
    }
    gCandidates = static_cast<Candidate*>(block);
    gCandidateCapacity = capacity;
    return true;
}

Candidate* gMerged = nullptr;
size_t gMergedCapacity = 0;

bool Earlier(const Candidate& a, const Candidate& b) { return a.order < b.order; }

// Puts candidates in list order. The search through the child lists finds them in runs already
// in that order (one a round, as a chain of midpoints gives all its segments, then all their
// midpoints): merging neighbouring runs costs a pass a halving of their number, where sorting
// would cost a pass a halving of all of them.
void SortByOrder(Candidate* begin, Candidate* end) {
    const size_t n = size_t(end - begin);
    if (std::is_sorted(begin, end, Earlier)) return;
    if (n > gMergedCapacity) {
        void* block = gMerged;
        if (!block ? !(block = MemAlloc(n * sizeof(Candidate), MemNoReserve))
                   : !MemRealloc(&block, n * sizeof(Candidate), false)) {
            std::sort(begin, end, Earlier);
            return;
        }
        gMerged = static_cast<Candidate*>(block);
        gMergedCapacity = n;
    }
    Candidate* from = begin;
    Candidate* to = gMerged;
    for (size_t runs = 0; runs != 1;) {
        runs = 0;
        for (size_t i = 0; i < n; ++runs) {
            size_t middle = i + 1;
            while (middle < n && Earlier(from[middle - 1], from[middle]))
                ++middle;
            size_t last = middle;
            while (last < n && (last == middle || Earlier(from[last - 1], from[last])))
                ++last;
            std::merge(from + i, from + middle, from + middle, from + last, to + i, Earlier);
            i = last;
        }
        std::swap(from, to);
    }
    if (from != begin) std::copy(from, from + n, begin);
}

Candidate CandidateOf(ObjectRecord* o, uint32_t start) {
    return {o, o->listOrder, o->children, o->parents, start};
}

void NumberObjectList(SketchRecord* sketch) {
    uint32_t rank = 0;
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
        o->listOrder = rank++;
    sketch->listOrderStale = false;
}

bool AnyParentStamped(const PtrPool* pool, PtrList parents, uint32_t stamp) {
    if (!parents || !pool) return false;
    int n = 0;
    void* const* items = PtrListItemsIn(pool, parents, &n);
    for (int i = 0; i < n; ++i)
        if (static_cast<const ObjectRecord*>(items[i])->visitStamp == stamp) return true;
    return false;
}

bool JoinsStamped(const PtrPool* pool, const ObjectRecord* o, uint32_t stamp) {
    return o->visitStamp == stamp || AnyParentStamped(pool, o->parents, stamp);
}

void Join(ObjectRecord* o, uint32_t stamp, ObjectRecord** head, ObjectRecord*& tail) {
    o->visitStamp = stamp;
    o->chain = nullptr;
    if (tail)
        tail->chain = o;
    else
        *head = o;
    tail = o;
}

// Appends to the chain ending at tail every object from `from` on, in list order, that is
// stamped or has a stamped parent, stamping it. Reads every record of the list.
int CollectByWalk(ObjectRecord* from, uint32_t stamp, ObjectRecord** head, ObjectRecord*& tail) {
    // The walk makes no allocation: the pool stays put, and its lists are read in place. Each
    // record's links and stamp are fetched while the one before is examined, which hides a
    // large sketch's misses.
    const PtrPool* pool = PtrPoolCurrent();
    int count = 0;
    for (ObjectRecord* o = from; o; o = o->next) {
        ObjPrefetchBytes(o->next, 0, offsetof(ObjectRecord, chain) + sizeof(ObjectRecord*));
        if (!JoinsStamped(pool, o, stamp)) continue;
        Join(o, stamp, head, tail);
        ++count;
    }
    return count;
}

// The same chain as CollectByWalk, from the objects reachable through the child lists alone: an
// object can join only through a parent that joined, and each parent lists its children. The
// objects of candidates[0, count) are stamped and have their children taken as candidates (those
// in the list and ranked above `above`); they are then taken in list order, as the walk takes
// them, so that a candidate before a parent of its own is left out as the walk leaves it out.
// False (nothing joined) when the scratch cannot grow.
bool CollectByChildren(size_t count, bool seedsJoin, int64_t above, uint32_t stamp,
                       ObjectRecord** head, ObjectRecord*& tail, int* joined) {
    const PtrPool* pool = PtrPoolCurrent();
    if (!pool) return false;
    const uint32_t candidate = ObjNewStamp();
    const size_t seeds = count;
    for (size_t i = 0; i < count; ++i) {
        if (!gCandidates[i].children) continue;
        int n = 0;
        void* const* children = PtrListItemsIn(pool, gCandidates[i].children, &n);
        if (!CandidateRoom(count + size_t(n))) return false;
        for (int k = 0; k < n; ++k) {
            auto* c = static_cast<ObjectRecord*>(children[k]);
            if (k + kCollectAhead < n) __builtin_prefetch(children[k + kCollectAhead]);
            if (c->visitStamp == stamp || c->visitStamp == candidate || !ObjInList(c)) continue;
            if (int64_t(c->listOrder) <= above) continue;
            c->visitStamp = candidate;
            gCandidates[count++] = CandidateOf(c, 0);
        }
    }
    // Seeds that join (the starts of a chain of them, those in the list) take their place among
    // the others.
    size_t first = seeds;
    for (size_t i = seeds; i-- > 0;)
        if (seedsJoin && ObjInList(gCandidates[i].object)) gCandidates[--first] = gCandidates[i];
    Candidate* begin = gCandidates + first;
    Candidate* end = gCandidates + count;
    SortByOrder(begin, end);
    int n = 0;
    for (const Candidate* c = begin; c != end; ++c) {
        if (end - c > kCollectAhead) {
            const Candidate& ahead = c[kCollectAhead];
            __builtin_prefetch(ahead.object, 1);
            if (ahead.parents)
                __builtin_prefetch(reinterpret_cast<const unsigned char*>(pool) + ahead.parents);
        }
        if (!c->start && !AnyParentStamped(pool, c->parents, stamp)) continue;
        Join(c->object, stamp, head, tail);
        ++n;
    }
    *joined = n;
    return true;
}
// Whether the objects after the start look to be mostly its dependants (a chain of midpoints
// from it), judged by its children and a sample of theirs: then one walk of the list reads fewer
// records than the search through the child lists, which reads each several times. Either way
// gives the same chain.
bool MostOfTheRestDepends(const ObjectRecord* start) {
    const PtrPool* pool = PtrPoolCurrent();
    const SketchRecord* sketch = CurrentSketch;
    if (!pool || !start->children || !sketch->lastObject) return false;
    const int64_t rest = int64_t(sketch->lastObject->listOrder) - start->listOrder;
    int n = 0;
    void* const* children = PtrListItemsIn(pool, start->children, &n);
    constexpr int kSample = 8;
    const int step = n > kSample ? n / kSample : 1;
    int sampled = 0, parents = 0;
    for (int i = 0; i < n && sampled < kSample; i += step, ++sampled)
        if (static_cast<const ObjectRecord*>(children[i])->children) ++parents;
    const int64_t expected = n + int64_t(n) * parents / (sampled ? sampled : 1);
    return expected * 4 > rest * 3;
}
} // namespace

int ObjCollectDependants(ObjectRecord** head, int single) {
    SketchRecord* sketch = CurrentSketch;
    ObjectRecord* start = *head;
    if (!start) return 0;
    if (sketch->listOrderStale) NumberObjectList(sketch);
    uint32_t stamp = ObjNewStamp();
    ObjectRecord* from;
    ObjectRecord* tail;
    int count;
    size_t seeds = 0;
    int64_t above = -1;
    bool scratch = true;
    if (single || !start->chain) {
        // The start heads the chain and is no candidate of its own.
        start->visitStamp = stamp;
        start->chain = nullptr;
        tail = start;
        count = 1;
        if (!ObjInList(start)) return 1;
        from = start->next;
        above = start->listOrder;
        scratch = !MostOfTheRestDepends(start) && CandidateRoom(1);
        if (scratch) gCandidates[seeds++] = CandidateOf(start, 0);
    } else {
        for (ObjectRecord* o = start; o; o = o->chain) {
            o->visitStamp = stamp;
            if (scratch && (scratch = CandidateRoom(seeds + 1)))
                gCandidates[seeds++] = CandidateOf(o, 1);
        }
        *head = nullptr;
        tail = nullptr;
        count = 0;
        from = sketch->firstObject;
    }
    int joined = 0;
    ObjectRecord* const startTail = tail;
    if (scratch && CollectByChildren(seeds, above < 0, above, stamp, head, tail, &joined)) {
        count += joined;
    } else {
        // Candidates stamped so far are no joined objects: the walk decides as before.
        tail = startTail;
        if (tail) tail->chain = nullptr;
        count += CollectByWalk(from, stamp, head, tail);
    }
    if (tail) tail->chain = nullptr;
    return count;
}

void ObjRecomputeChain(ObjectRecord* start, int viaChain, ObjectRecord* const* array) {
    // As ObjRecompute on each, the areas before and after gathered here and given to the sketch
    // once: a union does not depend on the order it is taken in.
    // The union is kept in plain integers: rectangles of 16-bit fields written and read back at
    // once stall the processor for every object.
    int left = kShortRectEmpty.left, top = kShortRectEmpty.top;
    int right = kShortRectEmpty.right, bottom = kShortRectEmpty.bottom;
    auto gather = [&](const ObjectRecord* o) {
        // The object's part of ObjBoundsAdd, taken when not empty.
        if (!o->exists || o->hidden != ObjShown) return;
        int l = o->bounds.left, t = o->bounds.top, r = o->bounds.right, b = o->bounds.bottom;
        ShortRect label;
        if (LabelRect(o, &label)) {
            l = std::min<int>(l, label.left);
            t = std::min<int>(t, label.top);
            r = std::max<int>(r, label.right);
            b = std::max<int>(b, label.bottom);
        }
        if (l >= r || t >= b) return;
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    };
    auto recompute = [&gather](ObjectRecord* o) {
        gather(o);
        ObjUpdate(o, nullptr, 1);
        gather(o);
    };
    if (viaChain) {
        ObjVisitAhead(
            start, [](const ObjectRecord* o) { return o->chain; }, recompute);
    } else if (array) {
        ObjVisitAheadAt(
            array, [](ObjectRecord* const* at) { return at + 1; },
            [](ObjectRecord* const* at) { return *at; }, recompute);
    }
    ShortRect invalid{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
    if (!ShortRectIsEmpty(invalid)) SketchInvalidateRect(&invalid);
}

void ObjListRecomputeEntry(const ObjListEntry* entry, ShortRect* collected, int boundsOnly) {
    ObjectRecord* o = entry->object;
    bool recompute = !(entry->flags & 0x4) || (entry->flags & 0x1);
    if (!recompute) {
        ObjBoundsAdd(collected, o);
        return;
    }
    if (!boundsOnly) ObjBoundsAdd(collected, o);
    ObjUpdate(o, collected, 1);
}

void ObjListRecompute(const ObjListEntry* entries, ShortRect* rect, int boundsOnly) {
    ShortRect collected = kShortRectEmpty;
    for (const ObjListEntry* e = entries; e->object; ++e)
        ObjListRecomputeEntry(e, &collected, boundsOnly);
    SketchInvalidateRect(&collected);
    if (rect) {
        SketchInvalidateRect(rect);
        *rect = collected;
    }
}

bool ObjHasShownValueUser(const ObjectRecord* object) {
    int n = 0;
    ObjectRecord* const* children = ObjChildren(object, &n);
    for (int i = 0; i < n; ++i) {
        const ObjectRecord* c = children[i];
        if (c->hidden == ObjShown) {
            if (ProdHas(c->production, ProdFlagShowsValues)) return true;
        } else if (ObjHasShownValueUser(c)) {
            return true;
        }
        // ObjHasShownValueUser may not be used across a pool allocation; none happens here.
        children = ObjChildren(object, &n);
    }
    return false;
}

bool ObjCanSkipCompute(const ObjectRecord* object) {
    if (object->hidden == ObjShown && SamplingLevel == 0) return false;
    if (SamplingLevel >= 2) return true;
    return !ObjHasShownValueUser(object);
}

uint32_t ObjStateSize(const ObjectRecord* object) {
    if (!(KindTable[object->kind].routines & KindSlotState)) return 0;
    StreamField f{};
    f.mode = FieldMeasure;
    f.source.form = FieldFormRecord;
    f.source.itemKind = FieldItemOffset;
    f.source.item = reinterpret_cast<uintptr_t>(object);
    f.destination.form = FieldFormNative;
    f.destination.length = -1;
    if (KindStateTransfer(&f, object->kind) || f.destination.length < 0) return 0;
    return static_cast<uint32_t>(f.destination.length);
}

// ---- destruction and visibility ------------------------------------------------------------

void ObjUnlinkFromParents(ObjectRecord* object) {
    BumpStructure();
    int n = ListCount(object->parents);
    for (int i = 0; i < n; ++i) {
        ObjectRecord* parent = ListItem(object->parents, i);
        if (!parent->children) continue;
        bool once = true;
        for (int k = 0; k < n && once; ++k)
            once = k == i || ListItem(object->parents, k) != parent;
        if (!once) {
            PtrListRemove(parent->children, object, false);
            continue;
        }
        // The object is in this child list once, and the newest children sit at its end:
        // searching backwards keeps deleting from a hub from costing its whole list each time.
        int count = 0;
        void** items = PtrListItemsCount(parent->children, &count);
        for (int k = count - 1; k >= 0; --k) {
            if (items[k] != object) continue;
            items[k] = items[count - 1];
            PtrListSetCount(parent->children, count - 1);
            break;
        }
    }
}

void ObjRemoveFromList(ObjectRecord* object) {
    SketchRecord* sketch = CurrentSketch;
    if (CoreHooksTable.stopMotionOf) CoreHooksTable.stopMotionOf(object);
    if (CoreHooksTable.forgetButton) CoreHooksTable.forgetButton(object);
    BumpStructure();
    if (ObjInList(object)) {
        if (object->prev)
            object->prev->next = object->next;
        else
            sketch->firstObject = object->next;
        if (object->next)
            object->next->prev = object->prev;
        else
            sketch->lastObject = object->prev;
        object->prev = object->next = ObjNoLink();
        ObjLayerRemove(object);
        if (object->hidden == ObjHiddenByUser) --sketch->hiddenCount;
    }
}

void ObjDestroy(ObjectRecord* object, int removeFromList, int freeLists) {
    LabelClear(object);
    // A destroyed object must not stay in the selection chain.
    if (ObjIsSelected(object)) SelRemove(object);
    ObjUnlinkFromParents(object);
    if (removeFromList) {
        ObjRemoveFromList(object);
    } else {
        if (CoreHooksTable.stopMotionOf) CoreHooksTable.stopMotionOf(object);
        if (CoreHooksTable.forgetButton) CoreHooksTable.forgetButton(object);
    }
    MarkObjectChanged(object, 0);
    if (KindTable[object->kind].routines & KindSlotDestroy) KindDestroy(object, object->kind);
    if (freeLists) {
        PtrListFree(&object->parents);
        PtrListFree(&object->children);
        PtrListFree(&object->params);
    }
    ObjFreeStyle(object);
    const size_t size = ObjBlockSize(object->kind);
    object->~ObjectRecord();
    ObjBlockFree(object, size);
}

void ObjSetHidden(ObjectRecord* object, int32_t state, int recordUndo) {
    SketchRecord* sketch = CurrentSketch;
    if (!ObjInList(object)) {
        object->hidden = state;
        return;
    }
    if (CurrentIsFront) CmdGroupInvalidate(kCmdGroupObjects);
    ObjInvalidate(object);
    int32_t old = object->hidden;
    object->hidden = state;
    // The count follows the objects hidden by the user exactly, whatever the transition.
    if (old == ObjHiddenByUser && state != ObjHiddenByUser) --sketch->hiddenCount;
    if (state == ObjHiddenByUser && old != ObjHiddenByUser) ++sketch->hiddenCount;
    if (state == ObjShown) {
        ObjUpdate(object, nullptr, 0);
        if (LabelIsShown(object) && KindOwnLabel(object, object->kind)) {
            LabelLayout(object);
            ShortRect r;
            if (LabelRect(object, &r)) SketchInvalidateRect(&r);
        }
    }
    ObjInvalidate(object);
    if (recordUndo) {
        UndoNameSpec name{static_cast<int16_t>(state == ObjShown ? kUndoNameShow : kUndoNameHide),
                          static_cast<int16_t>(object->type * 2 - 2), 0, nullptr};
        uint8_t* cursor = nullptr;
        UndoRecord* record = UndoBeginRecord(name, 1, kUndoObjectBytes, &cursor);
        if (record) {
            ObjectRecord* one[1] = {object};
            UndoPutObjectArray(&cursor, 1, one, state == ObjShown ? UndoItemShown : UndoItemHidden);
            UndoCommitRecord(record, 0);
        }
    }
    if (CoreHooksTable.syncButtonCaptions) CoreHooksTable.syncButtonCaptions(object);
}

void ObjSetHiddenIfChanged(ObjectRecord* object, int32_t state, int recordUndo) {
    if (object->hidden != state) ObjSetHidden(object, state, recordUndo);
}

// ---- bounds and placement ------------------------------------------------------------------

void ObjBoundsAdd(ShortRect* rect, const ObjectRecord* object) {
    if (!object->exists || object->hidden != ObjShown) return;
    ShortRectUnion(object->bounds, *rect);
    ShortRect label;
    if (LabelRect(object, &label)) ShortRectUnion(label, *rect);
}

void ObjInvalidate(const ObjectRecord* object) {
    ShortRect r = kShortRectEmpty;
    ObjBoundsAdd(&r, object);
    if (!ShortRectIsEmpty(r)) SketchInvalidateRect(&r);
}

namespace {
struct PlacementRow {
    int x, y, gap, width, height;
};
constexpr PlacementRow kPlacement[2] = {{10, 5, 1, 60, 15}, {10, 5, 3, 50, 15}};

bool PlaceTry(ShortPoint* point, int cls, const ShortRect& visible) {
    const PlacementRow& row = kPlacement[cls];
    int x = point->x, y = point->y;
    int column = (visible.right - visible.left) / 5;
    if (column < 1) column = 1;
    for (int guard = 0; guard < 100000; ++guard) {
        if (y + row.height > visible.bottom) {
            x += column;
            y = row.y + visible.top;
            if (x + row.width > visible.right) return false;
            continue;
        }
        ShortRect candidate = {static_cast<int16_t>(x), static_cast<int16_t>(y),
                               static_cast<int16_t>(x + row.width),
                               static_cast<int16_t>(y + row.height)};
        const ObjectRecord* blocker = nullptr;
        for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next) {
            if (o->hidden != ObjShown || KindTable[o->kind].placement == PlacementNone) continue;
            if (ShortRectOverlaps(o->bounds, candidate)) {
                blocker = o;
                break;
            }
        }
        if (!blocker) {
            point->x = static_cast<int16_t>(x);
            point->y = static_cast<int16_t>(y);
            return true;
        }
        x = x > blocker->bounds.left ? x : blocker->bounds.left;
        y = blocker->bounds.bottom + row.gap;
    }
    return false;
}
} // namespace

bool ObjPlaceClear(ShortPoint* point, int kind) {
    int cls = KindIsValid(kind) ? KindTable[kind].placement : PlacementNone;
    if (cls != PlacementText && cls != PlacementButton) return false;
    const PlacementRow& row = kPlacement[cls];
    point->x = static_cast<int16_t>(row.x);
    point->y = static_cast<int16_t>(row.y);
    SketchRecord* sketch = CurrentSketch;
    if (!PortUpdateVisibleRect(sketch)) return true;
    const ShortRect visible = sketch->visibleRect;
    for (ObjectRecord* o = sketch->lastObject; o; o = o->prev) {
        if (o->hidden != ObjShown || KindTable[o->kind].placement != cls) continue;
        if (!ShortRectOverlaps(o->bounds, visible)) continue;
        ShortPoint below = {o->bounds.left, static_cast<int16_t>(o->bounds.bottom + row.gap)};
        if (PlaceTry(&below, cls, visible)) {
            *point = below;
            return true;
        }
        break;
    }
    ShortPoint start = {static_cast<int16_t>(row.x + visible.left),
                        static_cast<int16_t>(row.y + visible.top)};
    ShortPoint tried = start;
    *point = PlaceTry(&tried, cls, visible) ? tried : start;
    return true;
}

bool ObjIsIntersectable(const ObjectRecord* object) {
    return KindIntersectableTest(object, object->kind);
}

int ObjGivenType(const ObjectRecord* object) {
    SketchRecord* sketch = CurrentSketch;
    if (object->toolGiven != -1 && sketch && sketch->toolPairs &&
        object->toolGiven < sketch->toolPairCount)
        return sketch->toolPairs[object->toolGiven].type;
    return object->type;
}

// ---- walks ---------------------------------------------------------------------------------

namespace {
void Walk(bool up, int includeSelf, ObjectRecord* object, ObjWalkFn callback, void* data) {
    if (includeSelf) {
        if (!callback(object, data)) return;
    }
    int n = 0;
    if (up)
        ObjParents(object, &n);
    else
        ObjChildren(object, &n);
    if (!includeSelf) {
        // The walk starts at each parent (child) in list order.
        for (int i = 0; i < n; ++i) {
            PtrList list = up ? object->parents : object->children;
            Walk(up, 1, ListItem(list, i), callback, data);
        }
        return;
    }
    for (int i = n - 1; i >= 0; --i) {
        PtrList list = up ? object->parents : object->children;
        if (i >= ListCount(list)) continue;
        Walk(up, 1, ListItem(list, i), callback, data);
    }
}
} // namespace

void WalkAncestors(int includeSelf, ObjectRecord* object, ObjWalkFn callback, void* data) {
    Walk(true, includeSelf, object, callback, data);
}

void WalkDescendants(int includeSelf, ObjectRecord* object, ObjWalkFn callback, void* data) {
    Walk(false, includeSelf, object, callback, data);
}

int ObjStampOnce(ObjectRecord* object, uint32_t stamp) {
    if (object->visitStamp == stamp) return 0;
    object->visitStamp = stamp;
    return 1;
}

void ObjReverseChain(ObjectRecord** head) {
    ObjectRecord* reversed = nullptr;
    for (ObjectRecord* o = *head; o;) {
        ObjectRecord* next = o->chain;
        o->chain = reversed;
        reversed = o;
        o = next;
    }
    *head = reversed;
}
