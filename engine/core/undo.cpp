// Undo records and the history of a sketch: building, committing, stepping, releasing, the
// menu text and the Undo/Redo command.
#include "engine/core/undo.h"

#include "engine/core/command_groups.h"
#include "engine/core/core_hooks.h"
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/stream_field.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

// Block layout: u32 header word, pad, next, prev (pointers), u16 name item, s16 type-name code,
// then the optional name item, the items and the trailer word.
namespace {
constexpr uint32_t kHeaderWord = 0x1E00000C;
// Like an item's word, this holds a type in the top byte and a data length in the low 24 bits,
// here zero. The walks over a record stop at this type, so a block without the trailer would be
// read past its end.
constexpr uint32_t kTrailerWord = 0x1D000000;
constexpr size_t kNextAt = 8;
// With 8-byte pointers prev lies at 16, the name item at 24, the type-name code at 26 and the
// items at 28.
constexpr size_t kPrevAt = kNextAt + sizeof(void*);
constexpr size_t kNameAt = kPrevAt + sizeof(void*);
constexpr size_t kCodeAt = kNameAt + 2;
constexpr size_t kItemsAt = kCodeAt + 2;
constexpr int kCmdGroupModified = 4;
constexpr int kCmdGroupUndo = 6;
constexpr int kMenuUndo = 51;
// Passed as the formatter's limit, so the menu text takes at most 253 characters and its NUL in
// the caller's buffer.
constexpr int kMenuTextLimit = 254;
constexpr int kUndoAllPaceMs = 50;

// The saved position once the saved state can no longer be reached: it matches no record.
const char gUnreachable = 0;
// The pointer is compared with record addresses and must not be dereferenced. Null cannot serve
// here, because a null undoSaved means that the state before the first step is the saved one.
UndoRecord* Unreachable() {
    return reinterpret_cast<UndoRecord*>(const_cast<char*>(&gUnreachable));
}

uint8_t* Bytes(UndoRecord* record) { return reinterpret_cast<uint8_t*>(record); }
const uint8_t* Bytes(const UndoRecord* record) { return reinterpret_cast<const uint8_t*>(record); }

// Goes through memcpy because fields can be unaligned: a name item of odd length shifts everything
// after it.
template <typename T> T Read(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}
template <typename T> void Write(uint8_t* at, T value) { std::memcpy(at, &value, sizeof(T)); }

void SetNext(UndoRecord* r, UndoRecord* n) { Write(Bytes(r) + kNextAt, n); }
void SetPrev(UndoRecord* r, UndoRecord* p) { Write(Bytes(r) + kPrevAt, p); }

// Packs type and number into one value that UndoMenuText unpacks. For type 4, one object gives 6
// and several give 7; an empty set gives 0, which unpacks as type 1 in the singular.
int16_t TypeCode(int common, int count) {
    if (count == 0) return 0;
    return static_cast<int16_t>(count == 1 ? 2 * common - 2 : 2 * common - 1);
}

// The type-name code of the current selection's common type.
int16_t SelectionTypeCode() {
    SketchRecord* sketch = CurrentSketch;
    int count = 0;
    int common = 0;
    for (ObjectRecord* o = sketch ? sketch->selectionHead : nullptr; o; o = o->nextSelected) {
        common = count == 0 ? o->type : TypeCommonAncestor(common, o->type);
        ++count;
    }
    return TypeCode(common, count);
}

// Items of a record as mutable views, the name item skipped.
uint8_t* FirstItem(UndoRecord* record) {
    uint8_t* at = Bytes(record) + kItemsAt;
    // Steps over the name item's word and its text, whose stored length includes the NUL.
    if (Read<uint32_t>(at) >> 24 == UndoItemName) at += 4 + (Read<uint32_t>(at) & 0xFFFFFF);
    return at;
}

UndoItem View(uint8_t* at) {
    uint32_t word = Read<uint32_t>(at);
    return {static_cast<int>(word >> 24), word & 0xFFFFFF, at + 4};
}

uint8_t* After(const UndoItem& item) { return item.data + item.length; }

void UndoFreeItem(const UndoItem& item, int undone);

// Frees the record's holdings and block, unlinks it and moves the cursor on.
void UndoFreeRecord(UndoRecord** cursor, uint32_t* bytes, bool goToNext, int undone) {
    // The sketch's undoLast and undoRedo are left alone, so a caller that frees one of those
    // records has to move the pointer itself. The current sketch must be the record's owner,
    // because its saved position is checked below.
    UndoRecord* record = *cursor;
    SketchRecord* sketch = CurrentSketch;
    for (uint8_t* at = FirstItem(record);;) {
        UndoItem item = View(at);
        if (item.type == UndoItemEnd) break;
        UndoFreeItem(item, undone);
        at = After(item);
    }
    // Size and links are read from the block, so they must be taken before MemFree.
    if (bytes) *bytes += UndoRecordSize(record);
    UndoRecord* next = UndoRecordNext(record);
    UndoRecord* prev = UndoRecordPrev(record);
    if (next) SetPrev(next, prev);
    if (prev) SetNext(prev, next);
    if (sketch->undoSaved == record) sketch->undoSaved = Unreachable();
    MemFree(record);
    *cursor = goToNext ? next : prev;
}

void UndoDestroyObjects(const UndoItem& item) {
    const uint32_t count = item.length / kUndoObjectBytes;
    for (uint32_t i = 0; i < count; ++i) {
        ObjectRecord* o = UndoItemObject(item.data, static_cast<int>(i));
        // Only a detached object belongs to the history alone.
        if (!o || ObjInList(o)) continue;
        PtrListFree(&o->parents);
        ObjDestroy(o, 1, 1);
    }
}

// Decides by which side of the history the record is on. Objects a step created are out of the
// sketch once it is undone, and objects it deleted are out while it stands done; in those states
// they are destroyed with the record. Other types go to their registered release routine if
// releaseWhen covers the state.
void UndoFreeItem(const UndoItem& item, int undone) {
    if (item.type < 1 || item.type > UndoItemMergeExtra) return;
    if (item.type == UndoItemCreated) {
        if (undone) UndoDestroyObjects(item);
        return;
    }
    if (item.type == UndoItemDeleted) {
        if (!undone) UndoDestroyObjects(item);
        return;
    }
    const UndoItemDef& def = UndoItemTable[item.type];
    if (def.fn.release && (def.releaseWhen & (undone ? UndoReleaseUndone : UndoReleaseDone)))
        def.fn.release(item, undone);
}

// undoLast is the newest done record and undoRedo the oldest undone one. With A and B done and C
// undone they are B and C; undoing B makes them A and B.
void UndoStepAdvance(UndoRecord* record, int undo) {
    SketchRecord* sketch = CurrentSketch;
    if (undo) {
        sketch->undoRedo = record;
        UndoSetLast(UndoRecordPrev(record));
    } else {
        UndoSetLast(record);
        sketch->undoRedo = UndoRecordNext(record);
    }
}

// Takes back the first count items of a step that failed, newest first.
void RollBack(UndoRecord* record, int undo, int count) {
    // Items can be walked forwards alone, since each stores just its own length, so item k is
    // found again from the front each time. The item that failed is not part of count.
    for (int k = count - 1; k >= 0; --k) {
        uint8_t* at = FirstItem(record);
        for (int i = 0; i < k; ++i)
            at = After(View(at));
        UndoItem item = View(at);
        // The opposite direction is applied to the same data to reverse the item.
        UndoApplyItem(!undo, item.type, item.length, item.data);
    }
    SelClear();
}
} // namespace

