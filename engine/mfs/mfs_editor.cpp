/*
 * Edits a tree of formatted-text nodes, with the selection held as two caret numbers counted
 * through the whole tree. Keys, mouse, typed or pasted text and style changes lead to a few
 * routines that cut, insert or restyle ranges. These hide the inverted caret, keep a copy for
 * undo, measure, change the tree, set the selection and call the owner back. Caret numbers and
 * points hold for a measured tree alone, so measuring comes before they are used. The caret is
 * drawn on a device shared by all editors, which must be set before it can show.
 */
#include "engine/mfs/mfs_editor.h"

#include "engine/core/command_groups.h"
#include "engine/core/memory.h"
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_kinds.h"
#include "engine/mfs/mfs_layout.h"
#include "engine/mfs/mfs_markup.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int kCmdGroupUndo = 6;

// An empty selection is a caret. Much of the code branches on this, so changing selStart or selEnd
// also changes whether the hide and show routines act.
bool IsCaret(const MfsEditor* e) { return e->selStart == e->selEnd; }

void Measure(MfsEditor* e) {
    if (!e->tree) return;
    // Layout is redone when the tree is dirty, but caret counts are refreshed each time.
    if (e->tree->dirty != 0) MfsMeasure(e->tree, &e->port);
    MfsUpdateCaretCounts(e->tree);
    // The pen keeps the first line's baseline at the frame's top plus its full ascent.
    e->port.penX = e->frame.left;
    // With the frame's top at 10 and a full ascent of 14 the baseline lies at 24.
    e->port.penY = static_cast<int16_t>(e->frame.top + e->tree->box.fullAscent);
}

// Valid caret numbers run from 0 to this count, both included.
int Count(MfsEditor* e) {
    Measure(e);
    return e->tree ? e->tree->box.caretCount : 0;
}

// Measures first, so the owner's callback finds a layout that fits the changed tree.
void Changed(MfsEditor* e) {
    Measure(e);
    if (e->changed) e->changed(e, e->callerValue);
}

void CaretPoints(MfsEditor* e, int caret, ShortPoint* top, ShortPoint* bottom) {
    Measure(e);
    MfsPoint t{}, b{};
    MfsCaretToPoint(e->tree, &e->port, caret, &t, &b);
    *top = {static_cast<int16_t>(t.x), static_cast<int16_t>(t.y)};
    *bottom = {static_cast<int16_t>(b.x), static_cast<int16_t>(b.y)};
}

void ComputeCaretStyle(MfsEditor* e, MfsStyle* out) {
    Measure(e);
    // A range gives the style its parts share, a caret the style of the step to its left, and a
    // caret at 0 the port's style. For a caret the style waiting for the next insertion is laid on
    // top.
    if (!IsCaret(e)) {
        MfsCommonStyleRange(&e->tree, &e->port, e->selStart, e->selEnd, out);
    } else if (e->selStart > 0) {
        MfsCommonStyleRange(&e->tree, &e->port, e->selStart - 1, e->selStart, out);
    } else {
        *out = e->port.style;
    }
    if (IsCaret(e)) MfsStyleOverlay(out, &e->insertionStyle);
}

void HandCaretStyle(MfsEditor* e) {
    ComputeCaretStyle(e, &e->caretStyle);
    if (e->caretStyleChanged) e->caretStyleChanged(e, &e->caretStyle);
}

// The one level of undo: a copy taken before a change of the text, re-armed by every change of
// the selection, so that a run of edits with no selection change between them undoes at once.
void SaveUndo(MfsEditor* e, int rearm) {
    // State 1 means the copy is from before the edits. An edit passes rearm 0: the first after a
    // selection change finds undoArmed set and copies, later ones find it clear and keep that
    // copy. A selection change passes 1 and merely arms. After an undo the state is 0, so the next
    // call of either sort replaces the redo copy.
    if (e->undoTree && e->undoState == 1 && (!e->undoArmed || rearm)) {
        e->undoArmed = rearm;
        return;
    }
    MfsNodeFree(e->undoTree);
    e->undoTree = e->tree ? MfsCopySubtree(e->tree) : nullptr;
    if (e->undoTree) {
        MfsMeasure(e->undoTree, &e->port);
        // The selection is kept with the copy, so that undoing brings both back together.
        e->undoStart = e->selStart;
        e->undoEnd = e->selEnd;
        e->undoState = 1;
    }
    CmdGroupInvalidate(kCmdGroupUndo);
    e->undoArmed = rearm;
}

// Puts the two ends in order. The anchor flag flips with the swap, because the fixed end has
// changed sides.
void Order(MfsEditor* e, int* start, int* end) {
    if (*start > *end) {
        int t = *start;
        *start = *end;
        *end = t;
        e->anchorIsStart = !e->anchorIsStart;
    }
}

// The free end of the selection and the fixed one.
int FreeEnd(const MfsEditor* e) { return e->anchorIsStart ? e->selEnd : e->selStart; }
// The end that stays put while a selection is extended.
int FixedEnd(const MfsEditor* e) { return e->anchorIsStart ? e->selStart : e->selEnd; }

