#pragma once
// The custom tools of a document: a list of tool sketches with a current tool and per-tool
// flags. The command and tool code builds its library on these operations.
#include <cstdint>

struct SketchRecord;
struct DocumentRecord;

enum ToolFlag : uint32_t {
    ToolFlagNew = 1,     // new since the document was saved
    ToolFlagChanged = 4, // changed since the document was saved
};

struct ToolList {
    DocumentRecord* document;
    SketchRecord** tools;
    uint32_t* flags;
    int32_t count;
    int32_t capacity;
    int32_t current; // -1 for none
};

// A new list with room for count tools; none when memory runs out.
ToolList* ToolListCreate(int count, DocumentRecord* document);
// Frees the list and every tool sketch in it.
void ToolListDestroy(ToolList* list);
// Appends a tool sketch without changing the current tool (creating the list when there is
// none); 0 when memory runs out.
int ToolListAddKeepCurrent(ToolList** list, SketchRecord* tool, uint32_t flags);
int ToolListCount(const ToolList* list);
SketchRecord* ToolListAt(const ToolList* list, int index);
bool ToolListTestFlags(const ToolList* list, int index, uint32_t flag);
void ToolListClearFlags(ToolList* list);
