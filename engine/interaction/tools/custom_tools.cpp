/*
 * Turns a selection in a sketch into a reusable tool and replays tools on other objects. A tool is
 * itself a sketch with a null-ended script, givens first and steps after, and a pair list holding
 * the givens in the order they are asked for. A script object's toolGiven is its index in both the
 * script and the match table, and the table leads from script object to real object. Building and
 * replaying share ToolInstantiateObject, which behaves according to the current sketch's
 * constructionContext. Replay runs ToolApplyBegin, ToolAutoMatch and ToolChainBuild in that order,
 * and ToolPlaceSteps makes the steps chained behind a given.
 */
#include "engine/interaction/tools/custom_tools.h"

#include "engine/core/alert.h"
#include "engine/core/core_hooks.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/object_chunks.h"
#include "engine/core/paint.h"
#include "engine/core/path_ops.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_stream.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/core/type_table.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/script_view.h"
#include "engine/objects/calc.h"
#include "engine/objects/calc_edit.h"
#include "engine/objects/deriv.h"
#include "engine/objects/picture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bit in a label's field word that marks a given as assumed, meaning it is looked up in the sketch
// instead of being asked for first.
constexpr uint16_t kLabelFieldAssumed = 1;
constexpr int kExprKindFreeValue = 4;

// The steps pointer is an array of object pointers closed by a null entry, and its length is
// stored nowhere else.
ObjectRecord** Script(const SketchRecord* tool) {
    return static_cast<ObjectRecord**>(tool->toolSteps);
}

bool IsCoordSystemType(int type) { return type == TypeCoordSystem; }

// The label text derived to level 3, as a string.
std::string DerivedLabel(ObjectRecord* object) {
    int length = 0;
    const char* text = LabelGetText(object, LabelLevelMeasureName, &length);
    return text ? std::string(text, size_t(std::max(length, 0))) : std::string();
}

// A copy of the label with its own text.
bool LabelCopy(const LabelRecord& from, LabelRecord* to) {
    *to = from;
    // The struct copy above still shares the source's text, so a label with text gets its own
    // buffer here, one byte longer for the closing zero. Without it, freeing one label would take
    // the text from the other.
    if (from.length > 0) {
        auto* text = static_cast<char*>(MemAlloc(uint32_t(from.length) + 1, 0));
        if (!text) {
            to->length = 0;
            std::memset(to->inlineText, 0, sizeof to->inlineText);
            return false;
        }
        std::memcpy(text, from.text, from.length);
        text[from.length] = 0;
        to->text = text;
    }
    return true;
}

// The approximate tokens of the derivative of the first parent, and the parents they read.
bool ReexpressDerivative(CalcCreationRecord* record, PtrList* parents) {
    // Returns false only when the rewrite failed. A parent that is too complex to rewrite returns
    // true with record and parents unchanged, so true does not prove that anything was replaced.
    auto* function = static_cast<ObjectRecord*>(PtrListItemAt(*parents, 0));
    ExprTokenString tokens;
    PtrList list = 0;
    const int st = DerivativeApproximate(function, &tokens, &list);
    if (st == RewriteTooComplex) return true; // not a function: the record stays as it is
    if (st != RewriteOk) return false;
    // Tokens and parent list change together, because the new tokens read the parents in the new
    // list. The old ones are released here since the caller keeps no other reference to them.
    MemFree(record->expression.tokens);
    record->expression = tokens;
    PtrListFree(parents);
    *parents = list;
    return true;
}

// The kind record of an object as init data for a new object of its kind (none when the kind
// keeps no record). The block is the caller's; what it points to goes to the creation.
int KindRecordAsInit(ObjectRecord* o, void** init) {
    *init = nullptr;
    KindFieldFn fn = o->kind <= KindDataTable ? KindTable[o->kind].fn.record : nullptr;
    // A kind without a record is not an error: the result is StatusOk with a null init, and
    // callers must accept that pair.
    if (!fn || !(KindTable[o->kind].routines & KindSlotRecord)) return StatusOk;
    StreamVersionInfo v = kSketchToolVersion;
    int measured = StatusOk;
    uint8_t* native = nullptr;
    uint32_t length = 0;
    // The record goes through an intermediate native form: it is written out of the object first,
    // then read back by the same field routine into a fresh block laid out as a record.
    int st = DocKindRecordToNative(o, fn, v, &measured, &native, &length);
    if (!native) return st;
    if (StatusIsFatal(st)) {
        MemFree(native);
        return st;
    }
    StreamField g{};
    // The routine runs twice, first to measure and then to transfer. The length starts at -1, so a
    // measuring pass that sets nothing is told apart from a record of zero bytes and ends as
    // StatusPlatformFailure.
    g.mode = FieldMeasure;
    g.source.form = FieldFormNative;
    g.source.cursor = native;
    g.source.length = int32_t(length);
    g.source.version = v;
    g.destination.form = FieldFormRecord;
    g.destination.itemKind = FieldItemPointer;
    g.destination.length = -1;
    st = fn(&g);
    void* block = nullptr;
    if (!StatusIsFatal(st) && g.destination.length >= 0) {
        // A measured length of 0 still allocates one byte, because a null block would read as
        // "this kind has no record".
        block = MemAlloc(g.destination.length ? uint32_t(g.destination.length) : 1, MemZero);
        if (!block) {
            st = StatusNoMemory;
        } else {
            g.mode = FieldTransfer;
            // Cursor and length are set back to the start, so the transfer reads the same bytes
            // whatever the measuring pass did to them.
            g.source.cursor = native;
            g.source.length = int32_t(length);
            g.destination.item = reinterpret_cast<uintptr_t>(block);
            st = fn(&g);
        }
    } else if (!StatusIsFatal(st)) {
        st = StatusPlatformFailure;
    }
    MemFree(native);
    // A status that is not fatal is dropped here: the caller then gets the block and StatusOk.
    if (StatusIsFatal(st)) {
        MemFree(block);
        return st;
    }
    *init = block;
    return StatusOk;
}

// Clicks needed to construct an object of this type by hand. Types outside the table and classes
// without a row in ToolConstructTable count as 0.
int ClassClicks(int type) {
    int c = type > 0 && type < TypeCount ? TypeTable[type].toolClass : TypeNoTool;
    return c >= 0 && c < TypeNoTool && c < 4 ? ToolConstructTable[c].clicks : 0;
}

