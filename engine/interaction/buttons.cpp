/*
 * Creates action buttons, performs their actions and keeps track of which are still running.
 * ButtonPerform dispatches on the action; when a button starts running under a presentation, it
 * remembers that presenter and adds to its run count. ButtonRunStop takes counts off again and
 * passes a finished button's stop up to its presenter, which may then queue its next step. Waiting
 * presentations sit in a queue on the current sketch that ButtonsRunDue empties as deadlines pass.
 * Page links, property exchange and the hooks through which the core reaches buttons complete the
 * code.
 */
#include "engine/interaction/buttons.h"

#include "engine/core/alert.h"
#include "engine/core/core_hooks.h"
#include "engine/core/descriptions.h"
#include "engine/core/document.h"
#include "engine/core/geometry.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_clock.h"
#include "engine/core/status.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/interaction/color_select.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion/motion_entry.h"
#include "engine/interaction/motion/motion_spec.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/objects/button.h"
#include "engine/objects/point.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int16_t kUndoNameHide = 9;
constexpr int16_t kUndoNameShow = 10;
constexpr int16_t kUndoNameAnimate = 21;

bool IsButton(const ObjectRecord* o) { return o && o->kind == KindButton; }

// Returns a copy, so callers can loop over a button's targets without holding the object's own
// array while actions run.
std::vector<ObjectRecord*> ParentsOf(const ObjectRecord* o) {
    int n = 0;
    ObjectRecord* const* p = ObjParents(o, &n);
    return std::vector<ObjectRecord*>(p, p + n);
}

// Linking from the back keeps the vector's order: A, B, C becomes A -> B -> C. The objects' chain
// fields are overwritten, so an earlier chain through them is lost. An empty vector gives null.
ObjectRecord* ChainOf(const std::vector<ObjectRecord*>& objects) {
    ObjectRecord* head = nullptr;
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        (*it)->chain = head;
        head = *it;
    }
    return head;
}

// Returns 0 both for an empty list and for failed memory; callers must look at count to tell them
// apart.
PtrList ListOf(ObjectRecord* const* objects, int count) {
    PtrList list = 0;
    if (count <= 0 || !PtrListNew(count, count, &list)) return 0;
    for (int i = 0; i < count; ++i)
        PtrListItems(list)[i] = objects[i];
    return list;
}

// Packs raw bytes into a pointer list, rounding up to whole slots. With 8-byte slots, 20 bytes
// need (20 + 7) / 8 = 3 slots, and the 4 bytes left over stay zero.
PtrList BytesList(const void* bytes, uint32_t n) {
    const int slots = int((n + kPtrSlot - 1) / kPtrSlot);
    PtrList list = 0;
    if (!slots || !PtrListNew(slots, slots, &list)) return 0;
    std::memset(PtrListItems(list), 0, size_t(slots) * kPtrSlot);
    std::memcpy(PtrListItems(list), bytes, n);
    return list;
}

bool Sequential(const ObjectRecord* p) {
    return (ButtonDataOf(p)->setting & ButtonPresentSequential) != 0;
}

// An object outside the sketch's list is not invalidated.
void Redraw(ObjectRecord* b) {
    if (ObjInList(b)) ObjInvalidate(b);
}

} // namespace

// ---- creation -------------------------------------------------------------------------------

