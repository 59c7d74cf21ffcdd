// The handlers that change what is shown, selected or styled rather than what is built: hide,
// show, delete, trace, select, action buttons, labels, line and text styles, the bars, Quit,
// Escape and help topics.
#include "engine/core/alert.h"
#include "engine/core/command_groups.h"
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/caption_edit.h"
#include "engine/interaction/color_select.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/commands/split_merge.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/engine_startup.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/script_view.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/objects/caption.h"

#include <vector>

namespace {

// Handler slots of the table these handlers fill.
enum CmdHandlerIndex : int {
    // These numbers are positions in the shared handler table and must agree with the slots the
    // enablers hand out. Slots 26 to 28 and 30 are filled by GraphCommandsInstallHandlers and must
    // not be reused here.
    HandlerConstructByRecipe = 0,
    HandlerConstructSegments = 1,
    HandlerConstructIntersections = 2,
    HandlerConstructPointsOn = 3,
    HandlerQuitCommand = 6,
    HandlerHideSelection = 10,
    HandlerShowAllHidden = 11,
    HandlerSplitCommand = 14,
    HandlerMergeCommand = 15,
    HandlerToggleTrace = 19,
    HandlerDeleteCommand = 21,
    HandlerSelectAllOfType = 23,
    HandlerSelectRelatives = 24,
    HandlerMakeActionButton = 25,
    HandlerShowLabels = 34,
    HandlerToggleToolbox = 37,
    HandlerSetLineStyle = 38,
    HandlerConstructEquations = 40,
    HandlerTextStyleDialog = 42,
    HandlerToggleTextPalette = 43,
    HandlerEditLabel = 64,
};

// Names of undo records (string list 8).
enum : int16_t { UndoNameDelete = 2, UndoNameHide = 9, UndoNameShow = 10 };

constexpr int kHelpList = 21;
constexpr int kLabelPage = 1;

enum : int {
    ButtonHideShow = 0,
    ButtonAnimation = 2,
    ButtonMovement = 3,
    ButtonScroll = 4,
    ButtonLink = 5,
    ButtonPresentation = 7,
};
// CmdMakeActionButton takes this parameter as another way of asking for ButtonLink.
constexpr int kLinkRow = 52;

void MarkModified() {
    if (CurrentDoc) DocSetModified(CurrentDoc, 1);
}

// The selected objects, oldest first.
std::vector<ObjectRecord*> Selected() {
    std::vector<ObjectRecord*> out;
    // The selection chain runs newest first, so inserting at the front turns C, B, A into A, B, C.
    // The result is a copy, which lets callers change the selection while they walk it. Without a
    // sketch it is empty.
    for (ObjectRecord* o = CurrentSketch ? CurrentSketch->selectionHead : nullptr; o;
         o = o->nextSelected)
        out.insert(out.begin(), o);
    return out;
}

bool Editing() {
    // The mode bit alone is not enough: the current sketch must also own an open caption editor.
    return (InteractionState() & ModeTextEditing) && CurrentSketch && CurrentSketch->captionEditor;
}

bool ShownAndExisting(const ObjectRecord* o) { return o->hidden == ObjShown && o->exists; }

void Blink(ObjectRecord* chain, int hiding) { ObjectsBlinkChain(chain, hiding); }

} // namespace

void CmdHideSelection(int32_t) {
    if (!CurrentSketch || !CurrentSketch->selectionHead) return;
    // The chain is taken from the selection, so this has to come before SelClear.
    ObjectRecord* chain = SelToChain();
    SelClear();
    // Blinks while the objects are still shown, because the record below hides them.
    // CmdShowAllHidden does it the other way round and blinks after its record.
    Blink(chain, 1);
    UndoNameSpec name{UndoNameHide, -1, 0, nullptr};
    // The record's own item hides the objects, so undo and redo take the same path.
    if (UndoRecordObjects(&name, chain, 1)) AlertShow(StatusNoMemory, 1);
}

