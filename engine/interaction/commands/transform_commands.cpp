/*
 * Puts selected objects into mark slots and makes transformed images from what is marked.
 * Translate, Rotate and Dilate share one request, which passes through unit conversion, live
 * preview and the dialog before images are created; Reflect needs only a marked mirror and skips
 * the dialog. Both ways fill a TransformOrder through TransformBuildRequest and hand it to
 * TransformCreateImages. The calls that open and close the context, the pick mode and the units
 * come in pairs that must stay balanced on each exit.
 */
#include "engine/interaction/commands/transform_commands.h"

#include "engine/core/alert.h"
#include "engine/core/command_groups.h"
#include "engine/core/marks.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/interaction/motion/pick_mode.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/transform_request.h"

#include <vector>

namespace {
// Handler slots of the Transform menu.
constexpr int kHandlerTransform = 4;
constexpr int kHandlerMark = 5;
// Help items of the dialogs, by dialog type.
constexpr int kDialogHelpItem = 2;

void MarkGroupsChanged() {
    if (!CurrentIsFront) return;
    CmdGroupInvalidate(11);
    CmdGroupInvalidate(1);
    CmdGroupInvalidate(12);
}
} // namespace

void CmdMark(int a) {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    if (a == MarkSlotCoordSystem) {
        ObjectRecord* latest = s->selectionHead;
        ObjectRecord* system = latest ? GridOfObject(latest) : nullptr;
        // The system is looked up before this call, which empties the chain the lookup starts
        // from. The selection is cleared even when no system was found.
        SelClear();
        if (system) MarkSet(MarkSlotCoordSystem, system, 1);
        MarkGroupsChanged();
        return;
    }
    // The latest selected first; deselecting changes the chain, so it is copied.
    std::vector<ObjectRecord*> selected;
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected)
        selected.push_back(o);
    for (ObjectRecord* o : selected) {
        // The slot moves on only after it has accepted an object; a refused object leaves the same
        // slot open for the next one.
        if (a > MarkSlotDistance2 || !MarkSet(a, o, 1)) continue; // stays selected
        SelRemove(o);
        if (!MarkSlotIsGroupEnd(a)) {
            ++a;
            continue;
        }
        if (a != MarkSlotDistance2) {
            if (a == MarkSlotDistance1) TransformSetMode(1);
            break;
        }
        // One distance in polar mode is both distances; the one before it is the horizontal.
        if (TransformGetMode() == 2) TransformSetMode(0);
        if (TransformGetMode() == 0) MarkSet(MarkSlotDistance1, o, 1);
        // The next selected object is offered the first distance slot, where it can take the place
        // of the copy just set. Other group ends stop the loop.
        a = MarkSlotDistance1;
    }
    MarkGroupsChanged();
}

void TransformDialogRun(int t) {
    PropertyItem* r = TransformCurrentRequest();
    if (!r || !TransformContextOpen()) return;
    r[TransformItemDialog].value.integer = t;
    // This check stands before the unit conversion, so only the context has to be undone on this
    // exit.
    if ((t == TransformRotate || t == TransformDilate) && !MarkFindOrigin(t)) {
        TransformContextClose();
        return;
    }
    TransformUnits(t, r, 1);
    r[TransformItemLive].value.integer = 1;
    TransformPreview(r);
    PickModeBegin(TransformPickFilter, TransformPickAccept, nullptr, r);
    const bool ok = PortRunDialog(t, r, TransformPreview, kDialogHelpItem + t, true);
    PickModeEnd();
    r[TransformItemLive].value.integer = 0;
    // One more preview call with the live flag off, made while the context is still open.
    TransformPreview(r);
    TransformContextClose();
    if (ok) {
        TransformOrder order;
        order.production = TransformChooseProduction(r);
        // A negative production or a request that cannot be built ends without a message; only
        // failed creation raises the alert.
        if (order.production >= 0 && TransformBuildRequest(r, &order, 0) &&
            !TransformCreateImages(&order))
            AlertShow(AlertNoMemory, 0);
    }
    // Converted back only after the images are made, since the order is built from the converted
    // values.
    TransformUnits(t, r, 0);
}

void TransformCommand(int type) {
    if (!CurrentSketch) return;
    // Relies on Translate, Rotate and Dilate being consecutive, 0 to 2.
    if (type >= TransformTranslate && type <= TransformDilate) {
        TransformDialogRun(type);
        return;
    }
    if (type != TransformReflect) return;
    if (!MarkFindMirror()) {
        AlertShow(AlertNoMirrorMarked, 0);
        return;
    }
    TransformOrder order;
    order.production = ProdReflect;
    if (TransformBuildRequest(TransformCurrentRequest(), &order, 0) &&
        !TransformCreateImages(&order))
        AlertShow(AlertNoMemory, 0);
}

void TransformCommandHandlers(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers) {
    handlers[kHandlerTransform] = [](int32_t type) { TransformCommand(type); };
    handlers[kHandlerMark] = [](int32_t slot) { CmdMark(slot); };
}
