/*
 * Chooses the cursor and status hint for what lies under the pointer, keeps the status line in
 * step with the front sketch, and handles the second press of a double click. PointerUpdateHint
 * hit-tests Mouse.current and sets PointerCursor along with a hint or a posted prompt, whose text
 * MousePromptText builds when called back. PointerPromptFollow notices changes in selection,
 * structure or undo and has the prompt made again, by replaying a mouse move where a position is
 * given. PointerStateSave must have recorded the first click before MouseDoubleClick can act on
 * it; otherwise the second press is handled as an ordinary one.
 */
#include "engine/interaction/motion/pointer_hints.h"

#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/commands/calc_commands.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/prompt.h"
#include "engine/interaction/commands/selection_census.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/objects/straight.h"
#include "engine/objects/table.h"

#include <cstdio>
#include <cstdlib>

// Left as it was whenever PointerUpdateHint returns early, so it can still show the state from
// before a press.
int PointerCursor = CursorDefault;
// Its object pointers may be followed only while the sketch's structureCount equals the saved one,
// since objects may have been freed after a change.
PointerMemo PointerMemoRecord;

namespace {
constexpr int kHintList = 16;
constexpr int kMarkCentre = 0;
constexpr int kMarkMirror = 1;

// What the pending prompt speaks of. It has static storage because PromptSet receives the address
// of source and the callback reads the other fields after MousePostPrompt has returned.
struct MousePrompt {
    PromptSource source;
    ObjectRecord* object = nullptr;
    bool otherSelected = false;
    bool nearIntersection = false;
    uint32_t structureCount = 0;
} gMousePrompt;

void Hint(int item) { StatusHintSet(kHintList, item); }

// Builds the prompt text in a new 256-byte block handed out through text, which stays null when
// there is nothing valid to say.
void MousePromptText(char** text, PromptSource*) {
    *text = nullptr;
    ObjectRecord* o = gMousePrompt.object;
    // An object taken out of the sketch since the prompt was posted may be freed already.
    if (!o || !CurrentSketch || CurrentSketch->structureCount != gMousePrompt.structureCount)
        return;
    // The first match wins: near an intersection gives 23 even if another object is selected, and
    // otherSelected gives 21 before the object's own selection is looked at. With o selected, 20
    // means it is alone and 22 that it is one of several.
    int item;
    if (gMousePrompt.nearIntersection)
        item = 23;
    else if (gMousePrompt.otherSelected)
        item = 21;
    else if (!ObjIsSelected(o))
        item = 19;
    else if (SelCount() == 1)
        item = 20;
    else
        item = 22;
    int commonType = 0;
    bool plural = false;
    // Items 21 and 22 depend on the common type of the selection, so without a summary no text is
    // made. The other items go on with type 0 and singular.
    if ((item == 21 || item == 22) && !SelGetSummary(&commonType, &plural)) return;
    char templ[256];
    PortLoadListString(kHintList, item, templ);
    char typeName[256];
    TypeNameGet256(commonType, plural ? 1 : 0, 0, typeName);
    // Room for the longest case: 11 characters of number, a space, 255 of type name and the
    // terminator make 268.
    char count[300];
    std::snprintf(count, sizeof count, "%d %s", SelCount(), typeName);
    TextMessageArg args[3];
    // Both branches fill slot 0, so the type name and the count keep their places as second and
    // third argument of the template.
    if (o->label.level > 1) {
        args[0].kind = TextArgObjectLabelRead;
        args[0].object = o;
    } else {
        args[0].kind = TextArgString;
        args[0].text = "";
    }
    args[1].kind = TextArgTypeName;
    args[1].value1 = o->type;
    args[2].kind = TextArgString;
    args[2].text = count;
    char* out = static_cast<char*>(MemAlloc(256, 0));
    if (!out) return;
    TextFormatMessage(templ, out, args, 3, 256);
    *text = out;
}

// Tells whether the second click still lands on the remembered object. It reads through the saved
// pointer, so the caller must compare structureCount first.
bool MemoObjectHit(ShortPoint point) {
    ObjectRecord* o = PointerMemoRecord.object;
    if (!o || !o->exists || o->hidden != ObjShown || o->provisional) return false;
    if (PointerMemoRecord.labelHit) return LabelHitTest(&point, o);
    // A small box around the point, for (10, 20) from (9, 19) to (12, 22), rejects distant objects
    // by their bounds before the kind's own hit test runs.
    const ShortRect box{int16_t(point.x - 1), int16_t(point.y - 1), int16_t(point.x + 2),
                        int16_t(point.y + 2)};
    return ShortRectOverlaps(o->bounds, box) && KindHitTest(&point, o, o->kind);
}

// Undoes the selection change of the first click of the pair.
void UndoFirstClick() {
    // The flag below is set even when the first click left no other object to take out.
    if (PointerMemoRecord.other) SelRemove(PointerMemoRecord.other);
    Mouse.doubleClickUndid = true;
}
} // namespace

