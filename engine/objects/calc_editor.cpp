/*
 * Edits an expression as a row of tokens in one global editor state and draws it wrapped, with
 * selection, caret and error colouring. Keys, clicks, typed characters and menu choices change the
 * token array or the selection; UpdateButtons then compiles the string to find the error position
 * and which tokens may come next, and Layout redraws from that. CalcBuildResult compiles the same
 * tokens again to build the definition and value shown beside them. A session runs from
 * CalcEditorBegin to CalcEditorEnd, which can hand the tokens back, and menu keys stay valid only
 * until the menu is rebuilt or freed.
 */
#include "engine/objects/calc_editor.h"

#include "engine/core/command_groups.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_layout.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/mfs/value_text.h"
#include "engine/objects/measure.h"
#include "engine/objects/object_text.h"
#include "engine/objects/objects_upcalls.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kListUnits = 7;
constexpr int kListExpr = 14;
constexpr int kItemCharacters = 26;   // "0123456789.()pe"
constexpr int kItemOperators = 29;    // "+-*/^-"
constexpr int kItemVariableKeys = 30; // "xytr"
constexpr int kItemIncomplete = 31;
constexpr int kItemUndefined = 32;
constexpr int kItemValue = 33;
constexpr int kItemEmptyName = 47; // + expression kind
constexpr int kItemForms = 51;     // + form
constexpr int kItemNewParameter = 56;
constexpr int kItemE = 57;
constexpr int kBlinkMs = 500;
constexpr int kDoubleClickMs = 500;
constexpr int kGrowBy = 20;
constexpr int kTypedMax = 20;
constexpr int kFunctionNames = 13;
constexpr int kCommandGroupEdit = 6;

// One token with its cached drawing. x is in port coordinates and includes the display's left
// edge, while y counts from the display's top before scrolling, so drawing must add the top and
// subtract the scrolled rows. The entry owns text, but entries are moved as raw memory, so exactly
// one slot may hold each pointer.
struct CalcTokenEntry {
    MfsNode* text = nullptr; // built on demand
    uint16_t token = 0;
    int32_t row = 0;
    int16_t x = 0, y = 0;
    int16_t width = 0;
    bool measured = false;
};

// Ties a popup key to the token it stands for. The text belongs to the menu array and is freed
// with it.
struct MenuItem {
    int key;
    uint16_t token;
    MfsNode* text;
};

// The whole session. The selection is the half-open range from selStart to selEnd in insertion
// points 0 to count; when both are equal it is a caret.
struct Editor {
    bool active = false;
    CalcTokenEntry* entries = nullptr;
    int count = 0, capacity = 0;
    int kind = ExprKindCalculation;
    char name[64] = "";
    // Borrowed from the caller and not freed at the end of the session. Reference and call tokens
    // hold an index into this list, so its order must not change while tokens point into it.
    ExprParentList* objects = nullptr;
    ShortRect display{0, 0, 0, 0};
    bool laidOut = false;
    int scrollRow = 0, rowHeight = 12, ascent = 0, visibleRows = 1;
    int selStart = 0, selEnd = 0;
    // Tells which end of the selection moves when it is extended; the other end is the anchor.
    bool endActive = true;
    ShortPoint caretTop{0, 0}, caretBottom{0, 0};
    bool caretDrawn = false;
    PortDeadline blink = 0;
    // The point that repeated up and down moves continue from, so that the column is kept across
    // rows of different lengths.
    ShortPoint goal{0, 0};
    bool goalValid = false;
    PortDeadline clickDeadline = 0;
    ShortPoint clickPoint{0, 0};
    bool dragging = false;
    int dragAnchor = 0;
    char typed[kTypedMax + 1] = "";
    int typedPos = 0;
    // The name a typed prefix just completed: the rest of its letters, and a parenthesis typed
    // after them, are what the completion already inserted. Valid while the caret stays after
    // its token (at completedAt).
    char completed[kTypedMax + 64] = "";
    int completedPos = 0, completedAt = -1;
    bool groups[CalcGroupCount] = {};
    bool extraValues = false;
    bool groupsChanged = true;
    int lastCompile = ExprEmpty;
    int errorPos = 0;
    bool resultDirty = true;
    // The values the shown result depends on, kept so that a change in any of them can be noticed.
    // Owned here.
    ExprParentList used;
    bool valueShown = false;
    uint32_t valuesStamp = 0;
    PortDeadline valuesDeadline = 0;
    CalcPumpCallback pump = nullptr;
    // Set while edits follow each other without a selection change in between; see EditMade.
    bool inEditRun = false;
    int menuType = -1;
    MenuItem* menu = nullptr;
    int menuCount = 0, menuCapacity = 0;
};

Editor E;

// Function and call tokens carry their own opening parenthesis, so they count as opening ones and
// need a closing token just as a plain parenthesis does.
bool IsOpening(uint16_t t) {
    return t == TokOpen || ExprClass(t) == ClassFunction || ExprClass(t) == ClassCall;
}

// Positive when closing parentheses are lacking, zero when the counts match, negative when there
// are too many. It only counts, so the order of the tokens does not matter to it.
int ParenBalance() {
    int b = 0;
    for (int i = 0; i < E.count; ++i) {
        if (IsOpening(E.entries[i].token)) ++b;
        if (E.entries[i].token == TokClose) --b;
    }
    return b;
}

// Clearing measured together with the text makes the next PlaceTokens rebuild and measure the
// entry again.
void DropText(CalcTokenEntry* e) {
    MfsNodeFree(e->text);
    e->text = nullptr;
    e->measured = false;
}

bool Grow(int by) {
    // Works on a copy of the pointer, so that entries and capacity are left as they were when
    // memory runs out.
    void* p = E.entries;
    const int cap = E.capacity + by;
    if (!p) {
        p = MemAlloc(sizeof(CalcTokenEntry) * cap, MemZero);
        if (!p) return false;
    } else if (!MemRealloc(&p, sizeof(CalcTokenEntry) * cap, true)) {
        return false;
    }
    E.entries = static_cast<CalcTokenEntry*>(p);
    // The new slots are set to defaults here, as the code that inserts and deletes expects unused
    // slots to hold no text pointer.
    for (int i = E.capacity; i < cap; ++i)
        E.entries[i] = CalcTokenEntry{};
    E.capacity = cap;
    return true;
}

// The first count tokens, optionally with one more token after them, as a token string in
// engine memory (the caller frees it).
bool TokenString(int count, int probe, ExprTokenString* out, int room = 0) {
    out->kind = E.kind;
    out->count = count + (probe >= 0 ? 1 : 0);
    // room reserves space for tokens the caller appends later, with one spare besides. With count
    // 3, a probe and room 0, five slots are allocated and four are used.
    out->tokens = static_cast<uint16_t*>(MemAlloc(sizeof(uint16_t) * (out->count + room + 1), 0));
    if (!out->tokens) return false;
    for (int i = 0; i < count; ++i)
        out->tokens[i] = E.entries[i].token;
    if (probe >= 0) out->tokens[count] = static_cast<uint16_t>(probe);
    return true;
}

ObjectRecord* const* Values() { return E.objects ? E.objects->items : nullptr; }
int ValueCount() { return E.objects ? E.objects->count : 0; }

// Compiles only for the verdict, without producing code. A probe of -1 means none; any other value
// is tested as if it stood right after the first count tokens.
int SyntaxCheck(int count, int probe, int* errorPos) {
    ExprTokenString s;
    if (!TokenString(count, probe, &s)) return ExprNoMemory;
    const int r = ExprCompile(&s, Values(), ValueCount(), nullptr, nullptr, nullptr, errorPos);
    MemFree(s.tokens);
    return r;
}

