/*
 * Turns pointer moves and clicks into sketch objects, for the built-in point, circle and line
 * tools and for custom tools whose script adds further steps. ToolActivate starts an application,
 * ToolTrackMove previews what the pointer would make, ToolTrackClick settles that choice, and
 * ToolArmNextGiven sets up the next wanted object until none is left. The match table and its
 * chain, both reached through ToolState, hold what has been made so far in building order. A
 * preview consists of real but provisional objects, so a step can be taken back with its labels
 * and random seed. ToolFinish must end an application: it writes the undo record and frees the
 * table.
 */
#include "engine/interaction/tools/tool_engine.h"

#include "engine/core/alert.h"
#include "engine/core/command_groups.h"
#include "engine/core/core_hooks.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/path_ops.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/interaction/caption_edit.h"
#include "engine/interaction/commands/graph_commands.h"
#include "engine/interaction/commands/selection_census.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/script_view.h"
#include "engine/interaction/tools/custom_tools.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/objects/point.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// One application runs at a time, and a non-null table is the sign that it does. ToolMatchAt,
// ToolCancel and the tracking functions test for that.
ToolEngineState ToolState;

// Indexed by tool kind: the type made and the number of table entries needed, clicked points
// included. A segment has 3, the segment and its two points, so ToolStartBuiltin asks for 3 - 1 =
// 2 extra entries.
const ToolBuiltinRow ToolBuiltinTable[9] = {
    {0, 0},          {0, 0},           {0, 0},       {0, 0},        {TypePoint, 1},
    {TypeCircle, 3}, {TypeSegment, 3}, {TypeRay, 3}, {TypeLine, 3},
};

// Indexed by the result of ToolClassOf, so the row order must agree with the toolClass values of
// the type table. Each row gives the clicks needed and the production that joins the clicked
// points.
const ToolConstructRow ToolConstructTable[4] = {
    {2, ProdSegment},
    {2, ProdRay},
    {2, ProdLine},
    {2, ProdCircleByPoint},
};

