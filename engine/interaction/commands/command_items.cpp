/*
 * Keeps the registered command items in one growing array, threaded into a free list and one chain
 * per command group. Registering an item marks its group dirty; a later refresh asks the enabler
 * of each item's row for its state, and StoreState tells the port what changed. Executing an item
 * runs the handler and argument stored by then. Refreshes run between CmdGroupBegin and
 * CmdGroupEnd, which make the front sketch current for the enablers. The last part builds menu
 * texts from string templates and the type names of the selected objects.
 */
#include "engine/interaction/commands/command_items.h"

#include "engine/core/idle.h"
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/selection_census.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/pointer.h"

#include <cstdio>
#include <cstring>

namespace {

// Growth when an item is registered without a reservation.
constexpr int kRegisterGrowth = 16;

// Links between items are index plus one, with 0 ending a chain, so they survive when the array
// moves. An item is either on the free list or on the chain of its row's group.
struct Registry {
    CommandItem* items = nullptr;
    uint16_t capacity = 0;
    uint16_t freeHead = 0; // 1-based
    uint16_t groupHead[kCmdGroupCount] = {};
    // Holds one sketch, so CmdGroupBegin and CmdGroupEnd pairs must not nest.
    SketchRecord* savedSketch = nullptr;
    int shift = 0;
};
Registry gReg;

// Guards the entry points that take an index: out of range and unregistered both count as invalid.
bool ValidItem(int index) {
    return index >= 0 && index < gReg.capacity && gReg.items[index].row != kCmdItemFree;
}

// Chains records [from, to) ahead of the free list, lowest index first.
void ChainFree(int from, int to) {
    // Runs downwards because each item is pushed at the head. Slots 0 to 2 end up chained 1, 2, 3
    // and then the old free list.
    for (int i = to - 1; i >= from; --i) {
        gReg.items[i] = {};
        gReg.items[i].row = kCmdItemFree;
        gReg.items[i].next = gReg.freeHead;
        gReg.freeHead = uint16_t(i + 1);
    }
}

// Adds exactly this many slots, or fails and leaves the registry as it was. Growth may move the
// array, so references to items do not survive a call.
bool Grow(int more) {
    const int capacity = gReg.capacity + more;
    if (more <= 0 || capacity > kCmdItemsMax) return false;
    void* block = gReg.items;
    if (!block) {
        block = MemAlloc(sizeof(CommandItem) * capacity, 0);
        if (!block) return false;
        for (uint16_t& head : gReg.groupHead)
            head = 0;
        gReg.freeHead = 0;
    } else if (!MemRealloc(&block, sizeof(CommandItem) * capacity, false)) {
        return false;
    }
    gReg.items = static_cast<CommandItem*>(block);
    const int old = gReg.capacity;
    gReg.capacity = uint16_t(capacity);
    // Capacity is raised first; the added slots then go ahead of the ones already free.
    ChainFree(old, capacity);
    return true;
}

// Walks the free list, so the cost grows with the number of free slots.
int FreeCount() {
    int n = 0;
    for (uint16_t i = gReg.freeHead; i; i = gReg.items[i - 1].next)
        ++n;
    return n;
}

// Tells the port by the text-change rule and stores the new state.
void StoreState(int index, int enabled, uint16_t nameItem, uint16_t variant, uint16_t handler,
                int32_t parameter) {
    CommandItem& item = gReg.items[index];
    // An empty handler slot means the command's module has not landed: nothing could run.
    if (handler >= kCommandHandlerCount || !CommandHandlerTable[handler]) enabled = 0;
    // A text with a variant depends on the selection, so it may differ even when its name and
    // variant are the same. It is therefore sent again whenever the old or new variant is set.
    const bool withText = variant != 0 || item.variant != 0 || item.nameItem != nameItem;
    const bool changed = withText || (item.enabled != 0) != (enabled != 0);
    item.nameItem = nameItem;
    item.variant = variant;
    item.enabled = enabled;
    item.handler = handler;
    item.handlerParameter = parameter;
    // The port is told after the fields are stored, so it can read the new state back.
    if (changed) PortUpdateMenuItem(index, withText);
}

} // namespace

