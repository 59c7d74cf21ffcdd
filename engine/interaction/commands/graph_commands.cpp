/*
 * Runs the coordinate-system commands through two tables. An enabler writes the item's name, check
 * mark, handler slot and parameter and returns whether the item can be chosen; the handler in that
 * slot then works on the current sketch with that parameter. The enums below tie the two together:
 * the slot an enabler writes must be the one its handler is installed in at the end. Enablers and
 * grid snapping use the marked system or do without, while the handlers for showing the grid and
 * changing its form let MarkFindCoordSystem make one.
 */
#include "engine/interaction/commands/graph_commands.h"

#include "engine/core/alert.h"
#include "engine/core/command_groups.h"
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/marks.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/objects/coord_system.h"

namespace {

enum : uint16_t { ItemSnapPoints = 104 };
enum : uint16_t {
    SlotEnablerGridForm = 7,
    SlotEnablerSnapPoints = 11,
    SlotHandlerDefine = 26,
    SlotHandlerShowGrid = 27,
    SlotHandlerSnapPoints = 28,
    SlotHandlerGridForm = 30,
};
constexpr int kGroupGraph = 11, kGroupGrid = 12;

int EnablerGridForm(int item, int, uint16_t* nameItem, uint16_t* variant, uint16_t* handler,
                    int32_t* handlerParameter) {
    const int row = CmdItemCommand(item);
    // The form is the row's distance from the polar row: that row gives 0 and the next one 1. The
    // menu rows must therefore stay in the order of the grid form values.
    const int form = row - CmdGraphGridPolar;
    *nameItem = uint16_t(row + 50);
    *handler = SlotHandlerGridForm;
    *handlerParameter = form;
    *variant = 0;
    // The name, slot and parameter are already written, so a disabled item still carries them.
    if (!CurrentSketch) return 0;
    ObjectRecord* system = GraphMarkedSystem(true);
    if (!system) return 1; // the command makes a system
    if (int(CoordSystemDataOf(system)->form) == form) *variant = CmdVariantChecked;
    // The last argument is 1 here and 0 in HandlerGridForm: here the answer only serves as the
    // enabled state, there the change is carried out.
    return GridFormChange(system, form, 1);
}

int EnablerSnapPoints(int, int, uint16_t* nameItem, uint16_t* variant, uint16_t* handler,
                      int32_t* handlerParameter) {
    *nameItem = ItemSnapPoints;
    *handler = SlotHandlerSnapPoints;
    *handlerParameter = 0;
    *variant = CurrentSketch && CurrentSketch->snapFlag ? CmdVariantChecked : 0;
    return GraphMarkedSystem(true) != nullptr;
}

} // namespace

void HandlerDefineCoordSystem(int32_t flags) {
    if (!CurrentSketch) return;
    ObjectRecord* existing =
        MarkFindCoordSystem(GridFormSquare, 0, nullptr, kGraphNoExtent, kGraphNoExtent);
    if (existing) {
        const bool shown = existing->hidden == ObjShown;
        // A zero answer keeps the existing system, showing it if it was hidden; any other answer
        // goes on to make a second one.
        if (!AlertAsk(shown ? AlertNewCoordSystem : AlertNewCoordSystemOrShow, 0, 0)) {
            if (!shown) GraphShowAxes(existing, 1);
            PortFlushSketchUpdate(true);
            const MarkSlot& slot = CurrentSketch->marks.slots[MarkSlotCoordSystem];
            if (slot.object != existing || slot.state != MarkSet3)
                MarkSet(MarkSlotCoordSystem, existing, 1);
            return;
        }
    }
    ObjectRecord* system =
        GraphCreateCoordSystem(flags, 1, 1, GridFormSquare, kGraphNoExtent, kGraphNoExtent);
    if (system && ObjIsSelected(system)) SelRemove(system);
    // Nonzero flags keep the rest of the selection; only the new system is taken out of it.
    if (!flags) SelClear();
}

void HandlerShowGrid(int32_t flags) {
    if (!CurrentSketch) return;
    // Flags 0 and 1 show and hide the grid alone, 2 and 3 show and hide it through GraphShowAxes.
    const bool hide = flags & 1, withAxes = flags & 2;
    ObjectRecord* system = GraphMarkedSystem(true);
    if (!system) {
        system = MarkFindCoordSystem(GridFormSquare, 1, nullptr, kGraphNoExtent, kGraphNoExtent);
        if (system && !hide && system->hidden == ObjShown) {
            CmdGroupInvalidate(kGroupGrid);
            return;
        }
    }
    if (!system) return;
    if (withAxes) {
        GraphShowAxes(system, hide ? 0 : 1);
    } else {
        // Deselected before hiding, so that no hidden object stays selected.
        if (hide && ObjIsSelected(system)) SelRemove(system);
        ObjSetHiddenIfChanged(system, hide ? ObjHiddenByUser : ObjShown, 1);
    }
    CmdGroupInvalidate(kGroupGrid);
}

void HandlerSnapPoints(int32_t) {
    SketchRecord* sketch = CurrentSketch;
    if (!sketch) return;
    sketch->snapFlag = sketch->snapFlag ? 0 : 1;
    if (CurrentDoc) DocSetModified(CurrentDoc, 1);
    CmdGroupInvalidate(kGroupGraph);
}

void HandlerGridForm(int32_t form) {
    if (!CurrentSketch) return;
    ObjectRecord* system = MarkFindCoordSystem(form, 1, nullptr, kGraphNoExtent, kGraphNoExtent);
    if (system) GridFormChange(system, form, 0);
}

bool GraphSnapToMarkedGrid(double* x, double* y) {
    ObjectRecord* system = GraphMarkedSystem(true);
    if (!system) return false;
    // Both coordinates are read before either is written; without a marked system they keep their
    // values.
    const GeomPoint p = GridSnapPoint({*x, *y}, system);
    *x = p.x;
    *y = p.y;
    return true;
}

void GraphCommandsInstallEnablers(std::array<CommandEnablerFn, kCommandEnablerCount>& enablers) {
    enablers[SlotEnablerGridForm] = EnablerGridForm;
    enablers[SlotEnablerSnapPoints] = EnablerSnapPoints;
}

void GraphCommandsInstallHandlers(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers) {
    handlers[SlotHandlerDefine] = HandlerDefineCoordSystem;
    handlers[SlotHandlerShowGrid] = HandlerShowGrid;
    handlers[SlotHandlerSnapPoints] = HandlerSnapPoints;
    handlers[SlotHandlerGridForm] = HandlerGridForm;
}