// ---- item table -------------------------------------------------------------------------------

std::array<UndoItemDef, kUndoItemTypeCount> UndoItemTable = {{
    {0, "", 1, UndoReleaseNever, {}},
    {UndoItemCreated, "UndoItemCreated", 1, UndoReleaseUndone, {}},
    {UndoItemDeleted, "UndoItemDeleted", 1, UndoReleaseDone, {}},
    {UndoItemMergePoints, "UndoItemMergePoints", 0, UndoReleaseDone, {}},
    {UndoItemMergeToPath, "UndoItemMergeToPath", 0, UndoReleaseNever, {}},
    {UndoItemStateSwap, "UndoItemStateSwap", 1, UndoReleaseNever, {}},
    {UndoItemSplitPoint, "UndoItemSplitPoint", 0, UndoReleaseUndone, {}},
    {UndoItemSplitText, "UndoItemSplitText", 0, UndoReleaseDone, {}},
    {UndoItemStateSwapRedo, "UndoItemStateSwapRedo", 1, UndoReleaseNever, {}},
    {UndoItemHidden, "UndoItemHidden", 1, UndoReleaseNever, {}},
    {UndoItemShown, "UndoItemShown", 1, UndoReleaseNever, {}},
    {UndoItemPlotDomain, "UndoItemPlotDomain", 0, UndoReleaseNever, {}},
    {UndoItemGridPolar, "UndoItemGridPolar", 0, UndoReleaseNever, {}},
    {UndoItemGridSquare, "UndoItemGridSquare", 0, UndoReleaseNever, {}},
    {UndoItemGridRect, "UndoItemGridRect", 0, UndoReleaseNever, {}},
    {UndoItemTextChange, "UndoItemTextChange", 0, UndoReleaseAlways, {}},
    {UndoItemFunctionEdit, "UndoItemFunctionEdit", 0, UndoReleaseAlways, {}},
    {UndoItemPlotCoords, "UndoItemPlotCoords", 0, UndoReleaseNever, {}},
    {UndoItemStateRestore, "UndoItemStateRestore", 1, UndoReleaseNever, {}},
    {UndoItemPictureSize, "UndoItemPictureSize", 0, UndoReleaseNever, {}},
    {UndoItemCaptionWidth, "UndoItemCaptionWidth", 0, UndoReleaseNever, {}},
    {UndoItemMovedObjects, "UndoItemMovedObjects", 1, UndoReleaseNever, {}},
    {UndoItemMovedStates, "UndoItemMovedStates", 1, UndoReleaseNever, {}},
    {UndoItemParamBlock, "UndoItemParamBlock", 1, UndoReleaseNever, {}},
    {UndoItemParamValues, "UndoItemParamValues", 1, UndoReleaseNever, {}},
    // Applied with the merge item before it; only its release is its own.
    {UndoItemMergeExtra, "UndoItemMergeExtra", 0, UndoReleaseAlways, {}},
    {UndoItemSelection, "UndoItemSelection", 1, UndoReleaseNever, {}},
    {UndoItemSelectionReplace, "UndoItemSelectionReplace", 1, UndoReleaseNever, {}},
    {UndoItemFlip, "UndoItemFlip", 0, UndoReleaseNever, {}},
    {UndoItemEnd, "UndoItemEnd", 1, UndoReleaseNever, {}},
    {UndoItemHeader, "UndoItemHeader", 1, UndoReleaseNever, {}},
    {UndoItemName, "UndoItemName", 1, UndoReleaseNever, {}},
}};

