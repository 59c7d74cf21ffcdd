/*
 * Holds an open document in memory as one zeroed record with growable arrays for pages, raw data
 * blocks and a count of unsupported sections, plus a slot for the tool list. Room is made through
 * DocArrayReserve before a count goes up, and pages come in through AppendPage, which sets the
 * back pointer, the page id and the first current page. Removal runs the other way: DocRemovePage
 * moves the front, the current page and the current sketch off a page before destroying it, and
 * DocFree does so for all pages before it releases the record. The menu bar and file name helpers
 * share state that outlives the documents.
 */
#include "engine/core/document.h"

#include "engine/core/alert.h"
#include "engine/core/command_groups.h"
#include "engine/core/core_hooks.h"
#include "engine/core/document_tools.h"
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_clock.h"
#include "engine/core/status.h"
#include "engine/core/units.h"

#include <cstdio>
#include <cstring>

namespace {

int gUntitledCounter = 0;
DocBlock gGlobalMenu{};
// True while the bar in place came from a document's first data block. MenuBarInstallFor leaves
// other bars alone unless forced.
bool gOwnMenuInstalled = false;

SketchRecord** Pages(const DocumentRecord* d) {
    return static_cast<SketchRecord**>(d->arrays[DocArrayPages].items);
}
DocBlock* Blocks(const DocumentRecord* d) {
    return static_cast<DocBlock*>(d->arrays[DocArrayBlocks].items);
}

// Bytes per entry of the raw arrays. The tools slot holds a single ToolList, and DocArrayReserve
// returns for it before asking here.
size_t EntrySize(int array) {
    return array == DocArrayPages    ? sizeof(SketchRecord*)
           : array == DocArrayBlocks ? sizeof(DocBlock)
                                     : 4;
}

// Puts a sketch at the end of the pages. Room is reserved before the sketch is touched, so on
// failure it is unchanged and still the caller's.
int AppendPage(DocumentRecord* d, SketchRecord* sketch, void* host) {
    if (DocArrayReserve(d, DocArrayPages, 1)) return StatusNoMemory;
    sketch->document = d;
    sketch->host = host;
    // Ids are non-zero and unique within the document. A sketch arriving with the id of another
    // page gets a new one, so a lookup of the old id still finds the page that was there first.
    if (sketch->pageId == 0 || DocPageIdTaken(d, sketch->pageId, sketch))
        sketch->pageId = DocNewPageId(d);
    Pages(d)[d->arrays[DocArrayPages].count++] = sketch;
    if (!d->currentPage) d->currentPage = sketch;
    return StatusOk;
}

bool NameUnused(const char* name) { return PortDocumentNameUnused(name) != 0; }

} // namespace

int DocCreate(DocumentRecord** document, void* owner) {
    *document = nullptr;
    auto* d = static_cast<DocumentRecord*>(MemAlloc(sizeof(DocumentRecord), MemZero));
    if (!d) return StatusNoMemory;
    d->owner = owner;
    d->showPageTabs = 1;
    *document = d;
    return StatusOk;
}

