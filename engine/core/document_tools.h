#pragma once
// Tool lists: the custom tools of a document (or of a tool-folder document), each entry a tool
// sketch with a value the owner keeps, a use count and flags; and the one current custom tool,
// kept as (list, index).
#include <cstdint>

struct SketchRecord;
struct DocumentRecord;

enum ToolFlag : uint32_t {
    ToolFlagNew = 1,     // new since the document was saved (copied in from elsewhere)
    ToolFlagChanged = 4, // changed since the document was saved
};

struct ToolListEntry {
    SketchRecord* tool; // none when the tool is unavailable
    int32_t value;      // kept for the owner
    int32_t uses;
    uint8_t flags;
};

struct ToolList {
    int32_t count;
    int32_t capacity;
    DocumentRecord* owner; // none for a tool-folder list
    ToolListEntry entries[1];
};

struct ToolListItem {
    SketchRecord* tool;
    uint32_t flags;
};

constexpr int kToolListGrowth = 5;
// A tool of the list that cannot be had (also a status of tool applications).
constexpr int kToolUnavailable = 204;

// A new list with room for count tools (5 for 0); none when memory runs out.
ToolList* ToolListCreate(int count, DocumentRecord* owner);
// The current tool stops being one of the list's first; every tool is forgotten by the Script
// View and destroyed; then the list is freed.
void ToolListDestroy(ToolList* list);
// Appends (creating the list when there is none), growing by 5 entries; a null item adds an
// unavailable entry. False when memory runs out.
bool ToolListAdd(ToolList** list, const ToolListItem* item, int32_t value);
// The same, keeping the current-tool reference valid when the list moves.
int ToolListAddKeepCurrent(ToolList** list, SketchRecord* tool, uint32_t flags);
int ToolListRemove(ToolList* list, int index, bool destroy);
int ToolListCount(const ToolList* list);
SketchRecord* ToolListAt(const ToolList* list, int index);
DocumentRecord* ToolListOwner(const ToolList* list);
void ToolListSetOwner(ToolList* list, DocumentRecord* owner);
// The tool's name cut to size - 1 bytes; "Construction" without a name, "(Unavailable)" for
// a missing tool (then false).
bool ToolListName(const ToolList* list, int index, char* buffer, int size);
bool ToolListRename(ToolList* list, int index, const char* name);
// 0 and the tool with its use count raised, or 204 for an entry without a tool.
int ToolListGet(ToolList* list, int index, SketchRecord** tool);
void ToolListRelease(ToolList* list, int index);
int32_t ToolListGetValue(const ToolList* list, int index);
void ToolListSetValue(ToolList* list, int index, int32_t value);
void ToolListSetFlags(ToolList* list, int index, uint32_t bits);
void ToolListClearFlags(ToolList* list, int index, uint32_t bits);
bool ToolListTestFlags(const ToolList* list, int index, uint32_t bits);
// Clears the flags of every entry (after a save).
void ToolListClearFlags(ToolList* list);
void ToolListSwap(ToolList* list, int i, int j);
int32_t ToolListUses(const ToolList* list, int index);

// ---- the current custom tool ---------------------------------------------------------------

bool ToolGetCurrent(ToolList** list, int* index);
// Releases the previous current tool and makes (list, index) current: the tool is armed in the
// front sketch and shown in the Script View. Alerts 100 or 204 on failure.
bool ToolSelectCurrent(ToolList* list, int index);
// Forgets the current tool (released).
void ToolClearCurrent();
// Removes entry i, keeping the current reference right; returns the new count.
int ToolDelete(ToolList* list, int index, bool* wasCurrent);
// A list that goes away stops being the current tool's list.
void ToolLibraryClosing(ToolList* list, int* wasCurrent);
// No entry, from the last to the first, is available with exactly that name.
bool ToolNameIsUnique(const ToolList* list, const char* name);
bool ToolModuleInit();
