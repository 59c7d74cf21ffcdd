/*
 * Keeps the toolbox as one flat array in which a group is followed by its members, and turns
 * button addresses into entries and tool kinds. A layout is validated before it replaces the live
 * one, and a default tool is then chosen. Addresses count usable members only, so the validation
 * results must be in place before any lookup. The header entry doubles as the record of the
 * current selection, with the group in usable and the item in current. Selecting goes through
 * ToolboxSelect, which switches the engine's tool first and records the address after it. The hold
 * functions time the popout of a pressed button.
 */
#include "engine/interaction/tools/toolbox.h"

#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/objects/text_kinds.h"

#include <cstring>

namespace {
// The header's value is the index of the preferred default tool, here 3, the translate arrow. A
// group's value is its number of direct members: the root's 6 are a group, two tools, another
// group and two tools. Inserting an entry means raising its group's value and checking the
// header's index.
constexpr ToolboxEntry kDefaultLayout[] = {
    {ToolboxHeader, 3, kToolboxNone, kToolboxNone},
    {ToolboxGroup, 6, 0, 1},
    {ToolboxGroup, 3, 0, 1},
    {ToolboxTool, ToolTranslateArrow, 0, 0},
    {ToolboxTool, ToolRotateArrow, 0, 0},
    {ToolboxTool, ToolDilateArrow, 0, 0},
    {ToolboxTool, ToolPoint, 0, 0},
    {ToolboxTool, ToolCompass, 0, 0},
    {ToolboxGroup, 3, 0, 1},
    {ToolboxTool, ToolSegment, 0, 0},
    {ToolboxTool, ToolRay, 0, 0},
    {ToolboxTool, ToolLine, 0, 0},
    {ToolboxTool, ToolText, 0, 0},
    {ToolboxTool, ToolCustomButton, 0, 0},
};
static_assert(sizeof kDefaultLayout == 14 * sizeof(ToolboxEntry));

ToolboxEntry* gLayout = nullptr;
int gCount = 0;
// The layout ToolboxValidate works on.
ToolboxEntry* gChecking = nullptr;
// Kept apart from gLayout so that a layout failing validation never disturbs the one in use.
int gCheckingCount = 0;

bool Usable(const ToolboxEntry& e) { return e.usable != 0; }

// The entry after e together with its members.
int Skip(const ToolboxEntry* layout, int count, int e) {
    // A nested group is passed over with its whole content. In the default layout, skipping the
    // group at index 2 covers 3 to 5 and returns 6, the point tool.
    if (layout[e].type != ToolboxGroup) return e + 1;
    int i = e + 1;
    for (int m = 0; m < layout[e].value && i < count; ++m)
        i = Skip(layout, count, i);
    return i;
}

// Index of the n-th (1-based) usable member of a group; -1 when there is none.
int Member(int group, int n) {
    if (!gLayout || group < 0 || group >= gCount || gLayout[group].type != ToolboxGroup || n < 1)
        return -1;
    int i = group + 1;
    for (int m = 0; m < gLayout[group].value && i < gCount; ++m) {
        // Unusable members take no number. If the compass at index 7 were unusable, the root's
        // third member would be the group at index 8.
        if (Usable(gLayout[i]) && --n == 0) return i;
        i = Skip(gLayout, gCount, i);
    }
    return -1;
}

// The entry an address names: (0, n) a root member, (g, i) a member of root member g.
int Addressed(int group, int item) {
    // In the default layout with all entries usable, (0, 3) is the compass at index 7, while (4,
    // 2) goes through the group at index 8 to the ray at index 10.
    if (group == 0) return Member(1, item);
    int g = Member(1, group);
    if (g < 0 || gLayout[g].type != ToolboxGroup) return -1;
    return Member(g, item);
}

// The address of an entry among the usable ones.
bool AddressOf(int entry, int* group, int* item) {
    // The inverse of Addressed, found by trying the usable addresses in turn. It looks at root
    // members and their direct members, so an entry nested deeper has no address and gives false,
    // as does an unusable one.
    int root = ToolboxToolAt(0);
    for (int n = 1; n <= root; ++n) {
        int e = Member(1, n);
        if (e == entry) {
            *group = 0;
            *item = n;
            return true;
        }
        if (gLayout[e].type != ToolboxGroup) continue;
        for (int i = 1; i <= gLayout[e].usable; ++i)
            if (Member(e, i) == entry) {
                *group = n;
                *item = i;
                return true;
            }
    }
    return false;
}

// A group answers with the kind of its current member, found recursively, so its button shows the
// tool last used from it. customIndex is written only when a custom slot is reached.
int KindOf(int entry, int* customIndex) {
    const ToolboxEntry& e = gLayout[entry];
    if (e.type == ToolboxTool) return e.value;
    if (e.type == ToolboxCustomSlot) {
        if (customIndex) *customIndex = e.value;
        return ToolCustomInUse;
    }
    if (e.type == ToolboxGroup) {
        int m = Member(entry, e.current);
        return m < 0 ? ToolNone : KindOf(m, customIndex);
    }
    return ToolNone;
}
} // namespace