// Built-in types are refused, and a null routine leaves the present one in place, so apply and
// release can be registered in separate calls.
bool UndoItemRegister(int type, const UndoItemRoutines& routines) {
    if (type <= 0 || type >= kUndoItemTypeCount || UndoItemTable[type].builtIn) return false;
    UndoItemDef& def = UndoItemTable[type];
    if (routines.apply) def.fn.apply = routines.apply;
    if (routines.release) def.fn.release = routines.release;
    return true;
}

void UndoItemResetRoutines() {
    for (UndoItemDef& def : UndoItemTable)
        def.fn = {};
}

// ---- writing records ------------------------------------------------------------------------

UndoRecord* UndoBeginRecord(const UndoNameSpec& name, int itemCount, uint32_t dataBytes,
                            uint8_t** cursor) {
    *cursor = nullptr;
    // The text is cut before anything is sized, so the block holds exactly what is written.
    uint32_t textLength = 0;
    if (name.text) {
        textLength = static_cast<uint32_t>(std::strlen(name.text));
        if (textLength > kUndoMaxNameText) textLength = kUndoMaxNameText;
    }
    // With 8-byte pointers, one item with 16 data bytes and no name text takes 28 + 4 + 16 + 4 =
    // 52 bytes. The name text "Cut" adds 4 + 3 + 1, giving 60.
    size_t size = kItemsAt + 4u * static_cast<uint32_t>(itemCount) + dataBytes + 4;
    if (name.text) size += 4 + textLength + 1;
    auto* record = static_cast<UndoRecord*>(MemAlloc(size, 0));
    if (!record) return nullptr;
    uint8_t* b = Bytes(record);
    // Clears the head alone: links, name item and code become zero. The item area stays
    // uninitialised until the caller fills it through the cursor.
    std::memset(b, 0, kItemsAt);
    Write<uint32_t>(b, kHeaderWord);
    uint8_t* at = b + kItemsAt;
    if (name.text) {
        Write<uint32_t>(at, (static_cast<uint32_t>(UndoItemName) << 24) | (textLength + 1));
        std::memcpy(at + 4, name.text, textLength);
        at[4 + textLength] = 0;
        at += 4 + textLength + 1;
    } else {
        // The low 15 bits number the name string and the top bit asks for the second wording;
        // UndoMenuText takes them apart again.
        uint16_t item = static_cast<uint16_t>(name.nameItem & 0x7FFF);
        if (name.secondWording) item |= 0x8000;
        Write<uint16_t>(b + kNameAt, item);
        // A code of -1 reads the selection at this moment, so the record must be begun before the
        // command changes the selection.
        int16_t code = name.typeNameCode == -1 ? SelectionTypeCode() : name.typeNameCode;
        Write<int16_t>(b + kCodeAt, code);
    }
    // The trailer is placed from the computed size, not after the last item written. The caller
    // must therefore write exactly itemCount headers and dataBytes bytes, or a walk will miss it.
    Write<uint32_t>(b + size - 4, kTrailerWord);
    *cursor = at;
    return record;
}

