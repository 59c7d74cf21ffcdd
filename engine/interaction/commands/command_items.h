#pragma once
// The command item registry: one item per registered menu entry, chained into its row's refresh
// group; the idle refresh of dirty groups; guarded execution; context-menu marks; the Shift
// state of the menus.
#include "engine/core/command_groups.h"

#include <cstdint>

// Variant codes written by enablers and read by the port.
enum CommandVariant : uint16_t {
    CmdVariantPlain = 0,
    CmdVariantTypeName = 1, // ^A the selection's type name, plural for more than one
    CmdVariantTypeChecked = 2,
    CmdVariantTypePartly = 3,
    CmdVariantUndo = 4,
    CmdVariantSplit = 5,
    CmdVariantMerge = 6,
    CmdVariantPolygon = 7, // ^A the name of type 44 + number selected
    CmdVariantChecked = 8,
    CmdVariantPartly = 9,
    CmdVariantTextStyle = 10,
    CmdVariantArcInterior = 11,
    CmdVariantNone = 0xFFFF, // registered, never refreshed
};

struct CommandItemDesc {
    uint32_t uiKind; // 0 an entry of a menu, 1 another kind of control
    uint32_t menu;   // the platform's menu handle
    uint32_t position;
};

struct CommandItem {
    uint32_t uiKind;
    uint32_t menu;
    uint32_t position;
    int32_t handlerParameter;
    uint32_t row;  // kCmdItemFree while on the free list
    uint16_t next; // 1-based: next item of the group, or next free record; 0 ends the chain
    uint16_t handler;
    uint16_t variant;
    uint16_t nameItem;
    int32_t enabled;
};

constexpr uint32_t kCmdItemFree = 0xFFFFFFFFu;
constexpr int kCmdItemsMax = 0xFFFF; // 1-based 16-bit links

// Makes room for n more items; false (nothing changed) when memory is short or the registry
// would pass its limit.
bool CmdItemsReserve(int n);
// The new item's index, or -1 for a bad row or when no room can be made. Grows the registry
// itself when nothing was reserved.
int CmdItemRegister(const CommandItemDesc& description, int row);
void CmdItemUnregister(int index);
void CmdItemsFree();

// The refresh task's body: refreshes the lowest dirty group; true while dirty groups remain.
bool CmdRefreshNextGroup();
// Runs a queued refresh to completion now.
void CmdFlushRefresh();
void CmdGroupBegin(int group);
void CmdGroupEnd();

void CmdItemRefresh(int index);
void CmdItemRefreshNow(int index);
void CmdItemSetState(int index, int enabled, int nameItem, int variant, int handler,
                     int32_t parameter);
// False for an index that names no item.
bool CmdItemGetState(int index, uint16_t* nameItem, uint16_t* variant, int32_t* enabled,
                     int32_t* handlerParameter);
// The item's row, -1 for no item.
int CmdItemCommand(int index);
const CommandItem* CmdItemAt(int index);
bool CmdFindItem(int row, int* index);

void CmdItemExecute(int index);
bool CmdRowAvailable(int row);
bool CmdInContextMenu(int index, bool background, bool selection);

void CmdSetShiftState(int shift);
int CmdShiftState();

// Registry figures, for checks: capacity, free records, group heads (1-based, 0 empty).
int CmdItemsCapacity();
int CmdItemsFreeCount();
int CmdGroupHead(int group);

// The menu text of a name item of string list 1 for its variant: the selection's type names in
// the template's ^A and ^B, or the undo text. Returns the length (0 when the item has none).
int CmdMenuItemText(int nameItem, int variant, char* out, int size);