// A parent is pending while its table entry has no place in the chain yet, or when it has no valid
// index at all. An empty parent list is not pending, so a step without parents can be chained at
// once.
bool ParentsPending(const ToolMatchTable* t, ObjectRecord* const* parents, int count) {
    for (int i = 0; i < count; ++i) {
        int g = parents[i]->toolGiven;
        if (g < 0 || g >= t->objects || t->entries[g].next == kToolNotChained) return true;
    }
    return false;
}

// Parents of a script object, read in its tool sketch's pool.
std::vector<ObjectRecord*> ScriptParents(SketchRecord* tool, ObjectRecord* o) {
    // Parent lists are read relative to the current sketch, so the tool is made current for the
    // read. The result is copied into a vector, which stays usable after the scope has put the
    // former sketch back.
    SketchCurrentScope scope(tool);
    int count = 0;
    ObjectRecord* const* p = ObjParents(o, &count);
    return std::vector<ObjectRecord*>(p, p + count);
}

std::vector<uint8_t> ScriptParams(SketchRecord* tool, ObjectRecord* o) {
    SketchCurrentScope scope(tool);
    int bytes = 0;
    const void* data = ObjParamBytes(o, &bytes);
    if (!data || bytes <= 0) return {};
    auto* b = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(b, b + bytes);
}

PtrList ParamListFrom(const std::vector<uint8_t>& bytes) {
    // Empty input and a failed allocation both return 0, so callers must test for empty bytes
    // first to tell them apart.
    if (bytes.empty()) return 0;
    // Rounds up to whole slots and zeroes the list before copying, so the unused tail of the last
    // slot is defined. With slots of 8 bytes, 12 bytes need (12 + 7) / 8 = 2 slots and the last 4
    // bytes stay zero.
    int slots = int((bytes.size() + kPtrSlot - 1) / kPtrSlot);
    PtrList list = 0;
    if (!PtrListNew(slots, slots, &list)) return 0;
    std::memset(PtrListItems(list), 0, size_t(slots) * kPtrSlot);
    std::memcpy(PtrListItems(list), bytes.data(), bytes.size());
    return list;
}

} // namespace

// ---- the script --------------------------------------------------------------------------

bool ToolIsAssumed(const ObjectRecord* given) {
    // The mark lives in the label's field word, so LabelCopy carries it from one object to another
    // along with the text.
    return (given->label.field & kLabelFieldAssumed) != 0;
}

void ToolSetAssumed(ObjectRecord* given, bool assumed) {
    if (assumed)
        given->label.field |= kLabelFieldAssumed;
    else
        given->label.field &= uint16_t(~kLabelFieldAssumed);
}

// Walks to the closing null, so the cost grows with the script. A null tool or a tool without a
// script counts as 0.
int ToolScriptCount(const SketchRecord* tool) {
    if (!tool || !tool->toolSteps) return 0;
    int n = 0;
    while (Script(tool)[n])
        ++n;
    return n;
}

ObjectRecord* const* ToolScriptObjects(const SketchRecord* tool, int* count) {
    *count = ToolScriptCount(tool);
    return *count ? Script(tool) : nullptr;
}

// Walks only as far as i: callers step through long scripts one object at a time.
ObjectRecord* ToolScriptObject(const SketchRecord* tool, int i) {
    if (!tool || !tool->toolSteps || i < 0) return nullptr;
    ObjectRecord* const* script = Script(tool);
    // Testing the entries before i keeps an index past the end inside the array. With three
    // objects, i = 3 returns the closing null itself and i = 5 stops at k = 3.
    for (int k = 0; k < i; ++k)
        if (!script[k]) return nullptr;
    return script[i];
}

// The index is a place in the pair list, not in the script. The two orders differ because
// ToolMakeSketch fills the pairs from the last given and ToolSortGivens moves assumed ones
// forward; toolGiven leads from the object back to its script index.
ObjectRecord* ToolGivenAt(const SketchRecord* tool, int i) {
    return tool && i >= 0 && i < tool->toolPairCount ? tool->toolPairs[i].object : nullptr;
}

// ---- types -------------------------------------------------------------------------------

int TypeUnify(int a, int b) {
    // Finds one type that meets both demands, or kTypeUnifyFailed. Two types that are not unions
    // give the higher number without a test that they are related, so failure can only arise when
    // a union is involved.
    if (a == b) return a;
    bool ua = TypeIsUnion(a), ub = TypeIsUnion(b);
    if (!ua && !ub) return std::max(a, b);
    if (ua && ub) {
        // A union keeps its two members in the parent and shape columns. If both members of one
        // union fit the other, the first is the narrower and wins.
        if (TypeIsA(TypeTable[a].parent, b) && TypeIsA(TypeTable[a].shape, b)) return a;
        if (TypeIsA(TypeTable[b].parent, a) && TypeIsA(TypeTable[b].shape, a)) return b;
        return kTypeUnifyFailed;
    }
    int plain = ua ? b : a, u = ua ? a : b;
    if (TypeIsA(plain, u)) return plain;
    // The plain type is not inside the union, so the test is turned round: which members are a
    // kind of the plain type? For a union of P and Q and a plain type X, the answer is the union
    // if both are, P if only P is, and a failure if neither is.
    int m1 = TypeTable[u].parent, m2 = TypeTable[u].shape;
    bool of1 = TypeIsA(m1, plain), of2 = TypeIsA(m2, plain);
    if (of1 && of2) return u;
    if (of1) return m1;
    if (of2) return m2;
    return kTypeUnifyFailed;
}

namespace {
void UnifyInto(ToolDefRecord& r, int type) {
    int t = TypeUnify(r.type, type);
    // Demands that cannot be met together fall back to the shape of the object's own type, so the
    // failure value is not stored in the record.
    if (t == kTypeUnifyFailed) t = TypeTable[r.object->type].shape;
    r.type = t;
}
} // namespace

