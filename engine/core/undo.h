#pragma once
// The undo history of a sketch: a doubly linked list of records, one per user action. A record
// is one block: header, optional name text, tagged items, trailer. Most items are exchanges, so
// the same record serves undo and redo; objects that an action removes stay allocated
// (detached) and are destroyed only when the last record that holds them leaves the history.
#include "engine/core/sketch.h"

#include <array>
#include <cstdint>
#include <vector>

struct UndoRecord;
struct ObjectRecord;
struct SketchRecord;

enum UndoItemType : int {
    UndoItemCreated = 1,
    UndoItemDeleted = 2,
    UndoItemMergePoints = 3,
    UndoItemMergeToPath = 4,
    UndoItemStateSwap = 5,
    UndoItemSplitPoint = 6,
    UndoItemSplitText = 7,
    UndoItemStateSwapRedo = 8,
    UndoItemHidden = 9,
    UndoItemShown = 10,
    UndoItemPlotDomain = 11,
    UndoItemGridPolar = 12,
    UndoItemGridSquare = 13,
    UndoItemGridRect = 14,
    UndoItemTextChange = 15,
    UndoItemFunctionEdit = 16,
    UndoItemPlotCoords = 17,
    UndoItemStateRestore = 18,
    UndoItemPictureSize = 19,
    UndoItemCaptionWidth = 20,
    UndoItemMovedObjects = 21,
    UndoItemMovedStates = 22,
    UndoItemParamBlock = 23,
    UndoItemParamValues = 24,
    UndoItemMergeExtra = 25,
    UndoItemSelection = 26,
    UndoItemSelectionReplace = 27,
    UndoItemFlip = 28,
    UndoItemEnd = 29,
    UndoItemHeader = 30,
    UndoItemName = 31,
};
constexpr int kUndoItemTypeCount = 32;

// String list of the action names; item 0 is the second wording (" Hidden").
constexpr int StrListUndoNames = 8;
// The longest name text a record keeps.
constexpr uint32_t kUndoMaxNameText = 255;
// Status of a step with nothing to undo or redo.
constexpr int kUndoNothingToStep = 101;

// Bytes an object reference takes in an item (a native pointer, unaligned).
constexpr uint32_t kUndoObjectBytes = sizeof(void*);
// A {object, hidden state word} pair of the state-swap items.
constexpr uint32_t kUndoStatePairBytes = kUndoObjectBytes + 4;
// A {parameter object, double value} entry of the parameter-values item.
constexpr uint32_t kUndoParamEntryBytes = kUndoObjectBytes + 8;

struct UndoNameSpec {
    int16_t nameItem;     // item of string list 8
    int16_t typeNameCode; // 2t-2 singular, 2t-1 plural; -1 from the selection; -2 none
    int32_t secondWording;
    const char* text; // names the record instead of a list item when not null
};

// Why an object leaves the sketch (told to the marks).
enum UndoDetachReason : int { UndoDetachDelete = 1, UndoDetachUndo = 2 };

// ---- writing records ------------------------------------------------------------------------

// A record for n items with d data bytes in all; null (and a null cursor) when out of memory.
// A name text is cut at 255 characters before the block is sized.
UndoRecord* UndoBeginRecord(const UndoNameSpec& name, int itemCount, uint32_t dataBytes,
                            uint8_t** cursor);
void UndoPutItemHeader(uint8_t** cursor, int type, uint32_t length);
// An item of the given type holding count objects of an ObjectChain, in chain order.
void UndoPutObjectList(uint8_t** cursor, int count, ObjectRecord* chain, int type);
// An item of the given type holding count objects of an array.
void UndoPutObjectArray(uint8_t** cursor, int count, ObjectRecord* const* objects, int type);
// Data bytes of a moved-states item for the objects (the sum of their state sizes).
uint32_t UndoMovedStatesBytes(ObjectRecord* const* objects, int count);
// The moved-states item: each object's geometry state as its kind's state transfer writes it.
void UndoPutMovedStates(uint8_t** cursor, ObjectRecord* const* objects, int count);
// Records a chain as one record with one item whose type is the name's item. A type-name code
// of -1 in the name is replaced by the chain's. 0, or 100 when out of memory.
int UndoRecordObjects(UndoNameSpec* name, ObjectRecord* chain, int applyNow);
// Makes the record the newest step of the current sketch, dropping the undone steps. With
// applyNow the record's own items perform the action (through a redo step); without it the
// caller has already performed it.
void UndoCommitRecord(UndoRecord* record, int applyNow);
// Sets the last done record, marking the modified state dirty when it leaves or reaches the
// saved position.
void UndoSetLast(UndoRecord* record);
// Makes the current sketch's newest step and the one before it one step, named as the newest:
// a command whose first part recorded a step of its own is taken back whole. False, nothing
// changed, when there are not two done steps or memory runs out.
bool UndoJoinLast();
// What a command that may fail after doing things of its own (a coordinate system made for
// it) puts back then: the steps done since, the label counters and the selection.
struct UndoCheckpoint {
    SketchRecord* sketch = nullptr;
    UndoRecord* last = nullptr;
    LabelCounter counters[kLabelClassCount] = {};
    std::vector<ObjectRecord*> selection; // oldest first
};
// Of the current sketch.
void UndoCheckpointTake(UndoCheckpoint* checkpoint);
// Undoes and forgets the steps done since, and puts the counters and the selection back.
void UndoCheckpointRestore(const UndoCheckpoint& checkpoint);