// The length shares its word with the type and must fit in 24 bits; higher bits are dropped.
void UndoPutItemHeader(uint8_t** cursor, int type, uint32_t length) {
    Write<uint32_t>(*cursor, (static_cast<uint32_t>(type) << 24) | (length & 0xFFFFFF));
    *cursor += 4;
}

void UndoPutObjectList(uint8_t** cursor, int count, ObjectRecord* chain, int type) {
    UndoPutItemHeader(cursor, type, static_cast<uint32_t>(count) * kUndoObjectBytes);
    // The header already promises count pointers, so the chain must hold at least that many
    // objects; a shorter one leaves the remaining slots unwritten.
    for (int i = 0; i < count && chain; ++i, chain = chain->chain) {
        Write(*cursor, chain);
        *cursor += kUndoObjectBytes;
    }
}

void UndoPutObjectArray(uint8_t** cursor, int count, ObjectRecord* const* objects, int type) {
    UndoPutItemHeader(cursor, type, static_cast<uint32_t>(count) * kUndoObjectBytes);
    for (int i = 0; i < count; ++i) {
        Write(*cursor, objects[i]);
        *cursor += kUndoObjectBytes;
    }
}

// Gives the length that UndoPutMovedStates puts in its header, so it also serves as dataBytes when
// the record is begun. The objects' states must not change size between the two calls.
uint32_t UndoMovedStatesBytes(ObjectRecord* const* objects, int count) {
    uint32_t bytes = 0;
    for (int i = 0; i < count; ++i)
        bytes += ObjStateSize(objects[i]);
    return bytes;
}

void UndoPutMovedStates(uint8_t** cursor, ObjectRecord* const* objects, int count) {
    UndoPutItemHeader(cursor, UndoItemMovedStates, UndoMovedStatesBytes(objects, count));
    StreamField field{};
    field.mode = FieldTransfer;
    field.advance = 1;
    field.source.form = FieldFormRecord;
    field.source.itemKind = FieldItemOffset;
    field.destination.form = FieldFormNative;
    // The transfer writes straight into the record and moves this cursor on, so successive states
    // follow each other without gaps and the final value becomes the caller's cursor.
    field.destination.cursor = *cursor;
    for (int i = 0; i < count; ++i) {
        if (!ObjStateSize(objects[i])) continue;
        field.source.item = reinterpret_cast<uintptr_t>(objects[i]);
        KindStateTransfer(&field, objects[i]->kind);
    }
    *cursor = field.destination.cursor;
}