namespace {
constexpr int kToolHintList = 15;
constexpr int kUndoConstruct = 1;
constexpr int kUndoShow = 10;
constexpr int kCmdGroupTools = 10;

// Label counters as they stood before the current provisional objects were made. Restoring them
// keeps a preview that is thrown away from using up letters.
LabelCounter gSavedCounters[kLabelClassCount];

// Relies on the kinds from ToolPoint to ToolLine being consecutive. They must also stay below 9,
// because they index ToolBuiltinTable.
bool IsBuiltin(int kind) { return kind >= ToolPoint && kind <= ToolLine; }
bool IsPointType(int type) { return TypeIsA(type, TypePoint); }
// A type outside the table counts as TypeNoTool. ToolArmNextGiven then lets the user only pick an
// existing object, unless the type is a point.
int ToolClassOf(int type) {
    return type > 0 && type < TypeCount ? TypeTable[type].toolClass : TypeNoTool;
}
// Makes no check: the table must exist and i must be below its capacity. The chain end mark is not
// a valid index, so loops test for it first.
ToolMatch& Entry(int i) { return ToolState.table->entries[i]; }

void SaveCounters() {
    std::memcpy(gSavedCounters, CurrentSketch->labelCounters, sizeof gSavedCounters);
}
void RestoreCounters() {
    std::memcpy(CurrentSketch->labelCounters, gSavedCounters, sizeof gSavedCounters);
}

// Entries come in three runs: givens first, then script steps up to objects, then extras for
// clicked points. With 2 givens, 5 objects and 4 extras these are 0-1, 2-4 and 5-8. If either
// allocation fails, nothing stays allocated and the result is null.
ToolMatchTable* TableCreate(int givens, int objects, int extras) {
    auto* table = static_cast<ToolMatchTable*>(MemAlloc(sizeof(ToolMatchTable), MemZero));
    if (!table) return nullptr;
    table->givens = givens;
    table->objects = objects;
    table->capacity = objects + extras;
    table->entries = static_cast<ToolMatch*>(
        MemAlloc(sizeof(ToolMatch) * static_cast<size_t>(table->capacity), MemZero));
    if (!table->entries) {
        MemFree(table);
        return nullptr;
    }
    // Zeroed memory would leave next at 0, which is the index of a real entry, so each entry is
    // marked as not chained.
    for (int i = 0; i < table->capacity; ++i)
        table->entries[i] = {nullptr, 0, kToolNotChained};
    return table;
}

// Frees the table and its lists but not the matched objects, which belong to the sketch. Calling
// it without a table does nothing.
void TableFree() {
    ToolMatchTable* table = ToolState.table;
    if (!table) return;
    PtrListFree(&table->derivatives);
    MemFree(table->entries);
    MemFree(table);
    ToolState.table = nullptr;
}

// Links entry e into the chain just before entry before.
void ChainInsertBefore(int e, int before) {
    // Walking the links themselves lets the head be changed like any other link, so an empty chain
    // needs no special case. If before is the end mark or is not found, e goes last. For a
    // segment, the clicked points 1 and 2 inserted before 0 turn the chain 0 into 1, 0 and then 1,
    // 2, 0.
    uint16_t* link = &ToolState.chainHead;
    while (*link != kToolChainEnd && *link != before)
        link = &Entry(*link).next;
    Entry(e).next = *link;
    *link = static_cast<uint16_t>(e);
}

void Highlight(ObjectRecord* object, bool on) {
    if (!object) return;
    if (on)
        object->highlight |= 1;
    else {
        object->highlight &= ~1;
        ObjRelayer(object);
    }
    ObjInvalidate(object);
}

// The old objects lose their highlight before the new ones get it, so an object that is in both
// pairs ends up highlighted. An unchanged call returns early and repaints nothing.
void ToolSetAction(int action, ObjectRecord* first, ObjectRecord* second) {
    if (action == ToolState.action && first == ToolState.hovered && second == ToolState.hovered2)
        return;
    Highlight(ToolState.hovered, false);
    Highlight(ToolState.hovered2, false);
    ToolState.action = action;
    ToolState.hovered = first;
    ToolState.hovered2 = second;
    Highlight(first, true);
    Highlight(second, true);
}

// Also resets the action and both hovered objects, so callers that still need them must copy them
// first.
void ClearHighlight() { ToolSetAction(ToolActionNothing, nullptr, nullptr); }

// Builds the text when the prompt asks for it, from the hint fields that ToolSetHint stored. The
// result stays null when there is no hint or no memory.
void ToolPromptText(char** text, PromptSource*) {
    *text = nullptr;
    int code = ToolState.hintCode;
    if (code == kToolHintNone) return;
    char templ[256];
    PortLoadListString(kToolHintList, code, templ);
    TextMessageArg args[2];
    args[0].kind = TextArgTypeName;
    args[0].value1 = ToolState.hintType;
    args[0].value2 = 0;
    // A custom tool's given: its ordinal within its group and its description.
    char description[128] = "", ordinal[16] = "";
    SketchRecord* tool = ToolState.table ? ToolState.table->toolSketch : nullptr;
    if (code == 0 && tool) {
        // The ordinal starts again wherever the assumed mark changes between neighbouring givens:
        // the marks no, no, yes, yes number them 1, 2, 1, 2.
        for (int k = 0, inGroup = 0; k < tool->toolPairCount; ++k) {
            ObjectRecord* g = tool->toolPairs[k].object;
            if (k > 0 && ToolIsAssumed(g) != ToolIsAssumed(tool->toolPairs[k - 1].object))
                inGroup = 0;
            ++inGroup;
            if (g->toolGiven != ToolState.currentEntry) continue;
            // The given belongs to the tool sketch, so its name is read with that sketch made
            // current for the duration of the block.
            SketchCurrentScope scope(tool);
            ObjNameWithLabelRead(g, 0, description, sizeof description, true);
            std::snprintf(ordinal, sizeof ordinal, "%d", inGroup);
        }
        args[0] = TextMessageArg{};
        args[0].text = description;
        args[1].text = ordinal;
    }
    char* out = static_cast<char*>(MemAlloc(256, 0));
    if (!out) return;
    TextFormatMessage(templ, out, args, 2, 256);
    *text = out;
}

// Code 0 describes a custom tool's given, so the other tools get code 1 instead. The change comes
// before the comparison so that a repeated hint is still recognised as the same.
void ToolSetHint(int type, int code, ObjectRecord* object) {
    if (code == 0 && ToolState.kind != ToolCustomInUse && ToolState.kind != ToolCustomButton)
        code = 1;
    if (type == ToolState.hintType && code == ToolState.hintCode && object == ToolState.hintObject)
        return;
    ToolState.hintType = type;
    ToolState.hintCode = code;
    ToolState.hintObject = object;
    // Only a prompt posted from here is cleared; one put up by other code is left alone.
    if (code == kToolHintNone) {
        if (PromptCurrent() == &ToolState.prompt) PromptClear(0);
        return;
    }
    ToolState.prompt.callback = ToolPromptText;
    ++ToolState.prompt.key;
    PromptSet(&ToolState.prompt, 0);
}

// The x and y values count only for an independent point. Any other production takes its position
// from its parents through ObjUpdate.
ObjectRecord* ToolCreatePoint(int production, PtrList parents, PtrList params, double x, double y,
                              int16_t* code) {
    *code = ObjResultNew;
    ObjectRecord* point = ObjCreate(production, nullptr, parents, params, 1, 0, code);
    if (!point) return nullptr;
    if (production == ProdIndependent)
        PointSetPosition(point, x, y, 1, nullptr, 0);
    else
        ObjUpdate(point, nullptr, 1);
    return point;
}

// Makes the point that follows the pointer. An x of -32768 in last means that no position is
// known; the point is then made at 0, 0 and marked as not existing until a move places it.
ObjectRecord* NewFloatingPoint() {
    int16_t code = 0;
    ShortPoint p = ToolState.last;
    bool inView = p.x != -32768;
    ObjectRecord* point =
        ToolCreatePoint(ProdIndependent, 0, 0, inView ? p.x : 0, inView ? p.y : 0, &code);
    if (!point) return nullptr;
    if (!inView) point->exists = 0;
    point->provisional = 1;
    return point;
}

// Joins the bounds of the existing objects from the given entry to the end of the chain. Earlier
// entries do not move with the pointer and are left out.
ShortRect ChainBounds(int from) {
    ShortRect rect = kShortRectEmpty;
    bool on = false;
    for (uint16_t e = ToolState.chainHead; e != kToolChainEnd; e = Entry(e).next) {
        if (e == from) on = true;
        if (on && Entry(e).object && Entry(e).object->exists)
            ShortRectUnion(Entry(e).object->bounds, rect);
    }
    return rect;
}

// Brings the preview up to date after the current entry has changed. The chain lists objects after
// those they are built on, so one pass forward from the current entry updates parents before their
// dependants.
void ToolRecomputeMatches(bool nonExistent) {
    ShortRect old = ToolState.preview;
    ObjectRecord* current = Entry(ToolState.currentEntry).object;
    if (current) {
        if (nonExistent)
            current->exists = 0;
        else
            ObjUpdate(current, nullptr, 1);
    }
    bool after = false;
    for (uint16_t e = ToolState.chainHead; e != kToolChainEnd; e = Entry(e).next) {
        // Only script steps after the current entry are updated. Later givens and clicked points
        // do not depend on it.
        if (after && e >= ToolState.table->givens && e < ToolState.table->objects &&
            Entry(e).object) {
            ObjectRecord* step = Entry(e).object;
            // The flag holds for one pass: a point on a path is placed on its path again before it
            // is updated.
            if (ToolState.reproject && step->production == ProdPointOnPath)
                PathOpPlacePoint(ObjParent(step, 0), step);
            ObjUpdate(step, nullptr, 1);
        }
        if (e == ToolState.currentEntry) after = true;
    }
    ToolState.reproject = false;
    ToolState.preview = ChainBounds(ToolState.currentEntry);
    // Both the old and the new area are repainted, since the preview may have left the old one.
    if (!ShortRectIsEmpty(old)) SketchInvalidateRect(&old);
    if (!ShortRectIsEmpty(ToolState.preview)) SketchInvalidateRect(&ToolState.preview);
}

// Puts an object in an entry and, when the entry is not chained yet, at the chain's end. A
// custom tool's steps that the entry completes are built at once (provisionally while the
// pointer only hovers).
int ToolMatchPlace(int e, ObjectRecord* object, uint16_t flags, bool provisional = false) {
    // An entry that is already chained keeps its place when its object is replaced, so the
    // building order survives repeated hovering. Built-in tools have no tool sketch and so no
    // steps to place.
    Entry(e).object = object;
    Entry(e).flags = flags;
    if (Entry(e).next == kToolNotChained) ChainInsertBefore(e, kToolChainEnd);
    if (!ToolState.table->toolSketch) return StatusOk;
    return ToolPlaceSteps(ToolState.table, e, provisional);
}

// Takes back the current given and the script steps after it. Entries stay chained but become
// empty, ready to be filled again. Other givens and clicked points are untouched.
void ToolRollbackStep() {
    bool on = false;
    std::vector<ObjectRecord*> made;
    for (uint16_t e = ToolState.chainHead; e != kToolChainEnd; e = Entry(e).next) {
        if (e == ToolState.currentEntry) on = true;
        if (!on || (e != ToolState.currentEntry && e < ToolState.table->givens)) continue;
        if (e >= ToolState.table->objects) continue;
        ObjectRecord* o = Entry(e).object;
        if (!o) continue;
        o->provisional = 0;
        // Objects made by this step are collected for destruction. Those that were in the sketch
        // before are kept, and are hidden again only if the step had shown them.
        if (!(Entry(e).flags & ToolMatchExisting)) {
            // The floating point may itself be the entry's object. Forgetting it here keeps
            // DestroyFloating from destroying it a second time.
            if (o == ToolState.floating) ToolState.floating = nullptr;
            made.push_back(o);
        } else if (Entry(e).flags & ToolMatchShown) {
            ObjSetHidden(o, ObjHiddenByUser, 0);
        }
        Entry(e).object = nullptr;
        Entry(e).flags = 0;
    }
    // A step goes before the objects it was built on: destroying it unlinks it from their
    // child lists, which must still be there.
    while (!made.empty()) {
        // Searches back from the newest for an object with no child among those still waiting.
        // With a point and a circle built on it, the circle goes first and the point in the next
        // round.
        size_t pick = made.size() - 1;
        for (size_t k = made.size(); k-- > 0;) {
            int n = 0;
            ObjectRecord* const* kids = ObjChildren(made[k], &n);
            bool madeChild = false;
            for (int i = 0; i < n && !madeChild; ++i)
                madeChild = std::find(made.begin(), made.end(), kids[i]) != made.end();
            if (!madeChild) {
                pick = k;
                break;
            }
        }
        ObjectRecord* o = made[pick];
        made.erase(made.begin() + std::ptrdiff_t(pick));
        ObjInvalidate(o);
        ObjDestroy(o, 1, 1);
    }
    // With the seed and the counters put back, rebuilding the same step draws the same random
    // numbers and the same letters as the preview did.
    RandomSetSeed(ToolState.savedSeed);
    RestoreCounters();
}

void DestroyFloating() {
    if (!ToolState.floating) return;
    ObjInvalidate(ToolState.floating);
    ObjDestroy(ToolState.floating, 1, 1);
    ToolState.floating = nullptr;
}

// Marks the objects from this entry onward as settled. They are the same objects that formed the
// preview; nothing is made again.
void ClearProvisionalFrom(int from) {
    bool on = false;
    for (uint16_t e = ToolState.chainHead; e != kToolChainEnd; e = Entry(e).next) {
        if (e == from) on = true;
        if (on && Entry(e).object) Entry(e).object->provisional = 0;
    }
}

// A built-in tool selects the object it made but not the clicked points. A custom tool selects the
// steps that exist, are visible and may be selected with the arrow, never its givens. The table
// must still be there.
void ToolSelectResults() {
    if (ToolState.kind != ToolCustomInUse) {
        if (Entry(0).object) SelAdd(Entry(0).object);
        return;
    }
    for (int e = ToolState.table->givens; e < ToolState.table->objects; ++e) {
        ObjectRecord* o = Entry(e).object;
        if (o && o->exists && o->hidden == ObjShown && o->arrowSelectable) SelAdd(o);
    }
}

// A floating point takes the label of the given it stands for.
void ToolLabelFromGiven(ObjectRecord* point, ObjectRecord* given) {
    int n = 0;
    const char* text = LabelText(given, &n);
    // Only a name the user gave is carried over; automatic letters stay the target's own.
    if (n > 0 && given->label.level >= LabelLevelUser) {
        std::string copy(text, size_t(n));
        LabelDerive(point, LabelLevelUser, copy.c_str(), 0, 0);
        // A name that starts with a full stop is carried over but not displayed.
        if (copy[0] != '.' && KindOwnLabel(point, point->kind)) point->label.shown = 1;
    }
    // Whether or not a name was carried over, the counters return to the values ToolArmNextGiven
    // saved just before the point was made.
    RestoreCounters();
}

// Finds the next given without an object and prepares the kind of tracking its type needs. It
// returns kToolAllGiven when none is left, which callers treat as success rather than as an error.
int ToolArmNextGiven() {
    ToolSetHint(0, kToolHintNone, nullptr);
    int previousTracking = ToolState.tracking;
    ObjectRecord* given = nullptr;
    if (ToolState.table->toolSketch) {
        SketchRecord* tool = ToolState.table->toolSketch;
        for (int k = 0; k < tool->toolPairCount && !given; ++k) {
            int e = tool->toolPairs[k].object->toolGiven;
            if (e >= 0 && e < ToolState.table->givens && !Entry(e).object) {
                given = tool->toolPairs[k].object;
                ToolState.currentEntry = e;
                ToolState.requiredType = tool->toolPairs[k].type;
                // The second argument tells whether this given can be made by clicking, as a point
                // or a type with a tool class can, or must be picked.
                ScriptSelectGiven(k, IsPointType(ToolState.requiredType) ||
                                         ToolClassOf(ToolState.requiredType) != TypeNoTool);
            }
        }
        if (!given) {
            ToolState.floating = nullptr;
            return kToolAllGiven;
        }
    } else {
        // A built-in tool has a single given, so a required type that is already set means it has
        // been supplied. ToolStartBuiltin and ToolFinish reset it to 0.
        if (ToolState.requiredType != 0) {
            ToolState.floating = nullptr;
            return kToolAllGiven;
        }
        ToolState.requiredType = ToolBuiltinTable[ToolState.kind].typeMade;
        ToolState.currentEntry = 0;
    }
    // The state must be saved before the floating point is made, because ToolRollbackStep returns
    // to exactly this moment.
    SaveCounters();
    ToolState.savedSeed = RandomGetSeed();
    ToolState.preview = kShortRectEmpty;
    ToolState.constraintArmed = false;
    if (IsPointType(ToolState.requiredType)) {
        // An angle can be constrained only from an earlier anchor, so it is allowed only when the
        // previous given was also tracked as a point and the first click is past.
        if (!ToolState.firstPressPending)
            ToolState.constraintArmed = previousTracking == ToolTrackPoint;
        ToolState.tracking = ToolTrackPoint;
        ToolState.floating = NewFloatingPoint();
        if (!ToolState.floating) return StatusNoMemory;
        if (given) ToolLabelFromGiven(ToolState.floating, given);
        // For a point given the floating point goes into the table at once, so the steps that
        // depend on it can be previewed while it moves.
        int st = ToolMatchPlace(ToolState.currentEntry, ToolState.floating, 0, true);
        if (st) return st;
        ToolRecomputeMatches(ToolState.last.x == -32768);
    } else if (ToolClassOf(ToolState.requiredType) == TypeNoTool) {
        ToolState.tracking = ToolTrackPick;
    } else {
        // Here the floating point stays out of the table, because it stands for a click and not
        // for the given. ToolRollbackStep does not reach it, so DestroyFloating has to remove it.
        ToolState.tracking = ToolTrackFirstClick;
        ToolState.floating = NewFloatingPoint();
        if (!ToolState.floating) return StatusNoMemory;
        ToolState.floating->exists = 0;
    }
    return StatusOk;
}

} // namespace

