/*
 * Runs in-place editing of one caption's text: a copy of the text tree goes into an editor, the
 * caption is hidden, and an overlay draws the editor until the edit ends. CaptionEditBegin sets
 * this up, the editor calls back into CaptionEditChanged and CaptionEditCaretStyle as the text and
 * caret move, and CaptionEditFinish either hands the tree to Commit or throws it away. The
 * CaptionEdit global and the sketch's captionEditor pointer are set and cleared together, and key,
 * character and blink handling compare the two. Style and colour commands go to the editor while
 * there is one, otherwise to the front sketch's selection.
 */
#include "engine/interaction/caption_edit.h"

#include "engine/core/command_groups.h"
#include "engine/core/core_hooks.h"
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_clock.h"
#include "engine/core/undo.h"
#include "engine/interaction/color_select.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/commands/selection_census.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/keys.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_layout.h"
#include "engine/mfs/selection_style.h"
#include "engine/objects/caption.h"
#include "engine/objects/text_kinds.h"

#include <cstring>

// A null editor means that no edit is under way; most entry points test that first and do nothing.
CaptionEditState CaptionEdit;

namespace {

constexpr int kGroupSelection = 5;
constexpr int kGroupUndo = 6;
constexpr int kGroupTextStyle = 14;
constexpr int kUndoConstruct = 1;
constexpr int kTypeNameCaption = 36;
constexpr int kScrollMargin = 10;

ShortRect Grown(ShortRect r) {
    ShortRectInset(r, -5, -3);
    return r;
}

void InvalidateFrame() {
    if (!CaptionEdit.editor) return;
    ShortRect g = Grown(CaptionEdit.editor->frame);
    SketchInvalidateRect(&g);
}

SketchRecord* EditSketch() { return CaptionEdit.sketch ? CaptionEdit.sketch : FrontSketch; }

MfsStyle PrefCaptionStyle() {
    MfsStyle s;
    std::memcpy(s.attr, PrefsGlobal().textStyles[1], sizeof s.attr);
    return s;
}

// The caption's style after an edit: what the whole text shares, over its text style.
void TakeCommonStyle(ObjectRecord* caption, MfsNode* tree, MfsPort* port) {
    // The text's own tree pointer is a parameter here, so passing its address cannot change the
    // caller's pointer. The caption's colour follows the style only when the red attribute is
    // above zero; otherwise it keeps the colour it had.
    MfsStyle common;
    MfsCommonStyleRange(&tree, port, 0, tree->box.caretCount, &common);
    MfsStyle style = TextPartOf(caption)->style;
    MfsStyleOverlay(&style, &common);
    ObjSetTextStyle(caption, style.attr);
    if (style.attr[MfsStyleRed] > 0) PortRecordToColor(style.attr, &caption->colour);
}

// Takes the tree away from the editor and ends in one of four ways: changed text recorded, an
// emptied caption deleted, a new caption recorded as created, or a new caption destroyed. Where it
// calls ObjDestroy it also clears CaptionEdit.caption, because CaptionEditFinish looks at that
// pointer afterwards.
void Commit(MfsEditor* editor) {
    ObjectRecord* caption = CaptionEdit.caption;
    MfsNode* tree = MfsNormalize(editor->tree, &editor->port.style);
    // Ownership passes to this function here, so each branch below must either store the tree in
    // the caption or free it.
    editor->tree = nullptr;
    MfsMeasure(tree, &editor->port);
    // The rewrap can move the text sideways. An existing caption passes the shift to
    // TextChangeRecord, while a new one adds it to its left and right bounds below.
    const int shift = MfsParagraphRewrap(&tree, &editor->port);
    MfsUpdateCaretCounts(tree);
    const int n = tree->box.caretCount;
    if (!CaptionEdit.newCaption) {
        if (n > 0) {
            TextChangeRecord(caption, tree, shift);
            TextObjBounds(caption);
            TakeCommonStyle(caption, TextPartOf(caption)->tree, &editor->port);
            SelAdd(caption);
        } else {
            // The caption still holds its old tree, so the empty one is freed. The delete command
            // works on the selection, which is why the caption is shown, selected and counted in
            // the census before the call.
            MfsNodeFree(tree);
            ObjSetHidden(caption, 0, 0);
            SelAdd(caption);
            SelCensus();
            CmdDeleteSelection();
        }
    } else if (n > 0) {
        const UndoNameSpec name{kUndoConstruct, kTypeNameCaption, 0, nullptr};
        uint8_t* cursor = nullptr;
        UndoRecord* record = UndoBeginRecord(name, 1, kUndoObjectBytes, &cursor);
        // Without room for an undo record the new caption is given up altogether, text included,
        // rather than kept without a way to undo it.
        if (!record) {
            MfsNodeFree(tree);
            ObjSetHidden(caption, 0, 0);
            ObjDestroy(caption, 1, 1);
            CaptionEdit.caption = nullptr;
        } else {
            ObjectRecord* one[1] = {caption};
            UndoPutObjectArray(&cursor, 1, one, UndoItemCreated);
            TextPart* part = TextPartOf(caption);
            MfsNodeFree(part->tree);
            part->tree = tree;
            UndoCommitRecord(record, 0);
            caption->bounds.left = static_cast<int16_t>(caption->bounds.left + shift);
            caption->bounds.right = static_cast<int16_t>(caption->bounds.right + shift);
            TextObjBounds(caption);
            TakeCommonStyle(caption, part->tree, &editor->port);
            SelAdd(caption);
        }
    } else {
        // An empty new caption leaves nothing behind, not even an undo step.
        MfsNodeFree(tree);
        ObjSetHidden(caption, 0, 0);
        ObjDestroy(caption, 1, 1);
        CaptionEdit.caption = nullptr;
        CmdGroupInvalidate(kGroupUndo);
    }
    CmdGroupInvalidate(kGroupTextStyle);
}

// Whether the selection covers the whole text (or is a caret).
bool WholeOrCaret(MfsEditor* e) {
    return e->selStart == e->selEnd || (e->selStart <= 0 && e->selEnd >= MfsEditorCaretCount(e));
}

} // namespace