int UndoRecordObjects(UndoNameSpec* name, ObjectRecord* chain, int applyNow) {
    int count = 0;
    int common = 0;
    for (ObjectRecord* o = chain; o; o = o->chain) {
        common = count == 0 ? o->type : TypeCommonAncestor(common, o->type);
        ++count;
    }
    // An empty chain gets -2, which UndoMenuText takes as no type name at all, whereas 0 would
    // show the name of type 1.
    if (name->typeNameCode == -1) name->typeNameCode = count ? TypeCode(common, count) : -2;
    uint8_t* cursor = nullptr;
    UndoRecord* record =
        UndoBeginRecord(*name, 1, static_cast<uint32_t>(count) * kUndoObjectBytes, &cursor);
    if (!record) return 100;
    // The name item doubles as the item type here, so the caller must pass a number that is valid
    // as both.
    UndoPutObjectList(&cursor, count, chain, name->nameItem);
    UndoCommitRecord(record, applyNow);
    return 0;
}

void UndoSetLast(UndoRecord* record) {
    SketchRecord* sketch = CurrentSketch;
    // Tested before the assignment, since both leaving and reaching the saved position change
    // whether the sketch counts as modified. Moves between two unsaved positions skip the refresh.
    if (sketch->undoLast == sketch->undoSaved || record == sketch->undoSaved)
        CmdGroupInvalidate(kCmdGroupModified);
    sketch->undoLast = record;
}

void UndoCommitRecord(UndoRecord* record, int applyNow) {
    SketchRecord* sketch = CurrentSketch;
    // The undone steps go first, because the new record takes their place after undoLast and is
    // linked as the end of the history.
    UndoDropRedo(sketch, nullptr);
    SetNext(record, nullptr);
    SetPrev(record, sketch->undoLast);
    if (sketch->undoLast) SetNext(sketch->undoLast, record);
    if (applyNow) {
        // A first application runs as a redo: the record is made the redo record and UndoStep
        // moves it to undoLast on success. If the step fails, it stays the redo record.
        sketch->undoRedo = record;
        UndoStep(0);
    } else {
        UndoSetLast(record);
    }
    if (CurrentIsFront) CmdGroupInvalidate(kCmdGroupUndo);
}

bool UndoJoinLast() {
    SketchRecord* sketch = CurrentSketch;
    UndoRecord* later = sketch ? sketch->undoLast : nullptr;
    UndoRecord* earlier = later ? UndoRecordPrev(later) : nullptr;
    if (!earlier) return false;
    // Only a step that created objects joins: its objects go into the later step's list of
    // created objects, so that undo takes dependants first and redo parents first.
    std::vector<uint8_t> created;
    for (uint8_t* at = FirstItem(earlier);;) {
        UndoItem item = View(at);
        if (item.type == UndoItemEnd) break;
        // Any other item type ends the attempt before anything has been allocated or relinked, so
        // a refusal leaves the history as it was.
        if (item.type != UndoItemCreated) return false;
        created.insert(created.end(), item.data, item.data + item.length);
        at = After(item);
    }
    uint8_t* laterItems = FirstItem(later);
    // The copied head includes the later record's name, so the joined step keeps that name in the
    // menu.
    const size_t head = size_t(laterItems - Bytes(later));
    // The extra 4 bytes are for a new item word, needed when the later record has no created list.
    // When the lists merge they stay unused after the trailer, which is harmless because readers
    // stop at the trailer.
    const size_t size = UndoRecordSize(later) + created.size() + 4;
    auto* joined = static_cast<UndoRecord*>(MemAlloc(size, 0));
    if (!joined) return false;
    uint8_t* out = Bytes(joined);
    std::memcpy(out, Bytes(later), head);
    out += head;
    bool merged = false;
    auto putCreated = [&](const uint8_t* more, uint32_t moreLength) {
        Write<uint32_t>(out, (static_cast<uint32_t>(UndoItemCreated) << 24) |
                                 uint32_t(created.size() + moreLength));
        std::memcpy(out + 4, created.data(), created.size());
        std::memcpy(out + 4 + created.size(), more, moreLength);
        out += 4 + created.size() + moreLength;
        merged = true;
    };
    for (uint8_t* at = laterItems;;) {
        UndoItem item = View(at);
        if (item.type == UndoItemEnd) break;
        // The earlier objects go in front of the first created list; later lists are copied
        // unchanged. Lists of 16 and 8 bytes become one item of 24.
        if (item.type == UndoItemCreated && !merged) {
            putCreated(item.data, item.length);
        } else {
            std::memcpy(out, at, 4 + item.length);
            out += 4 + item.length;
        }
        at = After(item);
    }
    if (!merged) putCreated(nullptr, 0);
    Write<uint32_t>(out, kTrailerWord);
    UndoRecord* before = UndoRecordPrev(earlier);
    SetPrev(joined, before);
    SetNext(joined, UndoRecordNext(later));
    if (before) SetNext(before, joined);
    if (UndoRecord* after = UndoRecordNext(later)) SetPrev(after, joined);
    if (sketch->undoRedo == later) sketch->undoRedo = joined;
    // The state between the two steps is no longer one the history can reach.
    if (sketch->undoSaved == earlier) sketch->undoSaved = Unreachable();
    // Moved before UndoSetLast, which compares the new position with undoSaved to decide on the
    // refresh.
    if (sketch->undoSaved == later) sketch->undoSaved = joined;
    UndoSetLast(joined);
    // Freed as plain blocks. UndoFreeRecord would also release what the items hold, and those
    // pointers now belong to the joined record.
    MemFree(earlier);
    MemFree(later);
    if (CurrentIsFront) CmdGroupInvalidate(kCmdGroupUndo);
    return true;
}