namespace {
// What the status line was last made from.
struct FollowedState {
    SketchRecord* sketch = nullptr;
    uint32_t selectionCount = 0;
    uint32_t structureCount = 0;
    UndoRecord* undoLast = nullptr;
    // Memberwise comparison, with undoLast compared as an address. A default record equals the
    // state of having no front sketch, so nothing is cleared if there was none to begin with.
    bool operator==(const FollowedState&) const = default;
} gFollowed;
} // namespace

// Can be called repeatedly: it returns at once while nothing has changed. A null at means there is
// no pointer position, and the prompt then comes from the selection alone.
void PointerPromptFollow(const ShortPoint* at, uint8_t modifiers) {
    SketchRecord* s = FrontSketch;
    const FollowedState now =
        s ? FollowedState{s, s->selectionCount, s->structureCount, s->undoLast} : FollowedState{};
    if (now == gFollowed) return;
    if (!s) {
        gFollowed = now;
        PromptClear(0);
        return;
    }
    // A press, a drag or a tool application under way keeps its own prompt until it ends.
    if (Mouse.buttonHeld || Mouse.state != MouseIdle) return;
    // Recorded only after the return for a press under way, so a change made during a drag still
    // differs on the first call after it ends.
    gFollowed = now;
    SketchCurrentScope scope(s);
    if (at) {
        // The pointer has probably not moved, and without the reset a move report repeating the
        // last point could be ignored.
        MouseResetAnchor();
        PointerMouseMove(modifiers, *at);
        return;
    }
    // The selection prompt speaks only of a census of the selection as it is now.
    CmdFlushRefresh();
    int commonType = 0;
    bool plural = false;
    // A census is taken only if something is selected and no summary of it is available.
    if (s->selectionHead && !SelGetSummary(&commonType, &plural)) SelCensus();
    SelPromptPost();
}

// Saves the click for MouseDoubleClick to compare with; other is the object UndoFirstClick will
// deselect.
void PointerStateSave(ObjectRecord* object, ObjectRecord* other, bool labelHit) {
    PointerMemoRecord.sketch = CurrentSketch;
    PointerMemoRecord.toolKind = ToolCurrentKind();
    PointerMemoRecord.structureCount = CurrentSketch ? CurrentSketch->structureCount : 0;
    PointerMemoRecord.object = object;
    PointerMemoRecord.other = other;
    PointerMemoRecord.labelHit = labelHit;
}

// The null sketch left here cannot match in MouseDoubleClick, which requires a current sketch.
void PointerMemoClear() { PointerMemoRecord = PointerMemo{}; }

void MousePostPrompt(ObjectRecord* object, bool otherSelected, bool nearIntersection) {
    gMousePrompt.object = object;
    gMousePrompt.otherSelected = otherSelected;
    gMousePrompt.nearIntersection = nearIntersection;
    gMousePrompt.structureCount = CurrentSketch ? CurrentSketch->structureCount : 0;
    gMousePrompt.source.callback = MousePromptText;
    uint32_t identity = uint32_t(reinterpret_cast<uintptr_t>(object) >> 3);
    // Mixes what the text depends on into one number that changes along with it. For example,
    // selection count 5, a shown label and otherSelected contribute 155 + 7 + 2 = 164 before the
    // object and structure terms are added.
    gMousePrompt.source.key = (CurrentSketch ? CurrentSketch->selectionCount : 0) * 31u +
                              (LabelIsShown(object) ? 1u : 0u) * 7u + (otherSelected ? 2u : 0u) +
                              (nearIntersection ? 4u : 0u) + identity * 131u +
                              gMousePrompt.structureCount * 1031u;
    PromptSet(&gMousePrompt.source, 0);
}

