#pragma once
// The toolbox as data: a layout tree of tools and groups of tools, which of them can be used,
// which entry is current and which tool kind that makes current. The shell's toolbox bar draws
// the layout and reports clicks by (group, item) address.
#include <cstdint>

// Tool kinds of the toolbox and the tool engine.
enum ToolKind : int {
    ToolNone = 0,
    ToolTranslateArrow = 1,
    ToolRotateArrow = 2,
    ToolDilateArrow = 3,
    ToolPoint = 4,
    ToolCompass = 5,
    ToolSegment = 6,
    ToolRay = 7,
    ToolLine = 8,
    ToolInformation = 9,
    ToolText = 10,
    ToolCustomButton = 11,
    ToolCustomInUse = 13,
};

enum ToolboxEntryType : int16_t {
    ToolboxHeader = 0,
    ToolboxTool = 1,
    ToolboxGroup = 2,
    ToolboxCustomSlot = 3,
};

// Header: value = index of the default tool's entry, usable = current group, current = current
// item (0xFFFF none). Tool: value = ToolKind, usable = the kind when usable else 0. Group:
// value = members, usable = usable members, current = 1-based current member. Custom slot:
// value = custom-tool index, usable = 1 when usable.
struct ToolboxEntry {
    int16_t type;
    uint16_t value;
    uint16_t usable;
    uint16_t current;
};

constexpr uint16_t kToolboxNone = 0xFFFF;

// Status codes of layouts.
constexpr int kToolboxDamaged = 35;
constexpr int kToolboxUnusable = 300;
constexpr int kToolboxPartlyUsable = 301;

// The built-in layout in a new MemAlloc block of ToolboxDefaultLayoutSize() bytes
// (kToolboxDefaultCount entries).
ToolboxEntry* ToolboxDefaultLayout();
constexpr int kToolboxDefaultCount = 14;

// Validates and installs a layout of count entries (the toolbox takes it over on success; none
// uninstalls). 35 or 300 keep the previous layout and give *previous none; otherwise *previous
// is the old layout, which the caller frees (MemFree).
int ToolboxSetLayout(ToolboxEntry* layout, int count, ToolboxEntry** previous);
// Checks the group at index group of the layout being installed, filling usable counts: end is
// its last entry, dropped is set when an entry cannot be used.
int ToolboxValidate(int group, int* end, bool* dropped);
// The usable field of the n-th usable root member; 0 gives the root's usable member count.
int ToolboxToolAt(int n);
// Whether the address is current, its tool kind (13 and the index for a custom slot) and
// whether it opens a group of several.
void ToolboxEntryInfo(int group, int item, bool* current, int* toolKind, bool* groupOfSeveral,
                      int* customIndex);
void ToolboxChooseDefault();
// (0xFFFF, 0xFFFF) clears the current entry. With fallback, a tool that cannot be selected
// gives the default tool; without it nothing more happens.
int ToolboxSelect(int group, int item, bool fallback);
int ToolboxSelectInFront(int group, int item);
void ToolboxGetCurrent(int* group, int* item);
bool ToolboxFindTool(int kind, int* group, int* item);
void ToolboxLeaveCustomTool();

// The bar's view of the installed layout (none when uninstalled), and its entry count.
const ToolboxEntry* ToolboxLayout(int* count);

// The cell of a tool pop-out under a client point: layout 0 a row left to right, 1 a row right
// to left, 2 a column; n + 1 cells of 28 by 29 pixels. -1 off the cells.
int ToolboxPopoutCellAt(int layout, int n, int x, int y);

// Press and hold on a drop-down toolbox button (the arrows group 1, the straightedges group 4,
// or the custom-tools button 11): when its pop-out is due. The shell's hold loop reports
// whether the pointer is over the button and polls.
struct ToolboxHold {
    int button = 0;
    bool armed = false;
    bool pressed = false;
    uint64_t deadline = 0; // a port deadline; 0 (at once) has passed
};
constexpr int kToolboxHoldDelay = 400;
void ToolboxHoldBegin(ToolboxHold* hold, int button);
void ToolboxHoldOver(ToolboxHold* hold, bool over);
bool ToolboxHoldPopoutDue(const ToolboxHold* hold);