ObjectRecord* ButtonCreate(int action, ObjectRecord* const* parents, int count,
                           const MotionSpec* specs, int ask, int recordUndo) {
    // Null comes back without a current sketch, for an unknown action, on failed memory, and when
    // the user cancels the sheet.
    SketchRecord* s = CurrentSketch;
    if (!s || action < ButtonActionHide || action > ButtonActionPresent) return nullptr;
    ShortPoint at{0, 0};
    ObjPlaceClear(&at, KindButton);
    ButtonInitData init{};
    init.action = action;
    init.x = at.x;
    init.y = at.y;
    switch (action) {
    case ButtonActionHide:
    case ButtonActionShow:
        init.setting = ButtonHideSelect | ButtonHideFade | ButtonHideToggle;
        break;
    case ButtonActionMove:
        init.setting = 1;
        break;
    case ButtonActionLinkPage: {
        DocumentRecord* d = CurrentDoc;
        // A page link needs a second page to go to; in a document of fewer pages the button
        // becomes a URL link.
        if (!d || DocPageCount(d) < 2) {
            init.action = ButtonActionLinkUrl;
        } else {
            // The default target is the first page, or the second when the first is the current
            // one.
            SketchRecord* page = DocPageAt(d, DocCurrentPageIndex(d) == 0 ? 1 : 0);
            init.setting = int16_t(page ? page->pageId : 0);
        }
        break;
    }
    case ButtonActionPresent:
        // PerformLinkPage accepts a page link under a presenter only as the last child of a
        // sequence, so a presentation ending in one starts out sequential.
        if (count > 0 && IsButton(parents[count - 1]) &&
            ButtonDataOf(parents[count - 1])->action == ButtonActionLinkPage) {
            init.setting = ButtonPresentSequential;
            init.secondSetting = 0;
        } else {
            // The delay is in tenths: ButtonQueueAfter turns 600 into 60000 for the deadline.
            init.secondSetting = 600;
        }
        break;
    default:
        break;
    }
    PtrList parentList = ListOf(parents, count);
    // A zero list is an error only if there were parents to put in it.
    if (count > 0 && !parentList) return nullptr;
    PtrList params = 0;
    // The specs array runs parallel to the parents, one entry per target in the same order.
    if (action == ButtonActionAnimate && specs && count > 0) {
        params = BytesList(specs, uint32_t(sizeof(MotionSpec)) * uint32_t(count));
        if (!params) {
            PtrListFree(&parentList);
            return nullptr;
        }
    }
    int16_t code = 0;
    ObjectRecord* b = ObjCreate(ProdActionButton, &init, parentList, params, 1, 0, &code);
    if (!b) {
        // A target that holds all the dependants it can, or memory: a person is told.
        if (recordUndo) AlertShow(AlertNoMemory, 0);
        return nullptr;
    }
    if (action == ButtonActionAnimate && count > 0) {
        const int common = ButtonCommonType(parents, count);
        if (common > 0 && common < 68) {
            char name[256] = "", templ[256] = "";
            TypeNameGet(common, count > 1 ? 1 : 0, 0, name, sizeof name);
            PortLoadListStringN(18, 3, templ, sizeof templ);
            std::string text;
            for (const char* c = templ; *c; ++c) {
                // The marker ^A in the template gives way to the type name; the extra step over c
                // skips its second character.
                if (c[0] == '^' && c[1] == 'A') {
                    text += name;
                    ++c;
                } else {
                    text.push_back(*c);
                }
            }
            LabelSet(b, text.c_str(), 0);
        }
    }
    ObjRelayoutText(b, 1);
    if (ask) {
        // The selection is saved before the sheet runs. Inserting at the front reverses the walk,
        // so SelAdd is later called from the tail of the old list towards its head.
        std::vector<ObjectRecord*> saved;
        for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected)
            saved.insert(saved.begin(), o);
        int cancelled = 0;
        PropsRunSheet(b, PropsPageForButtonAction(b), &cancelled);
        SelClear();
        // Objects no longer in the sketch's list after the sheet are not selected again.
        for (ObjectRecord* o : saved)
            if (ObjInList(o)) SelAdd(o);
        // The selection is already restored at this point, so cancelling removes the new button
        // and leaves the user's earlier selection.
        if (cancelled) {
            ObjInvalidate(b);
            ObjDestroy(b, 1, 1);
            return nullptr;
        }
        ObjRelayoutText(b, 1);
    }
    // The undo record hands back the button to use from here on. On failure b becomes null, which
    // the selection step below and the caller both rely on.
    if (recordUndo && !(b = ObjCreateUndoRecord(b, 1, ObjResultNew))) AlertShow(AlertNoMemory, 0);
    if (ask && b) {
        SelClear();
        SelAdd(b);
    }
    return b;
}

// ---- run bookkeeping --------------------------------------------------------------------------

bool ButtonIsRunning(const ObjectRecord* b) { return IsButton(b) && ButtonDataOf(b)->runCount > 0; }
int ButtonRunCountOf(const ObjectRecord* b) { return IsButton(b) ? ButtonDataOf(b)->runCount : 0; }

// A count is kept instead of a flag because a button can have several things running at once. Only
// the change from 0 to 1 alters its look, so only that one redraws.
void ButtonRunBegin(ObjectRecord* b) {
    if (!IsButton(b)) return;
    if (ButtonDataOf(b)->runCount++ == 0) Redraw(b);
}