// Returns 0 when editing has started or there is nothing to do, 100 when the text cannot be
// copied, the caret canvas's own status when that fails, and 101 when no editor can be made. The
// mode, selection and sketch are not touched for the new edit until the editor exists, so a
// failure needs to release only the copy and the canvas.
int CaptionEditBegin(ObjectRecord* caption, int newCaption, int minimumHeight) {
    SketchRecord* s = CurrentSketch;
    if (!s || !caption) return 0;
    if (s->captionEditor && CaptionEdit.caption == caption) return 0;
    // One caption at a time: another one being edited is finished first.
    if (CaptionEdit.editor) {
        // The unfinished edit may belong to another sketch, so that sketch is made current just
        // while its mode ends.
        SketchCurrentScope scope(CaptionEdit.sketch);
        ModeEnd(ModeTextEditing);
    }
    TextPart* part = TextPartOf(caption);
    // Editing works on a copy, so cancelling can drop it and leave the caption's own tree as it
    // was.
    MfsNode* copy = nullptr;
    if (MfsCopyTree(part->tree, &copy) != 0 || !copy) return 100;
    ShortRect frame = caption->bounds;
    MfsPort port{};
    // The canvas lives in the global because the editor's port goes on pointing to it after this
    // function has returned.
    CaptionEdit.measure = ViewCanvas{PortDesktopDeviceGet(), nullptr, 0, 0};
    port.device = &CaptionEdit.measure;
    port.style = part->style;
    ViewCanvas* canvas = nullptr;
    // From here on the caret canvas is held: the failure path below gives it back itself, and a
    // successful start leaves that to CaptionEditFinish.
    if (int status = MfsCaretDCBegin(&canvas)) {
        MfsNodeFree(copy);
        return status;
    }
    MfsMeasure(copy, &port);
    // Text with no wrap width gets one from its natural size plus 5, but at least 20: width 80 and
    // overhang 2 give 87, while width 4 gives 20. It is then measured again because the wrap
    // affects the layout.
    if (MfsParagraphWrapWidth(copy, nullptr) == 0) {
        int wrap = copy->box.width + copy->box.overhang + 5;
        MfsParagraphSetWrap(&copy, wrap < 20 ? 20 : wrap, 1);
        MfsMeasure(copy, &port);
    }
    const bool isCaption = caption->kind == KindText;
    // The object's bounds include a margin that depends on its kind, so the frame starts inside
    // them and takes its size from the measured text.
    frame.left = static_cast<int16_t>(
        frame.left + (isCaption ? DrawMetrics.captionMarginH : DrawMetrics.valueMarginH));
    frame.top = static_cast<int16_t>(
        frame.top + (isCaption ? DrawMetrics.captionMarginV : DrawMetrics.valueMarginV));
    frame.right = static_cast<int16_t>(frame.left + copy->box.width + copy->box.overhang);
    frame.bottom = static_cast<int16_t>(frame.top + copy->box.fullAscent + copy->box.descent);
    port.penX = frame.left;
    // The pen sits on the first baseline: a frame top of 40 with an ascent of 12 gives 52.
    port.penY = static_cast<int16_t>(frame.top + copy->box.fullAscent);
    MfsEditor* editor = MfsEditorNew(copy, &port, &frame, 0, CaptionEditPump, CaptionEditChanged,
                                     nullptr, CaptionEditCaretStyle, CaptionEditFinish);
    if (!editor) {
        MfsNodeFree(copy);
        MfsCaretDCEnd();
        return 101;
    }
    SelClear();
    InteractionSetMode(ModeTextEditing, true);
    s->captionEditor = editor;
    DocSetModified(s->document, 1);
    CaptionEdit.editor = editor;
    CaptionEdit.caption = caption;
    CaptionEdit.sketch = s;
    CaptionEdit.newCaption = newCaption;
    CaptionEdit.minimumHeight = minimumHeight;
    PaintOverlayAdd(&CaptionEdit.overlay, CaptionEditOverlay, s);
    CaptionEdit.overlayOn = true;
    // Called by hand once to size and draw the first frame. It reads the sketch and the minimum
    // height from CaptionEdit, so those must be filled in before.
    CaptionEditChanged(editor, nullptr);
    // The editor draws the text meanwhile.
    ObjSetHidden(caption, 4, 0);
    MotionClockStart(s);
    CmdGroupInvalidate(kGroupUndo);
    CmdGroupInvalidate(kGroupSelection);
    if (s->showTextPalette) CmdToggleTextPalette(1);
    return 0;
}