// ---- stepping -------------------------------------------------------------------------------

// Undoes (1) or redoes (0) one record of the current sketch: 0, 101 with nothing to step, or the
// first failing item's status. A step that fails leaves the sketch and the history as they were.
int UndoStep(int undo);
// The record a step in that direction would apply; null when none.
UndoRecord* UndoStepRecord(int undo);
// Applies one item; an item that fails leaves what it holds as it found it.
int UndoApplyItem(int undo, int type, uint32_t length, uint8_t* data);
// A moved-objects group: the list item's data, followed in the record by its states item, its
// parameter-block items and its parameter values.
int UndoApplyMoved(uint32_t length, uint8_t* data);
// Exchanges the saved hidden states of {object, state} pairs with the objects' own.
void UndoSwapObjectState(uint8_t* data, uint32_t length, int select);

// ---- detached objects -----------------------------------------------------------------------

// Takes an object out of the sketch, keeping it allocated; children still linked to it are
// destroyed.
void UndoDetachObject(ObjectRecord* object, int reason);
// Puts a detached object back after the object it followed; 100 (nothing changed) when its
// parent links cannot be rebuilt.
int UndoRestoreObject(ObjectRecord* object);
// Detaches an object with its dependants and the parents its production takes along, appending
// each to the chain in detach order (dependants first).
void DeleteCollect(ObjectRecord* object, ObjectRecord** head, ObjectRecord** tail);
// Recomputes every dependant of a chain of changed objects in object-list order, invalidating
// old and new areas. 1 on success.
int ObjRecomputeDependants(ObjectRecord* chain);

// ---- releasing ------------------------------------------------------------------------------

// Releases history records of the sketch (the oldest done ones first); 0 bytes wanted frees
// the whole history. Returns the bytes freed.
uint32_t UndoTrimHistory(SketchRecord* sketch, uint32_t bytesWanted);
// Releases every undone record of the sketch, adding their sizes to the counter when given.
void UndoDropRedo(SketchRecord* sketch, uint32_t* bytes);

// ---- menu and command -----------------------------------------------------------------------

// Turns the Undo (list 1 item 51) or Redo (item 53) template held in the buffer (256 bytes)
// into the menu text naming the record it would apply.
void UndoMenuText(char* buffer, int menuNameItem);
// Undo, Redo, Undo All and Redo All: bit 0 redo, bit 9 (0x200) all steps.
int CmdUndoRedo(int parameter);
// One step of an Undo All or Redo All run: steps, and while records remain that way clears
// the selection and paints the state reached. 1 while the run may go on; the step's status
// goes to status.
int UndoAllStep(int undo, int* status);

// ---- item appliers --------------------------------------------------------------------------

struct UndoItem {
    int type;
    uint32_t length;
    uint8_t* data;
};
// Applies an item (undo 1 or 0); next is the item that follows it in the record (type 29 at the
// end). Returns a status; a failing applier leaves its item and the sketch as it found them.
using UndoApplyFn = int (*)(int undo, const UndoItem& item, const UndoItem& next);
// Releases what the item holds; undone tells which part of the history its record left.
using UndoReleaseFn = void (*)(const UndoItem& item, int undone);

enum UndoReleaseWhen : int32_t {
    UndoReleaseNever = 0,
    UndoReleaseDone = 1,   // when a done record is trimmed
    UndoReleaseUndone = 2, // when an undone record is dropped
    UndoReleaseAlways = 3,
};

struct UndoItemRoutines {
    UndoApplyFn apply = nullptr;
    UndoReleaseFn release = nullptr;
};

struct UndoItemDef {
    int32_t type;
    const char* name;
    int32_t builtIn;     // applied and released here; cannot be registered
    int32_t releaseWhen; // UndoReleaseWhen
    UndoItemRoutines fn; // filled by UndoItemRegister
};

// Indexed by item type 0..31. Change the routine slots only through UndoItemRegister.
extern std::array<UndoItemDef, kUndoItemTypeCount> UndoItemTable;
// Fills the applier of an item type whose objects belong to another module. False for the
// types applied here and for the structural ones.
bool UndoItemRegister(int type, const UndoItemRoutines& routines);
// Empties every registered slot. For shut-down and tests.
void UndoItemResetRoutines();

// ---- reading records ------------------------------------------------------------------------

int UndoRecordNameItem(const UndoRecord* record);
int UndoRecordTypeNameCode(const UndoRecord* record);
// Names the record by the type the selected objects have now (objects that changed type after
// the record was made, such as derivatives made exact).
void UndoRecordRenameBySelection(UndoRecord* record);
// The record's own name text, or null when a list item names it.
const char* UndoRecordNameText(const UndoRecord* record);
UndoRecord* UndoRecordNext(const UndoRecord* record);
UndoRecord* UndoRecordPrev(const UndoRecord* record);
// The block size of the record in bytes.
uint32_t UndoRecordSize(const UndoRecord* record);
// The first item after the header (and name); advance with UndoNextItem until UndoItemEnd.
const uint8_t* UndoFirstItem(const UndoRecord* record);
const uint8_t* UndoNextItem(const uint8_t* item, int* type, uint32_t* length, const uint8_t** data);
// Object i of an object-list item's data.
ObjectRecord* UndoItemObject(const uint8_t* data, int i);
