/*
 * Swaps the definitions (parents, tokens, code and type) of calculations, functions and
 * derivatives, as one undoable item. FunctionEditApply packs one EditEntry per object into an undo
 * record, and ApplyEntries exchanges each entry with its object. Afterwards the entry holds the
 * former definition, so applying the same item again takes the change back. A function's
 * derivatives travel with it as approximate definitions, and DerivativeRebuildList then puts exact
 * ones in place through RebuildApply. Three file-level flags carry state between these steps, so
 * an edit must run to its end before another begins. CalcEditRegister connects the undo item and
 * the derivative hook to this code.
 */
#include "engine/objects/calc_edit.h"

#include "engine/core/alert.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/objects/calc.h"
#include "engine/objects/construction_order.h"
#include "engine/objects/deriv.h"
#include "engine/objects/locus.h"
#include "engine/objects/text_kinds.h"

#include <cstring>
#include <vector>

namespace {

// One definition held by the item: what applying it swaps in.
struct EditEntry {
    ObjectRecord* object;
    // Owned by the entry and released with MemFree. After a swap it holds a copy of the parents
    // that the object had before.
    ObjectRecord** parents; // engine memory, or none
    int32_t parentCount;
    ExprTokenString expression;
    ExprCode code;
    // Wider than the object's own type field, into which SwapAll narrows it to 16 bits.
    int32_t type;
};

constexpr int kUndoNameEdit = 16;
constexpr int kUndoNameConstruct = 1;

// True only around the commit in FunctionEditApply and cleared by the first apply that succeeds,
// so a later undo or redo of the same item raises no units alert.
bool gEditInProgress = false;
// Collects over all entries of one edit whether some dependant's units were affected, so that at
// most one alert appears.
bool gDimensionChanged = false;
// While an edit rebuilds its derivatives, their exact definitions replace the approximate ones
// in place: the edit's record already holds what they were before.
bool gRebuildInPlace = false;

template <typename T> T Read(const uint8_t* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// An item's data is a 32-bit count followed by that many entry pointers. With 8-byte pointers,
// three entries need 4 + 24 = 28 bytes; a count that is not positive or does not fit into the
// length gives 0, which callers treat as an empty item.
int EntryCount(const uint8_t* data, uint32_t length) {
    if (length < 4) return 0;
    const int n = Read<int32_t>(data);
    return n > 0 && uint32_t(n) * sizeof(void*) + 4 <= length ? n : 0;
}
// The pointers begin at offset 4, which need not suit a pointer's alignment, so they are copied
// out by Read and not dereferenced in place.
EditEntry* EntryAt(const uint8_t* data, int i) {
    return Read<EditEntry*>(data + 4 + size_t(i) * sizeof(void*));
}

// Frees whichever definition the entry holds at the moment, the new one before a swap or the old
// one after it. The object itself is only referred to and stays.
void FreeEntry(EditEntry* e) {
    if (!e) return;
    MemFree(e->parents);
    MemFree(e->expression.tokens);
    ExprCodeFree(&e->code);
    MemFree(e);
}

bool IsDerivative(const ObjectRecord* o) { return TypeIsA(o->type, TypeAnyDerivative); }

// What swapping one entry needs, made before anything changes.
struct Prepared {
    ObjectRecord** old = nullptr; // the object's parents now: they go into the entry
    int oldCount = 0;
    PtrList list = 0; // the entry's parents, for the object
    PtrList kept = 0; // the object's own list while the swap may still be taken back
};

// On failure, p may be half filled; SwapAll's release frees what was already made. Nothing in the
// sketch is touched here.
bool Prepare(EditEntry* e, Prepared* p) {
    ObjectRecord* const* current = ObjParents(e->object, &p->oldCount);
    if (p->oldCount > 0) {
        p->old =
            static_cast<ObjectRecord**>(MemAlloc(sizeof(ObjectRecord*) * size_t(p->oldCount), 0));
        if (!p->old) return false;
        std::memcpy(p->old, current, sizeof(ObjectRecord*) * size_t(p->oldCount));
    }
    if (e->parentCount > 0) {
        if (!PtrListNew(e->parentCount, e->parentCount, &p->list)) return false;
        std::memcpy(PtrListItems(p->list), e->parents, sizeof(void*) * size_t(e->parentCount));
    }
    return true;
}

// Undoes an unlink: gives the object its own list again and enters it in each parent's list of
// children.
void LinkBack(ObjectRecord* o, PtrList kept) {
    o->parents = kept;
    int n = 0;
    void** items = kept ? PtrListItemsCount(kept, &n) : nullptr;
    // The object was just taken out of these lists, so there is room for it again.
    for (int i = 0; i < n; ++i)
        PtrListAppend(&static_cast<ObjectRecord*>(items[i])->children, o);
}

// Links every entry's object to the entry's parents, or none of them: false (nothing changed)
// when memory runs out for any.
bool SwapAll(const std::vector<EditEntry*>& entries) {
    // Three passes: allocate everything, relink every object, then exchange the definitions. Only
    // the first two can fail, and both can still be taken back.
    std::vector<Prepared> prepared(entries.size());
    auto release = [&] {
        for (Prepared& p : prepared) {
            MemFree(p.old);
            PtrListFree(&p.list);
        }
    };
    for (size_t i = 0; i < entries.size(); ++i)
        if (!Prepare(entries[i], &prepared[i])) {
            release();
            return false;
        }
    for (size_t i = 0; i < entries.size(); ++i) {
        ObjectRecord* o = entries[i]->object;
        Prepared& p = prepared[i];
        ObjInvalidate(o);
        ObjUnlinkFromParents(o);
        // Unlinking removes the object from its parents' lists of children but leaves its own list
        // standing. That list is set aside here, since a rollback needs it.
        p.kept = o->parents;
        o->parents = 0;
        const PtrList list = p.list;
        p.list = 0; // linking takes it in every outcome
        if (ObjLinkToParents(o, list)) continue;
        LinkBack(o, p.kept);
        // Entries linked before the failing one are restored in the opposite order. If entry 2
        // fails, entry 2 is linked back first, then 1 and 0. Each loses its new list before it
        // gets the kept one.
        for (size_t k = i; k-- > 0;) {
            ObjectRecord* back = entries[k]->object;
            ObjUnlinkFromParents(back);
            PtrListFree(&back->parents);
            LinkBack(back, prepared[k].kept);
        }
        release();
        return false;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        EditEntry* e = entries[i];
        ObjectRecord* o = e->object;
        Prepared& p = prepared[i];
        // Every link has succeeded by now, so the old lists are no longer needed for a rollback.
        PtrListFree(&p.kept);
        MemFree(e->parents);
        // The copy of the old parents moves into the entry. Clearing p.old below leaves the entry
        // as its only owner.
        e->parents = p.old;
        e->parentCount = p.oldCount;
        p.old = nullptr;
        CalcSwapDefinition(o, &e->expression, &e->code);
        const int32_t type = e->type;
        e->type = o->type;
        o->type = int16_t(type);
        // Tested against the type just swapped in. Derivatives keep their production; for other
        // objects it follows from the new definition: independent without parents, otherwise
        // calculation or function by the expression's kind.
        if (!IsDerivative(o)) {
            if (!o->parents)
                o->production = ProdIndependent;
            else
                o->production = CalcDataOf(o)->expression.kind == ExprKindCalculation
                                    ? ProdCalculation
                                    : ProdFunction;
        }
    }
    return true;
}

void MarkAffected() {
    if (gEditInProgress) gDimensionChanged = true;
}

// After the swap: types, texts and caches of the objects, then their dependants.
void AfterSwap(const std::vector<EditEntry*>& entries, const std::vector<ExprDims>& before,
               const std::vector<int>& kinds, bool select) {
    // An object may now depend on something that was constructed after it, so the order is mended
    // before the recomputing below, which relies on it.
    for (EditEntry* e : entries)
        SketchReorderAfterParents(e->object, 1, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        ObjectRecord* o = entries[i]->object;
        CalcData* d = CalcDataOf(o);
        const ExprCode& c = d->code;
        const bool calculation = d->expression.kind == ExprKindCalculation;
        const bool same = c.anglePower == before[i].angle &&
                          c.distancePower == before[i].distance &&
                          c.dimensionError == before[i].error;
        // If the units are equal, or in error both before and after, only the object's own measure
        // type needs setting. A distance power going from 1 to 2 takes the other branch, which
        // also walks the dependants. Functions always take that branch.
        if (calculation && (same || (before[i].error && c.dimensionError)))
            CalcSetMeasureType(o);
        else if (CalcDimensionsChanged(o))
            MarkAffected();
        // Cached calls and the display text built once belong to the old expression, so both are
        // dropped before the text is refreshed.
        d->cache = ExprCallCache{};
        d->displayBuilt = 0;
        TextObjRefresh(o);
    }
    ObjectRecord* chain = nullptr;
    std::vector<ObjectRecord*> objects;
    for (EditEntry* e : entries)
        objects.push_back(e->object);
    // The objects first, in construction order, then everything that depends on them.
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
        for (ObjectRecord* x : objects)
            if (x == o) {
                ObjRecompute(o);
                // Prepending leaves the object constructed last at the head of the chain.
                o->chain = chain;
                chain = o;
            }
    ObjRecomputeDependants(chain);
    ObjectRecord* first = entries[0]->object;
    // The label is passed on only when the expression's kind changed or the label comes from a
    // template.
    if (CalcDataOf(first)->expression.kind != kinds[0] ||
        MeasureDataOf(first)->labelMode == MeasureLabelTemplate)
        LabelPropagate(first);
    if (select && first->exists && first->hidden == ObjShown && !ObjIsSelected(first))
        SelAdd(first);
}

int ApplyEntries(uint8_t* data, uint32_t length, bool reverse, bool select = true) {
    const int n = EntryCount(data, length);
    if (n == 0) return StatusOk;
    std::vector<EditEntry*> entries;
    // Undo goes through the entries from last to first, so the derivatives are restored before the
    // function they were stored behind.
    for (int i = 0; i < n; ++i)
        entries.push_back(EntryAt(data, reverse ? n - 1 - i : i));
    std::vector<ExprDims> before;
    std::vector<int> kinds;
    for (EditEntry* e : entries) {
        const ExprCode& c = CalcDataOf(e->object)->code;
        // The units and kinds are read before the swap, because AfterSwap compares them with the
        // new ones. Both vectors run parallel to entries.
        before.push_back(ExprDims{c.anglePower, c.distancePower, c.dimensionError});
        kinds.push_back(CalcDataOf(e->object)->expression.kind);
    }
    // All or nothing, so that the item stays whole for a later try.
    if (!SwapAll(entries)) return StatusNoMemory;
    AfterSwap(entries, before, kinds, select);
    // The sketch's pending update is flushed before the alert is shown.
    if (gEditInProgress && gDimensionChanged) {
        PortFlushSketchUpdate(false);
        AlertShow(AlertUnitsWarning, 1);
    }
    gEditInProgress = false;
    gDimensionChanged = false;
    return StatusOk;
}

int ApplyItem(int undo, const UndoItem& item, const UndoItem&) {
    return FunctionEditUndoApply(item.data, item.length, undo != 0);
}
void ReleaseItem(const UndoItem& item, int) { FunctionEditUndoFree(item.data, item.length); }

// Takes over the parents, tokens and code only on success, and empties the caller's copies so that
// nothing is freed twice. On null the caller still owns all three and must release them.
EditEntry* NewEntry(ObjectRecord* o, ExprParentList* used, ExprTokenString* tokens, ExprCode* code,
                    int type) {
    auto* e = static_cast<EditEntry*>(MemAlloc(sizeof(EditEntry), MemZero));
    if (!e) return nullptr;
    e->object = o;
    e->type = type;
    if (used && used->count > 0) {
        e->parents = used->items; // taken over
        e->parentCount = used->count;
        used->items = nullptr;
        used->count = used->capacity = 0;
    }
    e->expression = *tokens;
    tokens->tokens = nullptr;
    tokens->count = 0;
    e->code = *code;
    *code = ExprCode{};
    return e;
}

void Release(ExprParentList* used, ExprTokenString* tokens, ExprCode* code) {
    ExprParentListFree(used);
    MemFree(tokens->tokens);
    tokens->tokens = nullptr;
    tokens->count = 0;
    ExprCodeFree(code);
    *code = ExprCode{};
}

// An approximate definition of a derivative, compiled against its function.
EditEntry* ApproximateEntry(ObjectRecord* derivative) {
    ObjectRecord* function = ObjParent(derivative, 0);
    if (!function) return nullptr;
    ExprTokenString tokens;
    ExprParentList parents;
    if (ExprToEditTokens(&tokens, &parents, function, nullptr, nullptr) != RewriteOk)
        return nullptr;
    ExprCode code;
    ExprParentList used;
    int pos = 0;
    const int c =
        ExprCompile(&tokens, parents.items, parents.count, parents.items[0], &code, &used, &pos);
    ExprParentListFree(&parents);
    if (c != ExprOk) {
        Release(&used, &tokens, &code);
        return nullptr;
    }
    EditEntry* e = NewEntry(derivative, &used, &tokens, &code, TypeApproxDerivative);
    if (!e) Release(&used, &tokens, &code);
    return e;
}

// Parameters made while the Calculator was open become one "Construct" step of their own.
void RecordNewParameters() {
    ObjectRecord* chain = nullptr;
    int count = 0;
    for (ObjectRecord* o = CurrentSketch->lastObject; o; o = o->prev)
        if (MarkTestBit(MarkTempCalcNew, o)) {
            // Clearing the mark keeps a later edit from recording the same parameter again.
            MarkClear(&CurrentSketch->marks, MarkTempCalcNew, o);
            o->chain = chain;
            chain = o;
            ++count;
        }
    if (!chain) return;
    // Each type has two neighbouring name indexes: 2 * type - 2 for one object and 2 * type - 1
    // for several.
    UndoNameSpec name{kUndoNameConstruct, int16_t(2 * TypeParameter - (count > 1 ? 1 : 2)), 0,
                      nullptr};
    UndoRecordObjects(&name, chain, 0);
}

// Descends through derivatives and through functions built on this one, but collects only the
// derivatives. If f has the children f' and g = f + 1, in that order, the result is g', f', f'',
// since children are visited from last to first. A derivative reached by two paths is listed
// twice.
void CollectInto(ObjectRecord* function, std::vector<ObjectRecord*>& out) {
    int n = 0;
    ObjectRecord* const* children = ObjChildren(function, &n);
    std::vector<ObjectRecord*> kids(children, children + n);
    for (size_t i = kids.size(); i-- > 0;) {
        ObjectRecord* c = kids[i];
        if (c->kind != KindCalc) continue;
        if (c->production == ProdDerivative && ObjParent(c, 0) == function) {
            out.push_back(c);
            CollectInto(c, out);
        } else if (TypeIsA(c->type, TypeFunction) && !IsDerivative(c)) {
            CollectInto(c, out);
        }
    }
}

// In place, a one-entry item on the stack goes through the same swap as an undo item, without
// recording an undo step or selecting anything. Otherwise FunctionEditApply records a step of its
// own.
bool RebuildApply(DerivativeEdit* edit) {
    if (gRebuildInPlace) {
        EditEntry* e =
            NewEntry(edit->derivative, &edit->parents, &edit->expression, &edit->code, edit->type);
        if (!e) {
            Release(&edit->parents, &edit->expression, &edit->code);
            return false;
        }
        uint8_t data[4 + sizeof(void*)];
        const int32_t one = 1;
        std::memcpy(data, &one, 4);
        std::memcpy(data + 4, &e, sizeof e);
        const int status = ApplyEntries(data, sizeof data, false, false);
        FreeEntry(e); // holds the approximate definition that was replaced
        return status == StatusOk;
    }
    ObjectRecord* d = edit->derivative;
    const int type = edit->type;
    const bool ok = FunctionEditApply(d, &edit->parents, &edit->expression, &edit->code);
    // FunctionEditApply keeps the type the object had, so the new one is set after the commit. The
    // entry holds the former type, and undo exchanges the two.
    if (ok) d->type = type;
    return ok;
}

} // namespace

int FunctionEditUndoApply(uint8_t* item, uint32_t length, bool reverse) {
    return ApplyEntries(item, length, reverse);
}

void FunctionEditUndoFree(uint8_t* item, uint32_t length) {
    const int n = EntryCount(item, length);
    for (int i = 0; i < n; ++i)
        FreeEntry(EntryAt(item, i));
    const int32_t zero = 0;
    // With the count at zero, a second free or apply of the same data finds no entries.
    if (length >= 4) std::memcpy(item, &zero, 4);
}

// The array comes from MemAlloc and the caller frees it. Null goes with a count of 0, both when
// nothing was found and when memory ran out.
ObjectRecord** FunctionCollectDerivatives(ObjectRecord* function, int* count) {
    std::vector<ObjectRecord*> found;
    CollectInto(function, found);
    *count = 0;
    if (found.empty()) return nullptr;
    auto* out = static_cast<ObjectRecord**>(MemAlloc(sizeof(ObjectRecord*) * found.size(), 0));
    if (!out) return nullptr;
    std::memcpy(out, found.data(), sizeof(ObjectRecord*) * found.size());
    *count = int(found.size());
    return out;
}

// Returns whether the change of units reached a dependant. Recursion continues past a calculation
// only if its own units changed: when p goes from no unit to a length, 2 * p changes too and its
// children are visited, while p / p stays without a unit and ends the walk.
bool CalcDimensionsChanged(ObjectRecord* object) {
    if (object->kind == KindCalc && CalcDataOf(object)->expression.kind == ExprKindCalculation) {
        CalcSetMeasureType(object);
        TextObjRefresh(object);
    }
    bool affected = false;
    int n = 0;
    ObjectRecord* const* children = ObjChildren(object, &n);
    std::vector<ObjectRecord*> kids(children, children + n);
    for (ObjectRecord* c : kids) {
        if (c->kind == KindCalc && c->production == ProdCalculation) {
            CalcData* d = CalcDataOf(c);
            const ExprDims old{d->code.anglePower, d->code.distancePower, d->code.dimensionError};
            int pc = 0;
            ObjectRecord* const* ps = ObjParents(c, &pc);
            ExprDimensions(&d->code, ps, pc, nullptr);
            if (old.angle != d->code.anglePower || old.distance != d->code.distancePower ||
                old.error != d->code.dimensionError) {
                CalcDimensionsChanged(c);
                affected = true;
            }
        } else if (c->kind == KindCalc && c->production == ProdFunction) {
            // A function does not count as affected by itself; it only passes on what is found
            // below it.
            if (CalcDimensionsChanged(c)) affected = true;
        } else if (ProductionIsValid(c->production) &&
                   (ProductionTable[c->production].flags & ProdFlagFromValues)) {
            affected = true;
        }
    }
    return affected;
}

// Takes over used, tokens and code in every outcome, so the caller must not free them afterwards.
// On false the object keeps its definition, though new parameters may already have their own undo
// step.
bool FunctionEditApply(ObjectRecord* object, ExprParentList* used, ExprTokenString* tokens,
                       ExprCode* code) {
    ExprParentList none;
    if (!used) used = &none;
    if (!CurrentSketch || object->kind != KindCalc) {
        Release(used, tokens, code);
        return false;
    }
    RecordNewParameters();
    int derivativeCount = 0;
    ObjectRecord** derivatives = nullptr;
    if (TypeIsA(object->type, TypeFunction) && !IsDerivative(object))
        derivatives = FunctionCollectDerivatives(object, &derivativeCount);
    ++CurrentSketch->structureCount;

    // A function that changes form takes its plots to the new form's default domains.
    const int newKind = tokens->kind;
    const bool formChanged =
        ExprKindIsFunction(newKind) && newKind != CalcDataOf(object)->expression.kind;
    uint32_t domainBytes = 0;
    // With a null cursor this pass only measures, giving the number of undo items and their bytes.
    // The second call below writes them, so nothing that affects the plots' domains may change in
    // between.
    const int plots =
        formChanged ? PlotChildrenSaveDomains(object, nullptr, newKind, &domainBytes) : 0;
    std::vector<EditEntry*> entries;
    EditEntry* first = NewEntry(object, used, tokens, code, object->type);
    if (!first) {
        Release(used, tokens, code);
        MemFree(derivatives);
        return false;
    }
    entries.push_back(first);
    bool ok = true;
    for (int i = 0; i < derivativeCount && ok; ++i) {
        EditEntry* e = ApproximateEntry(derivatives[i]);
        if (e)
            entries.push_back(e);
        else
            ok = false;
    }
    // With 8-byte pointers, a function and two derivatives take 4 + 3 * 8 = 28 bytes.
    const uint32_t bytes = 4 + uint32_t(entries.size() * sizeof(void*));
    uint8_t* cursor = nullptr;
    UndoNameSpec name{kUndoNameEdit, int16_t(2 * object->type - 2), 0, nullptr};
    UndoRecord* record =
        ok ? UndoBeginRecord(name, 1 + plots, bytes + domainBytes, &cursor) : nullptr;
    if (!record) {
        // No record was made, so the entries still belong to this function, and with them the
        // definition taken from the caller.
        for (EditEntry* e : entries)
            FreeEntry(e);
        MemFree(derivatives);
        return false;
    }
    UndoPutItemHeader(&cursor, UndoItemFunctionEdit, bytes);
    const int32_t n = int32_t(entries.size());
    std::memcpy(cursor, &n, 4);
    for (size_t i = 0; i < entries.size(); ++i)
        std::memcpy(cursor + 4 + i * sizeof(void*), &entries[i], sizeof(void*));
    if (plots) {
        cursor += bytes;
        PlotChildrenSaveDomains(object, &cursor, newKind, nullptr);
    }
    // Set just for the commit, so that applying the item can tell a fresh edit from undo or redo.
    gEditInProgress = true;
    gDimensionChanged = false;
    UndoCommitRecord(record, 1);
    gEditInProgress = false;
    if (derivativeCount > 0) {
        // Exact again where the rules can differentiate; the others stay approximate.
        int unique = 0;
        // Keeps the first occurrence of each derivative and closes the gaps in place: a, b, a
        // becomes a, b with unique at 2.
        for (int i = 0; i < derivativeCount; ++i) {
            bool seen = false;
            for (int k = 0; k < unique && !seen; ++k)
                seen = derivatives[k] == derivatives[i];
            if (!seen) derivatives[unique++] = derivatives[i];
        }
        gRebuildInPlace = true;
        DerivativeRebuildList(derivatives, &unique, true);
        gRebuildInPlace = false;
    }
    MemFree(derivatives);
    return true;
}

// For derivatives whose earlier state needs no undo entry of its own: the exact definitions are
// swapped in without a record. The flag is cleared whatever the status.
int DerivativeRebuildNew(ObjectRecord** list, int* count) {
    gRebuildInPlace = true;
    const int status = DerivativeRebuildList(list, count, true);
    gRebuildInPlace = false;
    return status;
}

void CalcEditRegister() {
    UndoItemRegister(UndoItemFunctionEdit, UndoItemRoutines{ApplyItem, ReleaseItem});
    DerivativeSetApply(RebuildApply);
}