ShortRect CaptionEditGrownFrame() {
    return CaptionEdit.editor ? Grown(CaptionEdit.editor->frame) : kShortRectEmpty;
}

// The right and bottom edges are outside. The handle is the 5 by 5 corner at the bottom right: for
// a grown frame of 95..205 by 47..73 it covers x 200..204 and y 68..72. A miss reports false for
// the handle too.
bool CaptionEditHitSelf(ShortPoint point, bool* onHandle) {
    if (onHandle) *onHandle = false;
    if (!CaptionEdit.editor) return false;
    const ShortRect g = Grown(CaptionEdit.editor->frame);
    if (point.x < g.left || point.x >= g.right || point.y < g.top || point.y >= g.bottom)
        return false;
    if (onHandle) *onHandle = point.x >= g.right - 5 && point.y >= g.bottom - 5;
    return true;
}

void CaptionEditPump() {
    if (IdleRunAndPace()) PortFlushSketchUpdate(true);
}

// Fits the frame to the text after an edit. The old frame is invalidated before its edges are
// overwritten, otherwise a shrinking text would leave its former outline on the screen.
void CaptionEditChanged(MfsEditor* editor, void*) {
    SketchRecord* s = EditSketch();
    if (!s || !editor) return;
    SketchCurrentScope scope(s);
    ShortRect old = Grown(editor->frame);
    SketchInvalidateRect(&old);
    MfsNode* tree = editor->tree;
    if (tree->dirty != 0) MfsMeasure(tree, &editor->port);
    int height = tree->box.fullAscent + tree->box.descent;
    // The minimum holds until the text first reaches it. With a minimum of 40, a height of 28 is
    // raised to 40; once the text is 45 high the minimum is dropped, and later deletions may
    // shrink the frame below 40.
    if (CaptionEdit.minimumHeight) {
        if (height >= CaptionEdit.minimumHeight)
            CaptionEdit.minimumHeight = 0;
        else
            height = CaptionEdit.minimumHeight;
    }
    editor->frame.bottom = static_cast<int16_t>(editor->frame.top + height);
    editor->frame.right =
        static_cast<int16_t>(editor->frame.left + tree->box.width + tree->box.overhang + 1);
    ShortRect now = Grown(editor->frame);
    s->captionEditRect = now;
    SketchInvalidateRect(&now);
    PortFlushSketchUpdate(true);
}

