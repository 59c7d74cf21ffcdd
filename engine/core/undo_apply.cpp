// Applying undo items to the sketch: detaching and restoring objects, hiding and showing,
// state swaps, moved-object groups and the selection items; the items of other modules go
// through their registered appliers.
#include "engine/core/core_hooks.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/stream_field.h"
#include "engine/core/undo.h"

#include <cstring>

namespace {

template <typename T> T Read(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}
template <typename T> void Write(uint8_t* at, T value) { std::memcpy(at, &value, sizeof(T)); }

ObjectRecord* ObjectAt(const uint8_t* data, uint32_t i) {
    return Read<ObjectRecord*>(data + static_cast<size_t>(i) * kUndoObjectBytes);
}

UndoItem ItemAt(uint8_t* header) {
    uint32_t word = Read<uint32_t>(header);
    return {static_cast<int>(word >> 24), word & 0xFFFFFF, header + 4};
}

bool Shown(const ObjectRecord* o) { return o->exists && o->hidden == ObjShown; }

// Selection that undo offers back: shown, existing objects of selectable kinds.
void SelectIfShown(ObjectRecord* o) {
    if (Shown(o) && ObjInList(o) && KindSelectable(o->kind)) SelAdd(o);
}

// Relinks a detached object into its parents' child lists, keeping its own parent list; on
// failure the links made so far are taken out again.
bool RelinkParents(ObjectRecord* object) {
    int n = 0;
    ObjParents(object, &n);
    for (int i = 0; i < n; ++i) {
        ObjectRecord* parent = ObjParent(object, i);
        if (PtrListAppend(&parent->children, object)) continue;
        for (int k = i - 1; k >= 0; --k) {
            ObjectRecord* linked = ObjParent(object, k);
            if (linked->children) PtrListRemove(linked->children, object, false);
        }
        return false;
    }
    return true;
}

// A list item's objects in an order whose detaching never meets a child still linked:
// dependants first. Writers that list parents first are put right in the record itself, so
// that restoring (last listed first) keeps construction order.
void OrderDependantsFirst(uint8_t* data, uint32_t count) {
    if (count < 2) return;
    const uint32_t listed = ObjNewStamp();
    uint32_t distinct = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ObjectRecord* o = ObjectAt(data, i);
        if (o->visitStamp != listed && ObjInList(o)) ++distinct;
        o->visitStamp = listed;
    }
    // Only a list of distinct objects of the sketch can be rewritten from the object list.
    if (distinct != count) return;
    const uint32_t passed = ObjNewStamp();
    bool ordered = true;
    for (uint32_t i = 0; i < count && ordered; ++i) {
        ObjectRecord* o = ObjectAt(data, i);
        o->visitStamp = passed;
        int n = 0;
        ObjectRecord* const* children = ObjChildren(o, &n);
        for (int c = 0; c < n; ++c)
            if (children[c]->visitStamp == listed) ordered = false;
    }
    if (ordered) return;
    // Construction order is the object list's: the listed objects from the last back.
    uint32_t at = 0;
    for (ObjectRecord* o = CurrentSketch->lastObject; o && at < count; o = o->prev) {
        if (o->visitStamp != listed && o->visitStamp != passed) continue;
        o->visitStamp = 0;
        Write(data + static_cast<size_t>(at++) * kUndoObjectBytes, o);
    }
}

void DetachList(uint8_t* data, uint32_t length, int reason) {
    const uint32_t count = length / kUndoObjectBytes;
    OrderDependantsFirst(data, count);
    for (uint32_t i = 0; i < count; ++i) {
        ObjectRecord* o = ObjectAt(data, i);
        if (ObjInList(o)) UndoDetachObject(o, reason);
    }
}