int Caret() { return E.endActive ? E.selEnd : E.selStart; }

// Records a change only when the state differs, so that CalcButtonStates reports one just when
// buttons need redrawing.
void SetGroup(int g, bool on) {
    if (E.groups[g] != on) {
        E.groups[g] = on;
        E.groupsChanged = true;
    }
}
void SetExtra(bool on) {
    if (E.extraValues != on) {
        E.extraValues = on;
        E.groupsChanged = true;
    }
}

// Has to run after each change of tokens, selection or kind: it sets the button groups and also
// the compile result and error position that DrawEntry colours by.
void UpdateButtons() {
    // Keeps at least one slot free for the next token. When that fails nothing can be inserted, so
    // every button is turned off.
    if (E.count >= E.capacity && !Grow(kGrowBy)) {
        for (int g = 0; g < CalcGroupCount; ++g)
            SetGroup(g, false);
        SetExtra(false);
        return;
    }
    int errorPos = 0;
    const int r = SyntaxCheck(E.count, -1, &errorPos);
    E.lastCompile = r;
    E.errorPos = errorPos;
    // A string that lacks only closing parentheses counts as complete, because they are added when
    // the session ends.
    const bool complete = r == ExprOk || r == ExprMissingClose;
    // With no faulty token, the error position is put past the last one.
    if (complete) E.errorPos = E.count;
    if (r == ExprEmpty) E.errorPos = E.count;
    SetGroup(CalcGroupComplete, complete);
    // Inserting replaces the selection, so what may come next is judged from the tokens before its
    // start, even when the other end is the active one.
    const int caret = E.selStart; // tokens before the insertion point
    SetGroup(CalcGroupErase, Caret() > 0);
    // With an error before the insertion point each probe would fail on that earlier error and
    // tell nothing about the next token, so the groups are opened instead of being probed.
    if ((r == ExprUnmatchedClose || r == ExprMisplaced) && E.errorPos < caret) {
        for (int g = 0; g <= CalcGroupUnits; ++g)
            SetGroup(g, true);
        SetExtra(true);
        return;
    }
    if (r == ExprNoMemory) {
        for (int g = 0; g <= CalcGroupUnits; ++g)
            SetGroup(g, false);
        SetExtra(false);
        return;
    }
    // Tries one sample token after the prefix and accepts it if the result is valid or merely
    // unfinished. Tokens after the caret are left out, so an insertion can still clash with them.
    // One sample stands for its whole group, for example pi for all values.
    auto fits = [&](int probe) {
        const int p = SyntaxCheck(caret, probe, nullptr);
        return p == ExprOk || p == ExprMissingClose || p == ExprIncomplete;
    };
    SetGroup(CalcGroupDigits, fits(TokDigit0));
    SetGroup(CalcGroupPoint, fits(TokPoint));
    const bool plus = fits(OpPlus);
    SetGroup(CalcGroupOperators, plus);
    // A minus may also stand as a sign where no other operator fits, so it is probed separately
    // when plus is refused.
    SetGroup(CalcGroupMinus, plus || fits(OpMinus));
    const bool values = fits(TokPi);
    SetGroup(CalcGroupValues, values);
    SetExtra(values);
    SetGroup(CalcGroupClose, fits(TokClose));
    SetGroup(CalcGroupUnits, fits(TokAngleUnit));
}

// ---- token texts and layout -------------------------------------------------------------------

MfsNode* NewRowWithText(const char* text) {
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row) return nullptr;
    if (!MfsNewText(row, text, static_cast<int>(std::strlen(text)))) {
        MfsNodeFree(row);
        return nullptr;
    }
    return row;
}

// An operand beyond the list gives null, which callers must handle.
ObjectRecord* ValueAt(unsigned index) {
    return static_cast<int>(index) < ValueCount() ? Values()[index] : nullptr;
}

// Builds a new tree that the caller owns, or null when memory or a label is lacking. PlaceTokens
// tries again at the next layout for an entry that got null.
MfsNode* CalcTokenText(uint16_t t) {
    char text[260] = "";
    const unsigned cls = ExprClass(t);
    if (t == TokPi || (t == TokVariable && E.kind == ExprKindRofTheta)) {
        MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
        MfsNode* s = row ? MfsNodeNew(MfsKindSymbol, row, 0) : nullptr;
        if (!s) {
            MfsNodeFree(row);
            return nullptr;
        }
        MfsSymbolSet(s, t == TokPi ? 112 : 113);
        return row;
    }
    if (cls == ClassOperator) {
        char op[8];
        ExprTokenText(t, E.kind, op, false);
        std::snprintf(text, sizeof text, " %s ", op);
        return NewRowWithText(text);
    }
    if (cls == ClassFunction) {
        // The limit of 31 leaves room in the buffer for the parenthesis and the terminator written
        // after the name.
        const int n = PortLoadListStringN(kListExpr, ExprOperand(t), text, 31);
        text[n] = '(';
        text[n + 1] = 0;
        return NewRowWithText(text);
    }
    if (cls == ClassReference || cls == ClassCall) {
        ObjectRecord* o = ValueAt(ExprOperand(t));
        MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
        if (!row) return nullptr;
        if (!o || !MfsObjectLabel(o, row, -1, 0) ||
            (cls == ClassCall && !MfsNewText(row, "(", 1))) {
            MfsNodeFree(row);
            return nullptr;
        }
        return row;
    }
    ExprTokenText(t, E.kind, text, false);
    // A token without text still needs something visible that can be clicked and selected.
    if (!text[0]) std::snprintf(text, sizeof text, "?");
    return NewRowWithText(text);
}

int TreeHeight(const MfsNode* t) { return t->box.fullAscent + t->box.descent; }

// Two passes are needed: the row height and ascent come from the tallest token, so all tokens must
// be measured before any of them gets a row position.
void PlaceTokens(MfsPort* port) {
    const ShortRect& d = E.display;
    int rowHeight = 12, ascent = 0;
    // Keeps a row no higher than the display less its margins, so one very tall token cannot push
    // every row out of view.
    const int cap = std::max(1, d.bottom - d.top - 4);
    for (int i = 0; i < E.count; ++i) {
        CalcTokenEntry& e = E.entries[i];
        if (!e.text) e.text = CalcTokenText(e.token);
        if (!e.text) continue;
        // Width is kept between layouts, as measuring is needed only for a new text; DropText
        // clears the flag.
        if (!e.measured) {
            MfsMarkSubtreeDirty(e.text);
            MfsMeasure(e.text, port);
            e.width = static_cast<int16_t>(e.text->box.width + e.text->box.overhang);
            e.measured = true;
        }
        rowHeight = std::max(rowHeight, TreeHeight(e.text) + 2);
        ascent = std::max(ascent, static_cast<int>(e.text->box.fullAscent));
    }
    E.rowHeight = std::min(rowHeight, cap);
    E.ascent = ascent;
    int x = d.left + 2, row = 0;
    for (int i = 0; i < E.count; ++i) {
        CalcTokenEntry& e = E.entries[i];
        // The first token of a row is never wrapped, however wide, since a new row would not help
        // it. With left 0 and right 100, a token of width 20 at x 80 reaches 100, which is not
        // below 98, and starts the next row at x 2.
        if (x != d.left + 2 && x + e.width >= d.right - 2) {
            ++row;
            x = d.left + 2;
        }
        e.x = static_cast<int16_t>(x);
        e.row = row;
        e.y = static_cast<int16_t>(row * E.rowHeight + 2);
        x += e.width;
    }
    // A display 40 high with rows of 12 shows (40 - 4) / 12 = 3 rows. At least one is assumed, as
    // the scrolling arithmetic relies on it.
    E.visibleRows = std::max(1, (d.bottom - d.top - 4) / std::max(1, E.rowHeight));
    E.laidOut = true;
}

