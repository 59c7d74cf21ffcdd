/*
 * Keeps growable arrays of tool sketches in single heap blocks, and one current tool as a
 * file-wide list pointer and index. Callers hold a ToolList pointer that an append may replace, so
 * the current pair has to be corrected whenever a list moves, shrinks, is reordered or goes away.
 * Selecting a tool takes a use on its entry and clearing the selection gives it back, which is why
 * clearing comes before the entry is removed or the list freed. Accessors check the index and
 * treat a null list as empty.
 */
#include "engine/core/document_tools.h"

#include "engine/core/alert.h"
#include "engine/core/core_hooks.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kStringsTools = 3;
constexpr int kItemNoName = 1;
constexpr int kItemUnavailable = 2;

// Null goes with index -1. While a tool is current, its entry carries one use taken by
// ToolSelectCurrent.
ToolList* gCurrentList = nullptr;
int gCurrentIndex = -1;

size_t ListBytes(int capacity) {
    // Counting from the offset of entries leaves out the one element the struct already declares:
    // capacity 5 gives the header plus five entries, not six.
    return offsetof(ToolList, entries) + size_t(capacity) * sizeof(ToolListEntry);
}

bool Valid(const ToolList* list, int i) { return list && i >= 0 && i < list->count; }
} // namespace

ToolList* ToolListCreate(int count, DocumentRecord* owner) {
    int capacity = count > 0 ? count : kToolListGrowth;
    // Zeroed memory makes count start at 0, so only capacity and owner need setting.
    auto* list = static_cast<ToolList*>(MemAlloc(uint32_t(ListBytes(capacity)), MemZero));
    if (!list) return nullptr;
    list->capacity = capacity;
    list->owner = owner;
    return list;
}

void ToolListDestroy(ToolList* list) {
    if (!list) return;
    // A current tool must never point into a freed list.
    int wasCurrent = 0;
    // Must run before the tools are destroyed and the block freed, because giving back the current
    // use writes into the list's entry.
    ToolLibraryClosing(list, &wasCurrent);
    for (int i = list->count - 1; i >= 0; --i) {
        if (SketchRecord* tool = list->entries[i].tool) {
            if (CoreHooksTable.scriptForget) CoreHooksTable.scriptForget(tool);
            SketchDestroy(tool);
        }
    }
    MemFree(list);
}

bool ToolListAdd(ToolList** list, const ToolListItem* item, int32_t value) {
    if (!*list) {
        *list = ToolListCreate(0, nullptr);
        if (!*list) return false;
    }
    ToolList* l = *list;
    // With capacity 5, the sixth add grows the block to 10. On failure the function returns before
    // count, capacity or the caller's pointer change.
    if (l->count == l->capacity) {
        void* block = l;
        if (!MemRealloc(&block, uint32_t(ListBytes(l->capacity + kToolListGrowth)), true))
            return false;
        l = static_cast<ToolList*>(block);
        l->capacity += kToolListGrowth;
        *list = l;
    }
    ToolListEntry& e = l->entries[l->count++];
    // Flags are narrowed to their low 8 bits; the use count starts at 0.
    e = ToolListEntry{item ? item->tool : nullptr, value, 0, uint8_t(item ? item->flags : 0)};
    return true;
}

int ToolListAddKeepCurrent(ToolList** list, SketchRecord* tool, uint32_t flags) {
    ToolList* before = *list;
    ToolListItem item{tool, flags};
    if (!ToolListAdd(list, &item, 0)) return 0;
    // ToolListAdd may have stored a new address in *list, so the old one is compared. Without the
    // null test, creating a first list while nothing is current would make it the current list
    // with index -1.
    if (before && gCurrentList == before) gCurrentList = *list;
    return 1;
}

// An index out of range removes nothing and returns the unchanged count. The current index is not
// adjusted here; ToolDelete does that. With destroy false, the tool sketch survives and is left to
// the caller.
int ToolListRemove(ToolList* list, int index, bool destroy) {
    if (!Valid(list, index)) return ToolListCount(list);
    SketchRecord* tool = list->entries[index].tool;
    // The tool pointer was saved first because this overwrites its entry. Removing index 1 of 5
    // moves three entries down.
    std::memmove(list->entries + index, list->entries + index + 1,
                 size_t(list->count - index - 1) * sizeof(ToolListEntry));
    --list->count;
    if (destroy && tool) {
        if (CoreHooksTable.scriptForget) CoreHooksTable.scriptForget(tool);
        SketchDestroy(tool);
    }
    return list->count;
}

int ToolListCount(const ToolList* list) { return list ? list->count : 0; }

SketchRecord* ToolListAt(const ToolList* list, int index) {
    return Valid(list, index) ? list->entries[index].tool : nullptr;
}

DocumentRecord* ToolListOwner(const ToolList* list) { return list ? list->owner : nullptr; }
void ToolListSetOwner(ToolList* list, DocumentRecord* owner) {
    if (list) list->owner = owner;
}

// The buffer gets a text even when the result is false, except for a size of 0 or less, which
// leaves it untouched. An empty name counts as no name.
bool ToolListName(const ToolList* list, int index, char* buffer, int size) {
    if (size <= 0) return false;
    SketchRecord* tool = ToolListAt(list, index);
    char text[256];
    if (!tool)
        PortLoadListString(kStringsTools, kItemUnavailable, text);
    else if (!tool->name || !*tool->name)
        PortLoadListString(kStringsTools, kItemNoName, text);
    else
        std::snprintf(text, sizeof text, "%s", tool->name);
    std::snprintf(buffer, size_t(size), "%s", text);
    return tool != nullptr;
}