void CaptionEditCaretStyle(MfsEditor*, const MfsStyle* style) {
    CmdGroupInvalidate(kGroupTextStyle);
    if (style && style->attr[MfsStyleRed] > 0) {
        uint32_t colour = 0;
        PortRecordToColor(style->attr, &colour);
        PortSetColorMenuMark(colour, true);
    } else {
        PortSetColorMenuMark(0, false);
    }
}

void CaptionEditOverlay(PaintOverlay*, const ShortRect*, void* port) {
    MfsEditor* e = CaptionEdit.editor;
    if (!e) return;
    ViewCanvas* device = MfsGetDC(CurrentSketch, static_cast<ViewCanvas*>(port));
    ShortRect g = Grown(e->frame);
    PortDrawTextBoxFrame(&g, static_cast<DrawPort*>(port), true);
    // The editor normally measures on the desktop canvas. The painting canvas is lent to it for
    // this one redraw and must be put back, since it is released right after.
    ViewCanvas* measuring = e->port.device;
    e->port.device = device;
    MfsEditorRedraw(e);
    e->port.device = measuring;
    MfsReleaseDC();
}

// Serves both endings. The overlay goes first because it draws from the editor's tree, which is
// taken or freed further down.
void CaptionEditFinish(MfsEditor* editor, int commit) {
    SketchRecord* s = EditSketch();
    SketchCurrentScope scope(s);
    if (CaptionEdit.overlayOn) PaintOverlayRemove(&CaptionEdit.overlay);
    CaptionEdit.overlayOn = false;
    CmdGroupInvalidate(kGroupSelection);
    PortShowNotationBar(0);
    InteractionSetMode(ModeTextEditing, false);
    InvalidateFrame();
    if (CaptionEdit.caption) ObjInvalidate(CaptionEdit.caption);
    if (commit && CaptionEdit.caption && editor->tree) {
        Commit(editor);
    } else {
        MfsNodeFree(editor->tree);
        editor->tree = nullptr;
        // A cancelled new caption was never recorded for undo, so it is destroyed; an existing one
        // simply keeps its own tree.
        if (CaptionEdit.newCaption && CaptionEdit.caption) {
            ObjSetHidden(CaptionEdit.caption, 0, 0);
            ObjDestroy(CaptionEdit.caption, 1, 1);
            CaptionEdit.caption = nullptr;
        }
    }
    ShortRect g = Grown(editor->frame);
    SketchInvalidateRect(&g);
    if (s) {
        s->captionEditor = nullptr;
        s->captionEditRect = kShortRectEmpty;
    }
    // 4 is the hidden value set when editing began. A caption still carrying it is shown again
    // here, which covers a cancelled edit and an ordinary text change.
    if (CaptionEdit.caption && CaptionEdit.caption->hidden == 4) {
        ObjSetHidden(CaptionEdit.caption, 0, 0);
        ObjInvalidate(CaptionEdit.caption);
    }
    CaptionEdit.editor = nullptr;
    CaptionEdit.caption = nullptr;
    CaptionEdit.sketch = nullptr;
    CaptionEdit.minimumHeight = 0;
    MfsCaretDCEnd();
}

// ---- styles --------------------------------------------------------------------------------

bool CaptionEditCurrentStyle(MfsStyle* style) {
    if (CaptionEdit.editor) {
        *style = CaptionEdit.editor->caretStyle;
        return true;
    }
    SketchRecord* front = FrontSketch;
    if (front && front->selectionHead) {
        SketchCurrentScope scope(front);
        return SelGetCommonStyle(style);
    }
    return false;
}