// ---- registry ------------------------------------------------------------------------------

bool CmdItemsReserve(int n) {
    if (n <= 0) return true;
    if (!gReg.items) return Grow(n);
    const int available = FreeCount();
    return available >= n || Grow(n - available);
}

// Returns the item's index, which stays the same until it is unregistered, or -1 for a bad row or
// when no slot can be had.
int CmdItemRegister(const CommandItemDesc& description, int row) {
    if (row < 0 || row >= CommandRowCount) return -1;
    if (!gReg.freeHead) {
        // Nothing reserved: grow, by as much as the limit still allows.
        const int room = kCmdItemsMax - gReg.capacity;
        if (room <= 0 || !Grow(room < kRegisterGrowth ? room : kRegisterGrowth)) return -1;
    }
    const int index = gReg.freeHead - 1;
    CommandItem& item = gReg.items[index];
    // The free link must be read before the item is cleared below, or the rest of the free list
    // would be lost.
    gReg.freeHead = item.next;
    const int group = CommandRows()[row].group;
    item = {};
    item.uiKind = description.uiKind;
    item.menu = description.menu;
    item.position = description.position;
    item.row = uint32_t(row);
    item.variant = CmdVariantNone;
    item.next = gReg.groupHead[group];
    gReg.groupHead[group] = uint16_t(index + 1);
    // The item has no state of its own yet; marking the group makes the next refresh ask its
    // enabler.
    CmdGroupInvalidate(group);
    return index;
}

// Other items keep their indexes. The freed slot goes to the head of the free list, so the next
// registration reuses it.
void CmdItemUnregister(int index) {
    if (!ValidItem(index)) return;
    CommandItem& item = gReg.items[index];
    // Walks the links rather than the items, so removing the head of the chain needs no special
    // case.
    for (uint16_t* link = &gReg.groupHead[CommandRows()[item.row].group]; *link;
         link = &gReg.items[*link - 1].next) {
        if (*link == index + 1) {
            *link = item.next;
            break;
        }
    }
    item = {};
    item.row = kCmdItemFree;
    item.next = gReg.freeHead;
    gReg.freeHead = uint16_t(index + 1);
}

// Returns to the empty start state, pending refreshes included; indexes handed out earlier are no
// longer valid.
void CmdItemsFree() {
    MemFree(gReg.items);
    gReg.items = nullptr;
    gReg.capacity = 0;
    gReg.freeHead = 0;
    for (uint16_t& head : gReg.groupHead)
        head = 0;
    CmdGroupsClear();
}

int CmdItemsCapacity() { return gReg.capacity; }
int CmdItemsFreeCount() { return gReg.items ? FreeCount() : 0; }
int CmdGroupHead(int group) {
    return group >= 0 && group < kCmdGroupCount ? gReg.groupHead[group] : 0;
}

// ---- refresh -------------------------------------------------------------------------------

bool CmdRefreshNextGroup() {
    const int group = CmdGroupTakeDirty();
    if (group >= 0 && gReg.groupHead[group]) {
        CmdGroupBegin(group);
        // Newest registered first: items are pushed at the head of their chain.
        for (uint16_t i = gReg.groupHead[group]; i;) {
            // The link is read before the enabler runs, so the walk does not depend on the item
            // afterwards.
            const uint16_t next = gReg.items[i - 1].next;
            CmdItemRefresh(i - 1);
            i = next;
        }
        CmdGroupEnd();
    }
    return CmdGroupsDirty() != 0;
}

void CmdFlushRefresh() { CmdGroupsFinishRefresh(); }

void CmdGroupBegin(int group) {
    // Enablers look at the current sketch, which need not be the front one, so it is switched here
    // and put back in CmdGroupEnd.
    gReg.savedSketch = SketchSetCurrent(FrontSketch);
    // The selection is counted once here for the groups listed, rather than by each of their
    // items; group 14 goes without it during text editing.
    if (group == 1 || group == 7 || group == 8 ||
        (group == 14 && !(InteractionState() & ModeTextEditing)))
        SelCensus();
}

void CmdGroupEnd() {
    SketchSetCurrent(gReg.savedSketch);
    gReg.savedSketch = nullptr;
}

