#pragma once
// The in-place editor of a formatted text: caret and selection, mouse and keys, insertion of
// text, symbols and templates, deletion, styling, the clipboard texts, one level of undo and
// the caret blink. It knows nothing of sketches: it draws through its port on a frame and tells
// its owner about changes through callbacks.
#include "engine/core/geometry.h"
#include "engine/core/port.h"
#include "engine/mfs/mfs_caret.h"
#include "engine/mfs/mfs_port.h"
#include "engine/mfs/mfs_tree.h"

#include <cstdint>

struct MfsEditor;

using MfsEditorPumpFn = void (*)();
using MfsEditorChangedFn = void (*)(MfsEditor* editor, void* callerValue);
using MfsEditorCaretStyleFn = void (*)(MfsEditor* editor, const MfsStyle* style);
using MfsEditorFinishFn = void (*)(MfsEditor* editor, int commit);

// What a press in the editor is doing until its release.
enum MfsEditorTracking : int32_t {
    MfsTrackNone = 0,
    MfsTrackSelect = 1, // placing the caret, then (after 250 ms or with Shift) selecting
    MfsTrackWidth = 2,  // dragging the wrap width
};

struct MfsEditor {
    MfsPort port;
    ShortRect frame;
    MfsNode* tree;
    int32_t undoArmed;
    int32_t selStart, selEnd;
    MfsStyle caretStyle;
    MfsEditor* recordToFree;
    int32_t anchorIsStart;
    PortDeadline doubleClickDeadline;
    ShortPoint lastClick;
    int32_t verticalMemo;
    ShortPoint verticalPoint;
    int32_t verticalCaret;
    int32_t wordSide;
    int32_t caretShown;
    ShortPoint caretTop, caretBottom;
    PortDeadline blinkDeadline;
    MfsEditorPumpFn pump;
    MfsEditorChangedFn changed;
    void* callerValue;
    MfsEditorCaretStyleFn caretStyleChanged;
    MfsEditorFinishFn finish;
    MfsNode* undoTree;
    int32_t undoStart, undoEnd;
    int32_t undoState; // 1: the copy restores an earlier state (undo); 0: a later one (redo)
    MfsStyle insertionStyle;
    // The press under way (events stand in for polling the button).
    int32_t tracking;
    int32_t extending;
    PortDeadline dragDeadline;
    int32_t widthAtPress, xAtPress, lastWidth;
};

// Editing key codes.
enum MfsEditorKeyCode : int {
    MfsKeyLeft = 2,
    MfsKeyRight = 3,
    MfsKeyUp = 4,
    MfsKeyDown = 5,
    MfsKeyBackspace = 6,
    MfsKeyDelete = 7,
    MfsKeyNewLine = 8,
    MfsKeySelectAll = 9,
    MfsKeyStart = 10,
    MfsKeyEnd = 11,
    MfsKeyAlignLeft = 12,
    MfsKeyAlignRight = 13,
    MfsKeyAlignCentre = 14,
    MfsKeyAlignCentre2 = 15,
    MfsKeyFraction = 16,
    MfsKeyBrackets = 17,
    MfsKeyParentheses = 18,
    MfsKeyBraces = 19,
    MfsKeySuperscript = 20,
    MfsKeyRadical = 21,
    MfsKeyAbsolute = 22,
    MfsKeySubscript = 23,
    MfsKeySymbolFlag = 0x800,
};

// Milliseconds of the editor's timing.
constexpr int kMfsBlinkMs = 500;
constexpr int kMfsDoubleClickMs = 500;
constexpr int kMfsDragDelayMs = 250;
constexpr int kMfsDoubleClickSlop = 4;

// Mode 0 puts the caret at the start, 1 at the end, 2 selects everything. Null without memory.
MfsEditor* MfsEditorNew(MfsNode* tree, const MfsPort* port, const ShortRect* frame, int mode,
                        MfsEditorPumpFn pump, MfsEditorChangedFn changed, void* callerValue,
                        MfsEditorCaretStyleFn caretStyle, MfsEditorFinishFn finish);
// Calls finish (which takes the tree over), frees the undo copy and the record.
void MfsEditorEnd(MfsEditor* editor, int commit);

// A press at a point (Shift as the extend flag), a press on the width handle; the moves and
// the release of that press.
void MfsEditorMouseDown(MfsEditor* editor, ShortPoint point, int extend);
void MfsEditorDragWidth(MfsEditor* editor, ShortPoint point);
void MfsEditorMouseMove(MfsEditor* editor, ShortPoint point);
void MfsEditorMouseUp(MfsEditor* editor, ShortPoint point);
// Called while the press is held without events (the sketch clock): a press held still past
// its delay becomes a drag.
void MfsEditorMouseHeld(MfsEditor* editor);

// 1 when the key was an editing command.
int MfsEditorKey(MfsEditor* editor, int code, int extend);
int MfsEditorInsertText(MfsEditor* editor, const char* characters, int length);
int MfsEditorInsertNode(MfsEditor* editor, MfsNode* node, MfsNode* caretSlot, MfsNode* rangeSlot,
                        MfsNode* replacedSlot);
void MfsEditorApplyStyle(MfsEditor* editor, const MfsStyle* style);
void MfsEditorDeleteSelection(MfsEditor* editor);
// The selection as new NUL-terminated mark-up and plain texts (MemFree); empty with a caret.
void MfsEditorCut(MfsEditor* editor, char** markup, int* markupLength, char** plain,
                  int* plainLength);
void MfsEditorCopy(MfsEditor* editor, char** markup, int* markupLength, char** plain,
                   int* plainLength);
int MfsEditorPaste(MfsEditor* editor, const char* text, int length, int markup);
void MfsEditorUndo(MfsEditor* editor, int undo);
int MfsEditorCanUndo(MfsEditor* editor, int redo);
void MfsEditorSelectAll(MfsEditor* editor);
void MfsEditorSetSelection(MfsEditor* editor, int start, int end);
void MfsEditorBlink(MfsEditor* editor);
// When the editor next acts without input (the caret's blink, a held press becoming a drag);
// 0 for never.
PortDeadline MfsEditorNextDeadline(const MfsEditor* editor);
void MfsEditorShowCaret(MfsEditor* editor);
void MfsEditorHideCaret(MfsEditor* editor);
void MfsEditorRedraw(MfsEditor* editor);
// The editor's caret count (the tree measured when dirty).
int MfsEditorCaretCount(MfsEditor* editor);

int MfsCopyTree(MfsNode* tree, MfsNode** copy);

// The caret device: set from the current sketch's active view while a caption is edited.
int MfsCaretDCBegin(ViewCanvas** canvas);
void MfsCaretDCEnd();
void MfsCaretDCSet(MfsEditor* editor, PortDevice* windowDevice);
// Whether formatted text is being edited in place (read by the shell).
bool MfsTextEditingActive();
// The pointer in the current sketch, as two 16-bit values.
void MouseCursorPos(ShortPoint* point);