int DocArrayReserve(DocumentRecord* d, int array, int extra) {
    // The slot's items is the ToolList itself; its count and capacity play no part here, and an
    // existing list is taken as room enough.
    if (array == DocArrayTools) {
        if (!d->arrays[DocArrayTools].items) {
            ToolList* list = ToolListCreate(extra, d);
            if (!list) return StatusNoMemory;
            d->arrays[DocArrayTools].items = list;
        }
        return StatusOk;
    }
    if (array < DocArrayPages || array > DocArrayUnsupported) return StatusInvalidArgument;
    DocArray& a = d->arrays[array];
    // The sum is formed in 64 bits so that a large extra cannot wrap. More than 0x7FFFFF entries
    // is reported like a lack of memory.
    if (extra < 0 || int64_t(a.count) + extra > 0x7FFFFF) return StatusNoMemory;
    // The test of items matters for extra 0 on an unused array: 0 <= 0 holds, yet a block is still
    // to be allocated.
    if (a.count + extra <= a.capacity && a.items) return StatusOk;
    // Growing a full array of 4 by 1 gives room for 7 pages but for 5 blocks. The first allocation
    // takes just what is asked, so a header announcing 6 pages gets room for 6.
    int step = array == DocArrayPages ? 3 : 1;
    int capacity = a.count + (extra > step ? extra : step);
    if (!a.items) capacity = a.count + (extra > 1 ? extra : 1);
    // Works on a local pointer; the record takes the new block and capacity only once the
    // allocation has succeeded.
    void* items = a.items;
    if (!items) {
        items = MemAlloc(size_t(capacity) * EntrySize(array), MemZero);
        if (!items) return StatusNoMemory;
    } else if (!MemRealloc(&items, size_t(capacity) * EntrySize(array), true)) {
        return StatusNoMemory;
    }
    a.items = items;
    a.capacity = capacity;
    return StatusOk;
}

int DocAddPage(DocumentRecord* d, SketchRecord** page, int array, void* host) {
    if (page) *page = nullptr;
    // These two kinds only gain a counted entry here. A block's entry starts empty, for
    // DocAddBlock to fill, and page stays null.
    if (array == DocArrayBlocks || array == DocArrayUnsupported) {
        if (DocArrayReserve(d, array, 1)) return StatusNoMemory;
        if (array == DocArrayBlocks) Blocks(d)[d->arrays[array].count] = {nullptr, 0};
        ++d->arrays[array].count;
        return StatusOk;
    }
    if (array != DocArrayPages) return StatusInvalidArgument;
    // Reserving before the sketch is created lets a lack of room fail while there is nothing to
    // destroy.
    if (DocArrayReserve(d, DocArrayPages, 1)) return StatusNoMemory;
    SketchRecord* sketch = SketchCreate(0, d);
    if (!sketch) return StatusNoMemory;
    AppendPage(d, sketch, host);
    if (page) *page = sketch;
    return StatusOk;
}

int DocAddBlock(DocumentRecord* d, const void* data, uint32_t length) {
    if (DocAddPage(d, nullptr, DocArrayBlocks, nullptr)) return StatusNoMemory;
    DocBlock& b = Blocks(d)[d->arrays[DocArrayBlocks].count - 1];
    // An empty block still gets one byte, so null data keeps meaning an entry without a block.
    b.data = MemAlloc(length ? length : 1, 0);
    if (!b.data) {
        // Takes back the entry counted by DocAddPage, so that no block without data is left
        // behind.
        --d->arrays[DocArrayBlocks].count;
        return StatusNoMemory;
    }
    if (length) std::memcpy(b.data, data, length);
    b.length = length;
    return StatusOk;
}

int DocAttach(DocumentRecord* d, SketchRecord* sketch, int array, void* host) {
    if (array == DocArrayPages) return AppendPage(d, sketch, host);
    if (array == DocArrayTools) {
        // The list pointer is passed by address and stored back afterwards. When adding fails, the
        // sketch remains the caller's to destroy.
        ToolList* list = DocToolList(d);
        sketch->document = d;
        sketch->host = host;
        if (!ToolListAddKeepCurrent(&list, sketch, 0)) return StatusNoMemory;
        d->arrays[DocArrayTools].items = list;
        return StatusOk;
    }
    return StatusInvalidArgument;
}