// Takes one count off and decides what follows. Example: a sequence holds 1 for itself and 1 for a
// running child. When the child ends, its stop is passed up, the count falls from 2 to 1, and the
// next step is queued if steps remain.
void ButtonRunStop(ObjectRecord* b) {
    if (!IsButton(b)) return;
    ActionButton* d = ButtonDataOf(b);
    // A surplus stop is ignored, so the count never drops below zero here.
    if (d->runCount <= 0) return;
    --d->runCount;
    if (d->action == ButtonActionPresent) {
        int n = 0;
        ObjParents(b, &n);
        if (Sequential(b)) {
            if (d->pageOrStep < n) {
                // A count of 1 means only the sequence's own count is left, so no child is
                // running. The next step goes through the queue and therefore starts from
                // ButtonsRunDue, not from inside this stop.
                if (d->runCount == 1) ButtonQueueAfter(b, d->secondSetting);
            } else {
                ButtonUnqueue(b);
                // The last step has ended; dropping the sequence's own count lets the code below
                // finish the run.
                if (d->runCount == 1) d->runCount = 0;
            }
        } else if ((d->setting & ButtonPresentStopRule) == ButtonPresentFirstStops &&
                   !d->presentSuspended) {
            // One child's end stops the others. Their stops come back into this function, and
            // presentSuspended keeps them from starting this again.
            ButtonPresentStop(b);
        }
    }
    if (d->runCount == 0) {
        // The presenter is cleared before the stop is passed up, so it hears of the end once. If a
        // nested stop already brought the count to zero, the presenter is null here and only the
        // redraw repeats.
        ObjectRecord* presenter = d->presenter;
        d->presenter = nullptr;
        Redraw(b);
        if (presenter) ButtonRunStop(presenter);
    }
}

// Appends the button to the current sketch's queue with a deadline; 15 tenths become 1500. In the
// queued field -1 means not waiting and 0 means waiting.
void ButtonQueueAfter(ObjectRecord* b, int tenths) {
    SketchRecord* s = CurrentSketch;
    if (!s || !IsButton(b)) return;
    ActionButton* d = ButtonDataOf(b);
    // A button may stand in the queue once only, since it has a single queueNext; queueing again
    // replaces the old deadline.
    if (d->queued >= 0) ButtonUnqueue(b);
    PortSetDeadline(&d->due, tenths * 100);
    // A due of 0 is what ButtonUnqueue leaves behind, so a real deadline that lands on 0 is moved
    // to 1.
    if (tenths > 0 && d->due == 0) d->due = 1;
    d->queueNext = nullptr;
    d->queued = 0;
    // link points at the pointer to change, which makes an empty queue and the end of a longer one
    // the same case.
    auto** link = reinterpret_cast<ObjectRecord**>(&s->buttonQueue);
    while (*link)
        link = &ButtonDataOf(*link)->queueNext;
    *link = b;
    MotionClockStart(s);
}

// The argument must be a button, since its data is read unchecked. One that is not queued just has
// its queue fields reset.
void ButtonUnqueue(ObjectRecord* b) {
    SketchRecord* s = CurrentSketch;
    ActionButton* d = ButtonDataOf(b);
    if (s && d->queued >= 0)
        for (auto** link = reinterpret_cast<ObjectRecord**>(&s->buttonQueue); *link;
             link = &ButtonDataOf(*link)->queueNext)
            if (*link == b) {
                *link = d->queueNext;
                break;
            }
    d->queueNext = nullptr;
    d->queued = -1;
    d->due = 0;
}

void ButtonsRunDue() {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    // Acting on a button can add or remove queue entries, which would spoil the walk. After each
    // one the scan therefore starts again at the head, until a full pass finds nothing due.
    for (bool again = true; again;) {
        again = false;
        for (auto* b = static_cast<ObjectRecord*>(s->buttonQueue); b;
             b = ButtonDataOf(b)->queueNext) {
            if (!PortDeadlinePassed(ButtonDataOf(b)->due)) continue;
            // It leaves the queue before it acts, because ButtonPresentNext may queue it again
            // with a new deadline.
            ButtonUnqueue(b);
            if (Sequential(b))
                ButtonPresentNext(b);
            else
                ButtonPresentStop(b);
            again = true;
            break;
        }
    }
}

// Runs steps until one keeps running or a delay is due. With three children that end at once and a
// delay of 10, the first two are each followed by a wait of 10; after the third there is none and
// the sequence ends.
void ButtonPresentNext(ObjectRecord* p) {
    ActionButton* d = ButtonDataOf(p);
    // The sequence holds one count of its own, so it stays running between children.
    if (d->runCount == 0) ButtonRunBegin(p);
    const std::vector<ObjectRecord*> shown = ParentsOf(p);
    const int n = int(shown.size());
    while (d->pageOrStep < n) {
        // The step is advanced before the child is performed, because a stop arriving meanwhile
        // reads pageOrStep to see whether steps remain.
        ObjectRecord* child = shown[size_t(d->pageOrStep++)];
        ButtonPerform(child, p);
        if (ButtonIsRunning(child)) return; // its stop continues the sequence
        if (d->secondSetting > 0 && d->pageOrStep < n) {
            ButtonQueueAfter(p, d->secondSetting);
            return;
        }
    }
    // If the count is above 1 a child is still running, and its stop will finish the sequence.
    if (d->runCount == 1) {
        d->pageOrStep = 0;
        ButtonRunStop(p);
    }
}