// The caller receives its own allocated copy, because validation and selection write into the
// entries; null when memory runs out.
ToolboxEntry* ToolboxDefaultLayout() {
    auto* copy = static_cast<ToolboxEntry*>(MemAlloc(sizeof kDefaultLayout, 0));
    if (copy) std::memcpy(copy, kDefaultLayout, sizeof kDefaultLayout);
    return copy;
}

// Checks the group at this index in gChecking and fills in usable and current throughout it. end
// receives the index of its last entry, which lets the enclosing call continue behind it. dropped
// is only ever set, never cleared, so the outermost caller must start it at false.
int ToolboxValidate(int group, int* end, bool* dropped) {
    ToolboxEntry* layout = gChecking;
    if (group < 0 || group >= gCheckingCount) return kToolboxDamaged;
    ToolboxEntry& g = layout[group];
    if (g.type != ToolboxGroup || g.value < 2 || g.value > 100) return kToolboxDamaged;
    int usable = 0;
    int i = group + 1;
    for (int m = 0; m < g.value; ++m) {
        // A member count that runs past the array is damage, not a read beyond it.
        if (i >= gCheckingCount) return kToolboxDamaged;
        ToolboxEntry& e = layout[i];
        switch (e.type) {
        case ToolboxTool:
            // For a tool, usable holds the kind itself rather than a 1, and ToolboxToolAt passes
            // that value on.
            e.usable = ToolboxToolKindValid(e.value) ? e.value : 0;
            if (e.usable)
                ++usable;
            else
                *dropped = true;
            ++i;
            break;
        case ToolboxCustomSlot:
            e.usable = ToolboxEntryAvailable(e.type, layout) ? 1 : 0;
            if (e.usable)
                ++usable;
            else
                *dropped = true;
            ++i;
            break;
        case ToolboxGroup: {
            int last = i;
            int status = ToolboxValidate(i, &last, dropped);
            if (status) return status;
            // A nested group without usable members is valid but is not counted, so it gets no
            // number in its parent.
            if (e.usable) ++usable;
            i = last + 1;
            break;
        }
        default:
            return kToolboxDamaged;
        }
    }
    g.usable = static_cast<uint16_t>(usable);
    // Member numbers are 1-based, so every validated group starts out on its first usable member.
    g.current = 1;
    *end = i - 1;
    return StatusOk;
}

// Installs the array itself, not a copy, so it must stay allocated while in use; the replaced one
// comes back in previous for the caller to dispose of. On damage the old layout remains and
// previous is null. kToolboxPartlyUsable still means the layout was installed. A null layout
// leaves the toolbox without one.
int ToolboxSetLayout(ToolboxEntry* layout, int count, ToolboxEntry** previous) {
    *previous = nullptr;
    bool dropped = false;
    if (layout) {
        if (count < 2 || layout[0].type != ToolboxHeader) return kToolboxDamaged;
        gChecking = layout;
        gCheckingCount = count;
        int end = 0;
        int status = ToolboxValidate(1, &end, &dropped);
        gChecking = nullptr;
        gCheckingCount = 0;
        if (status) return status;
        if (layout[1].usable == 0) return kToolboxUnusable;
    }
    *previous = gLayout;
    ToolSelectKind(ToolTranslateArrow);
    gLayout = layout;
    gCount = layout ? count : 0;
    if (layout) {
        // Clears any selection stored in the array, so ToolboxSelect cannot mistake it for the
        // present one and return early.
        layout[0].usable = kToolboxNone;
        layout[0].current = kToolboxNone;
        ToolboxChooseDefault();
    }
    return dropped ? kToolboxPartlyUsable : StatusOk;
}