int DocRemovePage(DocumentRecord* d, int index, int array, int destroy) {
    if (array == DocArrayBlocks) {
        if (index < 0 || index >= d->arrays[DocArrayBlocks].count) return 0;
        DocBlock& b = Blocks(d)[index];
        MemFree(b.data);
        // The entry is emptied but stays counted, so later blocks keep their indexes. Index 0 is
        // the one MenuBarInstallFor reads.
        b = {nullptr, 0};
        return 1;
    }
    if (array != DocArrayPages || index < 0 || index >= d->arrays[DocArrayPages].count) return 0;
    SketchRecord** pages = Pages(d);
    SketchRecord* page = pages[index];
    // The front is given up while the page and the array are still intact.
    if (page == FrontSketch) {
        SketchSetCurrent(nullptr);
        SketchMakeFront();
    }
    // Losing a page is a change only when it holds objects or its undo position is off the saved
    // one. Removing an untouched blank page leaves the flag alone.
    if (page->firstObject || page->undoLast != page->undoSaved) d->modified = 1;
    int& count = d->arrays[DocArrayPages].count;
    // Afterwards pages[index] is the page that followed, which the choice of a new current page
    // relies on: of pages 0, 1, 2, removing 1 selects the old 2, and removing 2 selects 1.
    std::memmove(pages + index, pages + index + 1, size_t(count - index - 1) * sizeof *pages);
    --count;
    // The current page must not dangle: its neighbour takes its place.
    if (d->currentPage == page)
        d->currentPage = count == 0 ? nullptr : pages[index < count ? index : count - 1];
    // Without destroy the sketch is left whole, document pointer included, for the caller to deal
    // with.
    if (destroy) {
        page->document = nullptr;
        if (CurrentSketch == page) SketchSetCurrent(nullptr);
        SketchDestroy(page);
    }
    return 1;
}

int DocRemovePageBySketch(DocumentRecord* d, SketchRecord* sketch, int array, int destroy) {
    if (array != DocArrayPages) return 0;
    for (int i = 0; i < d->arrays[DocArrayPages].count; ++i)
        if (Pages(d)[i] == sketch) return DocRemovePage(d, i, array, destroy);
    return 0;
}

void DocFree(DocumentRecord* d) {
    if (!d) return;
    // Decided before anything is freed.
    bool wasFront = FrontDoc == d;
    bool wasCurrent = CurrentDoc == d;
    if (wasCurrent) SketchSetCurrent(nullptr);
    // Taking the last page each time means no pointers have to be moved.
    while (d->arrays[DocArrayPages].count > 0)
        DocRemovePage(d, d->arrays[DocArrayPages].count - 1, DocArrayPages, 1);
    MemFree(d->arrays[DocArrayPages].items);
    if (ToolList* list = DocToolList(d)) {
        // A non-zero inUse from the closing hook makes the toolbox leave its custom tool while the
        // list still exists.
        int inUse = 0;
        if (CoreHooksTable.toolLibraryClosing) CoreHooksTable.toolLibraryClosing(list, &inUse);
        if (inUse && CoreHooksTable.toolboxLeaveCustomTool) CoreHooksTable.toolboxLeaveCustomTool();
        ToolListDestroy(list);
    }
    for (int i = 0; i < d->arrays[DocArrayBlocks].count; ++i)
        MemFree(Blocks(d)[i].data);
    MemFree(d->arrays[DocArrayBlocks].items);
    MemFree(d->arrays[DocArrayUnsupported].items);
    PortDocumentFreedHook(d);
    MemFree(d);
    // The freed record is only compared by address here, never followed. FrontDoc is looked at
    // again because page removal may have chosen a new front in the meantime.
    if (wasFront || FrontDoc == d) {
        SketchSetCurrent(nullptr);
        SketchMakeFront();
    }
    if (wasCurrent) SketchSetCurrent(nullptr);
}

int DocPageCount(const DocumentRecord* d) { return d ? d->arrays[DocArrayPages].count : 0; }

SketchRecord* DocPageAt(const DocumentRecord* d, int index) {
    return d && index >= 0 && index < d->arrays[DocArrayPages].count ? Pages(d)[index] : nullptr;
}

ToolList* DocToolList(const DocumentRecord* d) {
    return d ? static_cast<ToolList*>(d->arrays[DocArrayTools].items) : nullptr;
}

const DocBlock* DocBlockAt(const DocumentRecord* d, int index) {
    return d && index >= 0 && index < d->arrays[DocArrayBlocks].count ? &Blocks(d)[index] : nullptr;
}