// Modifiers come first, then an open caption editor, then the tool. The point is taken from
// Mouse.current, which must be up to date before the call.
void PointerUpdateHint(uint8_t modifiers) {
    SketchRecord* s = CurrentSketch;
    if (!s || Mouse.buttonHeld) return;
    ShortPoint p = Mouse.current;
    if (modifiers & PointerContext) {
        PointerCursor = CursorContext;
        uint8_t hitClass = 0;
        ObjectRecord* hit = PointerHitTest(p, nullptr, true, &hitClass);
        // A label or axis tick counts as empty ground here. With a selection present and the
        // extend bit held, the full context cursor stays even there.
        if (!hit || (hitClass & (HitLabel | HitAxisTick)))
            if (!(s->selectionHead && (modifiers & PointerExtend)))
                PointerCursor = CursorContextEmpty;
        // The cursor value doubles as the item number in the hint list, so renumbering these two
        // cursors would change the hint shown.
        Hint(PointerCursor);
        return;
    }
    if (modifiers & PointerAlt) {
        PointerCursor = CursorAltHeld;
        Hint(14);
        return;
    }
    if (s->captionEditor) {
        uint8_t hitClass = 0;
        ObjectRecord* hit = PointerHitTest(p, nullptr, true, &hitClass);
        // The rectangle is tested before the width handle, so a handle hit outside it still gives
        // hint 17.
        if (!ShortRectContainsPoint(p, s->captionEditRect)) {
            PointerCursor = CursorDefault;
            Hint(17);
        } else if (hit && (hitClass & HitCaptionWidth)) {
            PointerCursor = CursorDefault;
            Hint(41);
        } else {
            PointerCursor = CursorTextEdit;
            PromptClear(0);
        }
        return;
    }
    int tool = ToolCurrentKind();
    // The range tests rely on the order of the tool constants; a tool inserted between these would
    // be treated as an arrow.
    if (tool >= ToolTranslateArrow && tool <= ToolDilateArrow) {
        ObjectRecord* under = nullptr;
        uint8_t hitClass = 0;
        ObjectRecord* hit = PointerHitTest(p, &under, false, &hitClass);
        if (!hit) {
            PointerCursor = CursorDefault;
            SelPromptPost();
        } else if (hitClass & HitDomainEnd) {
            PointerCursor = CursorCurveEnd;
            Hint(2);
        } else if (hitClass & HitPictureHandle) {
            PointerCursor = CursorDefault;
            Hint(39);
        } else if (hitClass & HitCaptionWidth) {
            PointerCursor = CursorDefault;
            Hint(41);
        } else if (hitClass & HitButton) {
            PointerCursor = CursorButton;
            Hint(ButtonIsRunning(hit) ? 24 : 3);
        } else if (hitClass & HitLabel) {
            PointerCursor = CursorOverLabel;
            Hint(12);
        } else if (hitClass & HitAxisTick) {
            ObjectRecord* unit = nullptr;
            if (AxisOfCoordSystem(hit, &unit)) {
                // The longer side of the bounds decides: 300 wide by 2 high rescales horizontally,
                // and a tie counts as horizontal.
                bool horizontal =
                    hit->bounds.right - hit->bounds.left >= hit->bounds.bottom - hit->bounds.top;
                PointerCursor = horizontal ? CursorRescaleHorizontal : CursorRescaleVertical;
                Hint(40);
            } else {
                PointerCursor = CursorDefault;
                SelPromptPost();
            }
        } else {
            PointerCursor = CursorDraggable;
            // A selected object under the pointer that is not the one hit makes the prompt speak
            // of the selection instead.
            MousePostPrompt(hit, under && under != hit, (hitClass & HitIntersection) != 0);
        }
        return;
    }
    if ((tool >= ToolPoint && tool <= ToolLine) || tool == ToolCustomButton ||
        tool == ToolCustomInUse) {
        PointerToolMove(modifiers, p);
        return;
    }
    if (tool == ToolText) {
        uint8_t hitClass = 0;
        ObjectRecord* hit = PointerHitTest(p, nullptr, true, &hitClass);
        if (hit && (hitClass & HitLabel)) {
            PointerCursor = CursorOverLabel;
            Hint(12);
            return;
        }
        // With no hit the class is none, which falls to the default case and offers to create
        // text.
        int textClass = hit ? KindTable[hit->kind].textClass : TextClassNone;
        switch (textClass) {
        case TextClassLabel:
            PointerCursor = CursorTextLabel;
            Hint(11);
            return;
        case TextClassCaption:
            // The width handle comes before the type tests, so it also wins on merged text and
            // analytic measures, which otherwise offer new text rather than editing.
            if (hitClass & HitCaptionWidth) {
                PointerCursor = CursorDefault;
                Hint(41);
            } else if (TypeIsA(hit->type, TypeAnalyticMeasure) ||
                       TypeIsA(hit->type, TypeMergedText)) {
                PointerCursor = CursorTextCreate;
                Hint(18);
            } else {
                PointerCursor = CursorTextEdit;
                Hint(16);
            }
            return;
        case TextClassButton:
            PointerCursor = CursorTextEdit;
            Hint(16);
            return;
        case TextClassValue:
            if (TypeIsA(hit->type, TypeMeasure) || TypeIsA(hit->type, TypeFunction)) {
                PointerCursor = CursorTextEdit;
                Hint(16);
            } else {
                PointerCursor = CursorTextCreate;
                Hint(18);
            }
            return;
        default:
            PointerCursor = CursorTextCreate;
            Hint(10);
            return;
        }
    }
}