// The table, the chain and the target sketch must be set beforehand. If every given is already
// matched, the application finishes here as a success without a click; any other non-zero status
// cancels it.
int ToolStart() {
    ToolState.action = ToolActionNothing;
    ToolState.last = {-32768, -32768};
    ToolState.firstPressPending = true;
    ToolState.reproject = false;
    ToolState.extrasUsed = 0;
    ToolState.tracking = ToolTrackPoint;
    MouseSetState(MouseToolApplying);
    int status = ToolArmNextGiven();
    if (status) ToolFinish(status != kToolAllGiven, true, true);
    return status;
}

namespace {

// Sets up a table with one given at entry 0 and room behind it for the clicked points. Both memory
// failures return before the mode changes, so there is nothing to undo.
int ToolStartBuiltin() {
    const ToolBuiltinRow& row = ToolBuiltinTable[ToolState.kind];
    if (MemWarnIfLow()) return StatusNoMemory;
    ToolState.table = TableCreate(1, 1, row.objects - 1);
    if (!ToolState.table) return StatusNoMemory;
    // The given is chained from the start so that each clicked point can be inserted before it.
    Entry(0).next = kToolChainEnd;
    InteractionSetMode(ModeToolApplication, true);
    ToolState.chainHead = 0;
    ToolState.requiredType = 0;
    ToolState.sketch = CurrentSketch;
    return ToolStart();
}

// The point a click of a given built by clicks or of a point given makes; flags as created.
ObjectRecord* ClickedPoint(uint16_t* flags, GeomPoint at) {
    *flags = 0;
    // The existing flag keeps a later rollback or cancellation from destroying a point that the
    // user already had.
    if (ToolState.action == ToolActionUse) {
        *flags = ToolMatchExisting;
        return ToolState.hovered;
    }
    // The floating point itself becomes the clicked point, so the caller must not destroy it
    // afterwards.
    if (ToolState.action == ToolActionFree) return ToolState.floating;
    int16_t code = 0;
    PtrList parents = 0;
    PtrList params = 0;
    ObjectRecord* point = nullptr;
    if (ToolState.action == ToolActionOnPath) {
        if (PtrListNew(1, 1, &parents) != 1) return nullptr;
        PtrListItems(parents)[0] = ToolState.hovered;
        point = ObjCreate(ProdPointOnPath, nullptr, parents, 0, 1, 0, &code);
        if (point) {
            // The parameter comes from the last pointer move and fixes where on the path the point
            // sits.
            double t = ToolState.pathParameter;
            PointSetPosition(point, at.x, at.y, 1, &t, 0);
            ObjUpdate(point, nullptr, 1);
        }
    } else {
        if (PtrListNew(2, 2, &parents) != 1) return nullptr;
        PtrListItems(parents)[0] = ToolState.hovered;
        PtrListItems(parents)[1] = ToolState.hovered2;
        point = ObjCreate(ToolState.intersectionProduction, nullptr, parents, params, 1, 0, &code);
        if (point) ObjUpdate(point, nullptr, 1);
    }
    if (!point) return nullptr;
    // Creation can hand back an object that was already there. It is flagged as existing, and also
    // as shown if it had to be made visible, so that a rollback hides it again.
    if (code != ObjResultNew) *flags = ToolMatchExisting;
    if (code & ObjResultShownBit) *flags |= ToolMatchShown;
    if (code == ObjResultNew) LabelAutoShow(point);
    return point;
}

ShortPoint Rounded(const ObjectRecord* point) {
    GeomPoint p = PointPosition(point);
    return {GeomPixel(p.x), GeomPixel(p.y)};
}

// Handles one click of a given built from several points. For a segment, the first click stores
// point 1 and previews the segment to a new floating point; the second removes that preview,
// stores point 2 and builds the final segment.
int ToolBuildStep() {
    --ToolState.clicksLeft;
    bool last = ToolState.clicksLeft == 0;
    const ToolConstructRow& row = ToolConstructTable[ToolClassOf(ToolState.requiredType)];
    bool floatingClicked = ToolState.action == ToolActionFree;
    // The floating point keeps the label it took when it becomes the clicked point.
    LabelCounter pointCounter = CurrentSketch->labelCounters[KindPoint];
    // The position is read now because the floating point may be gone by the time the clicked
    // point is made.
    GeomPoint at = ToolState.floating ? PointPosition(ToolState.floating) : GeomPoint{};
    // The last click removes the preview built on the floating point, which has to go before the
    // point itself can. On an earlier click there is none yet, so only the counters are put back.
    if (last)
        ToolRollbackStep();
    else
        RestoreCounters();
    if (floatingClicked) CurrentSketch->labelCounters[KindPoint] = pointCounter;
    uint16_t flags = 0;
    ObjectRecord* clicked = ClickedPoint(&flags, at);
    if (!floatingClicked) DestroyFloating();
    ToolState.floating = nullptr;
    if (!clicked) return StatusNoMemory;
    if (floatingClicked) {
        // A free point is kept invisible until it is clicked. Setting it to its own position as an
        // existing point makes it appear.
        GeomPoint p = PointPosition(clicked);
        PointSetPosition(clicked, p.x, p.y, 1, nullptr, 0);
    }
    // Clicked points are stored after the script objects. For a built-in tool with objects = 1,
    // the first click uses entry 1 and the second uses entry 2.
    int e = ToolState.table->objects + ToolState.extrasUsed++;
    Entry(e).object = clicked;
    Entry(e).flags = flags;
    ChainInsertBefore(e, ToolState.currentEntry);
    clicked->provisional = 0;
    ToolState.anchor = Rounded(clicked);
    // The clicked point is settled, so its label must survive a rollback of the preview that
    // follows.
    SaveCounters();
    ClearHighlight();
    // Until the pointer has moved far enough, ToolTrackClick ignores further clicks, so a double
    // click does not supply two points at the same spot.
    ToolState.action = ToolActionUndecided;
    if (!last) {
        ToolState.floating = NewFloatingPoint();
        if (!ToolState.floating) return StatusNoMemory;
        // A preview needs all points but one to be fixed, so it starts only when a single click is
        // left.
        if (ToolState.clicksLeft != 1) return StatusOk;
    }
    // Rebuild the given from the clicked points, with the floating point while one is left.
    int clickedCount = ToolState.extrasUsed - ToolState.firstExtra;
    int count = clickedCount + (last ? 0 : 1);
    PtrList parents = 0;
    if (PtrListNew(count, count, &parents) != 1) return StatusNoMemory;
    for (int i = 0; i < clickedCount; ++i)
        PtrListItems(parents)[i] =
            Entry(ToolState.table->objects + ToolState.firstExtra + i).object;
    if (!last) PtrListItems(parents)[clickedCount] = ToolState.floating;
    // Guards against, for example, the same point being clicked for both ends. The parent list has
    // not been handed to ObjCreate yet and is freed here; AfterClick then cancels the application.
    if (!ProductionParentsDistinct(
            row.production, reinterpret_cast<ObjectRecord* const*>(PtrListItems(parents)), count)) {
        PtrListFree(&parents);
        return kToolNotDistinct;
    }
    int16_t code = 0;
    ObjectRecord* made = ObjCreate(row.production, nullptr, parents, 0, 1, 0, &code);
    if (!made) return StatusNoMemory;
    uint16_t madeFlags = 0;
    if (code != ObjResultNew) madeFlags = ToolMatchExisting;
    if (code & ObjResultShownBit) madeFlags |= ToolMatchShown;
    if (int st = ToolMatchPlace(ToolState.currentEntry, made, madeFlags, !last)) return st;
    // The object stays provisional during the update that follows, even after the last click; the
    // lines below settle it.
    if (code == ObjResultNew) made->provisional = 1;
    ToolRecomputeMatches(false);
    if (!last) return StatusOk;
    ClearProvisionalFrom(ToolState.currentEntry);
    int status = ToolArmNextGiven();
    ToolState.action = ToolActionUndecided;
    return status;
}

// Settles the application's objects and writes one undo record for those created and those made
// visible. After a cancellation, objects from givens already completed may remain, and they are
// recorded as well.
void ToolCommitUndo(bool cancelled) {
    ToolMatchTable* table = ToolState.table;
    if (!table) return;
    if (cancelled) {
        // The rollback comes first because previewed objects may depend on the floating point. A
        // given that is picked has no floating point.
        ToolRollbackStep();
        if (ToolState.tracking != ToolTrackPick) DestroyFloating();
    }
    ToolState.floating = nullptr;
    uint32_t stamp = ObjNewStamp();
    std::vector<ObjectRecord*> created, shown;
    for (uint16_t e = ToolState.chainHead; e != kToolChainEnd; e = Entry(e).next) {
        ObjectRecord* o = Entry(e).object;
        if (!o) continue;
        bool existing = Entry(e).flags & ToolMatchExisting;
        bool scripted = e < table->objects;
        int children = 0;
        ObjChildren(o, &children);
        // A cancelled application drops a clicked point on which nothing depends. After one click
        // of a segment, the rollback removes the previewed segment, the point has no children
        // left, and it goes too.
        bool keep = !cancelled || existing || scripted || children > 0;
        if (!keep) {
            // The same point clicked twice sits in two entries: forget it in all of them.
            for (int i = 0; i < table->capacity; ++i)
                if (Entry(i).object == o) Entry(i).object = nullptr;
            ObjInvalidate(o);
            ObjDestroy(o, 1, 1);
            continue;
        }
        o->provisional = 0;
        if (existing) {
            if (Entry(e).flags & ToolMatchShown) shown.push_back(o);
        } else if (ObjStampOnce(o, stamp)) {
            created.push_back(o);
        }
    }
    const int createdCount = int(created.size()), shownCount = int(shown.size());
    // An application that changed nothing leaves no undo record.
    if (createdCount == 0 && shownCount == 0) return;
    // A custom tool (kind 13) has no row of its own: its record carries the tool's name.
    const bool builtin = ToolState.kind >= 0 && ToolState.kind < 9;
    // The name code is computed as twice the type less 2, so type 1 gives 0. The value -2 stands
    // for no type, and the tool's name is used as text instead.
    UndoNameSpec name{
        static_cast<int16_t>(createdCount ? kUndoConstruct : kUndoShow),
        static_cast<int16_t>(builtin ? ToolBuiltinTable[ToolState.kind].typeMade * 2 - 2 : -2), 0,
        nullptr};
    char toolName[256] = "";
    if (table->toolSketch) {
        name.typeNameCode = -2;
        if (table->toolSketch->name)
            std::snprintf(toolName, sizeof toolName, "%s", table->toolSketch->name);
        else
            PortLoadListString(3, 1, toolName);
        name.text = toolName;
    }
    // Each non-empty list is one item. With 3 objects created and 1 shown, the record has 2 items
    // and room for 4 objects.
    int items = (createdCount ? 1 : 0) + (shownCount ? 1 : 0);
    uint32_t bytes = static_cast<uint32_t>(createdCount + shownCount) * kUndoObjectBytes;
    uint8_t* cursor = nullptr;
    UndoRecord* record = UndoBeginRecord(name, items, bytes, &cursor);
    if (!record) return;
    if (createdCount) UndoPutObjectArray(&cursor, createdCount, created.data(), UndoItemCreated);
    if (shownCount) UndoPutObjectArray(&cursor, shownCount, shown.data(), UndoItemShown);
    UndoCommitRecord(record, 0);
}

// Ends an application after a click's status.
void AfterClick(int status) {
    if (status == StatusOk) return;
    if (status == kToolAllGiven) {
        // The results are read from the table, so they must be selected before ToolFinish frees
        // it.
        ToolSelectResults();
        ToolFinish(false, true, false);
    } else if (status == kToolNotDistinct) {
        ToolState.cancelled = true;
        ToolFinish(true, true, false);
    } else {
        ToolState.cancelled = true;
        ToolFinish(true, true, true);
        // An object the click had to make could not be made (memory, or a parent that holds
        // all the dependants it can): the application is taken back and the user told.
        if (status == StatusNoMemory) AlertShow(AlertNoMemory, 0);
    }
    MouseSetState(MouseIdle);
}

// Reports the object under the pointer. Labels and axis ticks count as nothing hit, though
// hitClass still tells what was found.
void PointerMoved(ShortPoint p, bool outOfView, ObjectRecord** hovered, uint8_t* hitClass) {
    *hovered = nullptr;
    *hitClass = 0;
    if (outOfView) return;
    ObjectRecord* hit = PointerHitTest(p, nullptr, false, hitClass);
    if (hit && (*hitClass & (HitLabel | HitAxisTick))) hit = nullptr;
    *hovered = hit;
}
} // namespace