int DocBlockCount(const DocumentRecord* d) { return d ? d->arrays[DocArrayBlocks].count : 0; }

SketchRecord* DocFindPageById(const DocumentRecord* d, uint16_t id, int* index) {
    for (int i = 0; i < DocPageCount(d); ++i) {
        if (Pages(d)[i]->pageId == id) {
            if (index) *index = i;
            return Pages(d)[i];
        }
    }
    if (index) *index = -1;
    return nullptr;
}

bool DocPageIdTaken(const DocumentRecord* d, uint16_t id, const SketchRecord* except) {
    for (int i = 0; i < DocPageCount(d); ++i)
        if (Pages(d)[i] != except && Pages(d)[i]->pageId == id) return true;
    return false;
}

uint16_t DocNewPageId(const DocumentRecord* d) {
    for (;;) {
        // The top bit keeps new ids in 0x8000 to 0xFFFF, so 0x0012 becomes 0x8012 and 0, which
        // means no id, cannot occur.
        auto id = uint16_t(RandomNext() | 0x8000);
        if (!DocPageIdTaken(d, id, nullptr)) return id;
    }
}

int DocCurrentPageIndex(const DocumentRecord* d) {
    for (int i = 0; i < DocPageCount(d); ++i)
        if (Pages(d)[i] == d->currentPage) return i;
    return -1;
}

void DocSetModified(DocumentRecord* d, int value) {
    if (!d) return;
    d->modified = value;
    if (d == FrontDoc) CmdGroupInvalidate(4);
}

// Asks the flag, then the undo position of the pages, then the tools' flags. A page undone back to
// its saved record counts as unchanged again.
bool DocNeedsSave(const DocumentRecord* d) {
    if (d->modified) return true;
    for (int i = 0; i < DocPageCount(d); ++i)
        if (Pages(d)[i]->undoLast != Pages(d)[i]->undoSaved) return true;
    const ToolList* tools = DocToolList(d);
    for (int i = 0; i < ToolListCount(tools); ++i)
        if (ToolListTestFlags(tools, i, ToolFlagNew | ToolFlagChanged)) return true;
    return false;
}

int DocSwitchPage(DocumentRecord* d, int index) {
    // An index outside the pages gives a null page. If the port's check lets it pass, the document
    // is left without a current page and the change is reported as -1.
    SketchRecord* page = DocPageAt(d, index);
    if (page && page == d->currentPage) return StatusOk;
    if (int st = PortPageSwitchCheck(d, index)) return st;
    int oldIndex = DocCurrentPageIndex(d);
    // Restored at the end, so a switch leaves CurrentSketch as it was. DocGotoPage therefore sets
    // its own scope before it searches for a button.
    SketchRecord* previous = CurrentSketch;
    if (SketchRecord* old = d->currentPage) {
        // The old page is made current while its visible rectangle is updated and its motion
        // stopped.
        SketchSetCurrent(old);
        PortUpdateVisibleRect(old);
        MotionClockStop(old);
    }
    d->currentPage = page;
    SketchSetCurrent(page);
    // A page switch in a document behind another one must not bring it to the front.
    if (FrontDoc == d || !FrontDoc) SketchMakeFront();
    PortPageChanged(d, oldIndex, page ? index : -1);
    SketchSetCurrent(previous);
    return StatusOk;
}

int DocGotoPage(int index, int buttonId) {
    DocumentRecord* d = CurrentDoc;
    SketchRecord* page = DocPageAt(d, index);
    if (!page) return AlertLinkPageMissing;
    if (int st = DocSwitchPage(d, index)) return st;
    if (buttonId == 0) return StatusOk;
    SketchCurrentScope scope(page);
    for (ObjectRecord* o = page->firstObject; o; o = o->next) {
        // Without a buttonId hook no object can match, and the search ends in
        // DocStatusButtonMissing.
        if (o->kind != KindButton || !CoreHooksTable.buttonId ||
            CoreHooksTable.buttonId(o) != buttonId)
            continue;
        if (CoreHooksTable.buttonRun) CoreHooksTable.buttonRun(o);
        return StatusOk;
    }
    return DocStatusButtonMissing;
}