// Moves the caret, or with extend the free end. Extending 3..7, fixed at 3, to caret 1 gives the
// pair 3 and 1, which Order turns into 1..3 with the anchor at the end.
void MoveTo(MfsEditor* e, int caret, int extend) {
    int start = caret, end = caret;
    if (extend) {
        // Read before anchorIsStart is overwritten, as FixedEnd depends on it.
        start = FixedEnd(e);
        end = caret;
        e->anchorIsStart = 1;
        Order(e, &start, &end);
    } else {
        e->anchorIsStart = 1;
    }
    MfsEditorSetSelection(e, start, end);
}

// Cutting and inserting can rebuild the tree's top. The wrap width is read before the change, and
// RestoreWrap sets it again if the tree comes out without one.
int KeepWrap(MfsEditor* e) { return e->tree ? MfsParagraphWrapWidth(e->tree, nullptr) : 0; }

void RestoreWrap(MfsEditor* e, int wrap) {
    if (wrap && MfsParagraphWrapWidth(e->tree, nullptr) == 0)
        MfsParagraphSetWrap(&e->tree, wrap, 1);
}

// Whether a node sits inside a fixed slot of one of its ancestors.
bool InFixedSlot(MfsNode* node) {
    // Climbs through all ancestors, since a node deep inside a slot is bound by it as well. Kinds
    // without a fixedSlots function are passed over.
    for (MfsNode* n = node; n && n->parent; n = n->parent) {
        const MfsKindDescriptor& d = MfsKindTable[n->parent->kind];
        if (d.fixedSlots && d.fixedSlots(n->parent, n)) return true;
    }
    return false;
}

// Backspace and Delete pass a range next to the caret here, so the range need not be the
// selection.
void DeleteRange(MfsEditor* e, int start, int end) {
    int wrap = KeepWrap(e);
    MfsEditorHideCaret(e);
    SaveUndo(e, 0);
    // A style waiting for the next insertion belonged to the old caret place and is dropped.
    MfsStyleInit(&e->insertionStyle, 0);
    Measure(e);
    // The cut may replace the root and adjust start, so the caret goes to start as it stands after
    // the call. If the cut fails, the selection is left alone.
    if (MfsCutRange(&e->tree, &start, &end, &e->port, nullptr, nullptr)) {
        e->selStart = e->selEnd = start;
        e->anchorIsStart = 1;
        RestoreWrap(e, wrap);
        Measure(e);
        HandCaretStyle(e);
        Changed(e);
    }
    MfsEditorShowCaret(e);
}

void Align(MfsEditor* e, int alignment) {
    SaveUndo(e, 0);
    Measure(e);
    if (!MfsAlignRange(e->tree, &e->port, e->selStart, e->selEnd, alignment)) {
        PortBeep();
        return;
    }
    // Alignment moves lines that are already measured, so the whole tree is marked for the measure
    // in Changed.
    MfsMarkSubtreeDirty(e->tree);
    Changed(e);
}

void VerticalMove(MfsEditor* e, int code, int extend) {
    Measure(e);
    int count = e->tree->box.caretCount;
    ShortPoint start;
    int current = FreeEnd(e);
    // The remembered column holds while the caret is where the last vertical move left it.
    if (e->verticalMemo && e->verticalCaret == current) {
        start = e->verticalPoint;
        current = e->verticalCaret;
    } else {
        ShortPoint top, bottom;
        CaretPoints(e, current, &top, &bottom);
        start = {top.x, static_cast<int16_t>((top.y + bottom.y) / 2)};
    }
    // The search stays within the tree's box, from the top of its first line to its lowest
    // descent.
    int low = e->port.penY - e->tree->box.fullAscent;
    int high = e->port.penY + e->tree->box.descent;
    int step = code == MfsKeyUp ? -2 : 2;
    int found = -1;
    // Tries points two pixels apart in the caret's column until one belongs to another caret. This
    // needs no knowledge of lines, so it also works between the parts of a fraction.
    for (int y = start.y + step; y >= low && y <= high; y += step) {
        int caret = 0;
        MfsPointToCaret(e->tree, &e->port, start.x, y, &caret);
        if (caret != current) {
            found = caret;
            break;
        }
    }
    // With no other caret on the way, up goes to the very start and down to the very end.
    if (found < 0) found = code == MfsKeyUp ? 0 : count;
    MoveTo(e, found, extend);
    e->verticalMemo = 1;
    e->verticalPoint = start;
    e->verticalCaret = found;
}

// The kind's factory returns the node and names up to three of its slots: the one to select after
// insertion at a caret, the one to select after replacing a range, and the one that takes in the
// replaced range.
int InsertTemplate(MfsEditor* e, int kind) {
    MfsOpNewTemplate make = MfsKindTable[kind].newTemplate;
    if (!make) return 0;
    MfsNode *caretSlot = nullptr, *rangeSlot = nullptr, *replacedSlot = nullptr;
    MfsNode* node = make(&caretSlot, &rangeSlot, &replacedSlot);
    if (!node) {
        PortBeep();
        return 0;
    }
    return MfsEditorInsertNode(e, node, caretSlot, rangeSlot, replacedSlot);
}