int ToolCurrentKind() { return ToolState.kind; }

bool ToolSelectKind(int kind) {
    // The running application is cancelled while kind still names its tool, because ToolFinish and
    // the undo name read it.
    if (InteractionState() & ModeToolApplication) ToolFinish(true, true, false);
    if (InteractionState() & ModeTextEditing) ModeEnd(ModeTextEditing);
    ToolState.kind = kind;
    ToolState.customTool = nullptr;
    CmdGroupInvalidate(kCmdGroupTools);
    if (kind >= ToolTranslateArrow && kind <= ToolDilateArrow) {
        SelPromptPost();
        ToolState.hintGroup = 0;
    } else if (IsBuiltin(kind) || kind == ToolCustomButton) {
        PromptClear(0);
        ToolState.hintGroup = 9;
    } else if (kind == ToolText) {
        PromptClear(0);
        ToolState.hintGroup = 10;
    }
    // Only the built-in tools start at once. The other kinds are merely remembered here.
    if (IsBuiltin(kind)) return ToolActivate();
    return true;
}

bool ToolSelectCustom(SketchRecord* toolSketch) {
    PromptClear(0);
    CmdGroupInvalidate(kCmdGroupTools);
    if (InteractionState() & ModeTextEditing) ModeEnd(ModeTextEditing);
    // As in ToolSelectKind, the old application has to end before kind and customTool are
    // replaced.
    if (InteractionState() & ModeToolApplication) ToolFinish(true, true, false);
    ToolState.kind = ToolCustomInUse;
    ToolState.customTool = toolSketch;
    ToolState.hintGroup = 9;
    return ToolActivate();
}