// ---- stepping -------------------------------------------------------------------------------

UndoRecord* UndoStepRecord(int undo) {
    SketchRecord* sketch = CurrentSketch;
    return undo ? sketch->undoLast : sketch->undoRedo;
}

int UndoStep(int undo) {
    UndoRecord* record = UndoStepRecord(undo);
    // The selection is cleared even when there turns out to be nothing to step.
    SelClear();
    if (!record) return kUndoNothingToStep;
    int status = 0;
    int applied = 0;
    // The count rises after an item has been applied in full; a break skips the increment, so
    // RollBack receives just the items that succeeded.
    for (uint8_t* at = FirstItem(record);; ++applied) {
        UndoItem item = View(at);
        if (item.type == UndoItemEnd) break;
        status = UndoApplyItem(undo, item.type, item.length, item.data);
        if (status) break;
        at = After(item);
    }
    // A step happens whole or not at all, so that trying it again applies nothing twice.
    if (status) RollBack(record, undo, applied);
    if (CurrentIsFront) CmdGroupInvalidate(kCmdGroupUndo);
    // A failed step leaves both history pointers where they were, and the same record is the next
    // one tried.
    if (!status) UndoStepAdvance(record, undo);
    return status;
}

// ---- releasing ------------------------------------------------------------------------------

void UndoDropRedo(SketchRecord* sketch, uint32_t* bytes) {
    if (!sketch->undoRedo) return;
    // UndoFreeRecord works on CurrentSketch, so the given sketch is made current while its records
    // are freed.
    SketchCurrentScope scope(sketch);
    UndoRecord* r = sketch->undoRedo;
    while (UndoRecordNext(r))
        r = UndoRecordNext(r);
    // Runs from the newest undone record back to undoLast, whose next link ends up null. Passing
    // undone as 1 destroys the detached objects that these steps had created.
    while (r && r != sketch->undoLast)
        UndoFreeRecord(&r, bytes, false, 1);
    sketch->undoRedo = nullptr;
}

void UndoCheckpointTake(UndoCheckpoint* c) {
    SketchRecord* s = CurrentSketch;
    *c = UndoCheckpoint{};
    if (!s) return;
    c->sketch = s;
    c->last = s->undoLast;
    std::memcpy(c->counters, s->labelCounters, sizeof c->counters);
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected)
        c->selection.insert(c->selection.begin(), o);
}