// One run of characters as one text element at the selection.
// The "?" a template puts in each of its slots, standing alone in a fixed slot.
bool IsPlaceholder(MfsNode* node) {
    // Judged by content and place: a text of exactly one "?" in a fixed slot.
    if (node->kind != MfsKindText || !node->parent) return false;
    int n = 0;
    const char* text = MfsTextGet(node, &n);
    if (n != 1 || text[0] != '?') return false;
    const MfsKindDescriptor& d = MfsKindTable[node->parent->kind];
    return d.fixedSlots && d.fixedSlots(node->parent, node);
}

MfsNode* PlaceholderAt(MfsNode* node, int caret) {
    if (IsPlaceholder(node)) {
        // The caret may stand on either side of the "?": one based at 4 is found from carets 4 and
        // 5.
        const int start = MfsCaretBase(node);
        return caret == start || caret == start + 1 ? node : nullptr;
    }
    for (MfsNode* c = node->firstChild; c; c = c->next)
        if (MfsNode* found = PlaceholderAt(c, caret)) return found;
    return nullptr;
}

// Typing at a slot's placeholder fills the slot: the "?" goes, however the caret came there.
void SelectPlaceholderAtCaret(MfsEditor* e) {
    if (!IsCaret(e) || !e->tree) return;
    Measure(e);
    if (MfsNode* placeholder = PlaceholderAt(e->tree, e->selStart)) {
        // Sets the selection directly, so no callback runs and undo is not armed. The caret must
        // already be hidden, because MfsEditorHideCaret does nothing once the selection is a
        // range.
        e->selStart = MfsCaretBase(placeholder);
        e->selEnd = e->selStart + 1;
    }
}

int InsertRun(MfsEditor* e, const char* characters, int length) {
    // An empty run counts as success, which lets MfsEditorInsertText pass the empty piece between
    // two line ends.
    if (length <= 0) return 1;
    SelectPlaceholderAtCaret(e);
    MfsNode* run = MfsNewText(nullptr, characters, length);
    if (!run) return 0;
    return MfsEditorInsertNode(e, run, nullptr, nullptr, nullptr);
}

int SplitLine(MfsEditor* e, int allowInsideFixed) {
    Measure(e);
    if (!MfsSplitLineAtCaret(&e->tree, e->selStart, &e->port, allowInsideFixed)) return 0;
    Measure(e);
    // The new line break takes up one caret step, so the caret moves past it. When no split is
    // possible, nothing moves.
    e->selStart = e->selEnd = e->selStart + 1;
    e->anchorIsStart = 1;
    return 1;
}

void NewLine(MfsEditor* e, int extend) {
    // A split happens at a caret, so a selected range goes first. The style is copied after that.
    if (!IsCaret(e)) DeleteRange(e, e->selStart, e->selEnd);
    MfsStyle kept = e->caretStyle;
    SaveUndo(e, 0);
    MfsEditorHideCaret(e);
    if (SplitLine(e, extend)) {
        Changed(e);
    } else {
        PortBeep();
    }
    MfsEditorShowCaret(e);
    ComputeCaretStyle(e, &e->caretStyle);
    // The new line goes on in the style the old one ended with.
    MfsStyle reduced = kept;
    MfsStyleReduce(&reduced, &e->caretStyle);
    // Set after MfsEditorShowCaret, which empties insertionStyle; in the other order the new line
    // would lose the carried style.
    e->insertionStyle = reduced;
    HandCaretStyle(e);
}

// Cuts the range out of the tree into two new texts: mark-up and plain.
bool CutToTexts(MfsNode** tree, MfsPort* port, int start, int end, char** markup, int* markupLength,
                char** plain, int* plainLength) {
    // Works on whatever tree it is given: the editor's own for a cut, a copy of it for a copy. The
    // root may change, so the caller must go on with the updated pointer.
    if ((*tree)->dirty != 0) MfsMeasure(*tree, port);
    *tree = MfsNormalize(*tree, &port->style);
    MfsMeasure(*tree, port);
    MfsNode* removed = nullptr;
    if (!MfsCutRange(tree, &start, &end, port, nullptr, &removed) || !removed) {
        MfsNodeFree(removed);
        return false;
    }
    MfsWriteOptions options{};
    int n = 0;
    // The removed part is written twice, as mark-up and as plain text. On success the caller owns
    // both buffers, and the outputs are not written unless both were made.
    char* a = MfsWriteAlloc(removed, &options, &n);
    MfsWriteOptions plainOptions{};
    plainOptions.flags = MfsWritePlain;
    int m = 0;
    char* b = a ? MfsWriteAlloc(removed, &plainOptions, &m) : nullptr;
    MfsNodeFree(removed);
    if (!a || !b) {
        MemFree(a);
        MemFree(b);
        return false;
    }
    *markup = a;
    *markupLength = n;
    *plain = b;
    *plainLength = m;
    return true;
}

void ClearOutputs(char** markup, int* markupLength, char** plain, int* plainLength) {
    if (markup) *markup = nullptr;
    if (markupLength) *markupLength = 0;
    if (plain) *plain = nullptr;
    if (plainLength) *plainLength = 0;
}

// Whether text editing is on, and where its caret goes. The drawing port keeps its own copy of the
// device, so the two are changed together.
struct CaretDC {
    PortDevice* device = nullptr;
    bool active = false;
};
CaretDC gCaretDC;

} // namespace

int MfsCopyTree(MfsNode* tree, MfsNode** copy) {
    *copy = tree ? MfsCopySubtree(tree) : nullptr;
    // A null tree copies to null and counts as success; 2 reports that a tree could not be copied.
    return tree && !*copy ? 2 : 0;
}