// Expects the caller to have opened the item's group with CmdGroupBegin; CmdItemRefreshNow does
// that for a single item.
void CmdItemRefresh(int index) {
    if (!ValidItem(index)) return;
    const CommandRow& row = CommandRows()[gReg.items[index].row];
    // Zeroed first, so an enabler that leaves an output alone yields 0 and not a stray value.
    uint16_t nameItem = 0, variant = 0, handler = 0;
    int32_t parameter = 0;
    const int enabled = CommandEnablerTable[row.enabler](index, row.parameter, &nameItem, &variant,
                                                         &handler, &parameter);
    StoreState(index, enabled, nameItem, variant, handler, parameter);
}

void CmdItemRefreshNow(int index) {
    if (!ValidItem(index)) return;
    CmdGroupBegin(CommandRows()[gReg.items[index].row].group);
    CmdItemRefresh(index);
    CmdGroupEnd();
}

// Sets a state without asking the enabler. The next refresh of the group replaces it, and an empty
// handler slot still disables the item.
void CmdItemSetState(int index, int enabled, int nameItem, int variant, int handler,
                     int32_t parameter) {
    if (!ValidItem(index)) return;
    StoreState(index, enabled, uint16_t(nameItem), uint16_t(variant), uint16_t(handler), parameter);
}

// Null outputs are skipped; for an invalid index the outputs are left untouched.
bool CmdItemGetState(int index, uint16_t* nameItem, uint16_t* variant, int32_t* enabled,
                     int32_t* handlerParameter) {
    if (!ValidItem(index)) return false;
    const CommandItem& item = gReg.items[index];
    if (nameItem) *nameItem = item.nameItem;
    if (variant) *variant = item.variant;
    if (enabled) *enabled = item.enabled;
    if (handlerParameter) *handlerParameter = item.handlerParameter;
    return true;
}

int CmdItemCommand(int index) { return ValidItem(index) ? int(gReg.items[index].row) : -1; }

const CommandItem* CmdItemAt(int index) { return ValidItem(index) ? &gReg.items[index] : nullptr; }

// Searches just the chain of the row's group. If a row has several items, the one registered last
// is found.
bool CmdFindItem(int row, int* index) {
    if (row < 0 || row >= CommandRowCount) return false;
    for (uint16_t i = gReg.groupHead[CommandRows()[row].group]; i; i = gReg.items[i - 1].next) {
        if (gReg.items[i - 1].row == uint32_t(row)) {
            if (index) *index = i - 1;
            return true;
        }
    }
    return false;
}

// ---- execution -----------------------------------------------------------------------------

bool CmdRowAvailable(int row) {
    if (row < 0 || row >= CommandRowCount) return false;
    const uint8_t flags = CommandRows()[row].flags;
    if (!(flags & CmdFlagLowMemory) && MemWarnIfLow()) return false;
    if (!(flags & CmdFlagWhileTracking) && MouseTracking()) return false;
    return true;
}

void CmdItemExecute(int index) {
    if (!ValidItem(index)) return;
    const int row = int(gReg.items[index].row);
    // Text editing ends before the availability test and the handler, so the command meets the
    // finished caption; rows flagged as keeping the editing skip this.
    if (!(CommandRows()[row].flags & CmdFlagKeepsEditing) && (InteractionState() & ModeTextEditing))
        ModeEnd(ModeTextEditing);
    if (!CmdRowAvailable(row)) return;
    // The handler and argument of the last refresh; ending the editing may have moved the
    // registry, so read the item again.
    const CommandItem& item = gReg.items[index];
    if (item.handler >= kCommandHandlerCount) return;
    CommandHandlerFn handler = CommandHandlerTable[item.handler];
    if (handler) handler(item.handlerParameter);
}

bool CmdInContextMenu(int index, bool background, bool selection) {
    if (!ValidItem(index)) return false;
    const CommandItem& item = gReg.items[index];
    if (!item.enabled) return false;
    const uint8_t flags = CommandRows()[item.row].flags;
    bool backgroundMark = flags & CmdFlagBackgroundMenu;
    bool selectionMark = flags & CmdFlagSelectionMenu;
    // For these rows the enabler decides at each refresh, through the top two bits of the handler
    // parameter. 0x40000003 shows the item for a selection but not for the background.
    if (flags & CmdFlagMarksInParam) {
        backgroundMark = uint32_t(item.handlerParameter) & 0x80000000u;
        selectionMark = uint32_t(item.handlerParameter) & 0x40000000u;
    }
    return (backgroundMark && background) || (selectionMark && selection);
}