void ButtonPresentStop(ObjectRecord* p) {
    ActionButton* d = ButtonDataOf(p);
    const bool first = (d->setting & ButtonPresentStopRule) == ButtonPresentFirstStops;
    // Stopping the children below sends their stops to ButtonRunStop, which must not begin another
    // stop of this presentation.
    if (first) d->presentSuspended = 1;
    const std::vector<ObjectRecord*> shown = ParentsOf(p);
    // With the step set past the end, the children's stops find no next step to queue.
    if (Sequential(p)) d->pageOrStep = int32_t(shown.size());
    // Performing a running animation, move or presentation stops it. Children whose presenter is a
    // different button, or none, are left running.
    for (ObjectRecord* child : shown)
        if (IsButton(child) && ButtonDataOf(child)->presenter == p && ButtonIsRunning(child))
            ButtonPerform(child, p);
    ButtonUnqueue(p);
    // Sequences and elapsed-time presentations hold a count of their own, which no child's stop
    // removes. Under the other rules the count comes from the children alone.
    if (Sequential(p) || (d->setting & ButtonPresentStopRule) == ButtonPresentElapsed) {
        // The presentation's own count goes last.
        while (d->runCount > 0)
            ButtonRunStop(p);
        d->pageOrStep = 0;
    }
    if (first) d->presentSuspended = 0;
}

// ---- performing -------------------------------------------------------------------------------