// Starts editing the given tree itself, not a copy, while the port and frame are copied into the
// record. Mode 1 puts the caret at the end, mode 2 selects everything, and other modes begin at
// caret 0.
MfsEditor* MfsEditorNew(MfsNode* tree, const MfsPort* port, const ShortRect* frame, int mode,
                        MfsEditorPumpFn pump, MfsEditorChangedFn changed, void* callerValue,
                        MfsEditorCaretStyleFn caretStyle, MfsEditorFinishFn finish) {
    if (!tree || !port || !frame) return nullptr;
    auto* e = static_cast<MfsEditor*>(MemAlloc(sizeof(MfsEditor), 1));
    if (!e) return nullptr;
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    e->recordToFree = e;
    e->port = *port;
    e->frame = *frame;
    e->tree = tree;
    e->pump = pump;
    e->changed = changed;
    e->callerValue = callerValue;
    e->caretStyleChanged = caretStyle;
    e->finish = finish;
    e->anchorIsStart = 1;
    MfsStyleInit(&e->insertionStyle, 0);
    int count = Count(e);
    if (mode == 1) e->selStart = e->selEnd = count;
    if (mode == 2) e->selEnd = count;
    // Comes before the caret is shown, as its slant is taken from caretStyle.
    HandCaretStyle(e);
    MfsEditorShowCaret(e);
    return e;
}

void MfsEditorEnd(MfsEditor* e, int commit) {
    if (!e) return;
    MfsEditorHideCaret(e);
    // The callback runs while the tree and the record still exist. The undo copy is freed here but
    // the tree is not, so it stays with the owner.
    if (e->finish) e->finish(e, commit);
    MfsNodeFree(e->undoTree);
    e->undoTree = nullptr;
    CmdGroupInvalidate(kCmdGroupUndo);
    MemFree(e->recordToFree);
}

// ---- caret and selection -------------------------------------------------------------------

void MfsEditorShowCaret(MfsEditor* e) {
    if (!e || !IsCaret(e)) return;
    e->caretShown = 1;
    // Showing the caret ends any waiting insertion style, so code that wants one has to set it
    // after this call.
    MfsStyleInit(&e->insertionStyle, 0);
    // The points are stored, so that hiding inverts the very same line even if the layout has
    // changed since.
    CaretPoints(e, e->selStart, &e->caretTop, &e->caretBottom);
    MfsSlantCaret(&e->caretTop, &e->caretBottom, &e->caretStyle);
    MfsXorLine(&e->port, e->caretTop, e->caretBottom, 0);
    PortSetDeadline(&e->blinkDeadline, kMfsBlinkMs);
}

void MfsEditorHideCaret(MfsEditor* e) {
    if (!e || !IsCaret(e)) return;
    // A deadline of 0 stops the blinking.
    e->blinkDeadline = 0;
    // In the dark phase of a blink the line is not on the screen, and inverting it would draw it.
    if (e->caretShown) {
        MfsXorLine(&e->port, e->caretTop, e->caretBottom, 0);
        e->caretShown = 0;
    }
}

void MfsEditorBlink(MfsEditor* e) {
    if (!e || !IsCaret(e) || e->blinkDeadline == 0 || !PortDeadlinePassed(e->blinkDeadline)) return;
    MfsXorLine(&e->port, e->caretTop, e->caretBottom, 0);
    PortSetDeadline(&e->blinkDeadline, kMfsBlinkMs);
    // The flag follows each inversion, so MfsEditorHideCaret and MfsEditorRedraw know whether the
    // line is visible.
    e->caretShown = !e->caretShown;
}

// The earlier of the next blink and the end of the drag delay, or 0 when neither is pending. With
// the blink due at 500 and the drag at 300 it returns 300.
PortDeadline MfsEditorNextDeadline(const MfsEditor* e) {
    PortDeadline next = 0;
    if (e && IsCaret(e) && e->blinkDeadline) next = e->blinkDeadline;
    if (e && e->tracking == MfsTrackSelect && !e->extending && e->dragDeadline &&
        (!next || e->dragDeadline < next))
        next = e->dragDeadline;
    return next;
}

void MfsEditorSetSelection(MfsEditor* e, int start, int end) {
    if (!e) return;
    int count = Count(e);
    // Both ends are limited to 0..count, and an end before the start collapses onto it. With a
    // count of 10, 12..15 becomes 10..10 and 7..3 becomes 7..7, so callers put the ends in order
    // first.
    start = start < 0 ? 0 : start > count ? count : start;
    end = end < start ? start : end > count ? count : end;
    // An unchanged selection returns here, without a callback and without arming undo.
    if (start == e->selStart && end == e->selEnd) return;
    bool wasCaret = IsCaret(e);
    // Hidden while the old selection is still set, since that decides whether there is a caret to
    // remove.
    MfsEditorHideCaret(e);
    e->selStart = start;
    e->selEnd = end;
    MfsEditorShowCaret(e);
    // A caret that only moves is inverted away and back, without a redraw.
    if (!(wasCaret && IsCaret(e))) Changed(e);
    HandCaretStyle(e);
    // Arms undo, so that the next edit starts a new copy.
    SaveUndo(e, 1);
}