// An insertion point past the last token counts as being on that token's row.
int RowOfIndex(int index) {
    if (E.count == 0) return 0;
    if (index >= E.count) return E.entries[E.count - 1].row;
    return E.entries[index].row;
}

void ScrollToCaret() {
    const int target = RowOfIndex(E.selStart == E.selEnd ? E.selStart : E.selEnd);
    if (target < E.scrollRow) E.scrollRow = target;
    if (target >= E.scrollRow + E.visibleRows) E.scrollRow = target - E.visibleRows + 1;
    const int last = E.count ? E.entries[E.count - 1].row : 0;
    // Keeps the last row at the bottom edge or above no blank rows, which matters after a deletion
    // shortens the text. With last row 4 and 2 visible rows the greatest scroll is 4 - 2 + 1 = 3.
    E.scrollRow = std::clamp(E.scrollRow, 0, std::max(0, last - E.visibleRows + 1));
}

// The x of the insertion point before entry index and the top of its row (display coordinates).
void CaretPlace(int index, int* x, int* top) {
    const ShortRect& d = E.display;
    int row = 0;
    if (E.count == 0) {
        *x = d.left + 2;
    } else if (index < E.count) {
        *x = E.entries[index].x;
        // At a row break the caret stands at the start of the lower row, not behind the last token
        // of the upper one.
        row = E.entries[index].row;
    } else {
        const CalcTokenEntry& e = E.entries[E.count - 1];
        *x = e.x + e.width;
        row = e.row;
    }
    *top = d.top + (row - E.scrollRow) * E.rowHeight + 2;
}

// Drawing the line a second time removes it, so the stored end points must still be those of the
// line on screen.
void XorCaret(MfsPort* port) {
    PortDevice* device = MfsPortDevice(port);
    if (device)
        PortDeviceXorLine(device, E.caretTop.x, E.caretTop.y, E.caretBottom.x, E.caretBottom.y);
}

void DrawEntry(MfsPort* port, const CalcTokenEntry& e, int index) {
    const ShortRect& d = E.display;
    // Turns the entry's unscrolled y into a port coordinate for the current scroll row.
    const int top = d.top + e.y - E.scrollRow * E.rowHeight;
    // Everything from the error position on is red. Missing closing parentheses and an empty
    // string are normal states while typing and are not coloured.
    const bool red = index >= E.errorPos && E.lastCompile != ExprOk &&
                     E.lastCompile != ExprMissingClose && E.lastCompile != ExprEmpty;
    // Colour and pen are set on a copy, so the caller's port is unchanged for the next token.
    MfsPort p = *port;
    p.style.attr[MfsStyleRed] = static_cast<int16_t>(red ? 256 : 1);
    p.style.attr[MfsStyleGreen] = 1;
    p.style.attr[MfsStyleBlue] = 1;
    p.penX = e.x;
    p.penY = static_cast<int16_t>(top + E.ascent);
    const bool selected = index >= E.selStart && index < E.selEnd;
    ShortRect r{e.x, static_cast<int16_t>(top), static_cast<int16_t>(e.x + e.width),
                static_cast<int16_t>(top + E.rowHeight)};
    if (ExprClass(e.token) == ClassReference)
        CalcDisplayDrawText(&p, e.text, &r, selected);
    else
        MfsDraw(e.text, &p);
    // Inversion comes last because it has to act on the drawn text.
    if (selected) MfsInvertRect(port, &r);
}

void Layout(MfsPort* port) {
    // Without a port nothing is placed or drawn, which lets tokens be inserted from a menu;
    // positions stay out of date until a layout with a port.
    if (!port || !E.active) return;
    if (E.display.right <= E.display.left) return;
    MfsClearRect(port, &E.display);
    PlaceTokens(port);
    // Scrolling needs the rows that PlaceTokens has just assigned, and drawing needs the final
    // scroll row.
    ScrollToCaret();
    for (int i = 0; i < E.count; ++i) {
        const CalcTokenEntry& e = E.entries[i];
        if (!e.text || e.row < E.scrollRow || e.row >= E.scrollRow + E.visibleRows) continue;
        DrawEntry(port, e, i);
    }
    // Clearing the display has already removed the old caret, so it must not be drawn over again
    // to erase it.
    E.caretDrawn = false;
    if (E.selStart == E.selEnd) {
        int x, top;
        CaretPlace(E.selStart, &x, &top);
        E.caretTop = {static_cast<int16_t>(x), static_cast<int16_t>(top)};
        E.caretBottom = {static_cast<int16_t>(x), static_cast<int16_t>(top + E.rowHeight)};
        XorCaret(port);
        E.caretDrawn = true;
        // Restarting the interval keeps the caret visible for a full period after each redraw.
        PortSetDeadline(&E.blink, kBlinkMs);
    }
}

// ---- selection and editing -------------------------------------------------------------------

void SetSelection(int start, int end, MfsPort* port) {
    if (start > end) {
        // Swapping the ends swaps their roles too, so the end that was moving keeps moving.
        std::swap(start, end);
        E.endActive = !E.endActive;
    }
    start = std::clamp(start, 0, E.count);
    end = std::clamp(end, 0, E.count);
    // An unchanged selection is not redrawn and does not end the current run of edits.
    if (start == E.selStart && end == E.selEnd) return;
    E.selStart = start;
    E.selEnd = end;
    E.inEditRun = false;
    Layout(port);
}

// Selection from an anchor to an active position.
void SetActive(int anchor, int active, MfsPort* port) {
    // Anchor 5 and active 2 select 2 to 5 with the start as the moving end; extending again then
    // keeps 5 fixed.
    E.endActive = active >= anchor;
    SetSelection(std::min(anchor, active), std::max(anchor, active), port);
}

void EditMade() {
    // The command group is invalidated once for a run of edits, not for every token. The result,
    // in contrast, goes stale with each edit.
    if (!E.inEditRun) {
        E.inEditRun = true;
        CmdGroupInvalidate(kCommandGroupEdit);
    }
    E.resultDirty = true;
}

// The selection is not adjusted, so the caller must set it afterwards.
void DeleteRange(int start, int end) {
    if (end <= start) return;
    // The texts have to be freed before the move overwrites their pointers.
    for (int i = start; i < end; ++i)
        DropText(&E.entries[i]);
    std::memmove(E.entries + start, E.entries + end, sizeof(CalcTokenEntry) * (E.count - end));
    E.count -= end - start;
    // The moved entries leave copies of their text pointers behind, which must be cleared or one
    // text would have two owners. Deleting 1 to 3 from five entries moves 3 and 4 down to 1 and 2
    // and resets slots 3 and 4.
    for (int i = E.count; i < E.count + (end - start) && i < E.capacity; ++i)
        E.entries[i] = CalcTokenEntry{};
}

bool InsertAt(int at, uint16_t token) {
    if (E.count >= E.capacity && !Grow(kGrowBy)) return false;
    std::memmove(E.entries + at + 1, E.entries + at, sizeof(CalcTokenEntry) * (E.count - at));
    // The old contents were moved up one slot along with their text, so this slot is reset without
    // freeing anything.
    E.entries[at] = CalcTokenEntry{};
    E.entries[at].token = token;
    ++E.count;
    return true;
}