// Restores the listed objects, last listed first; on failure the ones restored go again.
int RestoreList(uint8_t* data, uint32_t length, int reason) {
    const uint32_t count = length / kUndoObjectBytes;
    for (uint32_t i = count; i-- > 0;) {
        ObjectRecord* o = ObjectAt(data, i);
        if (ObjInList(o)) continue;
        if (UndoRestoreObject(o) == 0) continue;
        for (uint32_t k = i + 1; k < count; ++k) {
            ObjectRecord* back = ObjectAt(data, k);
            if (ObjInList(back)) UndoDetachObject(back, reason);
        }
        return 100;
    }
    for (uint32_t i = count; i-- > 0;) {
        ObjectRecord* o = ObjectAt(data, i);
        if (o->kind != KindCoordSystem) SelectIfShown(o);
    }
    return 0;
}

void SelectParentsOf(const uint8_t* data, uint32_t length) {
    const uint32_t count = length / kUndoObjectBytes;
    for (uint32_t i = 0; i < count; ++i) {
        ObjectRecord* o = ObjectAt(data, i);
        int n = 0;
        ObjParents(o, &n);
        for (int p = 0; p < n; ++p) {
            ObjectRecord* parent = ObjParent(o, p);
            if (parent->kind != KindCoordSystem) SelectIfShown(parent);
        }
    }
}

void SetHiddenList(const uint8_t* data, uint32_t length, int32_t state, bool select) {
    const uint32_t count = length / kUndoObjectBytes;
    for (uint32_t i = 0; i < count; ++i) {
        ObjectRecord* o = ObjectAt(data, i);
        ObjSetHidden(o, state, 0);
        if (select && o->exists) SelectIfShown(o);
    }
}

void SelectList(const uint8_t* data, uint32_t length) {
    const uint32_t count = length / kUndoObjectBytes;
    for (uint32_t i = 0; i < count; ++i) {
        ObjectRecord* o = ObjectAt(data, i);
        if (ObjInList(o)) SelectIfShown(o);
    }
}

// Exchanges a parameter-block item's words with the first words of the object's block.
void SwapParamBlock(const UndoItem& item) {
    if (item.length < kUndoObjectBytes) return;
    ObjectRecord* o = Read<ObjectRecord*>(item.data);
    if (CoreHooksTable.stopMotionOf) CoreHooksTable.stopMotionOf(o);
    int bytes = 0;
    ObjParamBytes(o, &bytes);
    uint32_t n = (item.length - kUndoObjectBytes) / 4 * 4;
    if (n > static_cast<uint32_t>(bytes)) n = static_cast<uint32_t>(bytes);
    if (!n) return;
    auto* block = reinterpret_cast<uint8_t*>(PtrListItems(o->params));
    uint8_t* saved = item.data + kUndoObjectBytes;
    for (uint32_t i = 0; i < n; i += 4) {
        uint32_t a = Read<uint32_t>(block + i), b = Read<uint32_t>(saved + i);
        Write(block + i, b);
        Write(saved + i, a);
    }
}

void SwapParamValues(const UndoItem& item) {
    const CoreHooks& h = CoreHooksTable;
    for (uint32_t at = 0; at + kUndoParamEntryBytes <= item.length; at += kUndoParamEntryBytes) {
        ObjectRecord* o = Read<ObjectRecord*>(item.data + at);
        if (!o) break;
        if (!h.paramIsParameter || !h.paramIsParameter(o) || !h.paramGetValue || !h.paramSetValue)
            continue;
        double current = h.paramGetValue(o);
        if (CoreHooksTable.stopMotionOf) CoreHooksTable.stopMotionOf(o);
        h.paramSetValue(o, Read<double>(item.data + at + kUndoObjectBytes));
        Write(item.data + at + kUndoObjectBytes, current);
        ObjRecompute(o);
    }
}

// Takes the object out of its parents' child lists. Deleting takes a parent's first child, and
// steps detach in reverse construction order, i.e. from the end of the lists: looking there
// first keeps a parent with many children from costing more per object.
void UnlinkFromParentsNewestFirst(ObjectRecord* object) {
    ++CurrentSketch->structureCount;
    int n = 0;
    ObjParents(object, &n);
    for (int i = 0; i < n; ++i) {
        ObjectRecord* parent = ObjParent(object, i);
        int count = 0;
        void** children = parent->children ? PtrListItemsCount(parent->children, &count) : nullptr;
        int k = count > 0 && children[0] == object ? 0 : count - 1;
        while (k >= 0 && children[k] != object)
            --k;
        if (k < 0) continue;
        children[k] = children[count - 1];
        PtrListSetCount(parent->children, count - 1);
    }
}