// Gives 0 when there is neither an editor nor a selection with a style to toggle from.
int CaptionEditStyleCommand(int attribute, int value, int defaults) {
    MfsStyle current, style;
    MfsStyleInit(&style, 0);
    if (!CaptionEditCurrentStyle(&current)) return 0;
    MfsStyleToggle(&current, &style, attribute, value);
    CaptionEditApplyStyle(&style, 0, defaults);
    return 1;
}

void CaptionEditApplyStyle(const MfsStyle* given, int sizeStep, int defaults) {
    MfsStyle style = *given;
    if (MfsEditor* e = CaptionEdit.editor) {
        if (sizeStep) {
            // The step is relative to the caret's size and stops at 1: size 12 with step 2 gives
            // 14, size 2 with step -4 gives 1.
            int size = e->caretStyle.attr[MfsStyleSize] + sizeStep;
            style.attr[MfsStyleSize] = static_cast<int16_t>(size < 1 ? 1 : size);
        }
        // Judged before the style is applied, so that it reflects the selection the command was
        // given for.
        const bool whole = WholeOrCaret(e);
        MfsEditorApplyStyle(e, &style);
        // A style given to the whole text or at a bare caret also becomes the preference for
        // captions, unless defaults is set. The level is zeroed before the merge; styling part of
        // the text leaves the preference alone.
        if (!defaults && whole) {
            MfsStyle pref = PrefCaptionStyle();
            MfsStyle level = style;
            level.attr[MfsStyleLevel] = 0;
            MfsStyleMerge(&pref, &level, &pref);
            std::memcpy(PrefsGlobal().textStyles[1], pref.attr, sizeof pref.attr);
        }
        if (CaptionEdit.sketch) DocSetModified(CaptionEdit.sketch->document, 1);
        return;
    }
    SketchRecord* front = FrontSketch;
    if (!front) return;
    SketchCurrentScope scope(front);
    SelApplyTextStyle(style.attr, sizeStep, defaults);
    DocSetModified(front->document, 1);
}

void CaptionEditApplyColor(uint32_t colour, int defaults) {
    MfsStyle style;
    MfsStyleInit(&style, 0);
    PortColorToRecord(colour, style.attr);
    if (MfsEditor* e = CaptionEdit.editor) {
        MfsEditorApplyStyle(e, &style);
        if (CaptionEdit.sketch) DocSetModified(CaptionEdit.sketch->document, 1);
        return;
    }
    // Without an editor the selected objects take the colour, geometry and texts alike.
    SketchRecord* front = FrontSketch;
    if (!front) return;
    SketchCurrentScope scope(front);
    SelSetColor(colour, defaults);
    DocSetModified(front->document, 1);
}

// ---- scrolling -----------------------------------------------------------------------------

void CaptionEditScrollToCaret() {
    MfsEditor* e = CaptionEdit.editor;
    SketchRecord* s = FrontSketch;
    if (!e || !s || e->selStart != e->selEnd) return;
    MfsPoint top{}, bottom{};
    MfsCaretToPoint(e->tree, &e->port, e->selStart, &top, &bottom);
    const int left = top.x - kScrollMargin, right = bottom.x + kScrollMargin;
    const int upper = top.y - kScrollMargin, lower = bottom.y + kScrollMargin;
    const ShortRect v = s->visibleRect;
    // Gives the least scroll that brings the band into view. For a view of 0..300, a band of
    // 300..320 gives 20 and one of -5..15 gives -5. If the band is larger than the view the low
    // edge wins: 105..125 in a view of 100..115 gives 5, not 10.
    auto amount = [](int low, int high, int vLow, int vHigh) {
        if (low < vLow) return low - vLow;
        if (high > vHigh) {
            int by = high - vHigh;
            int room = low - vLow;
            return by < room ? by : room;
        }
        return 0;
    };
    const int dx = amount(left, right, v.left, v.right);
    const int dy = amount(upper, lower, v.top, v.bottom);
    if (dx || dy) {
        SketchCurrentScope scope(s);
        PortScrollSketchTo(static_cast<int16_t>(v.left + dx), static_cast<int16_t>(v.top + dy));
    }
}

// ---- the mouse -----------------------------------------------------------------------------