void DeleteKey(bool backspace) {
    int start = E.selStart, end = E.selEnd;
    // Without a selection, backspace takes the token before the caret and delete the one after it;
    // at either end of the string nothing happens.
    if (start == end) {
        if (backspace) {
            if (start == 0) return;
            --start;
        } else {
            if (end >= E.count) return;
            ++end;
        }
    }
    // An opening token directly before its closing one goes together with it, unless closing ones
    // are lacking. In "( ( )" the balance is 1, so deleting the second opening token leaves the
    // rest as the matching pair "( )".
    const bool pair = end - start == 1 && IsOpening(E.entries[start].token) && end < E.count &&
                      E.entries[end].token == TokClose && ParenBalance() <= 0;
    DeleteRange(start, pair ? end + 1 : end);
    E.selStart = E.selEnd = start;
    E.endActive = true;
    EditMade();
}

// Finds the insertion point nearest to a point in port coordinates, using the rows and widths of
// the last layout.
int IndexAt(ShortPoint p) {
    const ShortRect& d = E.display;
    if (p.y < d.top) return 0;
    const int row = (p.y - d.top - 2 + E.scrollRow * E.rowHeight) / std::max(1, E.rowHeight);
    int lastInRow = -1;
    for (int i = 0; i < E.count; ++i) {
        const CalcTokenEntry& e = E.entries[i];
        if (e.row != row) {
            if (e.row > row) break;
            continue;
        }
        lastInRow = i;
        if (e.x + e.width > p.x) {
            // The halves of a token belong to the insertion points at their side: for x 20 and
            // width 10, a point at 24 gives the place before the token and 25 the one after it.
            if (p.x < e.x || p.x < e.x + e.width / 2) return i;
            return i + 1;
        }
    }
    // A point to the right of a row's last token means the place after that token.
    if (lastInRow >= 0) return lastInRow + 1;
    return row < 0 ? 0 : E.count;
}

// Relies on the digits and the decimal point having the lowest token codes.
bool IsNumberToken(uint16_t t) { return t <= TokPoint; }

void SelectNumber(MfsPort* port) {
    int at = E.selStart;
    // When the caret is not before a number, the token to its left is tried, so clicking on either
    // half of a digit finds the number.
    if (at < E.count && !IsNumberToken(E.entries[at].token)) {
        if (at > 0 && IsNumberToken(E.entries[at - 1].token))
            --at;
        else
            return;
    } else if (at >= E.count) {
        if (at > 0 && IsNumberToken(E.entries[at - 1].token))
            --at;
        else
            return;
    }
    int start = at, end = at + 1;
    while (start > 0 && IsNumberToken(E.entries[start - 1].token))
        --start;
    while (end < E.count && IsNumberToken(E.entries[end].token))
        ++end;
    if (start > 0 && E.entries[start - 1].token == OpMinus) {
        const int m = start - 1;
        const uint16_t before = m > 0 ? E.entries[m - 1].token : 0;
        if (m == 0 || ExprClass(before) == ClassOperator || before == TokOpen ||
            IsNumberToken(before))
            start = m;
    }
    E.endActive = true;
    SetSelection(start, end, port);
}

void VerticalMove(bool down, bool shift, MfsPort* port) {
    const int active = Caret();
    int x, top;
    CaretPlace(active, &x, &top);
    // The first move starts at the middle of the caret's row; later ones go on from the stored
    // goal.
    ShortPoint p = E.goalValid ? E.goal
                               : ShortPoint{static_cast<int16_t>(x),
                                            static_cast<int16_t>(top + E.rowHeight / 2)};
    int target = active;
    // Moves the point two pixels at a time until it meets another insertion point, which copes
    // with any row height. The loop ends because the point leaves the display at the latest, and
    // then the first or last insertion point is taken.
    for (;;) {
        p.y = static_cast<int16_t>(p.y + (down ? 2 : -2));
        if (p.y < E.display.top || p.y >= E.display.bottom) {
            target = down ? E.count : 0;
            break;
        }
        const int i = IndexAt(p);
        if (i != active) {
            target = i;
            break;
        }
    }
    E.goal = p;
    E.goalValid = true;
    if (shift)
        SetActive(E.endActive ? E.selStart : E.selEnd, target, port);
    else
        SetActive(target, target, port);
}

bool InsertToken(uint16_t token) {
    // Room is made before anything is deleted, so a failure leaves the tokens as they were. A
    // selection needs no growth, as deleting it frees a slot.
    if (E.count >= E.capacity && E.selStart == E.selEnd && !Grow(kGrowBy)) return false;
    // A closing parenthesis typed in front of an existing one steps over it when none is lacking.
    // After an automatically closed "( )", typing the closing one therefore does not double it; no
    // token changes, so this is not an edit.
    if (token == TokClose && E.selStart == E.selEnd && E.selStart < E.count &&
        E.entries[E.selStart].token == TokClose && ParenBalance() <= 0) {
        E.selStart = E.selEnd = E.selStart + 1;
        E.endActive = true;
        E.inEditRun = false;
        return true;
    }
    DeleteRange(E.selStart, E.selEnd);
    const int at = E.selStart;
    if (!InsertAt(at, token)) {
        E.selEnd = E.selStart;
        return false;
    }
    E.selStart = E.selEnd = at + 1;
    E.endActive = true;
    if (IsOpening(token)) {
        bool onlyClosing = true;
        for (int i = at + 1; i < E.count; ++i)
            if (E.entries[i].token != TokClose) onlyClosing = false;
        // Adds the closing token only at the end of the string, or when nothing but closing ones
        // follow and one is still lacking. Typing "(" inside "( )" gives "( ( ) )", while typing
        // it before a number adds none. The caret stays between the two.
        if (at + 1 == E.count || (ParenBalance() > 0 && onlyClosing)) InsertAt(at + 1, TokClose);
    }
    EditMade();
    return true;
}

// ---- the result line -------------------------------------------------------------------------

struct ResultContext {
    // Must stay the first member: the parser hands back a pointer to it, and ResultPlaceholder
    // casts that to the whole context.
    MfsParseContext parse;
    double value;
    int angle, distance, error;
};

// Called by the parser for the placeholders of a result template: "V" becomes the value and "U"
// its units. Other keys are syntax errors.
int ResultPlaceholder(MfsNode** node, const char* key, int length, MfsNode* parent,
                      MfsParseContext* context) {
    auto* r = reinterpret_cast<ResultContext*>(context);
    *node = nullptr;
    if (length != 1) return MfsParseSyntax;
    if (key[0] == 'V') {
        // The flags choose the precision for a pure distance, a pure angle or a plain number. A
        // value that mixes both powers sets none of them.
        MfsNode* v = ValueToNewMfs(CurrentSketch, r->value,
                                   MeasureDefaultPrecision(r->distance != 0 && r->angle == 0,
                                                           r->angle != 0 && r->distance == 0,
                                                           r->angle == 0 && r->distance == 0));
        if (!v) return MfsParseNoMemory;
        MfsAppendChild(parent, v);
        *node = v;
        return MfsParseOk;
    }
    if (key[0] == 'U') {
        *node = r->error ? MfsNodeNew(MfsKindEmpty, parent, 0)
                         : MfsUnits(r->angle, r->distance, parent, 0);
        return *node ? MfsParseOk : MfsParseNoMemory;
    }
    return MfsParseSyntax;
}