// With n of 0, the number of usable root members, which is the upper bound for loops over them;
// with a larger n, that member's usable value.
int ToolboxToolAt(int n) {
    if (!gLayout) return 0;
    if (n == 0) return gLayout[1].usable;
    int e = Member(1, n);
    return e < 0 ? 0 : gLayout[e].usable;
}

void ToolboxEntryInfo(int group, int item, bool* current, int* toolKind, bool* groupOfSeveral,
                      int* customIndex) {
    *current = false;
    *toolKind = ToolNone;
    *groupOfSeveral = false;
    if (customIndex) *customIndex = -1;
    if (!gLayout) return;
    // With the ray selected as (4, 2), both (4, 2) and the group's own button (0, 4) are reported
    // as current.
    int curGroup = gLayout[0].usable, curItem = gLayout[0].current;
    *current = (group == curGroup && item == curItem) ||
               (group == 0 && curGroup != kToolboxNone && curGroup != 0 && item == curGroup);
    int e = Addressed(group, item);
    if (e < 0) return;
    *toolKind = KindOf(e, customIndex);
    if (group == 0)
        *groupOfSeveral = gLayout[e].type == ToolboxGroup && gLayout[e].usable > 1;
    else
        *groupOfSeveral = true;
}

void ToolboxChooseDefault() {
    if (!gLayout) {
        ToolSelectKind(ToolTranslateArrow);
        return;
    }
    int group = 0, item = 0;
    int wanted = gLayout[0].value;
    // Fallback is false here and below because ToolboxSelect with true calls this function again,
    // and the two could recurse without end.
    if (wanted < gCount && gLayout[wanted].type == ToolboxTool &&
        AddressOf(wanted, &group, &item) && ToolboxSelect(group, item, false) == StatusOk)
        return;
    // When the preferred tool fails, the first selectable tool in array order is taken; index 2 is
    // the first entry behind the header and the root.
    for (int e = 2; e < gCount; ++e) {
        if (gLayout[e].type != ToolboxTool || !Usable(gLayout[e])) continue;
        if (AddressOf(e, &group, &item) && ToolboxSelect(group, item, false) == StatusOk) return;
    }
    gLayout[0].usable = gLayout[0].current = kToolboxNone;
    ToolSelectKind(ToolTranslateArrow);
    PortSyncToolbox();
}

int ToolboxSelect(int group, int item, bool fallback) {
    if (!gLayout) return kToolUnavailable;
    if (group == kToolboxNone && item == kToolboxNone) {
        gLayout[0].usable = gLayout[0].current = kToolboxNone;
        ToolSelectKind(ToolTranslateArrow);
        PortSyncToolbox();
        return StatusOk;
    }
    int e = Addressed(group, item);
    if (e < 0) return kToolUnavailable;
    // A group's button stands for its current member: (0, 4) with member 2 current becomes (4, 2).
    if (group == 0 && gLayout[e].type == ToolboxGroup) {
        group = item;
        item = gLayout[e].current;
        e = Addressed(group, item);
        if (e < 0) return kToolUnavailable;
    }
    int kind = KindOf(e, nullptr);
    // The address alone is not enough for the shortcut, since the engine's kind can be changed
    // without the toolbox; in that case the tool is selected again.
    if (group == gLayout[0].usable && item == gLayout[0].current && kind == ToolCurrentKind())
        return StatusOk;
    bool selected = gLayout[e].type == ToolboxTool && ToolSelectKind(kind);
    if (!selected) {
        // Even when a default was chosen instead, the caller is told that the requested tool was
        // unavailable.
        if (fallback) ToolboxChooseDefault();
        return kToolUnavailable;
    }
    gLayout[0].usable = static_cast<uint16_t>(group);
    gLayout[0].current = static_cast<uint16_t>(item);
    if (group != 0) {
        // The group remembers its member, and the root remembers the group, so pressing the
        // group's button later brings back the same tool.
        gLayout[Member(1, group)].current = static_cast<uint16_t>(item);
        gLayout[1].current = static_cast<uint16_t>(group);
    } else {
        gLayout[1].current = static_cast<uint16_t>(item);
    }
    PortSyncToolbox();
    return StatusOk;
}

