#pragma once
// Hover hints and cursor kinds (what a press would do where the pointer is, with the current
// tool) and the double click, which refines the first click of the pair.
#include "engine/core/geometry.h"

#include <cstdint>

struct ObjectRecord;
struct SketchRecord;

enum PointerCursorKind : int {
    CursorDefault = 0,
    CursorDraggable = 1,
    CursorCurveEnd = 2,
    CursorButton = 3,
    CursorContextEmpty = 4,
    CursorContext = 5,
    CursorToolPoint = 6, // 6..9: construction tools (free point, object, path, intersection)
    CursorToolObject = 7,
    CursorToolPath = 8,
    CursorToolIntersection = 9,
    CursorTextCreate = 10,
    CursorTextLabel = 11,
    CursorOverLabel = 12,
    CursorTextEdit = 13,
    CursorAltHeld = 14,
    CursorScrolling = 15,
    CursorRescaleHorizontal = 16,
    CursorRescaleVertical = 17,
};
// Read by the view when it sets the cursor.
extern int PointerCursor;

struct PointerMemo {
    SketchRecord* sketch = nullptr;
    int toolKind = 0;
    uint32_t structureCount = 0;
    ObjectRecord* object = nullptr;
    ObjectRecord* other = nullptr;
    bool labelHit = false;
};
extern PointerMemo PointerMemoRecord;

void PointerStateSave(ObjectRecord* object, ObjectRecord* other, bool labelHit);
void PointerMemoClear();
void PointerUpdateHint(uint8_t modifiers);
void MousePostPrompt(ObjectRecord* object, bool otherSelected, bool nearIntersection);
// The status line follows the front sketch: when it, its selection, its objects or its undo
// position changed since the last call, the prompt is made anew from what is there now: the
// hover hint at the pointer (at, when the pointer is over the sketch's view), else the
// selection prompt; no prompt without a front sketch. Waits while the mouse is busy.
void PointerPromptFollow(const ShortPoint* at, uint8_t modifiers);