// Starts the selected tool in the front sketch. True means that it is running, or that there is no
// suitable sketch to start it in; the tool stays selected in both cases.
bool ToolActivate() {
    if (InteractionState() & ModeToolApplication) ToolFinish(true, true, false);
    if (CurrentSketch != FrontSketch || !CurrentSketch) return true;
    int status = kToolUnavailable;
    if (ToolState.kind == ToolCustomInUse)
        status = ToolApplyCustom(ToolState.customTool);
    else if (IsBuiltin(ToolState.kind))
        status = ToolStartBuiltin();
    else
        return false; // the custom-tools button has no script to start
    if (status == StatusOk) return true;
    // If all givens were matched without a click, the work is done and the tool stays selected.
    // Other failures return to the default tool.
    if (status != kToolAllGiven) ToolboxChooseDefault();
    return false;
}

int ToolArrowMode() {
    if (ToolState.kind == ToolRotateArrow) return 1;
    if (ToolState.kind == ToolDilateArrow) return 2;
    return 0;
}

// Turns the direction from the anchor to the nearest of 0, 15, 30 or 45 degrees from the main
// axis, which over all quadrants gives steps of 15 degrees. The longer coordinate is kept and the
// shorter recomputed. From 0, 0 the point 100, 30 has ratio 30, so the result is 100, 27.
void ToolConstrainAngle(ShortPoint anchor, int* x, int* y) {
    int dx = *x - anchor.x, dy = *y - anchor.y;
    // A zero would break the division below. Taking 1 instead has no visible effect on a longer
    // line: with dx 0 and dy 50 the ratio is 2, which gives offset 0.
    if (dx == 0) dx = 1;
    if (dy == 0) dy = 1;
    bool xMajor = std::abs(dx) > std::abs(dy);
    int major = xMajor ? dx : dy;
    int minor = xMajor ? dy : dx;
    // The ratio is a percentage of the longer side, compared with limits roughly halfway between
    // the angles. The factors 268 and 577 are the tangents of 15 and 30 degrees in thousandths,
    // and the added 500 rounds.
    int r = std::abs(100 * minor / major);
    int m = std::abs(major);
    int result;
    if (r <= 13)
        result = 0;
    else if (r >= 78)
        result = m;
    else if (r <= 41)
        result = (m * 268 + 500) / 1000;
    else
        result = (m * 577 + 500) / 1000;
    if (minor < 0) result = -result;
    if (xMajor) {
        *x = anchor.x + major;
        *y = anchor.y + result;
    } else {
        *x = anchor.x + result;
        *y = anchor.y + major;
    }
}