// Parses a list string into a tree and hangs it under row. With a context, the value and units are
// filled in while parsing; without one the template is parsed as it is. On failure nothing is
// added to row.
bool AppendTemplate(MfsNode* row, int item, ResultContext* context) {
    char templ[256];
    const int n = PortLoadListString(kListExpr, item, templ);
    MfsNode* tree = nullptr;
    MfsParseContext plain{};
    MfsParseContext* c = context ? &context->parse : &plain;
    if (context) c->placeholder = ResultPlaceholder;
    if (MfsParseN(&tree, templ, n, c) > MfsParsePartial || !tree) {
        MfsNodeFree(tree);
        return false;
    }
    MfsAppendChild(row, tree);
    return true;
}

// The style node is attached to row at once, so on failure it goes when the caller frees the row.
bool AppendIncomplete(MfsNode* row) {
    char text[64];
    const int n = PortLoadListString(kListExpr, kItemIncomplete, text);
    MfsNode* style = MfsNodeNew(MfsKindStyle, row, 0);
    if (!style) return false;
    MfsStyle s{};
    s.attr[MfsStyleWeight] = 2;
    s.attr[MfsStyleRed] = 200;
    s.attr[MfsStyleGreen] = 1;
    s.attr[MfsStyleBlue] = 1;
    MfsStyleNodeSet(style, &s);
    return MfsNewText(style, text, n) != nullptr;
}

// Shows a function that has no usable definition yet: its name, then a template chosen by kind.
// Kind 2, for instance, uses item 47 + 2 = 49.
bool AppendEmptyFunction(MfsNode* row) {
    MfsNode* label = MfsLabelWithSubscript(E.name, static_cast<int>(std::strlen(E.name)), -1);
    if (!label) return false;
    MfsAppendChild(row, label);
    return AppendTemplate(row, kItemEmptyName + E.kind, nullptr);
}

// Compiles the first count tokens, completing up to ten closing parentheses.
// raw receives the result before any completion.
int CompilePrefix(int count, ExprCode* code, ExprParentList* used, int* raw = nullptr) {
    ExprTokenString s;
    // The room of 10 matches the limit of the loop below, which appends in place without growing
    // the array.
    if (!TokenString(count, -1, &s, 10)) return ExprNoMemory;
    int r = ExprCompile(&s, Values(), ValueCount(), nullptr, code, used, nullptr);
    if (raw) *raw = r;
    for (int added = 0; r == ExprMissingClose && added < 10; ++added) {
        s.tokens[s.count++] = TokClose;
        r = ExprCompile(&s, Values(), ValueCount(), nullptr, code, used, nullptr);
    }
    MemFree(s.tokens);
    return r;
}

// Sums the recompute counts of the used values. The sum has no meaning of its own and is only
// compared with an earlier one to see that something was recomputed.
uint32_t ValuesStamp() {
    uint32_t sum = 0;
    for (int i = 0; i < E.used.count; ++i)
        if (E.used.items[i]) sum += E.used.items[i]->recomputeCount;
    return sum;
}

void FreeMenu() {
    for (int i = 0; i < E.menuCount; ++i)
        MfsNodeFree(E.menu[i].text);
    MemFree(E.menu);
    E.menu = nullptr;
    E.menuCount = E.menuCapacity = 0;
    // With no records left and no type, keys from an old menu are no longer found.
    E.menuType = -1;
}

// The pointer is into the menu array, so it must not be kept across adding items or freeing the
// menu.
const MenuItem* FindItem(int key) {
    for (int i = 0; i < E.menuCount; ++i)
        if (E.menu[i].key == key) return &E.menu[i];
    return nullptr;
}

void ForgetCompletion() { E.completedAt = -1; }

// True when the character is one the last completion already stands for.
bool TypedByCompletion(char c) {
    const int at = E.completedAt;
    // A completion counts only while the caret stands right after its token with nothing selected.
    if (at <= 0 || E.selStart != at || E.selEnd != at || at > E.count) return false;
    const char next = E.completed[E.completedPos];
    // The character arrives in lower case but the stored name keeps its own case. If two letters
    // completed a name of four, the next two matching ones are swallowed here.
    if (next && std::tolower(static_cast<unsigned char>(next)) == c) {
        ++E.completedPos;
        return true;
    }
    ForgetCompletion();
    // The completion's own parenthesis takes the place of the one typed after the name.
    return c == '(' && IsOpening(E.entries[at - 1].token);
}

// The prefix must already be in lower case, as only the other string is converted. A string
// shorter than the prefix does not match.
bool LowerStartsWith(const char* whole, const char* prefix, int n) {
    for (int i = 0; i < n; ++i) {
        if (!whole[i]) return false;
        if (std::tolower(static_cast<unsigned char>(whole[i])) != prefix[i]) return false;
    }
    return true;
}

// A character's place in the list string gives its token: with the characters noted at
// kItemCharacters, "." is at place 10 and "(" at 11. The first match counts, so a typed minus
// gives TokOperator + 1 and not the second minus at the end. Zero is excluded because strchr would
// find the terminator.
int SingleCharToken(int c) {
    char chars[64], ops[16];
    PortLoadListString(kListExpr, kItemCharacters, chars);
    PortLoadListString(kListExpr, kItemOperators, ops);
    if (const char* at = c ? std::strchr(chars, c) : nullptr) return static_cast<int>(at - chars);
    if (const char* at = c ? std::strchr(ops, c) : nullptr)
        return TokOperator + static_cast<int>(at - ops);
    return -1;
}

// Uses the groups of the last UpdateButtons, so typing follows the same rules as the buttons.
// Token classes not listed here are refused.
bool TokenAllowed(int t) {
    if (t >= 0 && t <= 9) return E.groups[CalcGroupDigits];
    if (t == TokPoint) return E.groups[CalcGroupPoint];
    if (t == TokOpen || t == TokPi || t == TokE) return E.groups[CalcGroupValues];
    if (t == TokClose) return E.groups[CalcGroupClose];
    if (t == OpMinus) return E.groups[CalcGroupOperators] || E.groups[CalcGroupMinus];
    if (ExprClass(static_cast<uint16_t>(t)) == ClassOperator) return E.groups[CalcGroupOperators];
    return false;
}

char VariableLetter() {
    char letters[16];
    const int n = PortLoadListString(kListExpr, kItemVariableKeys, letters);
    // The function kind is used as an index into the letters. A plain calculation has no variable
    // and gives 0.
    return ExprKindIsFunction(E.kind) && E.kind < n ? letters[E.kind] : 0;
}

// Appends closing parentheses while the string compiles as missing one.
void CalcCompleteParens(ExprTokenString* s) {
    for (;;) {
        if (ExprCompile(s, Values(), ValueCount(), nullptr, nullptr, nullptr, nullptr) !=
            ExprMissingClose)
            break;
        void* p = s->tokens;
        // Grows for each added token. If that fails the string is left as far as it was completed.
        if (!MemRealloc(&p, sizeof(uint16_t) * (s->count + 2), true)) break;
        s->tokens = static_cast<uint16_t*>(p);
        s->tokens[s->count++] = TokClose;
    }
}

} // namespace

// ---- interface -------------------------------------------------------------------------------

