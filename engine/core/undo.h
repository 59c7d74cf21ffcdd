#pragma once
// The undo interface that writers of undoable steps build their records through. A record is
// one block: header, optional name text, tagged items, trailer.
#include <cstdint>

struct UndoRecord;
struct ObjectRecord;
struct SketchRecord;

enum UndoItemType : int {
    UndoItemCreated = 1,
    UndoItemDeleted = 2,
    UndoItemHidden = 9,
    UndoItemShown = 10,
    UndoItemSelection = 26,
    UndoItemSelectionReplace = 27,
    UndoItemEnd = 29,
    UndoItemHeader = 30,
    UndoItemName = 31,
};

// Bytes an object reference takes in an item.
constexpr uint32_t kUndoObjectBytes = sizeof(void*);

struct UndoNameSpec {
    int16_t nameItem;     // item of string list 8
    int16_t typeNameCode; // 2t-2 singular, 2t-1 plural; -1 from the selection; -2 none
    int32_t secondWording;
    const char* text; // names the record instead of a list item when not null
};

// A record for n items with d data bytes in all; null (and a null cursor) when out of memory.
UndoRecord* UndoBeginRecord(const UndoNameSpec& name, int itemCount, uint32_t dataBytes,
                            uint8_t** cursor);
void UndoPutItemHeader(uint8_t** cursor, int type, uint32_t length);
// An item of the given type holding count objects of an ObjectChain, in chain order.
void UndoPutObjectList(uint8_t** cursor, int count, ObjectRecord* chain, int type);
// An item of the given type holding count objects of an array.
void UndoPutObjectArray(uint8_t** cursor, int count, ObjectRecord* const* objects, int type);
// Makes the record the newest step of the current sketch. Applying it now is left to the
// undo stepping; without it the caller has already performed the action.
void UndoCommitRecord(UndoRecord* record, int applyNow);
void UndoSetLast(UndoRecord* record);
// Releases history records of the sketch; 0 bytes wanted frees the whole history. Returns the
// bytes freed.
uint32_t UndoTrimHistory(SketchRecord* sketch, uint32_t bytesWanted, int flags);

// Reading a record: the name and the items in stored order.
int UndoRecordNameItem(const UndoRecord* record);
int UndoRecordTypeNameCode(const UndoRecord* record);
// The first item after the header (and name); advance with UndoNextItem until UndoItemEnd.
const uint8_t* UndoFirstItem(const UndoRecord* record);
const uint8_t* UndoNextItem(const uint8_t* item, int* type, uint32_t* length, const uint8_t** data);
// Object i of an object-list item's data.
ObjectRecord* UndoItemObject(const uint8_t* data, int i);