void CmdSetShiftState(int shift) {
    // Any nonzero value becomes 1, so different nonzero values do not count as a change and
    // trigger a needless refresh.
    shift = shift ? 1 : 0;
    if (shift == gReg.shift) return;
    gReg.shift = shift;
    CmdGroupInvalidate(6);
    CmdGroupInvalidate(7);
    CmdGroupInvalidate(3);
    CmdGroupInvalidate(12);
}

int CmdShiftState() { return gReg.shift; }

// ---- menu texts ---------------------------------------------------------------------------------

namespace {

// The common type of a run of objects (0 for none).
int CommonType(ObjectRecord* const* objects, int count) {
    // Zero means no type yet, so the first object's type is taken as it is and later ones widen it
    // to a common ancestor.
    int type = 0;
    for (int i = 0; i < count; ++i)
        type = type ? TypeCommonAncestor(type, objects[i]->type) : objects[i]->type;
    return type;
}

} // namespace

// Returns the length of the text, or 0 with an empty string when the template cannot be loaded.
// The type names go into the template as its first and second arguments.
int CmdMenuItemText(int nameItem, int variant, char* out, int size) {
    if (!out || size <= 0) return 0;
    out[0] = 0;
    char templ[256] = {};
    if (PortLoadListString(1, nameItem, templ) <= 0) return 0;
    // Undo texts are completed by the undo module, so they need no selection and return early.
    if (variant == CmdVariantUndo) {
        UndoMenuText(templ, nameItem);
        std::snprintf(out, size_t(size), "%s", templ);
        return int(std::strlen(out));
    }
    char a[256] = {}, b[256] = {};
    SelCensus();
    switch (variant) {
    case CmdVariantTypeName:
    case CmdVariantTypeChecked:
    case CmdVariantTypePartly:
    case CmdVariantSplit: {
        int type = 0;
        bool plural = false;
        if (SelGetSummary(&type, &plural)) TypeNameGet256(type, plural, 0, a);
        if (variant != CmdVariantSplit) break;
        // The selection's first object (the chain holds the newest first) and its parents.
        ObjectRecord* first = nullptr;
        // Each step overwrites the last, so the loop ends on the oldest selected object.
        for (ObjectRecord* o = SelToChain(); o; o = o->chain)
            first = o;
        if (first) {
            int count = 0;
            ObjectRecord* const* parents = ObjParents(first, &count);
            if (const int t = CommonType(parents, count)) TypeNameGet256(t, count > 1, 0, b);
        }
        break;
    }
    case CmdVariantMerge: {
        // The newest selected point, and the common type of the other objects.
        ObjectRecord* point = nullptr;
        // Just the newest point is set apart; further points count among the others. With two
        // points and a segment, the second name is the common type of a point and a segment, in
        // the plural.
        int others = 0, type = 0;
        for (ObjectRecord* o = SelToChain(); o; o = o->chain) {
            if (!point && o->kind == KindPoint) {
                point = o;
                continue;
            }
            type = type ? TypeCommonAncestor(type, o->type) : o->type;
            ++others;
        }
        if (point) TypeNameGet256(point->type, 0, 0, a);
        if (type) TypeNameGet256(type, others > 1, 0, b);
        break;
    }
    case CmdVariantPolygon:
        // The polygon type follows from the number of selected objects: three give type 47, four
        // give 48.
        TypeNameGet256(44 + SelCount(), 0, 0, a);
        break;
    default:
        // The template as it stands.
        std::snprintf(out, size_t(size), "%s", templ);
        return int(std::strlen(out));
    }
    // A name that was not found stays an empty string, so both arguments can be passed in every
    // case.
    TextMessageArg args[2];
    args[0].text = a;
    args[1].text = b;
    return TextFormatMessage(templ, out, args, 2, size);
}