int ToolboxSelectInFront(int group, int item) {
    SketchCurrentScope front(FrontSketch);
    return ToolboxSelect(group, item, true);
}

void ToolboxGetCurrent(int* group, int* item) {
    *group = gLayout ? gLayout[0].usable : kToolboxNone;
    *item = gLayout ? gLayout[0].current : kToolboxNone;
}

// The first match in layout order wins. On false the outputs are left as they were; without a
// layout the count is 0 and nothing is dereferenced.
bool ToolboxFindTool(int kind, int* group, int* item) {
    int root = ToolboxToolAt(0);
    for (int n = 1; n <= root; ++n) {
        int e = Member(1, n);
        if (gLayout[e].type == ToolboxTool && gLayout[e].value == kind) {
            *group = 0;
            *item = n;
            return true;
        }
        if (gLayout[e].type != ToolboxGroup || gLayout[e].usable < 2) continue;
        for (int i = 1; i <= gLayout[e].usable; ++i) {
            int m = Member(e, i);
            if (gLayout[m].type == ToolboxTool && gLayout[m].value == kind) {
                *group = n;
                *item = i;
                return true;
            }
        }
    }
    return false;
}

void ToolboxLeaveCustomTool() {
    int group = 0, item = 0;
    ToolboxGetCurrent(&group, &item);
    if (group == kToolboxNone) return;
    int e = Addressed(group, item);
    if (e >= 0 && KindOf(e, nullptr) == ToolCustomButton) ToolboxChooseDefault();
}

const ToolboxEntry* ToolboxLayout(int* count) {
    if (count) *count = gCount;
    return gLayout;
}

// n is the index of the last cell, not their number. Layout 1 counts from the far end: with n = 2,
// x = 60 is cell 2 in layout 0 and cell 0 in layout 1, while x = 84 is off the cells in both.
int ToolboxPopoutCellAt(int layout, int n, int x, int y) {
    // Integer division rounds toward zero, so a point just left of or above the window would
    // land on the first cell: negative coordinates are off the cells before any division.
    int cell = -1;
    if (layout == 0 || layout == 1) {
        if (x < 0 || y < 0 || y > 30) return -1;
        cell = layout == 0 ? x / 28 : n - x / 28;
    } else if (layout == 2) {
        if (y < 0 || x < 0 || x >= 32) return -1;
        cell = y / 29;
    }
    return cell >= 0 && cell <= n ? cell : -1;
}

void ToolboxHoldBegin(ToolboxHold* hold, int button) {
    *hold = ToolboxHold{};
    hold->button = button;
}

// Only the change from outside to over sets the deadline; repeated calls while over leave it
// running. Moving off disarms the hold, and coming back starts the wait afresh.
void ToolboxHoldOver(ToolboxHold* hold, bool over) {
    if (!over) {
        hold->pressed = false;
        hold->armed = false;
        return;
    }
    if (hold->pressed) return;
    hold->pressed = true;
    hold->armed = true;
    int group = 0, item = 0;
    ToolboxGetCurrent(&group, &item);
    // There is no wait when a plain press would have little to offer: no custom tool is chosen
    // yet, or the current tool already belongs to this group.
    bool atOnce = hold->button == ToolCustomButton ? ToolState.customTool == nullptr
                                                   : (group == hold->button && group != 0);
    PortSetDeadline(&hold->deadline, atOnce ? 0 : kToolboxHoldDelay);
}

// Only asks and leaves the hold unchanged, so it keeps answering true while the hold stays armed.
bool ToolboxHoldPopoutDue(const ToolboxHold* hold) {
    return hold->armed && PortDeadlinePassed(hold->deadline);
}