void ToolUnifyTypes(ToolDefRecord* records, int givens, int steps) {
    // Records count from 1 and slot 0 is unused: 1 to givens are the givens, and the steps follow.
    // Steps must stand after the steps they are built on, because the main loop relies on that
    // order.
    int total = givens + steps;
    for (int i = 1; i <= total; ++i)
        records[i].type = TypeObject;
    // Returns null for an object outside the tool, and such a parent puts no demand on any record.
    auto recordOf = [&](const ObjectRecord* o) -> ToolDefRecord* {
        for (int i = 1; i <= total; ++i)
            if (records[i].object == o) return &records[i];
        return nullptr;
    };
    // Going backwards lets a step collect the demands of the later steps that use it before its
    // own type is passed on to its parent.
    for (int i = total; i > givens; --i) {
        ToolDefRecord& r = records[i];
        ObjectRecord* o = r.object;
        int row = o->production;
        int result = ProductionTable[row].type;
        // The type of such a step depends on its first parent, which is not settled yet, so it
        // starts as a path or a point and is narrowed by its users.
        if (result == TypeOfFirstParent) result = TypePathOrPoint;
        if (result > 0 && result < TypeCount) UnifyInto(r, result);
        int count = 0;
        ObjectRecord* const* parents = ObjParents(o, &count);
        for (int k = 0; k < count; ++k) {
            ToolDefRecord* p = recordOf(parents[k]);
            if (!p) continue;
            int expected = ProductionExpectedParentType(row, o, count, k, ObjGivenType(parents[k]));
            if (expected > 0 && expected < TypeCount) UnifyInto(*p, expected);
        }
        // Here the demand flows upwards: what later steps required of this object is required of
        // the first parent too, since both share one type.
        if (ProductionTable[row].type == TypeOfFirstParent && count > 0)
            if (ToolDefRecord* p = recordOf(parents[0])) UnifyInto(*p, r.type);
    }
}

// ---- building a tool sketch --------------------------------------------------------------

void ToolSortGivens(SketchRecord* tool) {
    // Moves assumed givens to the front and keeps the order within both groups, because only an
    // unassumed given directly before an assumed one is swapped. With assumed ones starred, a, b*,
    // c, d* becomes b*, d*, a, c. Script positions and toolGiven do not change. ToolAutoMatch
    // stops at the first unassumed pair and so depends on this order.
    if (!tool || !tool->toolPairs) return;
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < tool->toolPairCount; ++i) {
            if (!ToolIsAssumed(tool->toolPairs[i].object) &&
                ToolIsAssumed(tool->toolPairs[i + 1].object)) {
                std::swap(tool->toolPairs[i], tool->toolPairs[i + 1]);
                swapped = true;
            }
        }
    }
}

namespace {

ObjectRecord* ToolGivenSubstitute(ObjectRecord* given, int type, bool copy, ToolMatchTable* table) {
    ObjectRecord* made = nullptr;
    if (copy) {
        ObjectRecord* saved = given;
        int savedProduction = saved->production;
        // A copied given stands alone.
        saved->production = ProdIndependent;
        // With the production set to independent, the parents are not looked up, which matters
        // because they may lie outside the tool. The status is not needed: a failure leaves made
        // null. The production must be put back since the object belongs to the source sketch.
        ToolInstantiateObject(table, saved, &made);
        saved->production = savedProduction;
        return made;
    }
    int16_t code = 0;
    const bool function = given->kind == KindCalc && TypeIsA(given->type, TypeFunction);
    if (function || TypeIsA(given->type, TypeAnyMeasure)) {
        void* init = nullptr;
        // A function given stands in as a function of its own form, so that what calls it
        // (derivatives, calculations) can be built on it.
        int form = kExprKindFreeValue;
        if (function) form = CalcDataOf(given)->expression.kind;
        if (CalcNewEmptyRecord(form, &init)) return nullptr;
        ObjectSpec spec{ProdIndependent, 0, 0, KindCalc, 1, type, given->colour};
        made = ObjCreateFull(spec, init, 0, 0, nullptr, &code, 0);
        MemFree(init);
    } else {
        ObjectSpec spec{ProdIndependent, 0, 0, KindPoint, 1, TypePoint, given->colour};
        made = ObjCreateFull(spec, nullptr, 0, 0, nullptr, &code, 0);
    }
    if (!made) return nullptr;
    made->exists = 0;
    if (given->label.level > 5) {
        LabelRecord label{};
        if (LabelCopy(given->label, &label)) {
            // The old label is freed before the struct is overwritten, otherwise its text would be
            // lost.
            LabelFree(&made->label);
            made->label = label;
        }
    }
    return made;
}

} // namespace

// The object goes into the current sketch, whose constructionContext decides how much is copied.
// The table entry at the given's toolGiven is filled in as well, when that index is in range.
ObjectRecord* ToolGivenSubstituteCopy(ObjectRecord* given, ToolMatchTable* table) {
    return ToolGivenSubstitute(given, given->type, true, table);
}

namespace {

void ToolLabelGivens(ToolDefRecord* records, ObjectRecord** made, int givens) {
    bool gridAssumed = false;
    // Runs from the last record to the first, which is the order of the pair list before sorting,
    // so automatic labels are drawn in the order the givens are asked for.
    for (int i = givens; i >= 1; --i) {
        ObjectRecord* o = made[i];
        if (!o) continue;
        if (!gridAssumed && records[i].object->production == ProdCoordSystem) {
            ToolSetAssumed(o, true);
            gridAssumed = true;
        }
        if (o->label.level >= LabelLevelAuto) continue;
        // The next automatic label, drawn again while another given already has it.
        for (int guard = 0; guard < 1000; ++guard) {
            // Level 0 makes the derivation start afresh, so another pass can draw another label.
            // After 1000 passes the last draw is kept even if it is taken.
            LabelFree(&o->label);
            o->label.level = 0;
            LabelDerive(o, LabelLevelAuto, nullptr, 0, 0);
            int length = 0;
            const char* text = LabelText(o, &length);
            bool taken = false;
            for (int k = 1; k <= givens && !taken; ++k) {
                if (k == i || !made[k] || made[k]->label.level < LabelLevelAuto) continue;
                int n = 0;
                const char* t = LabelText(made[k], &n);
                taken = length == n && std::memcmp(t, text, size_t(n)) == 0;
            }
            if (!taken) break;
        }
    }
}

} // namespace