// Decides what a click here would do and shows it: it stores the action, moves the floating point,
// updates the preview and sets the hint. ToolTrackClick relies on the stored action and does not
// test the position again.
void ToolTrackMove(ShortPoint position, bool constrain) {
    // Reports for another sketch never touch the objects of this application.
    if (!ToolState.table || CurrentSketch != ToolState.sketch) return;
    int hintType = ToolState.requiredType, hintCode = kToolHintNone;
    ObjectRecord* hintObject = nullptr;
    ToolState.hintGroup = 9;
    bool outOfView = position.x == -32768;
    // After a click, small movements are ignored until the pointer leaves the slop distance on one
    // axis. Then the next action is chosen.
    if (ToolState.action == ToolActionUndecided && !outOfView && ToolState.last.x != -32768 &&
        std::abs(position.x - ToolState.last.x) < kToolMoveSlop &&
        std::abs(position.y - ToolState.last.y) < kToolMoveSlop)
        return;
    ToolState.last = position;
    int x = position.x, y = position.y;
    ObjectRecord* hovered = nullptr;
    uint8_t hitClass = 0;
    if (!outOfView) {
        // The angle is constrained first, then the grid may pull the point, and only the resulting
        // position is tested for objects. Picking skips the grid, because it needs the object
        // really under the pointer.
        if (constrain && ToolState.constraintArmed) ToolConstrainAngle(ToolState.anchor, &x, &y);
        if (ToolState.tracking != ToolTrackPick && CurrentSketch->snapFlag) {
            double sx = x, sy = y;
            if (GraphSnapToMarkedGrid(&sx, &sy)) {
                int gx = std::clamp(int(std::floor(sx + 0.5)), -30000, 30000);
                int gy = std::clamp(int(std::floor(sy + 0.5)), -30000, 30000);
                // The grid takes over only within 14 pixels on both axes. A pointer at x 100
                // accepts a grid x of 110 but not one of 115.
                if (std::abs(gx - x) <= 14 && std::abs(gy - y) <= 14) {
                    x = gx;
                    y = gy;
                }
            }
        }
        PointerMoved({GeomSaturate16(x), GeomSaturate16(y)}, false, &hovered, &hitClass);
    }
    bool pointTool = ToolState.kind == ToolPoint;
    ObjectRecord* snapFirst = nullptr;
    ObjectRecord* snapSecond = nullptr;
    int snapProduction = 0;
    GeomPoint snapPoint{};
    if (hovered && (hitClass & HitIntersection))
        PointerSnapState(&snapFirst, &snapSecond, &snapProduction, &snapPoint);
    if (ToolState.tracking == ToolTrackPoint || ToolState.tracking == ToolTrackFurtherClicks) {
        // An existing point wins over an intersection, and an intersection over a path. If none is
        // hit, the click makes a free point.
        int action = ToolActionFree;
        ObjectRecord* first = nullptr;
        ObjectRecord* second = nullptr;
        GeomPoint target{double(x), double(y)};
        if (hovered && hovered->kind == KindPoint) {
            action = ToolActionUse;
            first = hovered;
            target = PointPosition(hovered);
            hintCode = pointTool ? 8 : 5;
            hintType = hovered->type;
            hintObject = hovered;
        } else if (hovered && (hitClass & HitIntersection)) {
            action = ToolActionIntersection;
            first = snapFirst;
            second = snapSecond;
            ToolState.intersectionProduction = snapProduction;
            target = snapPoint;
            hintCode = pointTool ? 9 : 6;
        } else if (hovered && (hitClass & HitPath)) {
            action = ToolActionOnPath;
            first = hovered;
            GeomPoint p{double(x), double(y)};
            GeomPoint nearest{};
            double t = 0;
            PathOpNearestParam(hovered, &p, &nearest, &t, nullptr);
            ToolState.pathParameter = t;
            target = nearest;
            hintCode = pointTool ? 10 : 7;
            hintType = hovered->type;
            hintObject = hovered;
        } else {
            if (hovered) ObjRelayer(hovered);
            if (ToolState.tracking == ToolTrackPoint) hintCode = 0;
        }
        ObjectRecord* f = ToolState.floating;
        bool same = action == ToolState.action && first == ToolState.hovered &&
                    second == ToolState.hovered2;
        // When the action and the target are both unchanged, the floating point is left alone and
        // nothing is recomputed or repainted.
        bool atTarget = f && f->exists == !outOfView && PointPosition(f).x == target.x &&
                        PointPosition(f).y == target.y;
        ToolSetAction(action, first, second);
        if (!(same && atTarget) && f) {
            ObjInvalidate(f);
            PointSetPosition(f, target.x, target.y, outOfView ? 0 : 1, nullptr, 0);
            // The preview depends on the floating point only if that point is the given itself or
            // the last click is still to come.
            if (ToolState.tracking == ToolTrackPoint || ToolState.clicksLeft == 1)
                ToolRecomputeMatches(outOfView);
            ObjInvalidate(f);
        }
    } else if (ToolState.tracking == ToolTrackFirstClick) {
        int action = ToolActionFree;
        ObjectRecord* first = nullptr;
        ObjectRecord* second = nullptr;
        GeomPoint target{double(x), double(y)};
        hintCode = 0;
        if (hovered && (hitClass & HitIntersection)) {
            action = ToolActionIntersection;
            first = snapFirst;
            second = snapSecond;
            ToolState.intersectionProduction = snapProduction;
            target = snapPoint;
            hintCode = 3;
        } else if (hovered && hovered->kind == KindPoint) {
            action = ToolActionUse;
            first = hovered;
            hintCode = 2;
            hintObject = hovered;
        } else if (hovered && (hitClass & HitPath)) {
            action = ToolActionOnPath;
            first = hovered;
            GeomPoint p{double(x), double(y)};
            double t = 0;
            PathOpNearestParam(hovered, &p, &target, &t, nullptr);
            ToolState.pathParameter = t;
            hintCode = 4;
            hintType = hovered->type;
            hintObject = hovered;
        }
        ObjectRecord* f = ToolState.floating;
        if (f) {
            ObjInvalidate(f);
            // Before the first click the point is drawn only on a path or an intersection, where
            // its place differs from the pointer's.
            bool show =
                !outOfView && (action == ToolActionOnPath || action == ToolActionIntersection);
            PointSetPosition(f, target.x, target.y, show ? 1 : 0, nullptr, 0);
            // A free point is drawn only once clicked.
            if (!show) f->exists = 0;
            ObjInvalidate(f);
        }
        ToolSetAction(action, first, second);
    } else if (ToolState.tracking == ToolTrackPick) {
        // A given of a general type takes any object below it.
        bool qualifies = hovered && TypeIsA(hovered->type, ToolState.requiredType);
        // Hovering has already placed the old object and built its steps, so leaving it takes them
        // back before another can be tried.
        if (ToolState.action == ToolActionUse && ToolState.hovered != hovered) {
            ToolRollbackStep();
            ToolSetAction(ToolActionNothing, nullptr, nullptr);
        }
        if (qualifies && ToolState.hovered != hovered) {
            // A non-zero status means that the steps could not be built on this object. The
            // attempt is rolled back and the object is treated as unsuitable.
            if (ToolMatchPlace(ToolState.currentEntry, hovered, ToolMatchExisting, true)) {
                ToolRollbackStep();
                ToolSetAction(ToolActionNothing, nullptr, nullptr);
                qualifies = false;
            } else {
                ToolSetAction(ToolActionUse, hovered, nullptr);
                ToolRecomputeMatches(false);
            }
        }
        hintCode = qualifies ? 5 : 0;
    }
    ToolSetHint(hintType, hintCode, hintObject);
}