int CalcEditorBegin(const ExprTokenString* tokens, ExprParentList* values, const char* name,
                    CalcPumpCallback pump) {
    // A session still open is ended first and its tokens are dropped.
    CalcEditorEnd(nullptr);
    E = Editor{};
    const int n = tokens ? std::max(0, static_cast<int>(tokens->count)) : 0;
    // The session becomes active only further down, so a failure here leaves the editor inactive.
    if (!Grow(n + kGrowBy)) return 0;
    for (int i = 0; i < n; ++i)
        E.entries[i].token = tokens->tokens[i];
    E.count = n;
    E.kind = tokens ? tokens->kind : ExprKindCalculation;
    E.objects = values;
    std::snprintf(E.name, sizeof E.name, "%s", name ? name : "");
    E.pump = pump;
    E.selStart = E.selEnd = n;
    E.endActive = true;
    E.rowHeight = 12;
    E.lastCompile = ExprEmpty;
    E.active = true;
    // Needs the tokens, kind, values and selection set above, as it compiles the string.
    UpdateButtons();
    // Forces the first CalcButtonStates to report a change, even when the computed states equal
    // the defaults.
    E.groupsChanged = true;
    E.resultDirty = true;
    return 1;
}

// Passing null discards the edit. Otherwise the caller's token array is replaced by a new one that
// the caller then owns, so the old one must come from engine memory.
void CalcEditorEnd(ExprTokenString* tokens) {
    if (!E.active) return;
    for (int i = 0; i < E.count; ++i)
        DropText(&E.entries[i]);
    ExprParentListFree(&E.used);
    FreeMenu();
    if (tokens) {
        ExprTokenString s;
        // When memory is lacking the caller keeps its previous tokens unchanged.
        if (TokenString(E.count, -1, &s, 0)) {
            // Must happen before the state is reset, because compiling still needs the session's
            // value list.
            CalcCompleteParens(&s);
            MemFree(tokens->tokens);
            *tokens = s;
        }
    }
    MemFree(E.entries);
    E = Editor{};
}

bool CalcEditorActive() { return E.active; }

void CalcLayout(MfsPort* port, const ShortRect* display) {
    // Without a rectangle the one from the previous call is used again.
    if (display) E.display = *display;
    Layout(port);
}

void CalcKey(int key, bool shift, MfsPort* port) {
    if (!E.active) return;
    ForgetCompletion();
    // Only vertical moves share the goal point; any other key makes the next one start from the
    // caret.
    if (key != KeyUp && key != KeyDown) E.goalValid = false;
    // Taken before the selection changes, since moving it can swap the active end.
    const int anchor = E.endActive ? E.selStart : E.selEnd;
    switch (key) {
    case KeyLeft:
    case KeyRight: {
        const int step = key == KeyLeft ? -1 : 1;
        // With shift the moving end goes one step. Without it a selection collapses to the side of
        // the key, and only a bare caret really moves; SetSelection clamps it at both ends.
        if (shift)
            SetActive(anchor, std::clamp(Caret() + step, 0, E.count), port);
        else if (E.selStart != E.selEnd)
            SetActive(key == KeyLeft ? E.selStart : E.selEnd,
                      key == KeyLeft ? E.selStart : E.selEnd, port);
        else
            SetActive(E.selStart + step, E.selStart + step, port);
        break;
    }
    case KeyUp:
    case KeyDown:
        VerticalMove(key == KeyDown, shift, port);
        break;
    case KeyBackspace:
    case KeyDelete:
        DeleteKey(key == KeyBackspace);
        break;
    case KeySelectAll:
        E.endActive = true;
        SetSelection(0, E.count, port);
        break;
    case KeyHome:
    case KeyEnd: {
        const int to = key == KeyHome ? 0 : E.count;
        SetActive(shift ? anchor : to, to, port);
        break;
    }
    default:
        return;
    }
    // The compile has to come before the drawing, because it finds the error position that decides
    // which tokens are red.
    UpdateButtons();
    Layout(port);
}

void CalcClick(ShortPoint point, bool shift, MfsPort* port) {
    if (!E.active) return;
    ForgetCompletion();
    E.goalValid = false;
    // The second click must come in time, within 4 pixels of the first and with no range selected
    // meanwhile.
    const bool doubleClick = !PortDeadlinePassed(E.clickDeadline) && E.selStart == E.selEnd &&
                             std::abs(point.x - E.clickPoint.x) <= 4 &&
                             std::abs(point.y - E.clickPoint.y) <= 4;
    // Clearing the deadline stops a third click from counting as another double click.
    E.clickDeadline = 0;
    if (doubleClick) {
        SelectNumber(port);
        E.dragging = false;
    } else {
        const int at = IndexAt(point);
        // With shift the existing anchor is kept and the selection reaches to the click; otherwise
        // the click itself is the anchor for a following drag.
        E.dragAnchor = shift ? (E.endActive ? E.selStart : E.selEnd) : at;
        SetActive(E.dragAnchor, at, port);
        E.dragging = true;
        E.clickPoint = point;
        PortSetDeadline(&E.clickDeadline, kDoubleClickMs);
    }
    UpdateButtons();
}

void CalcDragTo(ShortPoint point, MfsPort* port) {
    if (!E.active || !E.dragging) return;
    if (std::abs(point.x - E.clickPoint.x) > 4 || std::abs(point.y - E.clickPoint.y) > 4)
        E.clickDeadline = 0; // a drag is no first click of a double click
    SetActive(E.dragAnchor, IndexAt(point), port);
    UpdateButtons();
}

// Replaces the selection with the token. The port may be null, in which case the caller has to
// call CalcLayout afterwards to show the change.
void CalcInsertToken(uint16_t token, MfsPort* port) {
    if (!E.active) return;
    ForgetCompletion();
    E.goalValid = false;
    if (!InsertToken(token)) {
        for (int g = 0; g < CalcGroupCount; ++g)
            SetGroup(g, false);
        return;
    }
    UpdateButtons();
    Layout(port);
}

// Returns 1 when the character was used up. A letter that only extends a name with several matches
// is remembered but returns 0; nameMatched tells that a name or the variable was inserted.
int CalcTypeChar(int character, MfsPort* port, int* nameMatched) {
    if (nameMatched) *nameMatched = 0;
    if (!E.active || character <= ' ' || character > 255) return 0;
    const char c = static_cast<char>(std::tolower(character));
    if (TypedByCompletion(c)) {
        E.typedPos = 0;
        return 1;
    }
    const char variable = VariableLetter();
    // When the typed prefix plus this character matches nothing, the second attempt starts a new
    // name with the character alone. If "ab" matches and "abx" does not, "x" is tried by itself.
    for (int attempt = 0; attempt < 2; ++attempt) {
        E.typed[E.typedPos] = c;
        E.typed[E.typedPos + 1] = 0;
        const int n = E.typedPos + 1;
        // The variable's letter wins over names that start with it, but only as the first letter,
        // so it can still occur inside a name.
        if (n == 1 && variable && c == variable && E.groups[CalcGroupValues]) {
            E.typedPos = 0;
            CalcInsertToken(TokVariable, port);
            if (nameMatched) *nameMatched = 1;
            return 1;
        }
        int matches = 0;
        uint16_t token = 0;
        char name[sizeof E.completed] = "";
        auto consider = [&](const char* text, uint16_t t) {
            if (LowerStartsWith(text, E.typed, n)) {
                ++matches;
                token = t;
                std::snprintf(name, sizeof name, "%s", text);
            }
        };
        char text[256];
        // Names are offered only where their kind of token may stand, so the same prefix can be
        // unique in one place and ambiguous in another.
        if (E.groups[CalcGroupValues]) {
            for (int f = 0; f < kFunctionNames; ++f) {
                PortLoadListString(kListExpr, f, text);
                consider(text, static_cast<uint16_t>(TokFunction + f));
            }
            const ExprObjectOps* ops = ExprGetObjectOps();
            // The index in the whole value list becomes the call's operand, so objects that are no
            // functions are skipped without renumbering the rest.
            for (int i = 0; i < ValueCount() && ops && ops->labelText; ++i) {
                ExprObjectView view;
                if (!Values()[i] || !ExprObjectFunction(Values()[i], &view)) continue;
                ops->labelText(Values()[i], text, sizeof text);
                consider(text, static_cast<uint16_t>(TokCall + i));
            }
        }
        if (E.groups[CalcGroupUnits]) {
            // Paired with list items 4 to 7. The menu's first unit, item 3, is not among them and
            // cannot be completed by typing.
            const uint16_t units[4] = {TokDistanceUnit + 1, TokDistanceUnit + 2, TokAngleUnit,
                                       TokAngleUnit + 1};
            for (int u = 0; u < 4; ++u) {
                PortLoadListString(kListUnits, 4 + u, text);
                consider(text, units[u]);
            }
        }
        if (matches == 1) {
            E.typedPos = 0;
            E.typed[0] = 0;
            CalcInsertToken(token, port);
            // Inserting forgets any completion, so the new one is recorded afterwards, and only if
            // the token really stands before the caret.
            if (E.selStart == E.selEnd && E.selStart > 0 &&
                E.entries[E.selStart - 1].token == token) {
                std::memcpy(E.completed, name, sizeof name);
                E.completedPos = std::min(n, static_cast<int>(std::strlen(name)));
                E.completedAt = E.selStart;
            }
            if (nameMatched) *nameMatched = 1;
            return 1;
        }
        if (matches > 1) {
            // Keeps the prefix for the next character, starting over before the buffer is full:
            // index 19 is the last one written, with the terminator at 20.
            E.typedPos = E.typedPos + 1 >= kTypedMax ? 0 : E.typedPos + 1;
            break;
        }
        // No match: the name starts again with this character.
        if (E.typedPos == 0) break;
        E.typedPos = 0;
    }
    // Digits, operators, parentheses and the like come last, after no name was completed.
    const int t = SingleCharToken(c);
    if (t < 0 || !TokenAllowed(t)) return 0;
    CalcInsertToken(static_cast<uint16_t>(t), port);
    return 1;
}