namespace {

std::vector<ObjectRecord*> Existing(const std::vector<ObjectRecord*>& objects) {
    std::vector<ObjectRecord*> out;
    for (ObjectRecord* o : objects)
        if (o->exists) out.push_back(o);
    return out;
}

int PerformHideShow(ObjectRecord* b, ObjectRecord* presenter) {
    ActionButton* d = ButtonDataOf(b);
    const bool show = d->action == ButtonActionShow;
    const std::vector<ObjectRecord*> targets = ParentsOf(b);
    if (targets.empty()) return 0;
    // The blink is skipped under a presentation that performs its children together; in a
    // sequence, or without a presenter, the option decides.
    const bool fade = (d->setting & ButtonHideFade) && (!presenter || Sequential(presenter));
    const int shape = ButtonTargetsShape(targets.data(), int(targets.size()));
    ObjectRecord* chain = ChainOf(targets);
    if (fade) {
        // Targets to be shown must become visible before the blink, whereas targets to be hidden
        // blink first.
        SelClear();
        if (show)
            for (ObjectRecord* o : targets)
                ObjSetHiddenIfChanged(o, ObjShown, 0);
        // The chain runs through fields in the objects themselves, so it is rebuilt around the
        // blink and not assumed to have survived it.
        chain = ChainOf(targets);
        ObjectsBlinkChain(chain, show ? 0 : 1);
        chain = ChainOf(targets);
    }
    UndoNameSpec name{show ? kUndoNameShow : kUndoNameHide, int16_t(shape), 0, nullptr};
    if (UndoRecordObjects(&name, chain, 1)) return AlertNoMemory;
    SelClear();
    // Hiding ends with nothing selected. Showing selects the targets that really are visible and
    // whose kind can be selected.
    if ((d->setting & ButtonHideSelect) && show)
        for (ObjectRecord* o : targets)
            if (o->hidden == ObjShown && KindSelectable(o->kind)) SelAdd(o);
    return 0;
}

// A second press on a running button stops its motions. Otherwise motions are built for the
// existing targets, given the button's stored specs and started one by one.
int PerformAnimate(ObjectRecord* b) {
    if (ButtonIsRunning(b)) {
        MotionStopForButton(b);
        return 0;
    }
    MotionSpecRefreshUnits(b);
    const std::vector<ObjectRecord*> targets = ParentsOf(b);
    const std::vector<ObjectRecord*> live = Existing(targets);
    if (live.empty()) return AlertNoMemory;
    MotionController* chain = MotionDefaultForSelection(ChainOf(live));
    if (!chain) return AlertNoMemory;
    int n = 0;
    const MotionSpec* specs = MotionSpecsOf(b, &n);
    // Specs are matched against the full target list, not just the existing ones, so that entry i
    // still belongs to target i when an earlier target does not exist.
    if (specs) MotionApplyButtonSpecs(chain, targets.data(), specs, n);
    bool fresh = false;
    int result = 0;
    // The chain may end in null or in the special no-link value, so both are tested.
    for (MotionController* c = chain; c && c != MotionNoLink();) {
        // The link is read before the start, since a started controller may be linked elsewhere.
        MotionController* next = c->chain;
        int isNew = 0;
        const int code = MotionStart(c, b, &isNew);
        // The first error is kept for the caller while the remaining motions still start. A
        // missing path is not reported.
        if (code && code != AlertMotionPathMissing && !result) result = code;
        if (!code && isNew) fresh = true;
        c = next;
    }
    // An undo step is recorded only if at least one motion was newly started.
    if (fresh) {
        const UndoNameSpec name{kUndoNameAnimate,
                                int16_t(ButtonTargetsShape(live.data(), int(live.size()))), 0,
                                nullptr};
        if (MotionRecordUndo(name, ChainOf(live))) return AlertNoMemory;
    }
    return result;
}

// Scrolls to the point in eight equal steps. From 0 to a target of 80 the positions are 10, 20 and
// so on up to 80, where k = 8 leaves no share for the start.
int PerformScroll(ObjectRecord* b) {
    ObjectRecord* p = ObjParent(b, 0);
    SketchRecord* s = CurrentSketch;
    if (!p || !p->exists || p->kind != KindPoint || !s) return 0;
    const int sx = s->visibleRect.left, sy = s->visibleRect.top;
    for (int k = 1; k <= 8; ++k) {
        // The target is computed anew in each step because the clock tick below may move the point
        // or make it cease to exist.
        if (!p->exists) break;
        const GeomPoint at = PointPosition(p);
        int tx = GeomSaturate16(int(std::floor(at.x + 0.5)));
        int ty = GeomSaturate16(int(std::floor(at.y + 0.5)));
        // A nonzero setting brings the point to the middle of the window by subtracting half the
        // visible size; zero brings it to the top left corner.
        if (ButtonDataOf(b)->setting) {
            tx -= (s->visibleRect.right - s->visibleRect.left) / 2;
            ty -= (s->visibleRect.bottom - s->visibleRect.top) / 2;
        }
        const int x = (tx * k + sx * (8 - k)) / 8, y = (ty * k + sy * (8 - k)) / 8;
        PortScrollSketchTo(GeomSaturate16(x), GeomSaturate16(y));
        MotionClockTick(1);
    }
    return 0;
}

int PerformLinkPage(ObjectRecord* b, ObjectRecord* presenter) {
    // Under a presenter a page link is allowed only as the last child of a sequence; anywhere else
    // it is refused with an alert code.
    if (presenter) {
        const std::vector<ObjectRecord*> shown = ParentsOf(presenter);
        if (!Sequential(presenter) || shown.empty() || shown.back() != b)
            return AlertPresentLinkLast;
    }
    int index = -1;
    if (!CurrentDoc || !DocFindPageById(CurrentDoc, ButtonDataOf(b)->pageId, &index))
        return AlertLinkPageMissing;
    const int st = DocGotoPage(index, ButtonDataOf(b)->secondSetting);
    // A missing button on the target page is not reported as a failure of the link.
    return st == DocStatusButtonMissing ? 0 : st;
}

// A second press stops a running presentation. Otherwise the preparing options are applied first,
// so that they cannot undo what the children then start.
int PerformPresent(ObjectRecord* p) {
    ActionButton* d = ButtonDataOf(p);
    if (ButtonIsRunning(p)) {
        ButtonPresentStop(p);
        return 0;
    }
    if (d->setting & ButtonPresentDeselect) SelClear();
    if (d->setting & ButtonPresentStopMotions) MotionStopAll(0);
    if ((d->setting & ButtonPresentEraseTraces) && CurrentSketch &&
        !ShortRectIsEmpty(CurrentSketch->traceExtent))
        SketchEraseTraces(CurrentSketch);
    if (Sequential(p)) {
        d->pageOrStep = 0;
        ButtonPresentNext(p);
        return 0;
    }
    int result = 0;
    bool any = false;
    for (ObjectRecord* child : ParentsOf(p)) {
        if (!IsButton(child)) continue;
        // Performing a running child only stops it, so a child already at work is performed twice:
        // once to stop, once to start afresh under this presenter.
        if (ButtonIsRunning(child)) ButtonPerform(child, p);
        const int code = ButtonPerform(child, p);
        // The first error is returned, but the remaining children are still performed.
        if (code && !result) result = code;
        ActionButton* c = ButtonDataOf(child);
        // A move with setting 3 is driven to its end here, so the next child starts from its
        // result. The guard of 1000 ticks bounds the wait.
        if (c->action == ButtonActionMove && c->setting == 3)
            for (int guard = 0; ButtonIsRunning(child) && guard < 1000; ++guard)
                MotionClockTick(1);
        any = any || ButtonIsRunning(child);
    }
    // The presentation adds its own count to those of its children, so two running children make
    // 3. It stays running until the deadline even if they end early, and ButtonsRunDue then stops
    // it. With nothing running there is nothing to time.
    if ((d->setting & ButtonPresentStopRule) == ButtonPresentElapsed && any) {
        ButtonRunBegin(p);
        ButtonQueueAfter(p, d->secondSetting);
    }
    return result;
}

} // namespace