void MfsEditorSelectAll(MfsEditor* e) {
    if (!e) return;
    // With the start fixed, extending afterwards moves the end.
    e->anchorIsStart = 1;
    MfsEditorSetSelection(e, 0, Count(e));
}

int MfsEditorCaretCount(MfsEditor* e) { return e ? Count(e) : 0; }

void MfsEditorRedraw(MfsEditor* e) {
    if (!e || !e->tree) return;
    Measure(e);
    MfsClearRect(&e->port, &e->frame);
    MfsDraw(e->tree, &e->port);
    // The selection or caret goes on top of the fresh drawing. The caret is drawn just when its
    // flag says it is visible, so the next inversion matches the screen.
    if (!IsCaret(e))
        MfsDrawSelection(e->tree, &e->port, e->selStart, e->selEnd);
    else if (e->caretShown)
        MfsXorLine(&e->port, e->caretTop, e->caretBottom, 1);
}

// ---- mouse ---------------------------------------------------------------------------------

namespace {
void TrackTo(MfsEditor* e, ShortPoint point) {
    Measure(e);
    int caret = 0;
    MfsPointToCaret(e->tree, &e->port, point.x, point.y, &caret);
    // While extending, the fixed end stays and the pointer carries the other, with Order turning
    // the pair round when the pointer crosses it. Otherwise the pointer places a plain caret.
    if (e->extending) {
        int anchor = FixedEnd(e);
        int start = anchor, end = caret;
        e->anchorIsStart = 1;
        Order(e, &start, &end);
        MfsEditorSetSelection(e, start, end);
    } else {
        e->anchorIsStart = 1;
        MfsEditorSetSelection(e, caret, caret);
    }
}

void WidthTo(MfsEditor* e, ShortPoint point) {
    // Counted from the press, so errors do not add up: pressed at x 200 with width 180, a pointer
    // at 230 gives 210. Widths of 0 or less and repeats are ignored.
    int width = e->widthAtPress + (point.x - e->xAtPress);
    if (width > 0 && width != e->lastWidth) {
        e->lastWidth = width;
        MfsParagraphSetWrap(&e->tree, width, 1);
        Changed(e);
    }
}
} // namespace

void MfsEditorMouseDown(MfsEditor* e, ShortPoint point, int extend) {
    if (!e) return;
    e->verticalMemo = 0;
    // A second press counts as a double click if it is soon enough, near the first, and the
    // selection is still a caret.
    if (e->doubleClickDeadline && !PortDeadlinePassed(e->doubleClickDeadline) &&
        std::abs(point.x - e->lastClick.x) <= kMfsDoubleClickSlop &&
        std::abs(point.y - e->lastClick.y) <= kMfsDoubleClickSlop && IsCaret(e)) {
        // Cleared so that a third press starts over as a single click.
        e->doubleClickDeadline = 0;
        int start = 0, end = 0;
        Measure(e);
        MfsWordRange(e->tree, &e->port, e->selStart, &start, &end, e->wordSide);
        e->anchorIsStart = 1;
        MfsEditorSetSelection(e, start, end);
        // The release that follows then leaves the selected word alone.
        e->tracking = MfsTrackNone;
        return;
    }
    // Set before TrackTo, which reads it to choose between extending the selection and placing a
    // caret.
    e->extending = extend ? 1 : 0;
    TrackTo(e, point);
    // The side of the click decides which word a double click takes.
    Measure(e);
    int caret = 0;
    MfsNode* node = MfsPointToCaret(e->tree, &e->port, point.x, point.y, &caret);
    e->wordSide = 0;
    if (node && node->kind == MfsKindText) {
        MfsPoint top{}, bottom{};
        MfsCaretToPoint(e->tree, &e->port, caret, &top, &bottom);
        // 1 when the press was left of the caret it was given, 0 when at or right of it.
        e->wordSide = point.x < top.x ? 1 : 0;
    }
    e->tracking = MfsTrackSelect;
    PortSetDeadline(&e->dragDeadline, kMfsDragDelayMs);
    e->lastClick = point;
    if (e->pump) e->pump();
}

void MfsEditorMouseHeld(MfsEditor* e) {
    // Turns a press into a drag once the delay is over. It needs no pointer movement, so it can be
    // called when the deadline from MfsEditorNextDeadline comes up.
    if (!e || e->tracking != MfsTrackSelect || e->extending) return;
    // Held past the delay: a drag, selecting from now on.
    if (PortDeadlinePassed(e->dragDeadline)) e->extending = 1;
}

void MfsEditorMouseMove(MfsEditor* e, ShortPoint point) {
    if (!e) return;
    if (e->tracking == MfsTrackWidth) {
        WidthTo(e, point);
    } else if (e->tracking == MfsTrackSelect) {
        // Checked before the move is used, so small movements during a quick click do not select
        // anything.
        MfsEditorMouseHeld(e);
        if (e->extending) TrackTo(e, point);
    }
    if (e->pump) e->pump();
}