void MenuBarInstallFor(DocumentRecord* d, int force) {
    const DocBlock* own = DocBlockAt(d, 0);
    // A result of up to 2 counts as a bar in place; a higher one falls through to the next choice.
    if (own && own->data && PortBuildMenuBar(own->data, own->length) <= 2) {
        gOwnMenuInstalled = true;
        return;
    }
    if (!force && !gOwnMenuInstalled) return;
    // The flag drops only when one of these bars was built, so after a failure the next call tries
    // again.
    if ((gGlobalMenu.data && PortBuildMenuBar(gGlobalMenu.data, gGlobalMenu.length) <= 2) ||
        PortBuildMenuBar(nullptr, 0) <= 2)
        gOwnMenuInstalled = false;
}

int MenuBarSetGlobal(const void* description, uint32_t length) {
    void* copy = nullptr;
    // Copying before freeing keeps the old description when memory runs out, and lets the new one
    // point into the old.
    if (description) {
        copy = MemAlloc(length ? length : 1, 0);
        if (!copy) return StatusNoMemory;
        std::memcpy(copy, description, length);
    }
    MemFree(gGlobalMenu.data);
    gGlobalMenu = {copy, description ? length : 0};
    return StatusOk;
}

int StreamProgressStep(StreamHandle s, BusyTracker* busy) {
    uint32_t at = 0;
    // Position 4096 is reported as 256, the scale on which DocReadStream announces the size.
    // Without a tracker, or when the position cannot be told, reading simply goes on.
    if (busy && !StreamTell(s, &at) && !PortPollBusy(int(at / 16), busy)) return StatusQuiet;
    return StatusOk;
}

void DocUntitledName(char* buffer, int size) {
    char templ[256];
    PortLoadListString(3, 7, templ);
    do {
        // Raised before use, so the first name tried has number 1. If 1 and 2 are in use, the
        // result has 3.
        ++gUntitledCounter;
        std::snprintf(buffer, size_t(size), templ, gUntitledCounter);
    } while (!NameUnused(buffer));
}

void DocCopyName(char* name, int size) {
    char base[256], extension[8] = "";
    std::snprintf(base, sizeof base, "%s", name);
    int length = int(std::strlen(base));
    // Only a dot four places from the end, with text before it, starts an extension: "map.kr4"
    // splits, "a.jpeg" does not. The five bytes copied include the terminator.
    if (length > 4 && base[length - 4] == '.') {
        std::memcpy(extension, base + length - 4, 5);
        base[length - 4] = 0;
    }
    char templ[256], candidate[512];
    PortLoadListString(3, 8, templ);
    // Ten bytes are held back from the base: 5 for " copy", 4 for the extension and 1 for the
    // terminator. A size of 64 leaves 54.
    std::snprintf(candidate, sizeof candidate, templ, size - 10 > 0 ? size - 10 : 0, base);
    std::strncat(candidate, extension, sizeof candidate - std::strlen(candidate) - 1);
    if (!NameUnused(candidate)) {
        PortLoadListString(3, 9, templ);
        for (int n = 2;; ++n) {
            // The number needs a space and one digit more, and each further digit costs the base
            // another byte: with size 64, n = 2 leaves 52, n = 10 leaves 51 and n = 100 leaves 50.
            int cut = size - 12;
            for (int limit = 10; n >= limit && limit < 1000000000; limit *= 10)
                --cut;
            std::snprintf(candidate, sizeof candidate, templ, cut > 0 ? cut : 0, base, n);
            std::strncat(candidate, extension, sizeof candidate - std::strlen(candidate) - 1);
            if (NameUnused(candidate)) break;
        }
    }
    std::snprintf(name, size_t(size), "%s", candidate);
}