// Returns 0 or an alert code, and leaves showing the alert to the caller. For animations, moves
// and presentations, performing a running button stops it.
int ButtonPerform(ObjectRecord* b, ObjectRecord* presenter) {
    if (!IsButton(b)) return 0;
    const bool wasRunning = ButtonIsRunning(b);
    int code = 0;
    switch (ButtonDataOf(b)->action) {
    case ButtonActionHide:
    case ButtonActionShow:
        code = PerformHideShow(b, presenter);
        break;
    case ButtonActionAnimate:
        code = PerformAnimate(b);
        break;
    case ButtonActionMove:
        if (wasRunning) {
            MotionStopForButton(b);
            break;
        }
        {
            const std::vector<ObjectRecord*> pairs = ParentsOf(b);
            ActionButton* d = ButtonDataOf(b);
            code = MotionMoveButtonRun(pairs.data(), int(pairs.size()), d->setting, b,
                                       (d->secondSetting & 1) ? 0 : 1);
        }
        break;
    case ButtonActionScroll:
        code = PerformScroll(b);
        break;
    case ButtonActionLinkPage:
        code = PerformLinkPage(b, presenter);
        break;
    case ButtonActionLinkUrl: {
        // A presentation may not open an address, and an empty address is reported without asking
        // the platform to open it.
        const char* url = ButtonDataOf(b)->url;
        if (presenter)
            code = AlertPresentUrl;
        else if (!url || !*url)
            code = AlertUrlFailed;
        else
            code = PortOpenUrl(url);
        break;
    }
    case ButtonActionPresent:
        code = PerformPresent(b);
        break;
    default:
        break;
    }
    // Only a button that started running in this call is tied to the presenter. The count added
    // here is the one ButtonRunStop gives back when the button's own count reaches zero.
    if (!wasRunning && ButtonIsRunning(b) && presenter && presenter != b) {
        ButtonDataOf(b)->presenter = presenter;
        ButtonRunBegin(presenter);
    }
    return code;
}

int ButtonRun(ObjectRecord* b) { return ButtonPerform(b, nullptr); }

// Returns false, with nothing run, if the selection is empty or holds anything but buttons. True
// means the selection was handled, even if a button failed.
bool ButtonsRunSelected() {
    SketchRecord* s = CurrentSketch;
    if (!s || !s->selectionHead) return false;
    std::vector<ObjectRecord*> order;
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected) {
        if (!IsButton(o)) return false;
        // The buttons are copied first because actions may clear or change the selection.
        // Inserting at the front runs them from the tail of the selection list to its head.
        order.insert(order.begin(), o);
    }
    for (ObjectRecord* b : order)
        if (const int code = ButtonRun(b)) {
            AlertShow(code, 0);
            break;
        }
    return true;
}

// ---- the graph's services ----------------------------------------------------------------------

void ButtonForget(ObjectRecord* object) {
    if (!IsButton(object)) return;
    ActionButton* d = ButtonDataOf(object);
    ButtonUnqueue(object);
    // Children of a presentation that is going away must lose their pointer to it, or their next
    // stop would be passed to an object that no longer exists.
    if (d->action == ButtonActionPresent && CurrentSketch)
        for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
            if (IsButton(o) && ButtonDataOf(o)->presenter == object)
                ButtonDataOf(o)->presenter = nullptr;
    d->presenter = nullptr;
    d->runCount = 0;
}

// Brings the captions of the toggling hide and show buttons among the object's children into line
// with their targets. A single visible target is enough for caption state 0; state 1 needs all of
// them hidden.
void ButtonsSyncCaptions(ObjectRecord* object) {
    int n = 0;
    ObjectRecord* const* c = ObjChildren(object, &n);
    const std::vector<ObjectRecord*> children(c, c + n);
    for (ObjectRecord* b : children) {
        if (!IsButton(b)) continue;
        const ActionButton* d = ButtonDataOf(b);
        if (d->action > ButtonActionShow || !(d->setting & ButtonHideToggle)) continue;
        bool anyShown = false;
        for (ObjectRecord* p : ParentsOf(b))
            anyShown = anyShown || p->hidden == ObjShown;
        ButtonToggleCaption(b, anyShown ? 0 : 1);
    }
}