bool ToolListRename(ToolList* list, int index, const char* name) {
    SketchRecord* tool = ToolListAt(list, index);
    return tool && SketchSetName(tool, name) == StatusOk;
}

int ToolListGet(ToolList* list, int index, SketchRecord** tool) {
    *tool = ToolListAt(list, index);
    // A failed get raises no use, so it must not be paired with ToolListRelease.
    if (!*tool) return kToolUnavailable;
    ++list->entries[index].uses;
    return StatusOk;
}

void ToolListRelease(ToolList* list, int index) {
    // The count stops at 0, so a surplus release has no effect.
    if (Valid(list, index) && list->entries[index].uses > 0) --list->entries[index].uses;
}

int32_t ToolListUses(const ToolList* list, int index) {
    return Valid(list, index) ? list->entries[index].uses : 0;
}

int32_t ToolListGetValue(const ToolList* list, int index) {
    return Valid(list, index) ? list->entries[index].value : 0;
}
void ToolListSetValue(ToolList* list, int index, int32_t value) {
    if (Valid(list, index)) list->entries[index].value = value;
}
void ToolListSetFlags(ToolList* list, int index, uint32_t bits) {
    if (Valid(list, index)) list->entries[index].flags |= uint8_t(bits);
}
void ToolListClearFlags(ToolList* list, int index, uint32_t bits) {
    if (Valid(list, index)) list->entries[index].flags &= uint8_t(~bits);
}
bool ToolListTestFlags(const ToolList* list, int index, uint32_t bits) {
    // One matching bit is enough: flags 1 tested with bits 5 gives true.
    return Valid(list, index) && (list->entries[index].flags & bits) != 0;
}
void ToolListClearFlags(ToolList* list) {
    for (int i = 0; i < ToolListCount(list); ++i)
        list->entries[i].flags = 0;
}
void ToolListSwap(ToolList* list, int i, int j) {
    if (!Valid(list, i) || !Valid(list, j)) return;
    ToolListEntry t = list->entries[i];
    list->entries[i] = list->entries[j];
    list->entries[j] = t;
    // Entries move whole, with uses and flags, so the current index follows its tool: if 2 is
    // current, swapping 2 and 4 makes it 4.
    if (list == gCurrentList) {
        if (gCurrentIndex == i)
            gCurrentIndex = j;
        else if (gCurrentIndex == j)
            gCurrentIndex = i;
    }
}

// ---- the current tool ----------------------------------------------------------------------

bool ToolGetCurrent(ToolList** list, int* index) {
    if (list) *list = gCurrentList;
    if (index) *index = gCurrentIndex;
    return gCurrentList != nullptr;
}

void ToolClearCurrent() {
    // The release needs the old pair, so it precedes the reset.
    if (gCurrentList) ToolListRelease(gCurrentList, gCurrentIndex);
    gCurrentList = nullptr;
    gCurrentIndex = -1;
}

bool ToolSelectCurrent(ToolList* list, int index) {
    // The previous tool is dropped before the new one is tried, so a failed selection leaves no
    // current tool.
    ToolClearCurrent();
    SketchRecord* tool = nullptr;
    int st = ToolListGet(list, index, &tool);
    if (st) {
        AlertShow(st == StatusNoMemory ? AlertNoMemory : AlertToolFileMissing, 0);
        return false;
    }
    // An absent hook counts as a refusal. The use taken by ToolListGet is then given back, since
    // no current pair will hold it.
    if (!CoreHooksTable.toolSelectCustom || !CoreHooksTable.toolSelectCustom(tool)) {
        ToolListRelease(list, index);
        return false;
    }
    gCurrentList = list;
    gCurrentIndex = index;
    if (CoreHooksTable.scriptShow) CoreHooksTable.scriptShow(tool, ToolListOwner(list));
    return true;
}

int ToolDelete(ToolList* list, int index, bool* wasCurrent) {
    if (wasCurrent) *wasCurrent = false;
    if (!Valid(list, index)) return ToolListCount(list);
    // Done before the removal, while indexes still match the entries. With 3 current, deleting 1
    // makes it 2, deleting 3 clears it, and deleting 4 changes nothing.
    if (list == gCurrentList) {
        if (index == gCurrentIndex) {
            if (wasCurrent) *wasCurrent = true;
            ToolClearCurrent();
        } else if (index < gCurrentIndex) {
            --gCurrentIndex;
        }
    }
    return ToolListRemove(list, index, true);
}

void ToolLibraryClosing(ToolList* list, int* wasCurrent) {
    if (wasCurrent) *wasCurrent = 0;
    // The null test matters when nothing is current: a null list would otherwise equal
    // gCurrentList and be reported as current.
    if (list && list == gCurrentList) {
        if (wasCurrent) *wasCurrent = 1;
        ToolClearCurrent();
    }
}

bool ToolNameIsUnique(const ToolList* list, const char* name) {
    for (int i = ToolListCount(list) - 1; i >= 0; --i) {
        SketchRecord* tool = list->entries[i].tool;
        // Only the first 255 bytes are compared, so longer names that share them count as equal.
        // Unavailable and unnamed entries never clash.
        if (tool && tool->name && std::strncmp(tool->name, name, 255) == 0) return false;
    }
    return true;
}

bool ToolModuleInit() { return true; }