void UndoCheckpointRestore(const UndoCheckpoint& c) {
    SketchRecord* s = c.sketch;
    if (!s || s != CurrentSketch) return;
    bool undone = false;
    // Stops at the checkpoint's record, at the start of the history or at a step that fails. The
    // record in c.last must still be in the history, or the loop passes it by and undoes
    // everything it can.
    while (s->undoLast && s->undoLast != c.last && UndoStep(1) == 0)
        undone = true;
    if (undone) UndoDropRedo(s, nullptr);
    std::memcpy(s->labelCounters, c.counters, sizeof c.counters);
    SelClear();
    for (ObjectRecord* o : c.selection)
        if (ObjInList(o)) SelAdd(o);
}

// Zero bytes wanted means the whole history, redo steps included. Otherwise the oldest done
// records go until enough is freed: with 100 wanted and three done records of 60, two are freed
// and 120 is returned.
uint32_t UndoTrimHistory(SketchRecord* sketch, uint32_t bytesWanted) {
    SketchCurrentScope scope(sketch);
    uint32_t freed = 0;
    if (bytesWanted == 0) UndoDropRedo(sketch, &freed);
    const bool hadDone = sketch->undoLast != nullptr;
    UndoRecord* r = sketch->undoLast;
    while (r && UndoRecordPrev(r))
        r = UndoRecordPrev(r);
    bool lastGone = false;
    int doneFreed = 0;
    while (r && r != sketch->undoRedo && (bytesWanted == 0 || freed < bytesWanted)) {
        // Compared before the free, as r has moved on afterwards. The flag then tells that no done
        // record is left and undoLast must become null.
        lastGone = r == sketch->undoLast;
        UndoFreeRecord(&r, &freed, true, 0);
        ++doneFreed;
    }
    // The state before the oldest step is gone with it.
    if (doneFreed && sketch->undoSaved == nullptr) sketch->undoSaved = Unreachable();
    if (lastGone) UndoSetLast(nullptr);
    // Undone steps are given up when the done ones did not free enough, from the newest back, so
    // those nearest the present state last longest.
    if (bytesWanted != 0 && freed < bytesWanted && hadDone && sketch->undoRedo) {
        UndoRecord* newest = sketch->undoRedo;
        while (UndoRecordNext(newest))
            newest = UndoRecordNext(newest);
        while (newest && freed < bytesWanted) {
            bool first = newest == sketch->undoRedo;
            UndoFreeRecord(&newest, &freed, false, 1);
            // Once the oldest undone record is gone the cursor has left the redo part, so the loop
            // must end here.
            if (first) {
                sketch->undoRedo = nullptr;
                break;
            }
        }
    }
    return freed;
}

// ---- menu and command -----------------------------------------------------------------------

void UndoMenuText(char* buffer, int menuNameItem) {
    SketchRecord* sketch = CurrentSketch;
    UndoRecord* record = !sketch                     ? nullptr
                         : menuNameItem == kMenuUndo ? sketch->undoLast
                                                     : sketch->undoRedo;
    char name[256] = "";
    char hidden[256] = "";
    TextMessageArg args[3];
    args[0].text = name;
    args[1].text = hidden;
    args[2].text = "";
    if (record) {
        if (const char* own = UndoRecordNameText(record)) {
            // The array starts zeroed and its last byte is never written here, so a cut name is
            // still terminated. A record with its own text uses no type name.
            std::strncpy(name, own, sizeof name - 1);
        } else {
            int item = UndoRecordNameItem(record);
            PortLoadListString(StrListUndoNames, item & 0x7FFF, name);
            if (item & 0x8000) PortLoadListString(StrListUndoNames, 0, hidden);
            int code = UndoRecordTypeNameCode(record);
            if (code != -2) {
                args[2].kind = TextArgTypeName;
                // Reverses TypeCode: 6 gives type 4 singular, 7 gives type 4 plural.
                args[2].value1 = code / 2 + 1;
                args[2].value2 = code % 2 != 0;
            }
        }
    }
    char templ[256];
    // The formatter reads the template while writing the result, so the template needs a copy of
    // its own.
    std::strncpy(templ, buffer, sizeof templ - 1);
    templ[sizeof templ - 1] = 0;
    TextFormatMessage(templ, buffer, args, 3, kMenuTextLimit);
}