void MfsEditorMouseUp(MfsEditor* e, ShortPoint point) {
    if (!e) return;
    int tracking = e->tracking;
    e->tracking = MfsTrackNone;
    // A width drag applies its last position and brings back the caret that MfsEditorDragWidth
    // hid.
    if (tracking == MfsTrackWidth) {
        WidthTo(e, point);
        MfsEditorShowCaret(e);
        return;
    }
    if (tracking != MfsTrackSelect) return;
    MfsEditorMouseHeld(e);
    if (e->extending) {
        TrackTo(e, point);
        // The end of a drag cannot be the first half of a double click.
        e->doubleClickDeadline = 0;
    } else {
        // A click: a second one soon and close by takes the word.
        PortSetDeadline(&e->doubleClickDeadline, kMfsDoubleClickMs);
        e->lastClick = point;
    }
    e->extending = 0;
}

void MfsEditorDragWidth(MfsEditor* e, ShortPoint point) {
    if (!e) return;
    Measure(e);
    int width = MfsParagraphWrapWidth(e->tree, nullptr);
    // Text without a wrap width starts from the width of the frame.
    if (width <= 0) width = e->frame.right - e->frame.left;
    e->widthAtPress = e->lastWidth = width;
    e->xAtPress = point.x;
    MfsEditorHideCaret(e);
    e->tracking = MfsTrackWidth;
    if (e->pump) e->pump();
}

// ---- keys ----------------------------------------------------------------------------------

int MfsEditorKey(MfsEditor* e, int code, int extend) {
    if (!e) return 0;
    if (code != MfsKeyUp && code != MfsKeyDown) e->verticalMemo = 0;
    if (code & MfsKeySymbolFlag) {
        MfsNode* symbol = MfsNodeNew(MfsKindSymbol, nullptr, 0);
        if (!symbol) {
            PortBeep();
            return 1;
        }
        // The mask clears bit 0x0800 and keeps the other low 16 bits, so 0x0841 becomes 0x0041.
        MfsSymbolSet(symbol, code & 0xF7FF);
        MfsEditorInsertNode(e, symbol, nullptr, nullptr, nullptr);
        return 1;
    }
    int count = Count(e);
    switch (code) {
    case MfsKeyLeft:
        // Extending moves the free end. Otherwise a caret moves one step and a range collapses to
        // its near side: 3..7 becomes 3 with the left key and 7 with the right.
        if (extend)
            MoveTo(e, FreeEnd(e) > 0 ? FreeEnd(e) - 1 : 0, 1);
        else
            MoveTo(e, IsCaret(e) ? (e->selStart > 0 ? e->selStart - 1 : 0) : e->selStart, 0);
        return 1;
    case MfsKeyRight:
        if (extend)
            MoveTo(e, FreeEnd(e) < count ? FreeEnd(e) + 1 : count, 1);
        else
            MoveTo(e, IsCaret(e) ? (e->selEnd < count ? e->selEnd + 1 : count) : e->selEnd, 0);
        return 1;
    case MfsKeyUp:
    case MfsKeyDown:
        VerticalMove(e, code, extend);
        return 1;
    case MfsKeyBackspace:
        // A range is deleted whole, a caret takes the step before it. At caret 0 nothing happens,
        // yet the key counts as handled.
        if (!IsCaret(e))
            DeleteRange(e, e->selStart, e->selEnd);
        else if (e->selStart > 0)
            DeleteRange(e, e->selStart - 1, e->selStart);
        return 1;
    case MfsKeyDelete:
        if (!IsCaret(e))
            DeleteRange(e, e->selStart, e->selEnd);
        else if (e->selStart < count)
            DeleteRange(e, e->selStart, e->selStart + 1);
        return 1;
    case MfsKeyNewLine:
        // For this key, extend allows the split inside a fixed slot.
        NewLine(e, extend);
        return 1;
    case MfsKeySelectAll:
        MfsEditorSelectAll(e);
        return 1;
    case MfsKeyStart:
        MoveTo(e, 0, extend);
        return 1;
    case MfsKeyEnd:
        MoveTo(e, count, extend);
        return 1;
    case MfsKeyAlignLeft:
        Align(e, 0);
        return 1;
    case MfsKeyAlignRight:
        Align(e, 2);
        return 1;
    case MfsKeyAlignCentre:
    case MfsKeyAlignCentre2:
        Align(e, 1);
        return 1;
    default:
        break;
    }
    // Indexed by the distance from MfsKeyFraction, so the order must follow the key codes up to
    // MfsKeySubscript.
    static const int kTemplates[] = {MfsKindFraction, MfsKindBrackets,    MfsKindParens,
                                     MfsKindBraces,   MfsKindSuperscript, MfsKindRadical,
                                     MfsKindAbsBars,  MfsKindSubscript};
    if (code >= MfsKeyFraction && code <= MfsKeySubscript) {
        InsertTemplate(e, kTemplates[code - MfsKeyFraction]);
        return 1;
    }
    // Tells the caller that the key was not used.
    return 0;
}

// ---- insertion and deletion ----------------------------------------------------------------