void RefreshLabelTexts(ObjectRecord* object) {
    const TextKindInterface* text = KindTextInterfaceOf(object->kind);
    if (text && text->dependsOnLabels && text->refresh &&
        (text->dependsOnLabels(object, 1) || text->dependsOnLabels(object, 2)))
        text->refresh(object);
}

} // namespace

// ---- detached objects -----------------------------------------------------------------------

namespace {
void DetachFromSketch(ObjectRecord* object, int reason) {
    if (ObjIsSelected(object)) SelRemove(object);
    ObjInvalidate(object);
    UnlinkFromParentsNewestFirst(object);
    ObjectRecord* after = object->prev;
    ObjRemoveFromList(object);
    // While the object is out of the sketch its second ring link holds where it goes back.
    object->ringNext = after;
    MarkObjectChanged(object, reason);
}

void DestroyDetached(ObjectRecord* object) {
    PtrListFree(&object->parents);
    ObjDestroy(object, 1, 1);
}

// Destroys every object still linked below the object, deepest first, keeping the path down
// on a stack of its own rather than on the call stack.
void DestroyLinkedDescendants(ObjectRecord* object) {
    ObjectRecord* local[64];
    ObjectRecord** path = local;
    int capacity = 64;
    int depth = 0;
    for (ObjectRecord* o = object;;) {
        int n = 0;
        ObjectRecord* const* children = ObjChildren(o, &n);
        if (n > 0) {
            ObjectRecord* child = children[0];
            if (depth == capacity) {
                auto* grown =
                    static_cast<ObjectRecord**>(MemAlloc(sizeof(ObjectRecord*) * capacity * 2, 0));
                if (!grown) {
                    // Out of memory: this child's subtree goes by recursion instead.
                    UndoDetachObject(child, UndoDetachDelete);
                    DestroyDetached(child);
                    continue;
                }
                std::memcpy(grown, path, sizeof(ObjectRecord*) * capacity);
                if (path != local) MemFree(path);
                path = grown;
                capacity *= 2;
            }
            path[depth++] = o;
            o = child;
            continue;
        }
        if (o == object) break;
        DetachFromSketch(o, UndoDetachDelete);
        DestroyDetached(o);
        o = path[--depth];
    }
    if (path != local) MemFree(path);
}
} // namespace

void UndoDetachObject(ObjectRecord* object, int reason) {
    DestroyLinkedDescendants(object);
    DetachFromSketch(object, reason);
}

int UndoRestoreObject(ObjectRecord* object) {
    ObjectRecord* after = object->ringNext;
    if (after && !ObjInList(after)) after = ObjNoLink(); // its place is gone: at the end
    // Linking is the only part that can fail, so it goes first and nothing else is touched then.
    if (!RelinkParents(object)) return 100;
    object->ringPrev = object->ringNext = ObjNoLink();
    object->visitStamp = 0;
    ObjAddToDocument(object, after);
    RefreshLabelTexts(object);
    int level = object->label.level;
    if (level == LabelLevelFromParents || level == LabelLevelComposed) {
        object->label.level = 0;
        ObjNameWithLabel(object, 0, level, nullptr, 0, false);
    }
    ObjInvalidate(object);
    return 0;
}