// The source sketch must be current, and the records, counted from 1 with the givens included in
// objects, must list parents before children. The source is dressed up as a tool for a while, so
// that ToolInstantiateObject can replay its objects into the new sketch. Afterwards the source's
// fields are put back and the new objects take the places of the originals in both arrays.
int ToolMakeSketch(ToolDefRecord* records, bool copy, int givens, int objects, const char* name,
                   SketchRecord** out) {
    *out = nullptr;
    SketchRecord* source = CurrentSketch;
    if (!source) return StatusInvalidArgument;
    auto* pairs = static_cast<ToolGivenPair*>(
        MemAlloc(uint32_t(std::max(givens, 1)) * sizeof(ToolGivenPair), MemZero));
    // The extra zeroed slot is the null that ends the script.
    auto* script = static_cast<ObjectRecord**>(
        MemAlloc(uint32_t(objects + 1) * sizeof(ObjectRecord*), MemZero));
    if (!pairs || !script) {
        MemFree(pairs);
        MemFree(script);
        return StatusNoMemory;
    }
    // The pairs run opposite to the records: with three givens, pairs[0] takes records[3] and
    // pairs[2] takes records[1]. The loop that later swaps in the new objects uses the same
    // mapping.
    for (int k = 0; k < givens; ++k)
        pairs[k] = {records[givens - k].object, records[givens - k].type};
    for (int i = 0; i < objects; ++i) {
        script[i] = records[i + 1].object;
        script[i]->toolGiven = i;
    }
    void* savedSteps = source->toolSteps;
    ToolGivenPair* savedPairs = source->toolPairs;
    int32_t savedCount = source->toolPairCount;
    // These fields must be in place before ToolMatchInit, which counts the script and reads the
    // number of pairs from the source.
    source->toolSteps = script;
    source->toolPairs = pairs;
    source->toolPairCount = givens;
    ToolMatchTable table{};
    int status = StatusOk;
    std::vector<ObjectRecord*> made(size_t(objects) + 1, nullptr);
    SketchRecord* tool = nullptr;
    if (!ToolMatchInit(&table, source, false, false)) status = StatusNoMemory;
    if (!status) {
        tool = SketchCreate(0, nullptr);
        if (!tool) status = StatusNoMemory;
    }
    if (!status && name && *name && SketchSetName(tool, name)) status = StatusNoMemory;
    if (!status) {
        SketchCurrentScope scope(tool);
        // Automatic labels in the tool continue from the source's counters.
        LabelCountersCopy(tool, source);
        tool->constructionContext = copy ? ToolContextBuildCopy : ToolContextBuild;
        for (int i = 1; i <= objects && !status; ++i) {
            ToolDefRecord& r = records[i];
            ObjectRecord* m = nullptr;
            if (i <= givens) {
                m = ToolGivenSubstitute(r.object, r.type, copy, &table);
                if (!m) status = StatusNoMemory;
            } else {
                if (i == givens + 1) ToolLabelGivens(records, made.data(), givens);
                int32_t hidden = r.object->hidden;
                // ToolInstantiateObject copies the hidden state from the source object, so the
                // state wanted in the tool is lent to it for the call and taken back afterwards,
                // also when the call fails.
                r.object->hidden = r.hidden;
                // The source's parents are looked up in the source's pool.
                SketchSetCurrent(source);
                SketchSetCurrent(tool);
                status = ToolInstantiateObject(&table, r.object, &m);
                r.object->hidden = hidden;
                if (!status && !m) status = StatusNoMemory;
            }
            if (!status) {
                made[size_t(i)] = m;
                table.entries[i - 1].object = m;
            }
        }
        // A tool made of givens alone never reaches the call in the loop.
        if (!status && objects == givens) ToolLabelGivens(records, made.data(), givens);
        tool->constructionContext = ToolContextOrdinary;
    }
    ToolMatchFree(&table, false);
    // The script still holds the source's own objects at this point, so this clears the indices
    // lent to them. It has to come before the new objects replace them.
    for (int i = 0; i < objects; ++i)
        script[i]->toolGiven = -1;
    source->toolSteps = savedSteps;
    source->toolPairs = savedPairs;
    source->toolPairCount = savedCount;
    if (status) {
        // The arrays do not belong to the tool yet, so they are freed apart from it.
        MemFree(pairs);
        MemFree(script);
        if (tool) SketchDestroy(tool);
        return status;
    }
    for (int k = 0; k < givens; ++k)
        pairs[k].object = made[size_t(givens - k)];
    // A given takes the type the tool asks for; a step keeps the type its production gave it,
    // which is a type of the tree and never a union (the required type may be one). A given
    // exists once the tool is built, as it does when the tool is read from a file: so the tool
    // is the same before and after it is saved.
    for (int i = 0; i < objects; ++i) {
        script[i] = made[size_t(i) + 1];
        if (i < givens) {
            script[i]->type = records[i + 1].type;
            script[i]->exists = 1;
        }
        script[i]->toolGiven = i;
    }
    // From here the tool owns both arrays.
    tool->toolPairs = pairs;
    tool->toolSteps = script;
    tool->toolPairCount = givens;
    for (int k = 0; k < givens; ++k)
        pairs[k].type = pairs[k].object->type;
    // Sorting comes last, because the loops above address the pairs by their unsorted position.
    ToolSortGivens(tool);
    *out = tool;
    return StatusOk;
}