int MfsEditorInsertNode(MfsEditor* e, MfsNode* node, MfsNode* caretSlot, MfsNode* rangeSlot,
                        MfsNode* replacedSlot) {
    // Puts a node at the caret or in place of the selection, then selects the slot named for that
    // case, or sets the caret after the node. Returns 1 if the tree took it.
    if (!e || !node) return 0;
    int wrap = KeepWrap(e);
    bool caret = IsCaret(e);
    // A style chosen with no text selected is applied here, by wrapping the node in a style node
    // before the tree is touched.
    if (caret && !MfsStyleIsEmpty(&e->insertionStyle)) {
        MfsNode* style = MfsNodeNew(MfsKindStyle, nullptr, 0);
        if (!style) {
            MfsNodeFree(node);
            return 0;
        }
        MfsStyleNodeSet(style, &e->insertionStyle);
        MfsAppendChild(style, node);
        node = style;
    }
    MfsUpdateCaretCounts(node);
    // Noted now, while the node still stands alone. Replacing a range from caret 4 with a node of
    // 3 steps puts the caret at 7.
    const int nodeCount = node->box.caretCount;
    MfsNode* slot = caret ? caretSlot : rangeSlot;
    MfsMarkSubtreeDirty(node);
    MfsEditorHideCaret(e);
    SaveUndo(e, 0);
    Measure(e);
    int start = e->selStart, end = e->selEnd;
    int after = start;
    int ok = 0;
    if (caret) {
        // The call moves start past what it inserted, and that becomes the new caret.
        ok = MfsInsertAtCaret(&e->tree, &start, &e->port, node);
        if (!ok) MfsNodeFree(node);
        after = start;
    } else {
        MfsNode* removed = nullptr;
        // The cut puts the new node in the range's place. The removed part is asked for only if
        // the template has a slot to receive it.
        ok = MfsCutRange(&e->tree, &start, &end, &e->port, node, replacedSlot ? &removed : nullptr);
        after = start + nodeCount;
        if (ok && replacedSlot && removed && replacedSlot->parent) {
            // The selection goes into the template's slot for it.
            MfsNode* part = MfsNormalize(removed, &e->port.style);
            // A part bound for a fixed slot is changed from a paragraph into a row.
            if (InFixedSlot(replacedSlot)) MfsParagraphToRow(&part);
            MfsUnlinkChild(replacedSlot->parent, replacedSlot, part);
            MfsNodeFree(replacedSlot);
            // The slot has just been freed, so it must not be selected below.
            if (slot == replacedSlot) slot = nullptr;
            e->tree = MfsNormalize(MfsTreeRoot(e->tree), &e->port.style);
            MfsMarkSubtreeDirty(e->tree);
        } else {
            MfsNodeFree(removed);
        }
    }
    if (ok) {
        RestoreWrap(e, wrap);
        Measure(e);
        // The slot is used only if it hangs in the editor's tree. Selecting all of it lets the
        // next typed text replace its content.
        if (slot && MfsTreeRoot(slot) == e->tree) {
            e->selStart = MfsCaretBase(slot);
            e->selEnd = e->selStart + slot->box.caretCount;
        } else {
            int count = e->tree->box.caretCount;
            e->selStart = e->selEnd = after < 0 ? 0 : after > count ? count : after;
        }
        e->anchorIsStart = 1;
        HandCaretStyle(e);
        Changed(e);
    }
    MfsEditorShowCaret(e);
    return ok ? 1 : 0;
}

int MfsEditorInsertText(MfsEditor* e, const char* characters, int length) {
    if (!e || !characters) return 0;
    MfsEditorHideCaret(e);
    // Taken before the first piece. The calls below then find undo unarmed and keep this copy, so
    // the whole text is undone at once.
    SaveUndo(e, 0);
    int pieceStart = 0;
    bool first = true;
    // Runs one past the last character, so that the final piece is inserted too. A zero character
    // ends the text early.
    for (int i = 0; i <= length; ++i) {
        bool end = i == length || characters[i] == 0;
        if (!end && characters[i] != 13) continue;
        if (!InsertRun(e, characters + pieceStart, i - pieceStart)) {
            MfsEditorShowCaret(e);
            // Reports failure only if no piece went in before.
            return first ? 0 : 1;
        }
        first = false;
        if (end) break;
        // A carriage return starts a new line (a blank where none can start).
        if (!IsCaret(e)) DeleteRange(e, e->selStart, e->selEnd);
        // Deleting a range or inserting a run shows the caret again, so it is hidden anew before
        // the split.
        MfsEditorHideCaret(e);
        if (SplitLine(e, 0))
            Changed(e);
        else
            InsertRun(e, " ", 1);
        // A carriage return and line feed count as one line end. In "ab", 13, 10, "cd" the break
        // is found at 2, index 3 is skipped, and the next piece starts at 4.
        if (i + 1 < length && characters[i + 1] == 10) ++i;
        pieceStart = i + 1;
    }
    MfsEditorShowCaret(e);
    return 1;
}

void MfsEditorDeleteSelection(MfsEditor* e) {
    if (!e || IsCaret(e)) return;
    DeleteRange(e, e->selStart, e->selEnd);
}

void MfsEditorApplyStyle(MfsEditor* e, const MfsStyle* style) {
    if (!e || !style) return;
    // At a caret there is no text to change; the style waits in insertionStyle for the next
    // insertion.
    if (IsCaret(e)) {
        MfsStyleOverlay(&e->insertionStyle, style);
    } else {
        SaveUndo(e, 0);
        Measure(e);
        // The lines keep their breaks through the change; the wrap width widens when they
        // outgrow it, so a larger text does not wrap anew.
        const int wrap = KeepWrap(e);
        if (wrap > 0) MfsParagraphSetWrap(&e->tree, -1, 1);
        MfsApplyStyleRange(&e->tree, &e->port, e->selStart, e->selEnd, style);
        MfsMarkSubtreeDirty(e->tree);
        if (wrap > 0) {
            Measure(e);
            if (MfsParagraphWrapWidth(e->tree, nullptr) < wrap)
                MfsParagraphSetWrap(&e->tree, wrap, 1);
        }
        Changed(e);
    }
    HandCaretStyle(e);
}