void CmdShowAllHidden(int32_t) {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    ObjectRecord* head = nullptr;
    ObjectRecord* tail = nullptr;
    // Only what the user hid: objects a construction superseded stay hidden.
    for (ObjectRecord* o = s->firstObject; o; o = o->next) {
        if (o->hidden != ObjHiddenByUser) continue;
        // An object may still carry a link from an earlier chain; clearing it keeps the new chain
        // from running on into old entries.
        o->chain = nullptr;
        if (tail)
            tail->chain = o;
        else
            head = o;
        tail = o;
    }
    if (!head) return;
    SelClear();
    UndoNameSpec name{UndoNameShow, -1, 0, nullptr};
    // A nonzero result means failure: the alert is shown and nothing blinks, though the selection
    // is already cleared.
    if (UndoRecordObjects(&name, head, 1)) {
        AlertShow(StatusNoMemory, 1);
        return;
    }
    Blink(head, 0);
}

void CmdDeleteSelection() {
    SketchRecord* s = CurrentSketch;
    if (!s || !s->selectionHead) return;
    // While a script is being stepped, a zero answer to the warning leaves everything in place.
    if (ScriptIsStepping() && !ScriptStepWarnDelete()) return;
    // The name tells what the user selected, not what went along with it.
    int count = 0, common = 0;
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected, ++count)
        common = count == 0 ? o->type : TypeCommonAncestor(common, o->type);
    // The type code is twice the common type less 2, plus 1 for the plural: type 5 gives 8 for one
    // object and 9 for several. PlanTypeCode in the constructions uses the same rule.
    UndoNameSpec name{UndoNameDelete, int16_t(2 * common - 2 + (count > 1 ? 1 : 0)), 0, nullptr};
    ObjectRecord* head = nullptr;
    ObjectRecord* tail = nullptr;
    // The head is read afresh on each turn because the body takes objects out of the selection,
    // which makes following nextSelected unreliable. Head and tail carry over between turns, so
    // all that is collected ends up in one chain and one undo step.
    while (ObjectRecord* o = s->selectionHead) {
        DeleteCollect(o, &head, &tail);
        SelRemove(o); // an object DeleteCollect left in place must not hold the loop
    }
    if (UndoRecordObjects(&name, head, 0)) {
        // The record failed, so the collected objects are put back, last collected first. The
        // chain can only be walked forwards, hence the copy.
        std::vector<ObjectRecord*> gone;
        for (ObjectRecord* o = head; o; o = o->chain)
            gone.push_back(o);
        for (auto it = gone.rbegin(); it != gone.rend(); ++it)
            UndoRestoreObject(*it);
        AlertShow(StatusNoMemory, 1);
    }
    PortFlushSketchUpdate(false);
}

void CmdDelete(int32_t) {
    // Modes end before the test for editing, so the test sees only a text edit that
    // kModeKeepForCommand let survive.
    ModeEndAllExcept(kModeKeepForCommand);
    if (Editing()) {
        CaptionEditDeleteSelection();
        return;
    }
    CmdDeleteSelection();
}

void CmdToggleTrace(int32_t) {
    std::vector<ObjectRecord*> selected = Selected();
    // One traceable object without a trace is enough to turn tracing on for all of them. With two
    // traced and one not, the first use traces all three and the next use turns all three off.
    // Objects that cannot be traced have no say.
    bool allTraced = true;
    for (ObjectRecord* o : selected)
        if (KindTable[o->kind].traceable && !o->trace) allTraced = false;
    for (ObjectRecord* o : selected) {
        if (!KindTable[o->kind].traceable) continue;
        o->trace = allTraced ? 0 : 1;
        if (o->trace) ObjInvalidate(o);
    }
    MarkModified();
    CmdGroupInvalidate(1);
}

void CmdSelectAllOfType(int32_t type) {
    if (Editing()) {
        CaptionEditSelectAll();
        return;
    }
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    // Matching objects are added to the selection, which is not cleared first.
    for (ObjectRecord* o = s->firstObject; o; o = o->next) {
        if (!ShownAndExisting(o) || !KindSelectable(o->kind) || ObjIsSelected(o)) continue;
        if (!TypeIsA(o->type, type)) continue;
        // An axis can pass the type test for lines, but selecting all lines leaves axes out.
        if (type == TypeLine && o->kind == KindAxis) continue;
        SelAdd(o);
    }
}

