#include "engine/core/undo.h"

#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/interaction/command_groups.h"

#include <cstring>

// Block layout: u32 header word, pad, next, prev (pointers), u16 name item, s16 type-name code,
// then the optional name item, the items and the trailer word.
namespace {
constexpr uint32_t kHeaderWord = 0x1E00000C;
constexpr uint32_t kTrailerWord = 0x1D000000;
constexpr size_t kNextAt = 8;
constexpr size_t kPrevAt = kNextAt + sizeof(void*);
constexpr size_t kNameAt = kPrevAt + sizeof(void*);
constexpr size_t kCodeAt = kNameAt + 2;
constexpr size_t kItemsAt = kCodeAt + 2;
constexpr uint32_t kMaxNameText = 255;

uint8_t* Bytes(UndoRecord* record) { return reinterpret_cast<uint8_t*>(record); }
const uint8_t* Bytes(const UndoRecord* record) { return reinterpret_cast<const uint8_t*>(record); }

template <typename T> T Read(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}
template <typename T> void Write(uint8_t* at, T value) { std::memcpy(at, &value, sizeof(T)); }

UndoRecord* Next(UndoRecord* r) { return Read<UndoRecord*>(Bytes(r) + kNextAt); }
UndoRecord* Prev(UndoRecord* r) { return Read<UndoRecord*>(Bytes(r) + kPrevAt); }
void SetNext(UndoRecord* r, UndoRecord* n) { Write(Bytes(r) + kNextAt, n); }
void SetPrev(UndoRecord* r, UndoRecord* p) { Write(Bytes(r) + kPrevAt, p); }

// The type-name code of the current selection's common type.
int16_t SelectionTypeCode() {
    SketchRecord* sketch = CurrentSketch;
    if (!sketch || !sketch->selectionHead) return 0;
    int count = 0;
    int common = 0;
    for (ObjectRecord* o = sketch->selectionHead; o; o = o->nextSelected) {
        common = count == 0 ? o->type : TypeCommonAncestor(common, o->type);
        ++count;
    }
    return static_cast<int16_t>(count == 1 ? 2 * common - 2 : 2 * common - 1);
}

// What a record holds goes with it: objects created by an undone step and objects deleted by a
// done step exist nowhere else.
uint32_t Release(UndoRecord* record, bool done) {
    const uint8_t* item = UndoFirstItem(record);
    int type = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    while ((item = UndoNextItem(item, &type, &length, &data)) && type != UndoItemEnd) {
        bool destroy = (type == UndoItemCreated && !done) || (type == UndoItemDeleted && done);
        if (!destroy) continue;
        for (uint32_t i = 0; i < length / kUndoObjectBytes; ++i) {
            ObjectRecord* o = UndoItemObject(data, static_cast<int>(i));
            if (o && !ObjInList(o)) ObjDestroy(o, 0, 1);
        }
    }
    uint32_t size = static_cast<uint32_t>(item ? item - Bytes(record) : 0);
    MemFree(record);
    return size;
}
} // namespace

UndoRecord* UndoBeginRecord(const UndoNameSpec& name, int itemCount, uint32_t dataBytes,
                            uint8_t** cursor) {
    *cursor = nullptr;
    uint32_t textLength = 0;
    if (name.text) {
        textLength = static_cast<uint32_t>(std::strlen(name.text));
        if (textLength > kMaxNameText) textLength = kMaxNameText;
    }
    size_t size = kItemsAt + 4u * static_cast<uint32_t>(itemCount) + dataBytes + 4;
    if (name.text) size += 4 + textLength + 1;
    auto* record = static_cast<UndoRecord*>(MemAlloc(size, 0));
    if (!record) return nullptr;
    uint8_t* b = Bytes(record);
    std::memset(b, 0, kItemsAt);
    Write<uint32_t>(b, kHeaderWord);
    uint8_t* at = b + kItemsAt;
    if (name.text) {
        Write<uint16_t>(b + kNameAt, 0);
        Write<uint32_t>(at, (static_cast<uint32_t>(UndoItemName) << 24) | (textLength + 1));
        std::memcpy(at + 4, name.text, textLength);
        at[4 + textLength] = 0;
        at += 4 + textLength + 1;
    } else {
        uint16_t item = static_cast<uint16_t>(name.nameItem & 0x7FFF);
        if (name.secondWording) item |= 0x8000;
        Write<uint16_t>(b + kNameAt, item);
        int16_t code = name.typeNameCode == -1 ? SelectionTypeCode() : name.typeNameCode;
        Write<int16_t>(b + kCodeAt, code);
    }
    Write<uint32_t>(b + size - 4, kTrailerWord);
    *cursor = at;
    return record;
}