// Carries out the action chosen by the last move; the position mainly supplies the next anchor. A
// click with nothing decided, or in another sketch, changes nothing.
bool ToolTrackClick(ShortPoint position, bool keepSelection, bool constrain) {
    if (!ToolState.table || CurrentSketch != ToolState.sketch) return true;
    if (ToolState.firstPressPending) {
        ToolState.firstPressPending = false;
        // The old selection lasts until the first press and is then dropped, unless the caller
        // asks to keep it.
        if (!keepSelection) SelClear();
    }
    if (ToolState.action == ToolActionUndecided || ToolState.action == ToolActionNothing)
        return true;
    int x = position.x, y = position.y;
    if (constrain && ToolState.constraintArmed) ToolConstrainAngle(ToolState.anchor, &x, &y);
    ToolState.anchor = {GeomSaturate16(x), GeomSaturate16(y)};
    int status = StatusOk;
    if (ToolState.tracking == ToolTrackPoint) {
        int action = ToolState.action;
        if (action == ToolActionUse) {
            // The hovered point is copied first because ClearHighlight resets it. The floating
            // point and its steps are then removed and the steps built again on the existing
            // point.
            ObjectRecord* used = ToolState.hovered;
            ClearHighlight();
            ToolRollbackStep();
            ToolState.floating = nullptr;
            status = ToolMatchPlace(ToolState.currentEntry, used, ToolMatchExisting);
            ToolRecomputeMatches(false);
            if (!status) status = ToolArmNextGiven();
        } else if (action == ToolActionOnPath || action == ToolActionIntersection) {
            uint16_t flags = 0;
            ObjectRecord* floating = ToolState.floating;
            // The position must be read before the rollback destroys the floating point.
            GeomPoint at = floating ? PointPosition(floating) : GeomPoint{double(x), double(y)};
            ObjectRecord* first = ToolState.hovered;
            ObjectRecord* second = ToolState.hovered2;
            ClearHighlight();
            ToolRollbackStep();
            ToolState.floating = nullptr;
            // ClickedPoint takes the action and its parents from ToolState, so the values cleared
            // above are put back just for that call, without highlighting.
            ToolState.action = action;
            ToolState.hovered = first;
            ToolState.hovered2 = second;
            // The new point is made where the floating one stood.
            ObjectRecord* point = ClickedPoint(&flags, at);
            ToolState.hovered = ToolState.hovered2 = nullptr;
            ToolState.action = ToolActionNothing;
            if (!point) {
                status = StatusNoMemory;
            } else {
                status = ToolMatchPlace(ToolState.currentEntry, point, flags);
                ToolRecomputeMatches(false);
                ToolState.anchor = Rounded(point);
                if (!status) status = ToolArmNextGiven();
            }
        } else if (action == ToolActionFree) {
            ObjectRecord* f = ToolState.floating;
            ClearHighlight();
            if (f) {
                ToolState.anchor = Rounded(f);
                // The floating point already fills the entry and its steps are built, so accepting
                // it only means removing the provisional mark.
                ClearProvisionalFrom(ToolState.currentEntry);
            }
            ToolState.floating = nullptr;
            status = ToolArmNextGiven();
        }
    } else {
        if (ToolState.tracking == ToolTrackFirstClick) {
            ToolState.tracking = ToolTrackFurtherClicks;
            ToolState.constraintArmed = true;
            ToolState.clicksLeft = ToolConstructTable[ToolClassOf(ToolState.requiredType)].clicks;
            // Remembers where this given's clicked points begin, so that ToolBuildStep does not
            // mix them with those of earlier givens. If two extras are in use, this given starts
            // at the third.
            ToolState.firstExtra = ToolState.extrasUsed;
        }
        if (ToolState.tracking == ToolTrackFurtherClicks) {
            status = ToolBuildStep();
        } else if (ToolState.tracking == ToolTrackPick) {
            ClearHighlight();
            // The picked object and its steps were placed while hovering; the click settles them.
            ClearProvisionalFrom(ToolState.currentEntry);
            status = ToolArmNextGiven();
        }
    }
    AfterClick(status);
    return true;
}