void CmdSelectRelatives(int32_t which) {
    std::vector<ObjectRecord*> former = Selected();
    SelClear();
    for (ObjectRecord* o : former) {
        int n = 0;
        // Nonzero asks for the children, zero for the parents.
        ObjectRecord* const* list = which ? ObjChildren(o, &n) : ObjParents(o, &n);
        std::vector<ObjectRecord*> relatives(list, list + n);
        bool any = false;
        for (ObjectRecord* r : relatives) {
            if (!ShownAndExisting(r) || !ObjInList(r) || !KindSelectable(r->kind)) continue;
            SelAdd(r);
            any = true;
        }
        // An object with no relative that can be selected stays selected itself, so the command
        // does not lose it.
        if (!any) SelAdd(o);
    }
}

void CmdMakeActionButton(int32_t action) {
    if (action == kLinkRow) action = ButtonLink;
    if (!CurrentSketch) return;
    // Actions 2, 3, 4, 5 and 7 open with the dialog; 0, 1 and 6 do not.
    const int withDialog = action >= ButtonAnimation && action != 6 ? 1 : 0;
    if (action == ButtonAnimation) {
        int count = 0;
        // The specs belong to this function and are released below whether or not a button was
        // made from them.
        uint32_t* specs = ButtonSpecsForSelection(&count);
        if (specs && count > 0) ButtonCreateFor(action, specs, count, withDialog, 1);
        MemFree(specs);
        return;
    }
    if (action == ButtonLink) {
        ButtonCreateFor(action, nullptr, 0, withDialog, 1);
        return;
    }
    if (action == ButtonPresentation) {
        // A page link can only end a presentation; a URL link cannot be presented at all.
        for (ObjectRecord* o = CurrentSketch->selectionHead; o; o = o->nextSelected) {
            const int link = ButtonLinkKind(o);
            // The head is the newest selected object and Selected() puts it last among the
            // targets, so a page link is in order only there.
            if (link == 1 && o != CurrentSketch->selectionHead) {
                AlertShow(AlertPresentLinkLast, 1);
                break;
            }
            if (link == 2) {
                AlertShow(AlertPresentUrl, 1);
                return;
            }
        }
    }
    std::vector<ObjectRecord*> targets = Selected();
    ButtonCreateFor(action, targets.data(), int(targets.size()), withDialog, 1);
}

void CmdQuit(int32_t) {
    // Script stepping ends before the request to quit is made.
    ScriptStepEnd();
    QuitRequest(1, 1);
}

void CmdShowLabels(int32_t show) {
    for (ObjectRecord* o : Selected())
        if (KindOwnLabel(o, o->kind)) LabelShow(o, show ? 1 : 0, nullptr, 1);
    CmdGroupInvalidate(1);
    CmdGroupInvalidate(14);
}

void CmdToggleToolbox(int32_t show) {
    PortShowToolbox(show);
    CmdGroupInvalidate(9);
}

void CmdToggleTextPalette(int32_t show) {
    CmdGroupInvalidate(15);
    PortShowTextPalette(show);
}

void CmdSetLineStyle(int32_t style) {
    // The low seven bits are the style and 0x80 stands for Shift: 0x82 gives the selection style
    // 2, while 0x02 also makes style 2 the default for later objects.
    const int32_t s = style & 0x7F;
    for (ObjectRecord* o : Selected()) {
        if (!KindTable[o->kind].hasLineStyle) continue;
        // Invalidated before and after the change, so that both the old and the new stroke are
        // redrawn.
        ObjInvalidate(o);
        o->lineStyle = s;
        // Marked only when an object was restyled; choosing a default with nothing suitable
        // selected leaves the document unmodified.
        MarkModified();
        ObjInvalidate(o);
    }
    // With Shift held only the selection changes.
    if (!(style & 0x80)) ObjSetDefaultLineStyle(s);
    CmdGroupInvalidate(7);
}

void CmdTextStyleDialog(int32_t shift) {
    // This one buffer goes through all three calls: filled with the current style, edited by the
    // dialog, then applied. When there is no current style no dialog opens, and a zero result from
    // the dialog leaves the text unchanged.
    int16_t style[11] = {};
    if (!CaptionEditCurrentStyleAttr(style)) return;
    if (TextStyleDialogRun(style)) CaptionEditApplyStyleAttr(style, shift);
}