// ---- clipboard texts -----------------------------------------------------------------------

void MfsEditorCut(MfsEditor* e, char** markup, int* markupLength, char** plain, int* plainLength) {
    // Emptied before anything else, so an early return leaves null texts and zero lengths.
    ClearOutputs(markup, markupLength, plain, plainLength);
    if (!e || IsCaret(e)) return;
    MfsEditorHideCaret(e);
    SaveUndo(e, 0);
    int start = e->selStart;
    if (!CutToTexts(&e->tree, &e->port, e->selStart, e->selEnd, markup, markupLength, plain,
                    plainLength)) {
        PortBeep();
    } else {
        e->selStart = e->selEnd = start;
        e->anchorIsStart = 1;
    }
    Measure(e);
    HandCaretStyle(e);
    Changed(e);
    MfsEditorShowCaret(e);
}

void MfsEditorCopy(MfsEditor* e, char** markup, int* markupLength, char** plain, int* plainLength) {
    ClearOutputs(markup, markupLength, plain, plainLength);
    if (!e || IsCaret(e)) return;
    // The range is cut from a copy, which leaves the editor's tree, selection and undo untouched.
    MfsNode* copy = MfsCopySubtree(e->tree);
    if (!copy || !CutToTexts(&copy, &e->port, e->selStart, e->selEnd, markup, markupLength, plain,
                             plainLength))
        PortBeep();
    MfsNodeFree(copy);
}

int MfsEditorPaste(MfsEditor* e, const char* text, int length, int markup) {
    if (!e || !text) return 0;
    if (!markup) return MfsEditorInsertText(e, text, length);
    MfsNode* tree = nullptr;
    if (MfsParseN(&tree, text, static_cast<size_t>(length), nullptr) != 0 || !tree) {
        MfsNodeFree(tree);
        PortBeep();
        return 0;
    }
    MfsMeasure(tree, &e->port);
    // Brought into normal form before insertion; the call may return another root, which replaces
    // the old pointer.
    tree = MfsNormalize(tree, &e->port.style);
    int ok = MfsEditorInsertNode(e, tree, nullptr, nullptr, nullptr);
    if (!ok) PortBeep();
    return ok;
}

// ---- undo ----------------------------------------------------------------------------------

void MfsEditorUndo(MfsEditor* e, int undo) {
    if (!e || !e->undoTree) return;
    MfsEditorHideCaret(e);
    // Swaps the tree and the copy, and below their selections too, so the same call with undo 0
    // swaps them back as a redo.
    MfsNode* t = e->tree;
    e->tree = e->undoTree;
    e->undoTree = t;
    int s = e->selStart, en = e->selEnd;
    e->selStart = e->undoStart;
    e->selEnd = e->undoEnd;
    e->undoStart = s;
    e->undoEnd = en;
    // The copy now holds the other side of the change: 0 offers a redo, 1 an undo. The state is
    // not tested here, so ask MfsEditorCanUndo first.
    e->undoState = undo ? 0 : 1;
    e->anchorIsStart = 1;
    Changed(e);
    MfsEditorShowCaret(e);
    CmdGroupInvalidate(kCmdGroupUndo);
    HandCaretStyle(e);
}

int MfsEditorCanUndo(MfsEditor* e, int redo) {
    if (!e || !e->undoTree) return 0;
    return redo ? e->undoState == 0 : e->undoState == 1;
}

// ---- the caret device ----------------------------------------------------------------------

int MfsCaretDCBegin(ViewCanvas** canvas) {
    ViewCanvas* c = PortGetCurrentCanvas();
    if (canvas) *canvas = c;
    // Returns 101 when there is no current canvas, with the caller's pointer already set to null.
    if (!c) return 101;
    gCaretDC.device = c->window;
    gCaretDC.active = true;
    // The caret's inversions go to this device, and without one they draw nothing, so it has to be
    // set before an editor shows its caret.
    MfsSetCaretDevice(c->window);
    if (PortNotationBarRemembered()) PortShowNotationBar(1);
    return 0;
}

void MfsCaretDCEnd() {
    // Resets the device and the active flag together, which makes MfsTextEditingActive false.
    gCaretDC = CaretDC{};
    MfsSetCaretDevice(nullptr);
}

void MfsCaretDCSet(MfsEditor* editor, PortDevice* windowDevice) {
    // Hidden while the old device is still set, or the inverted line would stay there. The caret
    // is not shown again here.
    MfsEditorHideCaret(editor);
    gCaretDC.device = windowDevice;
    MfsSetCaretDevice(windowDevice);
}

bool MfsTextEditingActive() { return gCaretDC.active; }

void MouseCursorPos(ShortPoint* point) {
    ShortPoint p{0, 0};
    PortCursorInSketch(&p);
    *point = p;
}