// Branches that return consume the press. The others, including those that set a mark or change a
// table row, fall through to an ordinary press at the end.
void MouseDoubleClick(uint8_t modifiers, ShortPoint point) {
    PressPending = PressPendingNone;
    SketchRecord* s = CurrentSketch;
    int tool = ToolCurrentKind();
    // Drops only the double-click bit: 10 (double click and extend) becomes 2, so the press below
    // is taken as a single one that still extends.
    uint8_t plain = modifiers & ~PointerDoubleClick;
    if (s && PointerMemoRecord.sketch == s && PointerMemoRecord.toolKind == tool) {
        // The text tool passes on the point and not the remembered object, so it needs no
        // structure check.
        if (tool == ToolText) {
            PointerClickObject(point, true);
            PointerMemoClear();
            return;
        }
        ObjectRecord* o = PointerMemoRecord.object;
        // The structure count must be compared first, because MemoObjectHit reads the object.
        if (PointerMemoRecord.structureCount == s->structureCount && MemoObjectHit(point)) {
            bool arrows = tool >= ToolTranslateArrow && tool <= ToolDilateArrow;
            if (arrows && Mouse.state == MouseIdle) {
                if (PointerMemoRecord.labelHit) {
                    PropsRunSheet(o, PropsPageLabel, nullptr);
                    PointerMemoClear();
                    return;
                }
                if (o->kind == KindText && o->production == ProdIndependent) {
                    PointerClickObject(point, false);
                    PointerMemoClear();
                    return;
                }
                if (o->kind == KindDataTable) {
                    // The first click's selection change is undone before the table or mark is
                    // touched; the extend bit picks removing a row over adding one.
                    UndoFirstClick();
                    if (o->production == ProdDataTable) {
                        if (modifiers & PointerExtend) {
                            if (!TableRemoveLastRow(o)) PortBeep();
                        } else {
                            TableAddRowNow(o);
                        }
                    } else {
                        PortBeep();
                    }
                } else if (o->kind == KindPoint) {
                    UndoFirstClick();
                    MarkSet(kMarkCentre, o, 1);
                } else if (o->kind == KindStraight || o->kind == KindAxis) {
                    UndoFirstClick();
                    MarkSet(kMarkMirror, o, 1);
                } else if (o->kind == KindCalc) {
                    // Removed and added again so that the calculation enters the selection afresh
                    // before CalcEditObject runs.
                    SelRemove(o);
                    SelAdd(o);
                    CalcEditObject(o);
                    PointerMemoClear();
                    return;
                }
            } else if (tool == ToolPoint && o->kind == KindPoint) {
                UndoFirstClick();
                MarkSet(kMarkCentre, o, 1);
            }
        }
    }
    // Cleared before the press, so that a memo saved while handling it is not wiped.
    PointerMemoClear();
    PointerMouseDown(plain, point);
}