// Each object gets a stamp that tells its part. With points A and B and the midpoint M of segment
// s selected, but not s, the pass makes s a candidate because its parents are selected. M is then
// a step; it pulls s in, and s in turn makes A and B givens. The records become A, B, s, M.
int ToolBuildFromSelection(SketchRecord** out) {
    *out = nullptr;
    SketchRecord* sketch = CurrentSketch;
    if (!sketch) return kToolNoTool;
    // Five fresh stamps in increasing order.
    uint32_t selected = ObjNewStamp();
    uint32_t candidate = ObjNewStamp();
    uint32_t given = ObjNewStamp();
    uint32_t pulled = ObjNewStamp();
    uint32_t step = ObjNewStamp();
    // Clears leftover stamps that would fall in the new range. From here on, a stamp of at least
    // selected means that the object is determined by the selection.
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
        if (o->visitStamp >= selected) o->visitStamp = 0;
    std::vector<ObjectRecord*> selection;
    for (ObjectRecord* o = sketch->selectionHead; o && o != ObjNoLink(); o = o->nextSelected) {
        o->visitStamp = selected;
        selection.push_back(o);
    }
    int givens = 0, steps = 0;
    std::vector<ObjectRecord*> absent;
    // Makes an object a step and settles what it stands on. A selected parent becomes a given, a
    // candidate parent becomes a step as well, and a parent that already has a part is left alone.
    auto makeStep = [&](auto&& self, ObjectRecord* o) -> void {
        o->visitStamp = step;
        ++steps;
        int count = 0;
        ObjectRecord* const* parents = ObjParents(o, &count);
        std::vector<ObjectRecord*> list(parents, parents + count);
        for (ObjectRecord* p : list) {
            if (p->visitStamp == selected) {
                p->visitStamp = given;
                ++givens;
            } else if (p->visitStamp == candidate) {
                p->visitStamp = pulled;
                self(self, p);
                // The recursive call stamped the parent as a step, so the mark that it was pulled
                // in is put back.
                p->visitStamp = pulled;
            }
        }
    };
    // Decides on an object from the stamps of its parents, so it relies on the sketch list having
    // parents before children. An object without parents is skipped: it can become a given but not
    // a step.
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next) {
        int count = 0;
        ObjectRecord* const* parents = ObjParents(o, &count);
        if (count == 0) continue;
        // Counts from 1, so 1 names parent 0 and 0 names none.
        int take = ProductionTable[o->production].takeParent;
        bool determined = true;
        for (int k = 0; k < count && determined; ++k) {
            if (parents[k]->visitStamp >= selected) continue;
            if (take == k + 1) {
                parents[k]->visitStamp = selected;
                continue;
            }
            determined = false;
        }
        if (!determined) continue;
        // A determined object goes one of three ways. If selected, it is a step. If it is hidden,
        // exists, or its production allows it, it waits as a candidate until a step needs it. If
        // it should be shown but does not exist at present, it is set aside for the question
        // below.
        bool isSelected = o->visitStamp == selected;
        if (isSelected)
            makeStep(makeStep, o);
        else if (o->hidden != ObjShown || o->exists ||
                 (ProductionTable[o->production].flags & ProdFlagToolTakesHidden))
            o->visitStamp = candidate;
        else
            absent.push_back(o);
    }
    // The user is asked once for the whole group, and declining leaves all of them out.
    if (!absent.empty() && AlertAsk(AlertToolMissingObjects, 0, 0))
        for (ObjectRecord* o : absent)
            if (o->visitStamp < selected) makeStep(makeStep, o);
    int status = StatusOk;
    if (givens == 0 && steps == 0) status = kToolNoTool;
    // The empty first record makes the numbering start at 1, as ToolUnifyTypes and ToolMakeSketch
    // expect.
    std::vector<ToolDefRecord> records(1, ToolDefRecord{});
    if (!status) {
        // Givens follow the order of the selection, while steps follow the order of the sketch
        // list, which puts a step after the steps it is built on.
        for (ObjectRecord* o : selection)
            if (o->visitStamp == given) records.push_back({o, TypeObject, 0, 0});
        givens = int(records.size()) - 1;
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next) {
            // Role 3 is a step the user selected, which keeps its own hidden state. Role 2 is a
            // step that was pulled in or added through the question; its hidden value is 3 if the
            // original was not shown and 2 if it was.
            if (o->visitStamp == step && ObjIsSelected(o))
                records.push_back({o, TypeObject, 3, o->hidden});
            else if (o->visitStamp == pulled || o->visitStamp == step)
                records.push_back({o, TypeObject, 2, o->hidden != ObjShown ? 3 : 2});
        }
        steps = int(records.size()) - 1 - givens;
        // At least one given is required, so steps alone do not make a tool.
        if (givens == 0) status = kToolNoTool;
    }
    // The selection then holds the givens and selected steps that exist and are shown.
    std::vector<ObjectRecord*> keep;
    for (size_t i = 1; i < records.size(); ++i)
        if ((records[i].role == 0 || records[i].role == 3) && records[i].object->exists &&
            records[i].object->hidden == ObjShown)
            keep.push_back(records[i].object);
    // Stamps are cleared before the status is tested, so none are left behind when no tool is
    // made.
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
        o->visitStamp = 0;
    if (status) return status;
    ToolUnifyTypes(records.data(), givens, steps);
    SketchRecord* tool = nullptr;
    status = ToolMakeSketch(records.data(), false, givens, givens + steps, nullptr, &tool);
    if (status) return status;
    DocumentRecord* shownDoc = nullptr;
    // What the script view shows is noted first, so that it can be put back if the user cancels
    // the naming.
    SketchRecord* previous = ScriptShownTool(&shownDoc);
    char name[256];
    ScriptShow(tool, CurrentDoc);
    if (!PortNewToolName(name)) {
        ScriptShow(previous, shownDoc);
        // The view has to let go of the tool before the sketch is destroyed. The user's selection
        // has not been changed at this point, so a cancel leaves it as it was.
        ScriptForget(tool);
        SketchDestroy(tool);
        return kToolStatusCancelled;
    }
    SketchSetName(tool, name);
    ScriptSetComment(tool, name);
    SelClear();
    for (auto it = keep.rbegin(); it != keep.rend(); ++it)
        SelAdd(*it);
    *out = tool;
    return StatusOk;
}

// ---- application -------------------------------------------------------------------------

bool ToolMatchAlloc(ToolMatchTable* table, int givens, int objects, int extras) {
    *table = ToolMatchTable{};
    // No tool sketch is attached, so ToolPlaceSteps has nothing to do for such a table. Capacity
    // adds objects to the givens here, whereas in ToolMatchInit the script count already includes
    // them.
    table->givens = givens;
    table->objects = objects;
    table->capacity = givens + objects + extras;
    table->entries = static_cast<ToolMatch*>(
        MemAlloc(uint32_t(std::max(table->capacity, 1)) * sizeof(ToolMatch), MemZero));
    if (!table->entries) {
        *table = ToolMatchTable{};
        return false;
    }
    // The mark is needed because 0 is a valid entry index and so cannot mean "not chained".
    for (int i = 0; i < table->capacity; ++i)
        table->entries[i] = {nullptr, 0, kToolNotChained};
    return true;
}

bool ToolMatchInit(ToolMatchTable* table, SketchRecord* tool, bool extras, bool withList) {
    *table = ToolMatchTable{};
    int objects = ToolScriptCount(tool);
    int capacity = objects;
    // Extra entries stand behind the script's own and leave room for what is clicked to construct
    // a given by hand. A script of 5 objects with two givens of 2 clicks has a capacity of 5 + 2 +
    // 2 = 9.
    if (extras)
        for (int k = 0; k < tool->toolPairCount; ++k)
            capacity += ClassClicks(tool->toolPairs[k].type);
    table->toolSketch = tool;
    table->givens = tool->toolPairCount;
    table->objects = objects;
    table->capacity = capacity;
    table->entries = static_cast<ToolMatch*>(
        MemAlloc(uint32_t(std::max(capacity, 1)) * sizeof(ToolMatch), MemZero));
    if (!table->entries) {
        *table = ToolMatchTable{};
        return false;
    }
    for (int i = 0; i < capacity; ++i)
        table->entries[i] = {nullptr, 0, kToolNotChained};
    (void)withList; // the derivative list grows on demand
    return true;
}

void ToolRebuildDerivatives(ToolMatchTable* table) {
    int count = 0;
    void** items = table->derivatives ? PtrListItemsCount(table->derivatives, &count) : nullptr;
    if (count > 0) {
        // The pointers are copied into an array of the type that DerivativeRebuildNew takes. The
        // list is released afterwards either way, so a second call finds nothing to rebuild.
        std::vector<ObjectRecord*> list(count);
        for (int i = 0; i < count; ++i)
            list[size_t(i)] = static_cast<ObjectRecord*>(items[i]);
        DerivativeRebuildNew(list.data(), &count);
    }
    PtrListFree(&table->derivatives);
}