void CmdEditLabel(int32_t) {
    SketchRecord* s = CurrentSketch;
    if (!s || !s->selectionHead) return;
    // Several objects go to the relabel command; a single one gets its property sheet, opened on
    // the label page.
    if (s->selectionHead->nextSelected) {
        RelabelCommand();
    } else {
        ObjectRecord* o = s->selectionHead;
        // A hidden label is shown before the sheet opens, and it stays shown whatever the sheet
        // returns.
        if (KindOwnLabel(o, o->kind) && !LabelIsShown(o)) LabelShow(o, 1, nullptr, 1);
        PropsRunSheet(o, kLabelPage, nullptr);
    }
    CmdGroupInvalidate(1);
    CmdGroupInvalidate(14);
}

void CmdEscape() {
    if (Editing()) {
        ModeEnd(ModeTextEditing);
        return;
    }
    bool held = false;
    const int state = MouseGetState(&held);
    // In any other mouse state, such as during a drag, the key does nothing.
    if (state != MouseIdle && state != MouseToolApplying) return;
    int group = 0, item = 0, nowGroup = 0, nowItem = 0;
    // The tool is read before and after choosing the default, and a difference means this press
    // changed it. With another tool active, the first press returns to the default and only the
    // second clears the selection.
    ToolboxGetCurrent(&group, &item);
    ToolboxChooseDefault();
    ToolboxGetCurrent(&nowGroup, &nowItem);
    // Going back to the default tool is the whole of this press.
    if (group != nowGroup || item != nowItem) return;
    SketchRecord* front = FrontSketch;
    if (!front) return;
    // SelClear takes no sketch and works on the current one, so the front sketch has to be made
    // current first.
    SketchCurrentScope scope(front);
    if (front->selectionHead) {
        SelClear();
    } else if ((InteractionState() & ModeMotionRunning) || front->motion.runList) {
        // Either sign of motion is enough, the mode bit or an entry in the sketch's own run list.
        MotionStopAll(1);
    } else {
        PortEraseTraces(0);
    }
}

bool HelpTopicUrl(int k, char* buffer) {
    // Emptied first, so that the caller has a valid string even when the load fails. The buffer
    // must hold kHelpTopicUrlSize bytes.
    buffer[0] = 0;
    return PortLoadListStringN(kHelpList, k, buffer, kHelpTopicUrlSize) > 0;
}

void HelpOpenUrl(const char* address) {
    // Zero means the address was opened; any other status is itself the number of the alert to
    // show.
    const int status = PortOpenUrl(address);
    if (status) AlertShow(status, 1);
}

void HelpOpenTopic(int k) {
    char url[kHelpTopicUrlSize];
    // A topic without an address is passed over without an alert.
    if (HelpTopicUrl(k, url)) HelpOpenUrl(url);
}

void CmdHandlersInstall(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers) {
    // Only the slots named in the enum above are written; the others keep what they held. Two
    // enumerators with the same number would make the later assignment replace the earlier one.
    handlers[HandlerConstructByRecipe] = CmdConstructByRecipe;
    handlers[HandlerConstructSegments] = CmdConstructSegments;
    handlers[HandlerConstructIntersections] = CmdConstructIntersections;
    handlers[HandlerConstructPointsOn] = CmdConstructPointsOn;
    handlers[HandlerQuitCommand] = CmdQuit;
    handlers[HandlerHideSelection] = CmdHideSelection;
    handlers[HandlerShowAllHidden] = CmdShowAllHidden;
    handlers[HandlerSplitCommand] = CmdSplit;
    handlers[HandlerMergeCommand] = CmdMerge;
    handlers[HandlerToggleTrace] = CmdToggleTrace;
    handlers[HandlerDeleteCommand] = CmdDelete;
    handlers[HandlerSelectAllOfType] = CmdSelectAllOfType;
    handlers[HandlerSelectRelatives] = CmdSelectRelatives;
    handlers[HandlerMakeActionButton] = CmdMakeActionButton;
    handlers[HandlerShowLabels] = CmdShowLabels;
    handlers[HandlerToggleToolbox] = CmdToggleToolbox;
    handlers[HandlerSetLineStyle] = CmdSetLineStyle;
    handlers[HandlerConstructEquations] = CmdConstructEquations;
    handlers[HandlerTextStyleDialog] = CmdTextStyleDialog;
    handlers[HandlerToggleTextPalette] = CmdToggleTextPalette;
    handlers[HandlerEditLabel] = CmdEditLabel;
}