// Reading clears the change flag, so only one caller can rely on the returned value.
bool CalcButtonStates(bool groups[CalcGroupCount], bool* extraValues) {
    for (int g = 0; g < CalcGroupCount; ++g)
        groups[g] = E.groups[g];
    if (extraValues) *extraValues = E.extraValues;
    const bool changed = E.groupsChanged;
    E.groupsChanged = false;
    return changed;
}

// Also clears its flag: a caller that gets true has to rebuild the result itself.
bool CalcGetFlags(int* lastCompile) {
    if (lastCompile) *lastCompile = E.lastCompile;
    const bool dirty = E.resultDirty;
    E.resultDirty = false;
    return dirty;
}

int CalcGetMode() { return E.kind; }

// Returns a tree the caller owns, or null when there is nothing to show or memory is lacking.
MfsNode* CalcBuildResult() {
    if (!E.active) return nullptr;
    // Cleared before building, so a failed build is not asked for again until the tokens or values
    // change.
    E.resultDirty = false;
    E.valueShown = false;
    ExprParentListFree(&E.used);
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row) return nullptr;
    const bool function = ExprKindIsFunction(E.kind);
    bool ok = true, incomplete = false;
    if (E.count == 0) {
        if (!function) {
            MfsNodeFree(row);
            return nullptr;
        }
        ok = AppendEmptyFunction(row);
    } else {
        ExprCode code;
        ExprParentList used;
        int whole = ExprOk;
        int r = CompilePrefix(E.count, &code, &used, &whole), count = E.count;
        // Drops tokens from the end until the rest compiles, so that the valid beginning is still
        // shown. For "2 + * 3" the prefixes down to "2 +" fail and "2" is used; whole keeps the
        // verdict on the full string.
        while (r != ExprOk && r != ExprNoMemory && --count > 0)
            r = CompilePrefix(count, &code, &used);
        if (r == ExprOk) {
            ok = MfsCalcDefinition(E.kind, used.items, used.count, &code,
                                   function ? E.name : nullptr, row) != nullptr;
            // A value is shown only for a calculation that compiled as typed. With a shortened
            // string or added parentheses, just the definition appears.
            if (ok && !function && whole == ExprOk) {
                ResultContext context{};
                const int defined = ExprEvaluate(&code, used.items, used.count, &context.value);
                context.angle = code.anglePower;
                context.distance = code.distancePower;
                context.error = code.dimensionError;
                ok = AppendTemplate(row, defined ? kItemValue : kItemUndefined, &context);
                E.used = used;
                // The list now belongs to the session, so the local copy is emptied to keep the
                // call below from freeing it.
                used = ExprParentList{};
                E.valueShown = true;
                E.valuesStamp = ValuesStamp();
                PortSetDeadline(&E.valuesDeadline, kBlinkMs);
            }
            ExprCodeFree(&code);
            ExprParentListFree(&used);
            // Missing closing parentheses alone do not earn the incomplete note.
            incomplete =
                whole == ExprUnmatchedClose || whole == ExprIncomplete || whole == ExprMisplaced;
        } else if (function && SyntaxCheck(1, -1, nullptr) == ExprMisplaced) {
            // Not even the first token can start a definition, so the function is shown as empty
            // with the incomplete note.
            ok = AppendEmptyFunction(row);
            incomplete = true;
        } else {
            MfsNodeFree(row);
            return nullptr;
        }
    }
    if (ok && incomplete) ok = AppendIncomplete(row);
    if (!ok) {
        MfsNodeFree(row);
        return nullptr;
    }
    return MfsNormalize(row, nullptr);
}

// Meant to be called repeatedly: toggles the caret when its time is up and polls the used values.
// Returns true when CalcBuildResult should be called again.
bool CalcCaretBlink(MfsPort* port) {
    if (!E.active) return false;
    if (E.selStart == E.selEnd && PortDeadlinePassed(E.blink) && E.laidOut) {
        XorCaret(port);
        E.caretDrawn = !E.caretDrawn;
        PortSetDeadline(&E.blink, kBlinkMs);
    }
    // Polling is pointless while the result is already stale or no value is shown.
    if (!E.resultDirty && E.valueShown && PortDeadlinePassed(E.valuesDeadline)) {
        PortSetDeadline(&E.valuesDeadline, kBlinkMs);
        const uint32_t stamp = ValuesStamp();
        if (stamp != E.valuesStamp) {
            E.valuesStamp = stamp;
            E.resultDirty = true;
        }
    }
    return E.resultDirty;
}

// ---- menus ----------------------------------------------------------------------------------

namespace {

// Adds items to the popup and the record array in step. The first failure is remembered and later
// calls only free their text, so the builder's user checks once at the end.
struct MenuBuilder {
    void* menu;
    int* nextId;
    bool separator = false, any = false, failed = false;

