#pragma once
// The Calculator's expression editor: a buffer of edit tokens with a selection and a blinking
// caret, laid out as formatted text in the dialog's display, driven by keys, clicks, typed
// characters and menu choices. One editor at a time: its state is module state between
// CalcEditorBegin and CalcEditorEnd.
#include "engine/core/geometry.h"
#include "engine/objects/expr.h"

#include <cstdint>

struct MfsNode;
struct MfsPort;

// Key groups of CalcButtonStates.
enum CalcKeyGroup : int {
    CalcGroupDigits = 0,
    CalcGroupPoint = 1,
    CalcGroupOperators = 2,
    CalcGroupMinus = 3,
    CalcGroupClose = 4,
    CalcGroupValues = 5,
    CalcGroupUnits = 6,
    CalcGroupErase = 7,
    CalcGroupComplete = 8,
    CalcGroupCount = 9,
};

// Pop-up menus of CalcMenuBuild.
enum CalcMenuType : int {
    CalcMenuValues = 0,
    CalcMenuFunctions = 1,
    CalcMenuUnits = 2,
    CalcMenuEquation = 3
};
// Token of the values menu's "New Parameter..." item; equation forms are this + form.
constexpr uint16_t kCalcMenuSpecial = 0x8000;

// Routine of the dialog that keeps the program running while the editor waits on the mouse.
using CalcPumpCallback = void (*)();

// 1, or 0 when out of memory. The values list stays the caller's; the editor reads it, and
// the values menu's New Parameter item appends to it.
int CalcEditorBegin(const ExprTokenString* tokens, ExprParentList* values, const char* name,
                    CalcPumpCallback pump);
// Keeps the edit in tokens when given (its old tokens are freed and missing closing
// parentheses completed); releases the editor either way.
void CalcEditorEnd(ExprTokenString* tokens);
bool CalcEditorActive();

// Lays out and draws the display; a rectangle given becomes the display rectangle.
void CalcLayout(MfsPort* port, const ShortRect* display);
// Engine key codes (KeyLeft ... KeyEnd of the port).
void CalcKey(int key, bool shift, MfsPort* port);
void CalcClick(ShortPoint point, bool shift, MfsPort* port);
// While the button that CalcClick saw stays down: the selection follows the pointer.
void CalcDragTo(ShortPoint point, MfsPort* port);
void CalcInsertToken(uint16_t token, MfsPort* port);
// 1 when the character was used; nameMatched tells whether it completed a typed name.
int CalcTypeChar(int character, MfsPort* port, int* nameMatched);

// The nine group flags and the extra-values flag; true when they changed since the last call.
bool CalcButtonStates(bool groups[CalcGroupCount], bool* extraValues);
// Whether the result must be shown again (the flag is then cleared), and the result of the
// last compile of the whole buffer (6 empty, 7 too deep ...).
bool CalcGetFlags(int* lastCompile);
int CalcGetMode();
// A new tree of the result line, or null when there is none to show.
MfsNode* CalcBuildResult();
// Blinks the caret; true when the shown value must be rebuilt because the sketch changed.
bool CalcCaretBlink(MfsPort* port);

int CalcMenuBuild(void* menu, int type, int* nextId);
int CalcMenuChoose(int key);
ObjectRecord* CalcMenuHelp(int key);
uint16_t CalcMenuItemToken(int key);
// The formatted text of a menu item (the editor's), or null.
MfsNode* CalcMenuItemText(int key);
void CalcMenuFree();

// For tests and the dialog: the buffer, the selection and the red part.
int CalcTokenCount();
uint16_t CalcTokenAt(int index);
void CalcGetSelection(int* start, int* end);
int CalcErrorPosition();
// The display position of an entry (its top-left corner in the display, scrolled), its width
// and the row height; false for an index out of range or before the first layout.
bool CalcEntryRect(int index, ShortRect* rect);