void ToolMatchFree(ToolMatchTable* table, bool rebuild) {
    // The rebuild needs the list of derivatives, so it must come before the list is freed. The
    // table struct itself stays with the caller, and the objects made through it are not touched.
    if (rebuild) ToolRebuildDerivatives(table);
    PtrListFree(&table->derivatives);
    MemFree(table->entries);
    *table = ToolMatchTable{};
}

// Threads the entries into one list of indices that starts at ToolState.chainHead. Behind a given
// stand the steps that become possible once it is matched. If step 2 needs given 0 and step 3
// needs givens 0 and 1, the chain is 0, 2, 1, 3.
void ToolChainBuild(ToolMatchTable* t) {
    for (int i = 0; i < t->capacity; ++i)
        t->entries[i].next = kToolNotChained;
    uint16_t* tail = &ToolState.chainHead;
    *tail = kToolChainEnd;
    // The tail points at the link field to be written next, so the head and the entries are
    // handled alike. The new entry is closed at once, which keeps the chain ended after any
    // append.
    auto append = [&](int e) {
        t->entries[e].next = kToolChainEnd;
        *tail = uint16_t(e);
        tail = &t->entries[e].next;
    };
    // Givens that ToolAutoMatch has already filled go first, so no later given waits on them.
    for (int e = 0; e < t->givens; ++e)
        if (t->entries[e].object) append(e);
    SketchRecord* tool = t->toolSketch;
    // Read once: every given sweeps the steps again, and tools made from a large selection
    // hold hundreds of givens.
    std::vector<std::vector<ObjectRecord*>> parents(size_t(std::max(t->objects, 0)));
    for (int s = t->givens; s < t->objects; ++s)
        parents[size_t(s)] = ScriptParents(tool, Script(tool)[s]);
    // One pass is enough, since a step stands after its parents in the script: a step appended
    // here counts at once for those behind it.
    auto sweep = [&] {
        for (int s = t->givens; s < t->objects; ++s) {
            if (t->entries[s].next != kToolNotChained) continue;
            const std::vector<ObjectRecord*>& p = parents[size_t(s)];
            if (!ParentsPending(t, p.data(), int(p.size()))) append(s);
        }
    };
    // Goes by the pair list, so the chain follows the order in which the givens are asked for, not
    // the script order.
    for (int k = 0; k < tool->toolPairCount; ++k) {
        int e = tool->toolPairs[k].object->toolGiven;
        if (e < 0 || e >= t->givens || t->entries[e].object) continue;
        append(e);
        sweep();
    }
    // Steps that need no given at all (already complete) come last.
    sweep();
}

ObjectRecord* ToolFindByLabel(const ObjectRecord* given, int type) {
    // A given whose label is below this level has no name to search by.
    if (given->label.level < LabelLevelMeasureName) return nullptr;
    int glen = 0;
    const char* gtext = LabelText(given, &glen);
    std::string want(gtext, size_t(glen));
    ObjectRecord* best = nullptr;
    int bestScore = -1;
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next) {
        if (!o->exists || !TypeIsA(o->type, type) || o->label.level <= 2) continue;
        if (DerivedLabel(o) != want) continue;
        // A shown label weighs 2 and a visible object 1. A hidden object with a shown label (2)
        // therefore beats a visible one whose label is off (1), and 3 cannot be beaten, so the
        // search ends there. On equal scores the earlier object stays.
        int score = 2 * (o->label.shown ? 1 : 0) + (o->hidden == ObjShown ? 1 : 0);
        if (score == 3) return o;
        if (score > bestScore) {
            best = o;
            bestScore = score;
        }
    }
    return best;
}

namespace {

// Makes the steps whose parents all have a match. One pass in script order is enough, because a
// step made here fills its entry before its children are looked at. On an error the steps made so
// far stay in the table.
int ToolInstantiateReady(ToolMatchTable* t, bool* madeAny) {
    *madeAny = false;
    SketchRecord* tool = t->toolSketch;
    for (int s = t->givens; s < t->objects; ++s) {
        if (t->entries[s].object) continue;
        std::vector<ObjectRecord*> parents = ScriptParents(tool, Script(tool)[s]);
        bool ready = true;
        for (ObjectRecord* p : parents)
            if (p->toolGiven < 0 || p->toolGiven >= t->objects || !t->entries[p->toolGiven].object)
                ready = false;
        if (!ready) continue;
        ObjectRecord* made = nullptr;
        int32_t context = CurrentSketch->constructionContext;
        CurrentSketch->constructionContext = ToolContextApply;
        int st = ToolInstantiateObject(t, Script(tool)[s], &made);
        CurrentSketch->constructionContext = context;
        if (st) return st;
        // Steps that resolved to an object already in the sketch do not count, since they need no
        // recomputing.
        if (!(t->entries[s].flags & ToolMatchExisting)) *madeAny = true;
    }
    return StatusOk;
}

void ToolRecomputeSteps(ToolMatchTable* t) {
    PortUpdateVisibleRect(CurrentSketch);
    ShortRect rect = kShortRectEmpty;
    for (int s = t->givens; s < t->objects; ++s) {
        ObjectRecord* o = t->entries[s].object;
        if (!o || (t->entries[s].flags & ToolMatchExisting)) continue;
        // When a tool is applied, a point on a path is created without parameters, so it must be
        // placed on the path before it is updated. The changed areas are gathered in one rectangle
        // and redrawn together.
        if (o->production == ProdPointOnPath) PathOpPlacePoint(ObjParent(o, 0), o);
        ObjUpdate(o, &rect, 1);
    }
    if (!ShortRectIsEmpty(rect)) SketchInvalidateRect(&rect);
}

} // namespace

// Must run before ToolChainBuild, which treats the entries filled here as done. Steps that need
// only these givens are made at once.
int ToolAutoMatch(ToolMatchTable* t) {
    SketchRecord* tool = t->toolSketch;
    int supplied = 0;
    for (int k = 0; k < tool->toolPairCount; ++k) {
        ObjectRecord* given = tool->toolPairs[k].object;
        // Assumed givens are sorted to the front, so the first one without the mark ends the
        // search.
        if (!ToolIsAssumed(given)) break;
        int e = given->toolGiven;
        if (e < 0 || e >= t->givens) continue;
        ObjectRecord* found = nullptr;
        if (IsCoordSystemType(tool->toolPairs[k].type)) {
            int created = 0;
            found = MarkFindCoordSystem(0, 1, &created, 0, 0);
        } else {
            found = ToolFindByLabel(given, tool->toolPairs[k].type);
        }
        if (!found) continue;
        t->entries[e].object = found;
        // Marks the object as the user's own, so it is not treated as something this application
        // made.
        t->entries[e].flags = ToolMatchExisting;
        ++supplied;
    }
    // Nothing was found, so the assumed givens stay unmatched and are asked for like the others.
    if (!supplied) return StatusOk;
    bool madeAny = false;
    int st = ToolInstantiateReady(t, &madeAny);
    if (!st && madeAny) ToolRecomputeSteps(t);
    return st;
}