namespace {
// An automatic caption names the linked page, which a reader may meet only after the button:
// once every page is read it is made again.
void RefreshLinkCaptions(SketchRecord* page) {
    // The page being refreshed need not be the current one, so it is made current for the duration
    // of the loop.
    SketchCurrentScope scope(page);
    for (ObjectRecord* o = page->firstObject; o; o = o->next) {
        if (!IsButton(o) || ButtonDataOf(o)->action != ButtonActionLinkPage) continue;
        // Captions at user level or above are left as they are.
        if (o->label.level >= LabelLevelUser) continue;
        char caption[kLabelMaxText + 1];
        ButtonGetCaption(o, caption, int(sizeof caption), nullptr);
        LabelStore(o, caption, 1);
    }
}
} // namespace

void DocLinkButtonsResolve(DocumentRecord* document, SketchRecord* page, int mode) {
    // Files store page numbers, the running program page ids: mode 1 before writing, mode 0
    // after reading. A stored negative number is an id of older files, kept as it is.
    if (!document || !page) return;
    for (ObjectRecord* o = page->firstObject; o; o = o->next) {
        if (!IsButton(o) || ButtonDataOf(o)->action != ButtonActionLinkPage) continue;
        ActionButton* d = ButtonDataOf(o);
        if (mode == 1) {
            d->pageOrStep = LinkPageNumber(document, d->pageId);
            continue;
        }
        // Numbers without a page are carried over as ids: -5 becomes 65531 in 16 bits, and a
        // number past the last page is kept likewise.
        SketchRecord* target = d->pageOrStep >= 0 ? DocPageAt(document, d->pageOrStep) : nullptr;
        d->pageId = target ? target->pageId : uint16_t(d->pageOrStep);
    }
    if (mode == 0) RefreshLinkCaptions(page);
}

namespace {
// A link is broken if its page is gone, or if it names a button whose number is not found on that
// page. A secondSetting of 0 names no button, so the page alone is enough.
bool LinkBroken(DocumentRecord* document, const ObjectRecord* b) {
    const ActionButton* d = ButtonDataOf(b);
    SketchRecord* target = DocFindPageById(document, d->pageId, nullptr);
    if (!target) return true;
    if (d->secondSetting == 0) return false;
    for (ObjectRecord* o = target->firstObject; o; o = o->next)
        if (IsButton(o) && ButtonDataOf(o)->reserved == d->secondSetting) return false;
    return true;
}
} // namespace

// Counts the page's broken links. With select set it also reveals the hidden ones under an undo
// step and selects those that are visible; the count still includes any that stayed hidden.
int ButtonsBrokenLinks(DocumentRecord* document, SketchRecord* page, int select) {
    if (!document || !page) return 0;
    SketchCurrentScope scope(page);
    if (select) SelClear();
    std::vector<ObjectRecord*> broken, hidden;
    for (ObjectRecord* o = page->firstObject; o; o = o->next) {
        if (!IsButton(o) || ButtonDataOf(o)->action != ButtonActionLinkPage) continue;
        if (!LinkBroken(document, o)) continue;
        broken.push_back(o);
        if (o->hidden != ObjShown) hidden.push_back(o);
    }
    if (!select) return int(broken.size());
    if (!hidden.empty()) {
        UndoNameSpec name{kUndoNameShow, -1, 0, nullptr};
        if (UndoRecordObjects(&name, ChainOf(hidden), 1)) AlertShow(AlertNoMemory, 1);
    }
    for (ObjectRecord* o : broken)
        if (o->hidden == ObjShown) SelAdd(o);
    return int(broken.size());
}

// ---- start-up ---------------------------------------------------------------------------------

ObjectRecord* ButtonCreateFor(int action, const void* targets, int count, int withDialog,
                              int placed) {
    if (action == ButtonActionAnimate) {
        // The block of the specs is followed by the targets they belong to.
        const auto* specs = static_cast<const MotionSpec*>(targets);
        // With a count of 2 the block holds two specs and then two object pointers, so the
        // pointers begin right after the last spec. ButtonSpecsForSelection builds this same
        // layout.
        const auto* objects = reinterpret_cast<ObjectRecord* const*>(specs + count);
        return ButtonCreate(action, objects, count, specs, withDialog, placed);
    }
    return ButtonCreate(action, static_cast<ObjectRecord* const*>(targets), count, nullptr,
                        withDialog, placed);
}