namespace {
// One object being collected: step 0 while its children go first, then the steps of its
// production's parent-deletion rule.
struct CollectFrame {
    ObjectRecord* object;
    int step;
};

// The parent that step (from 1) of the rule takes along, or null when the rule is done. A
// parent out of the sketch or, where the rule says so, with children left is passed over.
ObjectRecord* RuleParent(ObjectRecord* object, int step, bool* done) {
    const int rule =
        ProductionIsValid(object->production) ? ProductionDeleteRule(object->production) : 0;
    int index = -1;
    bool whenChildless = true;
    int n = 0;
    ObjParents(object, &n);
    switch (rule) {
    case 1:
        index = step - 1 < n ? step - 1 : -1;
        whenChildless = false;
        break;
    case 2:
        index = step == 1 ? 0 : -1;
        break;
    case 3:
        index = step == 1 ? 1 : -1;
        break;
    case 4:
        index = step == 1 ? 0 : step == 2 ? 1 : -1;
        whenChildless = step == 1;
        break;
    default:
        break;
    }
    *done = index < 0;
    ObjectRecord* parent = index >= 0 ? ObjParent(object, index) : nullptr;
    if (!parent || !ObjInList(parent)) return nullptr;
    int count = 0;
    ObjChildren(parent, &count);
    return whenChildless && count > 0 ? nullptr : parent;
}
} // namespace

void DeleteCollect(ObjectRecord* object, ObjectRecord** head, ObjectRecord** tail) {
    // Depth-first without recursion: a long chain of dependants must not exhaust the stack.
    CollectFrame local[64];
    CollectFrame* frames = local;
    int capacity = 64;
    int depth = 0;
    auto push = [&](ObjectRecord* o) {
        if (depth == capacity) {
            auto* grown =
                static_cast<CollectFrame*>(MemAlloc(sizeof(CollectFrame) * capacity * 2, 0));
            if (!grown) {
                // Out of memory: the rest of this object's collection recurses instead.
                DeleteCollect(o, head, tail);
                return;
            }
            std::memcpy(grown, frames, sizeof(CollectFrame) * capacity);
            if (frames != local) MemFree(frames);
            frames = grown;
            capacity *= 2;
        }
        frames[depth++] = {o, 0};
    };
    push(object);
    while (depth > 0) {
        CollectFrame& f = frames[depth - 1];
        ObjectRecord* o = f.object;
        if (f.step == 0) {
            int n = 0;
            ObjectRecord* const* children = ObjChildren(o, &n);
            if (n > 0) {
                ObjectRecord* child = children[0];
                // A child that is linked but already out of the sketch would come back forever.
                if (!ObjInList(child))
                    PtrListRemove(o->children, child, false);
                else
                    push(child);
                continue;
            }
            if (!ObjInList(o)) {
                --depth;
                continue;
            }
            UndoDetachObject(o, UndoDetachDelete);
            o->chain = nullptr;
            if (*head)
                (*tail)->chain = o;
            else
                *head = o;
            *tail = o;
        }
        bool done = false;
        ObjectRecord* parent = RuleParent(o, ++f.step, &done);
        if (done)
            --depth;
        else if (parent)
            push(parent);
    }
    if (frames != local) MemFree(frames);
}

int ObjRecomputeDependants(ObjectRecord* chain) {
    if (!chain) return 1;
    // One walk in construction order: an object joins when a parent is stamped. The changed
    // objects themselves are not recomputed.
    const uint32_t changed = ObjNewStamp();
    for (ObjectRecord* o = chain; o; o = o->chain)
        o->visitStamp = changed;
    const uint32_t dependant = ObjNewStamp();
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next) {
        if (o->visitStamp == changed) continue;
        int n = 0;
        ObjectRecord* const* parents = ObjParents(o, &n);
        bool joins = false;
        for (int i = 0; i < n && !joins; ++i)
            joins = parents[i]->visitStamp == changed || parents[i]->visitStamp == dependant;
        if (!joins) continue;
        o->visitStamp = dependant;
        ObjRecompute(o);
    }
    return 1;
}

// ---- items ----------------------------------------------------------------------------------