// On success the table belongs to ToolState. On failure it is freed here and ToolState.table is
// left as it was.
int ToolApplyBegin(SketchRecord* tool, bool extras) {
    ToolState.floating = nullptr;
    auto* table = static_cast<ToolMatchTable*>(MemAlloc(sizeof(ToolMatchTable), MemZero));
    if (!table) return StatusNoMemory;
    if (!ToolMatchInit(table, tool, extras, true)) {
        MemFree(table);
        return StatusNoMemory;
    }
    ToolState.table = table;
    ToolState.sketch = CurrentSketch;
    ToolState.customTool = tool;
    // The mode is entered last, when ToolState already holds the table, the target sketch and the
    // tool.
    InteractionSetMode(ModeToolApplication, true);
    return StatusOk;
}

int ToolApplyCustom(SketchRecord* tool) {
    // A missing tool or an empty script is reported with the same status as low memory.
    if (MemWarnIfLow() || !tool || ToolScriptCount(tool) == 0) return StatusNoMemory;
    if (int st = ToolApplyBegin(tool, true)) return st;
    ToolState.requiredType = 0;
    int st = ToolAutoMatch(ToolState.table);
    // The chain is built even when matching failed, so ToolFinish also finds the links set in that
    // case.
    ToolChainBuild(ToolState.table);
    if (st) {
        ToolFinish(true, true, false);
        return st;
    }
    return ToolStart();
}

// Makes the steps between entry e and the next given in the chain. With the chain 0, 2, 1, 3 and
// two givens, matching 0 makes step 2 and stops at given 1.
int ToolPlaceSteps(ToolMatchTable* t, int e, bool provisional) {
    if (!t->toolSketch) return StatusOk;
    SketchRecord* tool = t->toolSketch;
    int status = StatusOk;
    for (uint16_t s = t->entries[e].next; s != kToolChainEnd && s < t->objects;
         s = t->entries[s].next) {
        if (s < t->givens) break;
        // Steps already made, for instance by ToolAutoMatch, are passed over but the walk goes on.
        if (t->entries[s].object) continue;
        ObjectRecord* made = nullptr;
        int32_t context = CurrentSketch->constructionContext;
        CurrentSketch->constructionContext = ToolContextApply;
        status = ToolInstantiateObject(t, Script(tool)[s], &made);
        CurrentSketch->constructionContext = context;
        if (status) break;
        // Only new objects are marked as provisional; one that was already in the sketch must keep
        // existing.
        if (provisional && !(t->entries[s].flags & ToolMatchExisting)) {
            made->provisional = 1;
            made->exists = 0;
        }
    }
    ToolState.reproject = true;
    return status;
}

