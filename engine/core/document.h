#pragma once
// Document records: the engine's side of one open document — its pages, custom tools and data
// blocks, the current page, the modified flag, the page-tab option and the default page size.
#include <cstdint>

struct SketchRecord;
struct ToolList;

enum DocArrayKind : int {
    DocArrayPages = 1,
    DocArrayTools = 2,
    DocArrayBlocks = 3,
    DocArrayUnsupported = 4,
};

struct DocArray {
    void* items; // pages: SketchRecord*[]; tools: the ToolList; blocks: DocBlock[]
    int32_t count;
    int32_t capacity;
};

struct DocBlock {
    void* data; // an owned copy
    uint32_t length;
};

struct DocumentRecord {
    DocArray arrays[5]; // indexed by DocArrayKind 1..4; entry 0 unused
    SketchRecord* currentPage;
    void* owner;
    int32_t modified;
    int32_t showPageTabs;
    int16_t defaultPageWidth;
    int16_t defaultPageHeight;
};

// Services of the shell that documents call; each may be left null (then nothing happens, a
// switch is allowed and every name counts as unused).
struct DocumentHooks {
    void (*pageChanged)(DocumentRecord* document, int oldIndex, int newIndex) = nullptr;
    int (*pageSwitchCheck)(DocumentRecord* document, int index) = nullptr;
    void (*documentFreed)(DocumentRecord* document) = nullptr;
    void (*fitFramesToPage)(DocumentRecord* document) = nullptr;
    // 1 when no open document has the name as its title or path (any case).
    int (*nameUnused)(const char* name) = nullptr;
    // Announces that a document's tools go away; sets inUse when the toolbox uses one.
    void (*toolLibraryClosing)(ToolList* list, int* inUse) = nullptr;
    void (*toolboxLeaveCustomTool)() = nullptr;
    // Link buttons of a page: mode 1 sets page numbers from page ids, mode 0 the reverse.
    void (*linkButtonsResolve)(DocumentRecord* document, SketchRecord* page, int mode) = nullptr;
};
extern DocumentHooks DocHooks;

int DocCreate(DocumentRecord** document, void* owner);
void DocFree(DocumentRecord* document);
// Grows an array for at least extra more entries (pages by 3 at least, blocks and unsupported
// sections by 1; the tools slot creates the tool list). 0 or 100.
int DocArrayReserve(DocumentRecord* document, int array, int extra);
// Array 1: a new page for the host; array 3: counts a new data-block entry. 0 or 100.
int DocAddPage(DocumentRecord* document, SketchRecord** page, int array, void* host);
int DocAddBlock(DocumentRecord* document, const void* data, uint32_t length);
// Array 1: an existing sketch as a page; array 2: a tool sketch into the tool list.
int DocAttach(DocumentRecord* document, SketchRecord* sketch, int array, void* host);
// 1 when something was removed. A removed current page is replaced by its neighbour.
int DocRemovePage(DocumentRecord* document, int index, int array, int destroy);
int DocRemovePageBySketch(DocumentRecord* document, SketchRecord* sketch, int array, int destroy);

int DocPageCount(const DocumentRecord* document);
SketchRecord* DocPageAt(const DocumentRecord* document, int index);
ToolList* DocToolList(const DocumentRecord* document);
const DocBlock* DocBlockAt(const DocumentRecord* document, int index);
int DocBlockCount(const DocumentRecord* document);
SketchRecord* DocFindPageById(const DocumentRecord* document, uint16_t id, int* index);
bool DocPageIdTaken(const DocumentRecord* document, uint16_t id, const SketchRecord* except);
uint16_t DocNewPageId(const DocumentRecord* document);
int DocCurrentPageIndex(const DocumentRecord* document);
void DocSetModified(DocumentRecord* document, int value);
bool DocNeedsSave(const DocumentRecord* document);
int DocSwitchPage(DocumentRecord* document, int index);

// "Untitled %d" with a counter that only grows while the program runs.
void DocUntitledName(char* buffer, int size);
// A free copy name for the name in the buffer ("%.*s copy", then "%.*s copy %d").
void DocCopyName(char* name, int size);