void UndoSwapObjectState(uint8_t* data, uint32_t length, int select) {
    for (uint32_t at = 0; at + kUndoStatePairBytes <= length; at += kUndoStatePairBytes) {
        ObjectRecord* o = Read<ObjectRecord*>(data + at);
        int32_t saved = Read<int32_t>(data + at + kUndoObjectBytes);
        if (saved != o->hidden) {
            Write(data + at + kUndoObjectBytes, o->hidden);
            ObjSetHidden(o, saved, 0);
        }
        if (select && o->exists) SelectIfShown(o);
    }
}

int UndoApplyMoved(uint32_t length, uint8_t* data) {
    uint8_t* at = data + length;
    UndoItem states = ItemAt(at);
    if (states.type != UndoItemMovedStates)
        states = {UndoItemMovedStates, 0, nullptr};
    else
        at += 4 + states.length;
    for (UndoItem item = ItemAt(at); item.type == UndoItemParamBlock; item = ItemAt(at)) {
        SwapParamBlock(item);
        at += 4 + item.length;
    }
    if (UndoItem item = ItemAt(at); item.type == UndoItemParamValues) SwapParamValues(item);

    StreamField field{};
    field.mode = FieldSwap;
    field.advance = 1;
    field.source.form = FieldFormNative;
    field.source.cursor = states.data;
    field.destination.form = FieldFormRecord;
    field.destination.itemKind = FieldItemOffset;
    uint8_t* end = states.data ? states.data + states.length : nullptr;
    ObjectRecord* changed = nullptr;
    const uint32_t count = length / kUndoObjectBytes;
    for (uint32_t i = 0; i < count; ++i) {
        ObjectRecord* o = ObjectAt(data, i);
        if (CoreHooksTable.stopMotionOf) CoreHooksTable.stopMotionOf(o);
        ObjInvalidate(o);
        uint32_t size = ObjStateSize(o);
        if (size && field.source.cursor && field.source.cursor + size <= end) {
            field.destination.item = reinterpret_cast<uintptr_t>(o);
            KindStateTransfer(&field, o->kind);
        }
        if (ProductionIsValid(o->production) &&
            (ProductionTable[o->production].flags & ProdFlagDraggable) && o->kind == KindPoint) {
            if (CoreHooksTable.replacePoint) CoreHooksTable.replacePoint(o);
        }
        int textClass = KindTable[o->kind].textClass;
        if (textClass >= TextClassCaption && textClass <= TextClassTable) ObjRelayoutText(o, 0);
        ObjInvalidate(o);
        o->chain = changed;
        changed = o;
    }
    return ObjRecomputeDependants(changed) ? 0 : 100;
}

int UndoApplyItem(int undo, int type, uint32_t length, uint8_t* data) {
    switch (type) {
    case UndoItemCreated:
        if (!undo) return RestoreList(data, length, UndoDetachUndo);
        DetachList(data, length, UndoDetachUndo);
        SelectParentsOf(data, length);
        return 0;
    case UndoItemDeleted:
        if (undo) return RestoreList(data, length, UndoDetachDelete);
        DetachList(data, length, UndoDetachDelete);
        return 0;
    case UndoItemStateSwap:
        UndoSwapObjectState(data, length, undo);
        return 0;
    case UndoItemStateSwapRedo:
        UndoSwapObjectState(data, length, !undo);
        return 0;
    case UndoItemHidden:
        SetHiddenList(data, length, undo ? ObjShown : ObjHiddenByUser, undo);
        return 0;
    case UndoItemShown:
        SetHiddenList(data, length, undo ? ObjHiddenByUser : ObjShown, !undo);
        return 0;
    case UndoItemStateRestore:
    case UndoItemMovedObjects:
        return UndoApplyMoved(length, data);
    case UndoItemSelection:
        SelectList(data, length);
        return 0;
    case UndoItemSelectionReplace:
        if (undo) {
            SelClear();
            SelectList(data, length);
        }
        return 0;
    default:
        break;
    }
    if (type <= 0 || type >= kUndoItemTypeCount) return 0;
    const UndoItemDef& def = UndoItemTable[type];
    if (def.builtIn || !def.fn.apply) return 0;
    UndoItem item{type, length, data};
    return def.fn.apply(undo, item, ItemAt(data + length));
}
