#include "engine/core/document_tools.h"

#include "engine/core/memory.h"
#include "engine/core/sketch.h"

namespace {
bool Grow(ToolList* list, int need) {
    if (need <= list->capacity) return true;
    int capacity = list->capacity + (need - list->capacity > 4 ? need - list->capacity : 4);
    void* tools = list->tools;
    void* flags = list->flags;
    if (!MemRealloc(&tools, size_t(capacity) * sizeof(SketchRecord*), false)) return false;
    list->tools = static_cast<SketchRecord**>(tools);
    if (!MemRealloc(&flags, size_t(capacity) * sizeof(uint32_t), false)) return false;
    list->flags = static_cast<uint32_t*>(flags);
    list->capacity = capacity;
    return true;
}
} // namespace

ToolList* ToolListCreate(int count, DocumentRecord* document) {
    auto* list = static_cast<ToolList*>(MemAlloc(sizeof(ToolList), MemZero));
    if (!list) return nullptr;
    list->document = document;
    list->current = -1;
    int room = count > 0 ? count : 1;
    list->tools = static_cast<SketchRecord**>(MemAlloc(size_t(room) * sizeof(SketchRecord*), 0));
    list->flags = static_cast<uint32_t*>(MemAlloc(size_t(room) * sizeof(uint32_t), 0));
    if (!list->tools || !list->flags) {
        ToolListDestroy(list);
        return nullptr;
    }
    list->capacity = room;
    return list;
}

void ToolListDestroy(ToolList* list) {
    if (!list) return;
    for (int i = list->count - 1; i >= 0; --i)
        SketchDestroy(list->tools[i]);
    MemFree(list->tools);
    MemFree(list->flags);
    MemFree(list);
}

int ToolListAddKeepCurrent(ToolList** list, SketchRecord* tool, uint32_t flags) {
    if (!*list) {
        *list = ToolListCreate(1, tool ? tool->document : nullptr);
        if (!*list) return 0;
    }
    ToolList* l = *list;
    if (!Grow(l, l->count + 1)) return 0;
    l->tools[l->count] = tool;
    l->flags[l->count] = flags;
    ++l->count;
    return 1;
}

int ToolListCount(const ToolList* list) { return list ? list->count : 0; }

SketchRecord* ToolListAt(const ToolList* list, int index) {
    return list && index >= 0 && index < list->count ? list->tools[index] : nullptr;
}

bool ToolListTestFlags(const ToolList* list, int index, uint32_t flag) {
    return list && index >= 0 && index < list->count && (list->flags[index] & flag) != 0;
}

void ToolListClearFlags(ToolList* list) {
    if (!list) return;
    for (int i = 0; i < list->count; ++i)
        list->flags[i] = 0;
}