int UndoAllStep(int undo, int* status) {
    *status = UndoStep(undo);
    // Returns 1 while another step remains. The last step and a failed one return 0 without
    // flushing the display here.
    if (*status || !UndoStepRecord(undo)) return 0;
    SelClear();
    PortFlushSketchUpdate(true);
    return 1;
}

int CmdUndoRedo(int parameter) {
    // The hook is called before the choice of target, and its answer decides it: during text
    // editing the command goes to the editor and the sketch's history is not stepped.
    const bool textEditing = CoreHooksTable.endModesForUndo && CoreHooksTable.endModesForUndo();
    const int redo = parameter & 1;
    if (textEditing) return CoreHooksTable.editorUndo ? CoreHooksTable.editorUndo(redo) : 0;
    // Bit 0 chooses redo and 0x200 repeats until the end, so 0x201 redoes everything.
    if (!(parameter & 0x200)) return UndoStep(!redo);
    int status = 0;
    // Every step is of the sketch the run began on; the poll between steps lets events
    // through, and the run ends should its sketch be gone or another be current after it.
    SketchRecord* sketch = CurrentSketch;
    for (;;) {
        PortDeadline deadline = 0;
        // Set before the step, so the time the step takes counts towards the 50 ms; a slower step
        // adds no wait.
        PortSetDeadline(&deadline, kUndoAllPaceMs);
        if (!UndoAllStep(!redo, &status)) break;
        while (!PortDeadlinePassed(deadline))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (PortUserInterrupted(PortInterruptEscape) || CurrentSketch != sketch) break;
    }
    return status;
}

// ---- reading records ------------------------------------------------------------------------

int UndoRecordNameItem(const UndoRecord* record) { return Read<uint16_t>(Bytes(record) + kNameAt); }

int UndoRecordTypeNameCode(const UndoRecord* record) {
    return Read<int16_t>(Bytes(record) + kCodeAt);
}

void UndoRecordRenameBySelection(UndoRecord* record) {
    Write<int16_t>(Bytes(record) + kCodeAt, SelectionTypeCode());
}

// The text lies inside the record's block, so the pointer is good until the record is freed. Null
// means the name comes from the string list.
const char* UndoRecordNameText(const UndoRecord* record) {
    const uint8_t* at = Bytes(record) + kItemsAt;
    if (Read<uint32_t>(at) >> 24 != UndoItemName) return nullptr;
    return reinterpret_cast<const char*>(at + 4);
}

UndoRecord* UndoRecordNext(const UndoRecord* record) {
    return Read<UndoRecord*>(Bytes(record) + kNextAt);
}

UndoRecord* UndoRecordPrev(const UndoRecord* record) {
    return Read<UndoRecord*>(Bytes(record) + kPrevAt);
}

// Measured by walking to the trailer, since no total is stored. The name item is counted, and the
// result can be less than the allocation for a joined record.
uint32_t UndoRecordSize(const UndoRecord* record) {
    const uint8_t* at = Bytes(record) + kItemsAt;
    while (Read<uint32_t>(at) >> 24 != UndoItemEnd)
        at += 4 + (Read<uint32_t>(at) & 0xFFFFFF);
    return static_cast<uint32_t>(at + 4 - Bytes(record));
}

// Unlike FirstItem this may point at the name item; UndoNextItem passes over it.
const uint8_t* UndoFirstItem(const UndoRecord* record) { return Bytes(record) + kItemsAt; }

const uint8_t* UndoNextItem(const uint8_t* item, int* type, uint32_t* length,
                            const uint8_t** data) {
    // Skips the name item; returns the item read, positioned for the next call.
    for (;;) {
        uint32_t word = Read<uint32_t>(item);
        *type = static_cast<int>(word >> 24);
        *length = word & 0xFFFFFF;
        *data = item + 4;
        // The trailer is returned without moving on, so a further call reports the end again
        // instead of reading beyond the block.
        if (*type == UndoItemEnd) return item;
        item += 4 + *length;
        if (*type != UndoItemName) return item;
    }
}

ObjectRecord* UndoItemObject(const uint8_t* data, int i) {
    return Read<ObjectRecord*>(data + static_cast<size_t>(i) * kUndoObjectBytes);
}