    // Only requests a separator; it is made when another item follows. Sections that turn out
    // empty thus leave no leading, trailing or doubled separators.
    void Separator() { separator = any; }
    // Takes over text in every outcome. Null counts as a failure, which lets callers pass a
    // builder's result straight in.
    void Add(MfsNode* text, uint16_t token, const char* plain, bool checked = false) {
        if (failed) {
            MfsNodeFree(text);
            return;
        }
        if (!text) {
            failed = true;
            return;
        }
        int key = 0;
        if (separator) {
            int unused = 0;
            if (!PortBuildPopupMenu(menu, 0, "", false, false, nextId, &unused)) failed = true;
            separator = false;
        }
        // The record gets its memory before the popup item is made, so no item appears without a
        // slot for its token.
        if (E.menuCount >= E.menuCapacity) {
            void* p = E.menu;
            const int cap = E.menuCapacity + 16;
            if (!p)
                p = MemAlloc(sizeof(MenuItem) * cap, 0);
            else if (!MemRealloc(&p, sizeof(MenuItem) * cap, true))
                p = nullptr;
            if (!p) {
                MfsNodeFree(text);
                failed = true;
                return;
            }
            E.menu = static_cast<MenuItem*>(p);
            E.menuCapacity = cap;
        }
        if (failed || !PortBuildPopupMenu(menu, 3, plain, checked, true, nextId, &key)) {
            MfsNodeFree(text);
            failed = true;
            return;
        }
        E.menu[E.menuCount++] = {key, token, text};
        any = true;
    }
};

// Also leaves the string in plain. Callers pass the same buffer on to Add, which reads it only
// after this call has filled it.
MfsNode* ListRow(int list, int item, char* plain) {
    PortLoadListString(list, item, plain);
    return NewRowWithText(plain);
}

// For items written as markup. The buffer then holds the markup source, which is why the caller
// gives Add an empty plain text.
MfsNode* ParsedRow(int item, char* plain) {
    const int n = PortLoadListString(kListExpr, item, plain);
    MfsNode* tree = nullptr;
    MfsParseContext context{};
    if (MfsParseN(&tree, plain, n, &context) > MfsParsePartial) {
        MfsNodeFree(tree);
        return nullptr;
    }
    return tree;
}

} // namespace

int CalcMenuBuild(void* menu, int type, int* nextId) {
    if (!E.active) return 0;
    FreeMenu();
    E.menuType = type;
    MenuBuilder b{menu, nextId};
    char plain[256];
    switch (type) {
    case CalcMenuValues: {
        if (ExprKindIsFunction(E.kind)) {
            ExprTokenText(TokVariable, E.kind, plain, false);
            b.Add(CalcTokenText(TokVariable), TokVariable, plain);
            b.Separator();
        }
        for (int i = 0; i < ValueCount(); ++i) {
            ObjectRecord* o = Values()[i];
            if (!o || !TypeIsA(o->type, TypeMeasure)) continue;
            // The operand is the place in the full value list. If a function stands first and a
            // measure second, the measure gets TokReference + 1 although it is the first one
            // shown.
            b.Add(MfsObjectDescription(o), static_cast<uint16_t>(TokReference + i), "");
        }
        b.Separator();
        // This token is a marker and is not inserted; CalcMenuChoose creates a parameter for it.
        b.Add(ListRow(kListExpr, kItemNewParameter, plain), kCalcMenuSpecial, plain);
        b.Separator();
        b.Add(CalcTokenText(TokPi), TokPi, "pi");
        b.Add(ListRow(kListExpr, kItemE, plain), TokE, plain);
        break;
    }
    case CalcMenuFunctions:
        for (int i = 0; i < ValueCount(); ++i) {
            ObjectRecord* o = Values()[i];
            if (!o || !TypeIsA(o->type, TypeFunction)) continue;
            b.Add(MfsObjectDescription(o), static_cast<uint16_t>(TokCall + i), "");
        }
        b.Separator();
        for (int f = 0; f < kFunctionNames; ++f) {
            b.Add(ListRow(kListExpr, f, plain), static_cast<uint16_t>(TokFunction + f), plain);
            if (f == FnArctan) b.Separator();
        }
        break;
    case CalcMenuUnits:
        for (int u = 0; u < 3; ++u)
            b.Add(ListRow(kListUnits, 3 + u, plain), static_cast<uint16_t>(TokDistanceUnit + u),
                  plain);
        b.Separator();
        for (int u = 0; u < 2; ++u)
            b.Add(ListRow(kListUnits, 6 + u, plain), static_cast<uint16_t>(TokAngleUnit + u),
                  plain);
        break;
    case CalcMenuEquation:
        for (int f = 0; f < 4; ++f) {
            // Here the token carries the form's number as an offset from the marker, and the
            // current kind is checked.
            b.Add(ParsedRow(kItemForms + f, plain), static_cast<uint16_t>(kCalcMenuSpecial + f), "",
                  f == E.kind);
            if (f == 1) b.Separator();
        }
        break;
    default:
        return 0;
    }
    // Frees the records only. Items already in the popup stay there, but their keys are no longer
    // found.
    if (b.failed) {
        FreeMenu();
        return 0;
    }
    return 1;
}

int CalcMenuChoose(int key) {
    const MenuItem* item = FindItem(key);
    if (!item || !E.active) return 0;
    const uint16_t token = item->token;
    if (E.menuType == CalcMenuEquation) {
        const int form = token - kCalcMenuSpecial;
        // Choosing the current form changes nothing and reports 0.
        if (form == E.kind || form < 0 || form > 3) return 0;
        E.kind = form;
        E.resultDirty = true;
        // The variable is drawn differently for each kind, so its text is dropped and built again
        // at the next layout.
        for (int i = 0; i < E.count; ++i)
            if (E.entries[i].token == TokVariable) DropText(&E.entries[i]);
        UpdateButtons();
        return 1;
    }
    if (E.menuType == CalcMenuValues && token == kCalcMenuSpecial) {
        // The callee gets the value list and returns the token to insert, or 0 when no parameter
        // was made.
        const int made = ObjectsUpcalls.newParameterFromCalculator
                             ? ObjectsUpcalls.newParameterFromCalculator(E.objects)
                             : 0;
        if (!made) return 0;
        CalcInsertToken(static_cast<uint16_t>(made), nullptr);
        return 1;
    }
    CalcInsertToken(token, nullptr);
    return 1;
}

ObjectRecord* CalcMenuHelp(int key) {
    const MenuItem* item = FindItem(key);
    if (!item) return nullptr;
    const unsigned cls = ExprClass(item->token);
    // The menu type is checked because the tokens of the other menus do not refer to objects.
    if (E.menuType != CalcMenuValues && E.menuType != CalcMenuFunctions) return nullptr;
    if (cls != ClassReference && cls != ClassCall) return nullptr;
    return ValueAt(ExprOperand(item->token));
}

uint16_t CalcMenuItemToken(int key) {
    const MenuItem* item = FindItem(key);
    return item ? item->token : 0;
}

// The text stays owned by the menu and is valid until it is rebuilt or freed, or the session ends.
MfsNode* CalcMenuItemText(int key) {
    const MenuItem* item = FindItem(key);
    return item ? item->text : nullptr;
}

void CalcMenuFree() { FreeMenu(); }

int CalcTokenCount() { return E.count; }
uint16_t CalcTokenAt(int index) {
    // The 0 returned for a bad index is also the code of the digit zero, so callers should compare
    // the index with CalcTokenCount.
    return index >= 0 && index < E.count ? E.entries[index].token : 0;
}
void CalcGetSelection(int* start, int* end) {
    *start = E.selStart;
    *end = E.selEnd;
}
int CalcErrorPosition() { return E.errorPos; }

// Gives the place from the last layout adjusted for scrolling; for a token on a hidden row the
// rectangle lies outside the display.
bool CalcEntryRect(int index, ShortRect* rect) {
    if (!E.laidOut || index < 0 || index >= E.count) return false;
    const CalcTokenEntry& e = E.entries[index];
    const int top = E.display.top + e.y - E.scrollRow * E.rowHeight;
    *rect = {e.x, static_cast<int16_t>(top), static_cast<int16_t>(e.x + e.width),
             static_cast<int16_t>(top + E.rowHeight)};
    return true;
}