// Creates the counterpart of a script object in the current sketch and records it in the table. It
// maps the parents through the table, collects parameters, kind record and label, and lets
// ObjCreateFull make a new object or return one that is already there.
int ToolInstantiateObject(ToolMatchTable* t, ObjectRecord* so, ObjectRecord** out) {
    *out = nullptr;
    SketchRecord* target = CurrentSketch;
    SketchRecord* tool = t->toolSketch;
    int context = target->constructionContext;
    bool copy = context == ToolContextBuildCopy || context == ToolContextPaste;
    ObjectSpec spec{so->production, so->trace, so->hidden, so->kind,
                    so->lineStyle,  so->type,  so->colour};
    PtrList parents = 0, params = 0;
    int16_t code = 0;
    uint16_t flags = 0;
    if (spec.production != ProdIndependent) {
        std::vector<ObjectRecord*> scriptParents = ScriptParents(tool, so);
        int count = int(scriptParents.size());
        std::vector<ObjectRecord*> mapped(size_t(count), nullptr);
        for (int k = 0; k < count; ++k) {
            int g = scriptParents[size_t(k)]->toolGiven;
            // Parents must be matched before their children. Nothing has been allocated yet, so
            // this return needs no cleanup.
            if (g < 0 || g >= t->capacity || !t->entries[g].object) return StatusInvalidArgument;
            mapped[size_t(k)] = t->entries[g].object;
        }
        // If the first parent was matched to an object that runs the other way, its first and
        // second intersections change places. Swapping the production keeps the point on the same
        // side as in the tool.
        if ((spec.production == ProdIntersectStraightCurve1 ||
             spec.production == ProdIntersectStraightCurve2) &&
            count > 0 && (t->entries[scriptParents[0]->toolGiven].flags & ToolMatchFlipped))
            spec.production = spec.production == ProdIntersectStraightCurve1
                                  ? ProdIntersectStraightCurve2
                                  : ProdIntersectStraightCurve1;
        // Two givens matched to one object can leave a step without meaning; the caller learns
        // this from a status of its own.
        if (!ProductionParentsDistinct(spec.production, mapped.data(), count))
            return kToolNotDistinct;
        if (PtrListNew(count, count, &parents) != 1) return StatusNoMemory;
        for (int k = 0; k < count; ++k)
            PtrListItems(parents)[k] = mapped[size_t(k)];
    }
    if (spec.production == ProdPointOnPath && context == ToolContextApply) {
        params = 0; // placed by projection
    } else if (context != ToolContextBuild || spec.production != ProdPointOnPath) {
        std::vector<uint8_t> bytes = ScriptParams(tool, so);
        if (!bytes.empty()) {
            params = ParamListFrom(bytes);
            if (!params) {
                PtrListFree(&parents);
                return StatusNoMemory;
            }
        }
    }
    void* init = nullptr;
    int st = KindRecordAsInit(so, &init);
    if (st) {
        PtrListFree(&parents);
        PtrListFree(&params);
        return st;
    }
    // A derivative is made again over the function it was matched to (and the values that one
    // reads), approximately until the application is complete.
    const bool reexpress = spec.production == ProdDerivative && !copy && init && parents;
    if (reexpress && !ReexpressDerivative(static_cast<CalcCreationRecord*>(init), &parents)) {
        // The record owns things beyond its block, so these are released before the block itself.
        CalcCreationRecordFree(static_cast<CalcCreationRecord*>(init));
        MemFree(init);
        PtrListFree(&parents);
        PtrListFree(&params);
        return StatusNoMemory;
    }
    if (reexpress) spec.type = TypeApproxDerivative;
    LabelRecord label{};
    // Assumed objects need their label for the search by name, and a copy keeps the names the user
    // gave. Other objects are created without one. A label that cannot be copied is dropped
    // without failing the step.
    bool withLabel = ToolIsAssumed(so) || (copy && so->label.level == LabelLevelUser);
    if (withLabel && !LabelCopy(so->label, &label)) withLabel = false;
    // Parents, parameters and label are handed over in this call and are not released here
    // afterwards. Only the block of the kind record is freed.
    ObjectRecord* made = ObjCreateFull(spec, init, parents, params, withLabel ? &label : nullptr,
                                       &code, context == ToolContextBuild ? 0 : 1);
    MemFree(init);
    if (!made) return StatusNoMemory;
    bool reused = code != ObjResultNew;
    // Remembered so that ToolRebuildDerivatives can replace the approximate form when the
    // application is complete.
    if (reexpress && !reused && !PtrListAppend(&t->derivatives, made)) return StatusNoMemory;
    if (reused) flags |= ToolMatchExisting;
    if (code & ObjResultShownBit) flags |= ToolMatchShown;
    if (code == ObjResultReversed) flags |= ToolMatchFlipped;
    if (context == ToolContextApply && !reused) {
        int n = 0;
        const char* text = LabelText(so, &n);
        // A script label that starts with "=" is a template. With givens matched to A and B,
        // "={1}{2}" labels the new object "AB". A lone "=" is ordinary text, and a reused object
        // keeps its own label.
        if (n > 1 && text[0] == '=') {
            char buffer[kLabelMaxText + 1];
            int take = std::min(n - 1, kLabelMaxText);
            std::memcpy(buffer, text + 1, size_t(take));
            buffer[take] = 0;
            ToolExpandLabelTemplate(t, buffer, sizeof buffer);
            LabelSet(made, buffer, 0);
        }
    }
    made->arrowSelectable = so->arrowSelectable;
    if (copy) {
        ObjCopyStyle(made, so);
        // A text draws in its text part's style, which its record does not carry: as a file
        // gives it after the record, so does the copy.
        if (ObjTextStyleWanted(so)) ObjApplyTextStyle(made, ObjStoredTextStyle(so));
        made->labelX = so->labelX;
        made->labelY = so->labelY;
        made->labelW = so->labelW;
        made->labelH = so->labelH;
        made->exists = so->exists;
        // Only an object without parents has its state copied.
        if (spec.production == ProdIndependent) KindCopyState(made, so, made->kind);
        if (made->kind == KindPicture) {
            // A picture's place is its bounds, which no state routine carries over.
            made->bounds = so->bounds;
            PictureCopyData(made, so);
        }
    }
    // A reused object keeps its label and layout. On a new one, an unlabelled visible point
    // follows the target sketch's labelling setting, and other objects follow the script object.
    if (!reused) {
        int n = 0;
        LabelText(made, &n);
        if (made->kind == KindPoint && n == 0 && made->hidden == ObjShown && target->labelPoints)
            LabelAutoShow(made);
        else if (so->label.shown && !made->label.shown && KindOwnLabel(made, made->kind))
            made->label.shown = 1;
        if (withLabel && KindTable[made->kind].textClass < 5) ObjRelayoutText(made, 0);
    }
    int e = so->toolGiven;
    // An object without an index, such as one with toolGiven at -1, is created but not recorded.
    if (e >= 0 && e < t->capacity) {
        t->entries[e].object = made;
        t->entries[e].flags = flags;
        // A step also counts as reversed when the parent that its production names as source was.
        // It is found by its object in the table, so an intersection further down the script can
        // still be corrected. The production is the one actually used, after a possible swap.
        uint16_t src = ProductionTable[spec.production].source;
        if (src != ProdNone16) {
            ObjectRecord* p = ObjParent(made, src);
            for (int i = 0; i < t->capacity && p; ++i)
                if (t->entries[i].object == p && (t->entries[i].flags & ToolMatchFlipped))
                    t->entries[e].flags |= ToolMatchFlipped;
        }
    }
    *out = made;
    return StatusOk;
}

// Replaces {n} by the label of the nth object, in place. Anything in braces that is not a number
// from 1 to the object count stays as written, so "{0}" and "{x}" come out unchanged.
void ToolExpandLabelTemplate(const ToolMatchTable* t, char* text, int size) {
    std::string in(text), out;
    SketchRecord* tool = t->toolSketch;
    for (size_t i = 0; i < in.size();) {
        if (in[i] == '{') {
            size_t j = i + 1;
            uint64_t n = 0;
            bool overflow = false;
            while (j < in.size() && in[j] >= '0' && in[j] <= '9') {
                // Stops the number from growing while the remaining digits are still read, so an
                // overlong one is treated as plain text instead of wrapping round to a valid
                // index.
                if (n > 100000000)
                    overflow = true;
                else
                    n = n * 10 + uint64_t(in[j] - '0');
                ++j;
            }
            if (j > i + 1 && j < in.size() && in[j] == '}' && !overflow && n >= 1 &&
                n <= uint64_t(t->objects)) {
                ObjectRecord* matched = nullptr;
                // Numbers up to the count of givens follow the order of asking and go through the
                // pair list; higher ones index the script directly. With two givens, {3} is entry
                // 2, the first step. A table without a tool sketch has no pairs, so its entries
                // are used directly.
                if (int(n) <= t->givens && tool) {
                    int e = tool->toolPairs[n - 1].object->toolGiven;
                    if (e >= 0 && e < t->capacity) matched = t->entries[e].object;
                } else {
                    matched = t->entries[n - 1].object;
                }
                // An object not matched yet shows as a question mark.
                out += matched ? DerivedLabel(matched) : std::string("?");
                i = j + 1;
                continue;
            }
        }
        out.push_back(in[i]);
        ++i;
    }
    // The expansion can be longer than the template, so it is cut to leave room for the closing
    // zero.
    size_t room = size > 0 ? size_t(size - 1) : 0;
    if (out.size() > room) out.resize(room);
    std::memcpy(text, out.data(), out.size());
    text[out.size()] = 0;
}

// The core reaches the sorting through its hook table, so this has to run before the core needs
// it.
void CustomToolsInstall() { CoreHooksTable.sortGivens = ToolSortGivens; }