// Handles the last position as if it were new. Clearing last and the undecided action first keeps
// the slop test from swallowing the repeated move.
void ToolTrackRestart() {
    ShortPoint p = ToolState.last;
    ToolState.last = {-32768, -32768};
    int action = ToolState.action;
    if (action == ToolActionUndecided) ToolState.action = ToolActionNothing;
    ToolTrackMove(p, false);
}

void ToolFinish(bool cancel, bool resetMouse, bool chooseDefault) {
    // The application's objects live in its own sketch.
    SketchCurrentScope scope(ToolState.table && ToolState.sketch ? ToolState.sketch
                                                                 : CurrentSketch);
    // Highlights go first, because the commit below may destroy the hovered object.
    if (ToolState.action != ToolActionNothing || ToolState.hovered) ClearHighlight();
    // Derivatives are rebuilt only when the application is completed. This and the undo record
    // both need the table, so it is freed after them.
    if (!cancel && ToolState.table && ToolState.table->toolSketch)
        ToolRebuildDerivatives(ToolState.table);
    ToolCommitUndo(cancel);
    if (resetMouse) MouseSetState(MouseIdle);
    ToolSetHint(0, kToolHintNone, nullptr);
    ScriptSelectGiven(-1, false);
    InteractionSetMode(ModeToolApplication, false);
    TableFree();
    ToolState.sketch = nullptr;
    // A custom tool stays remembered while it is the selected kind, so ToolActivate can start it
    // again.
    ToolState.customTool = ToolState.kind == ToolCustomInUse ? ToolState.customTool : nullptr;
    ToolState.floating = nullptr;
    ToolState.requiredType = 0;
    // An empty chain keeps later walks from following indices into the freed table.
    ToolState.chainHead = kToolChainEnd;
    if (chooseDefault) ToolboxChooseDefault();
}

// Gives the object matched to entry i, or null when this tool is not the one being applied, the
// index is out of range or the entry is still empty.
ObjectRecord* ToolMatchAt(SketchRecord* toolSketch, int i) {
    if (!ToolState.table || ToolState.table->toolSketch != toolSketch || i < 0 ||
        i >= ToolState.table->capacity)
        return nullptr;
    return ToolState.table->entries[i].object;
}

void ToolEngineInstall() {
    CoreHooksTable.sketchDestroying = [](SketchRecord* sketch) {
        // An application in a sketch that is being destroyed is cancelled first, so ToolState does
        // not keep pointers into it. One that runs in another sketch goes on.
        if (ToolState.table && ToolState.sketch == sketch) ToolFinish(true, true, false);
        CaptionEditSketchGoing(sketch);
    };
}

void ToolCancel() {
    if (ToolState.table) ToolFinish(true, true, false);
}