// The caller owns the returned block. Null with a count of 0 means either no specs or no memory.
uint32_t* ButtonSpecsForSelection(int* count) {
    *count = 0;
    ObjectRecord** targets = nullptr;
    MotionSpec* specs = nullptr;
    const int n = MotionSpecsForSelection(SelToChain(), &targets, &specs);
    uint32_t* block = nullptr;
    if (n > 0) {
        const size_t bytes = sizeof(MotionSpec) * size_t(n) + sizeof(ObjectRecord*) * size_t(n);
        block = static_cast<uint32_t*>(MemAlloc(bytes, MemZero));
        if (block) {
            std::memcpy(block, specs, sizeof(MotionSpec) * size_t(n));
            std::memcpy(reinterpret_cast<uint8_t*>(block) + sizeof(MotionSpec) * size_t(n), targets,
                        sizeof(ObjectRecord*) * size_t(n));
            *count = n;
        }
    }
    // The two working arrays are released on every path, as their contents have been copied into
    // the block.
    MemFree(targets);
    MemFree(specs);
    return block;
}

int ButtonLinkKind(const ObjectRecord* b) {
    if (!IsButton(b)) return 0;
    const int a = ButtonDataOf(b)->action;
    return a == ButtonActionLinkPage ? 1 : a == ButtonActionLinkUrl ? 2 : 0;
}

// The meaning of setting and secondSetting depends on the action, so both are copied into each
// field that might stand for them. The reader must use just the fields of its action.
bool ButtonPropsGet(ObjectRecord* b, PropsButtonFields* f) {
    if (!IsButton(b)) return false;
    const ActionButton* d = ButtonDataOf(b);
    *f = PropsButtonFields{};
    f->action = d->action;
    f->options = uint16_t(d->setting);
    f->speed = d->setting;
    f->scrollMode = d->setting;
    f->delay = d->secondSetting;
    f->linkPageId = d->pageId;
    f->targetSerial = d->secondSetting;
    f->serial = d->reserved;
    f->running = d->runCount > 0;
    // The address is the button's own string, not a copy, and remains the button's property.
    f->address = d->url;
    // A move keeps its speed in setting, so its option bits live in secondSetting instead.
    if (d->action == ButtonActionMove) f->options = uint16_t(d->secondSetting);
    return true;
}

// Writes back only the fields that belong to the new action, which may differ from the old one.
void ButtonPropsSet(ObjectRecord* b, const PropsButtonFields* f) {
    if (!IsButton(b)) return;
    ActionButton* d = ButtonDataOf(b);
    // A different pointer passes into the button's ownership and the old string is freed. An
    // unchanged pointer must not be freed, since it is the string still in use.
    if (f->address != d->url) {
        MemFree(d->url);
        d->url = f->address;
    }
    d->reserved = f->serial;
    d->action = f->action;
    switch (f->action) {
    case ButtonActionHide:
    case ButtonActionShow:
        d->setting = int16_t(f->options);
        break;
    case ButtonActionMove:
        d->setting = f->speed;
        d->secondSetting = int16_t(f->options);
        break;
    case ButtonActionScroll:
        d->setting = f->scrollMode;
        break;
    case ButtonActionLinkPage:
        // The page id is stored in both pageId and setting, so the two have to be changed
        // together.
        d->pageId = f->linkPageId;
        d->setting = int16_t(f->linkPageId);
        d->secondSetting = int16_t(f->targetSerial);
        break;
    case ButtonActionPresent:
        d->setting = int16_t(f->options);
        d->secondSetting = f->delay;
        break;
    default:
        break;
    }
    ObjRelayoutText(b, 1);
}

// Gives the address of the params field, so the caller can replace the list as well as read it.
uint32_t* ButtonMotionList(ObjectRecord* b) { return IsButton(b) ? &b->params : nullptr; }

int ButtonActionKind(ObjectRecord* b, int* hideShow) {
    if (!IsButton(b)) return 0;
    // The toggle bit is read whatever the action, so the result is meaningful only for hide and
    // show buttons.
    if (hideShow) *hideShow = (ButtonDataOf(b)->setting & ButtonHideToggle) ? 1 : 0;
    return ButtonDataOf(b)->action;
}

// Fills the core's hook table so that core code can reach buttons through it. The hooks that take
// a button check its kind, directly or in the functions they call.
void ButtonsInstall() {
    CoreHooksTable.linkButtonsResolve = DocLinkButtonsResolve;
    CoreHooksTable.buttonId = [](const ObjectRecord* b) {
        return IsButton(b) ? ButtonDataOf(b)->reserved : 0;
    };
    CoreHooksTable.buttonRun = [](ObjectRecord* b) {
        if (const int code = ButtonRun(b)) AlertShow(code, 0);
    };
    CoreHooksTable.buttonCaption = [](ObjectRecord* b, char* buffer, int size) {
        return ButtonGetCaption(b, buffer, size, nullptr);
    };
    CoreHooksTable.buttonAction = ButtonActionKind;
}