void UndoPutItemHeader(uint8_t** cursor, int type, uint32_t length) {
    Write<uint32_t>(*cursor, (static_cast<uint32_t>(type) << 24) | (length & 0xFFFFFF));
    *cursor += 4;
}

void UndoPutObjectList(uint8_t** cursor, int count, ObjectRecord* chain, int type) {
    UndoPutItemHeader(cursor, type, static_cast<uint32_t>(count) * kUndoObjectBytes);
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

void UndoSetLast(UndoRecord* record) {
    SketchRecord* sketch = CurrentSketch;
    if (sketch->undoLast == sketch->undoSaved || record == sketch->undoSaved) CmdGroupInvalidate(4);
    sketch->undoLast = record;
}

void UndoCommitRecord(UndoRecord* record, int applyNow) {
    (void)applyNow; // stepping through records belongs to the undo commands
    SketchRecord* sketch = CurrentSketch;
    for (UndoRecord* r = sketch->undoRedo; r;) {
        UndoRecord* next = Next(r);
        Release(r, false);
        r = next;
    }
    sketch->undoRedo = nullptr;
    if (sketch->undoLast) SetNext(sketch->undoLast, record);
    SetPrev(record, sketch->undoLast);
    SetNext(record, nullptr);
    UndoSetLast(record);
    if (CurrentIsFront) CmdGroupInvalidate(6);
}

uint32_t UndoTrimHistory(SketchRecord* sketch, uint32_t bytesWanted, int) {
    // Only the whole history can be trimmed so far; the oldest records would go first.
    (void)bytesWanted;
    UndoRecord* oldest = sketch->undoLast ? sketch->undoLast : sketch->undoRedo;
    while (oldest && Prev(oldest))
        oldest = Prev(oldest);
    uint32_t freed = 0;
    bool done = sketch->undoLast != nullptr;
    for (UndoRecord* r = oldest; r;) {
        UndoRecord* next = Next(r);
        bool wasLast = r == sketch->undoLast;
        freed += Release(r, done);
        if (wasLast) done = false;
        r = next;
    }
    sketch->undoLast = sketch->undoRedo = sketch->undoSaved = nullptr;
    return freed;
}

int UndoRecordNameItem(const UndoRecord* record) { return Read<uint16_t>(Bytes(record) + kNameAt); }

int UndoRecordTypeNameCode(const UndoRecord* record) {
    return Read<int16_t>(Bytes(record) + kCodeAt);
}

const uint8_t* UndoFirstItem(const UndoRecord* record) { return Bytes(record) + kItemsAt; }

const uint8_t* UndoNextItem(const uint8_t* item, int* type, uint32_t* length,
                            const uint8_t** data) {
    // Skips the name item; returns the item read, positioned for the next call.
    for (;;) {
        uint32_t word = Read<uint32_t>(item);
        *type = static_cast<int>(word >> 24);
        *length = word & 0xFFFFFF;
        *data = item + 4;
        if (*type == UndoItemEnd) return item;
        item += 4 + *length;
        if (*type != UndoItemName) return item;
    }
}

ObjectRecord* UndoItemObject(const uint8_t* data, int i) {
    return Read<ObjectRecord*>(data + static_cast<size_t>(i) * kUndoObjectBytes);
}