void CaptionEditPress(ShortPoint point, bool shift) {
    MfsEditor* e = CaptionEdit.editor;
    if (!e) return;
    bool onHandle = false;
    // A press outside the grown frame ends the edit and does nothing more with the point.
    if (!CaptionEditHitSelf(point, &onHandle)) {
        ModeEnd(ModeTextEditing);
        return;
    }
    if (onHandle)
        MfsEditorDragWidth(e, point);
    else
        MfsEditorMouseDown(e, point, shift ? 1 : 0);
}

// True tells the caller that the editor used the event; false, when nothing is being tracked,
// leaves it to others.
bool CaptionEditTrack(ShortPoint point, bool up) {
    MfsEditor* e = CaptionEdit.editor;
    if (!e || e->tracking == MfsTrackNone) return false;
    if (up)
        MfsEditorMouseUp(e, point);
    else
        MfsEditorMouseMove(e, point);
    return true;
}

// Ends the edit with 0 where CaptionEditEnd passes 1, and with the departing sketch current while
// the editor closes.
void CaptionEditSketchGoing(SketchRecord* sketch) {
    if (!sketch || CaptionEdit.sketch != sketch || !CaptionEdit.editor) return;
    SketchCurrentScope scope(sketch);
    MfsEditorEnd(CaptionEdit.editor, 0);
    InteractionSetMode(ModeTextEditing, false);
}

// ---- hooks ---------------------------------------------------------------------------------

namespace {
// Keys and characters reach the editor only when the sketch in use is the one being edited. With
// no edit both pointers are null and so is the result.
MfsEditor* FrontEditor() {
    SketchRecord* s = CurrentSketch ? CurrentSketch : FrontSketch;
    return s && s->captionEditor == CaptionEdit.editor ? CaptionEdit.editor : nullptr;
}
} // namespace

void CaptionEditKey(int key, bool shift) {
    if (MfsEditor* e = FrontEditor()) MfsEditorKey(e, key, shift ? 1 : 0);
}

void CaptionEditChar(int character) {
    MfsEditor* e = FrontEditor();
    if (!e) return;
    char c = static_cast<char>(character);
    MfsEditorInsertText(e, &c, 1);
}

namespace {

// Also drives a held mouse button, then returns the editor's next deadline; 0 means this sketch
// has nothing to blink.
uint64_t Blink(SketchRecord* sketch) {
    MfsEditor* e = sketch ? sketch->captionEditor : nullptr;
    if (!e || e != CaptionEdit.editor) return 0;
    MfsEditorMouseHeld(e);
    MfsEditorBlink(e);
    return MfsEditorNextDeadline(e);
}

} // namespace

void CaptionEditEnd() {
    if (MfsEditor* e = CaptionEdit.editor) MfsEditorEnd(e, 1);
}

bool CaptionEditCanUndo(int redo) {
    return CaptionEdit.editor && MfsEditorCanUndo(CaptionEdit.editor, redo) != 0;
}

bool CaptionEditCurrentStyleAttr(int16_t style[11]) {
    MfsStyle s;
    if (!CaptionEditCurrentStyle(&s)) return false;
    std::memcpy(style, s.attr, sizeof s.attr);
    return true;
}

// The last argument is passed on as defaults, so a nonzero value keeps the caption preference
// unchanged.
void CaptionEditApplyStyleAttr(const int16_t* style, int shift) {
    MfsStyle s;
    std::memcpy(s.attr, style, sizeof s.attr);
    CaptionEditApplyStyle(&s, 0, shift);
}

void CaptionEditDeleteSelection() {
    if (CaptionEdit.editor) MfsEditorDeleteSelection(CaptionEdit.editor);
}

bool CaptionEditHasSelection() {
    return CaptionEdit.editor && CaptionEdit.editor->selStart != CaptionEdit.editor->selEnd;
}

void CaptionEditSelectAll() {
    if (CaptionEdit.editor) MfsEditorSelectAll(CaptionEdit.editor);
}

void CaptionEditInstall() {
    CoreHooksTable.captionBlink = Blink;
    CoreHooksTable.editorUndo = [](int redo) {
        if (CaptionEdit.editor) MfsEditorUndo(CaptionEdit.editor, redo ? 0 : 1);
        return 0;
    };
}
