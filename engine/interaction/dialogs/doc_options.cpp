/*
 * Keeps the document options dialog reversible while its edits are being made. Page edits change
 * the document at once, and gPages holds the pages, names and settings from the opening so that
 * Cancel can put them back. Tool edits work the other way: removals, renames and the new order are
 * held as flags and in gTools, and the tool list is changed at the end. DocOptionsRun builds both
 * tables, runs the dialog, then applies pages before tools, and each Apply routine frees its own
 * table.
 */
#include "engine/interaction/dialogs/doc_options.h"

#include "engine/core/alert.h"
#include "engine/core/command_groups.h"
#include "engine/core/core_hooks.h"
#include "engine/core/document.h"
#include "engine/core/document_tools.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_stream.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/script_view.h"
#include "engine/interaction/tools/toolbox.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kDocOptionsCmdGroup = 4; // the document's commands

// One page as it was at the opening. The broken link count is a baseline: on OK only a higher
// count raises a question.
struct PageEntry {
    SketchRecord* page; // none once destroyed
    int brokenLinks;
    std::string name;
};

// The state that Cancel returns to. Pages stay listed here after they are taken out of the
// document, and are destroyed only once OK is final.
struct PageTable {
    DocumentRecord* document = nullptr;
    int count = 0;
    SketchRecord* current = nullptr;
    int modified = 0;
    int showPageTabs = 0;
    std::vector<PageEntry> pages;
};

// The index is the tool's position in the document's tool list, while the entry's place in the
// vector is its position in the dialog. The two differ after a move or a removal until the tools
// are applied.
struct ToolEntry {
    int32_t index;
    std::string name;
};

PageTable* gPages = nullptr;
std::vector<ToolEntry>* gTools = nullptr;
DocumentRecord* gToolsDoc = nullptr;

// Points into the array's own storage, so it has to be fetched again after anything that may
// reallocate it.
SketchRecord** PageArray(DocumentRecord* d) {
    return static_cast<SketchRecord**>(d->arrays[DocArrayPages].items);
}

// Tells whether Cancel may still need this page. With no dialog open it is false, so a removed
// page is destroyed at once.
bool InOpening(SketchRecord* page) {
    if (!gPages) return false;
    for (const PageEntry& e : gPages->pages)
        if (e.page == page) return true;
    return false;
}

bool InDocument(DocumentRecord* d, SketchRecord* page) {
    for (int i = 0; i < DocPageCount(d); ++i)
        if (DocPageAt(d, i) == page) return true;
    return false;
}

std::string NumberText(int i) { return std::to_string(i + 1); }

void DestroyPage(SketchRecord* page) {
    page->document = nullptr;
    // The current sketch is let go first, so that it is not left pointing at a destroyed page.
    if (CurrentSketch == page) SketchSetCurrent(nullptr);
    SketchDestroy(page);
}

ToolList* Tools() { return gToolsDoc ? DocToolList(gToolsDoc) : nullptr; }

} // namespace

bool DocOptionsActive() { return gPages != nullptr; }

// ---- pages ------------------------------------------------------------------------------------

int DocOptionsPagesBuild() {
    DocumentRecord* d = CurrentDoc;
    if (!d) return 0;
    auto* t = new (std::nothrow) PageTable;
    if (!t) return 0;
    t->document = d;
    t->count = DocPageCount(d);
    t->current = d->currentPage;
    t->modified = d->modified;
    t->showPageTabs = d->showPageTabs;
    for (int i = 0; i < t->count; ++i) {
        SketchRecord* page = DocPageAt(d, i);
        // The name is copied up to 80 characters, because Cancel needs it after the page itself
        // has been renamed.
        t->pages.push_back({page, DocOptionsLinkCheck(d, page, 0),
                            page->name ? std::string(page->name, strnlen(page->name, 80)) : ""});
    }
    gPages = t;
    return 1;
}

// Gives 1 for a name of the page's own and 0 for its number, so an unnamed page at index 0 reads
// "1". The buffer must hold kDocOptionsNameMax + 1 bytes.
int DocOptionsPageName(DocumentRecord* document, int i, char* buffer) {
    SketchRecord* page = DocPageAt(document, i);
    if (page && page->name && page->name[0]) {
        std::snprintf(buffer, kDocOptionsNameMax + 1, "%.80s", page->name);
        return 1;
    }
    std::snprintf(buffer, kDocOptionsNameMax + 1, "%i", i + 1);
    return 0;
}

int DocOptionsRenamePage(DocumentRecord* document, int i, const char* text) {
    SketchRecord* page = DocPageAt(document, i);
    if (!page) return 0;
    std::string t(text ? text : "");
    if (t.size() > size_t(kDocOptionsNameMax)) t.resize(kDocOptionsNameMax);
    const std::string number = NumberText(i);
    const bool named = page->name && page->name[0];
    if (named && t == page->name) return 0;
    // Typing an unnamed page's own number changes nothing, and the document is not marked as
    // modified.
    if (!named && (t.empty() || t == number)) return 0;
    int status = 0;
    // A text equal to the page's number clears the name: "3" on the page at index 2 leaves it
    // unnamed, so its label follows its position when pages move.
    if (t.empty() || t == number) {
        SketchSetName(page, nullptr);
    } else {
        status = SketchSetName(page, t.c_str());
        if (status) status = StatusNoMemory;
    }
    PortRetitleDocument(document);
    PortRefreshPageTabs(document);
    DocSetModified(document, 1);
    return status;
}

int DocOptionsRemovePage(DocumentRecord* document, int i) {
    SketchRecord* page = DocPageAt(document, i);
    // A document without pages cannot be shown or saved: the last page stays.
    if (!page || DocPageCount(document) <= 1) return 0;
    if (page == document->currentPage) {
        const int n = DocPageCount(document);
        // The view moves to the next page, or to the one before when the last goes: removing index
        // 2 of 3 shows index 1.
        DocSwitchPage(document, i + 1 < n ? i + 1 : i - 1);
    }
    if (CurrentSketch == page) SketchSetCurrent(document->currentPage);
    DocRemovePage(document, i, DocArrayPages, 0);
    // A page from the opening is only taken out, since Cancel may put it back. One added during
    // the dialog has no such use and is destroyed now.
    if (!InOpening(page)) DestroyPage(page);
    // The title names the current page by its number, which may have changed.
    PortRetitleDocument(document);
    PortRefreshPageTabs(document);
    return 1;
}

void DocOptionsMovePage(DocumentRecord* document, int from, int to) {
    const int n = DocPageCount(document);
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
    SketchRecord** pages = PageArray(document);
    SketchRecord* moved = pages[from];
    // The pages between shift by one to close the gap. Moving 1 to 3 in A B C D shifts C and D
    // left, then B is written at index 3: A C D B. The current page is held by pointer and needs
    // no change.
    if (from < to)
        std::memmove(pages + from, pages + from + 1, size_t(to - from) * sizeof *pages);
    else
        std::memmove(pages + to + 1, pages + to, size_t(from - to) * sizeof *pages);
    pages[to] = moved;
    DocSetModified(document, 1);
    PortRetitleDocument(document);
    PortRefreshPageTabs(document);
}

// Copies a page by writing the source to a memory stream and reading it back as a new sketch of
// this document. Returns 0 on success; on failure the partial copy is destroyed. The source may
// belong to another document.
int DocOptionsAddPage(DocumentRecord* document, SketchRecord* source, void* host,
                      BusyTracker* busy) {
    if (!document || !source) return StatusNoMemory;
    SketchRecord* previous = SketchSetCurrent(source);
    StreamHandle stream = 0;
    SketchRecord* copy = nullptr;
    int status = StreamOpenMemory(4096, &stream);
    if (!status) {
        // Link buttons travel by page id, which the stream keeps.
        if (source->document) DocLinkButtonsResolve(source->document, source, 0);
        status = DocWriteSketchEx(stream, source, false, false, busy);
        if (status <= 16) status = 0; // objects left out of the copy are no failure
    }
    // Writing leaves the stream at its end, so it goes back to the start before reading.
    if (!status) status = StreamSeek(stream, 0, 0);
    if (!status) {
        int encoding = 0;
        status =
            DocReadSketch(stream, &copy, document, host, 0, &kSketchPageVersion, busy, &encoding);
        if (status <= 16) status = 0;
    }
    if (!status && copy) DocLinkButtonsResolve(document, copy, 1);
    if (!status && copy) status = DocAttach(document, copy, DocArrayPages, host);
    if (status || !copy) {
        if (copy) DestroyPage(copy);
        // A read that reports no error but gives no sketch still counts as a failure.
        if (!status) status = StatusNoMemory;
    } else {
        copy->document = document;
        DocSetModified(document, 1);
    }
    if (stream) StreamDisposeMemory(stream);
    SketchSetCurrent(previous == copy && status ? nullptr : previous);
    return status;
}

int DocOptionsLinkCheck(DocumentRecord* document, SketchRecord* page, int select) {
    return ButtonsBrokenLinks(document, page, select);
}

void DocOptionsApplyPages(int ok) {
    PageTable* t = gPages;
    if (!t) return;
    DocumentRecord* d = t->document;
    if (ok) {
        bool removed = DocPageCount(d) == 0;
        for (const PageEntry& e : t->pages)
            if (!InDocument(d, e.page)) removed = true;
        // A refused question turns OK into Cancel, and the branch that restores the opening then
        // runs in full.
        if (removed && !AlertAsk(AlertPagesRemoved, 1, 0)) ok = 0;
    }
    if (ok) {
        for (const PageEntry& e : t->pages) {
            if (!InDocument(d, e.page)) continue;
            // Links already broken at the opening raise no question: 2 then and 2 now passes, 3
            // now asks. One question covers all pages, hence the break.
            if (DocOptionsLinkCheck(d, e.page, 0) > e.brokenLinks) {
                if (!AlertAsk(AlertLinkTargetRemoved, 1, 0)) ok = 0;
                break;
            }
        }
    }
    if (ok) {
        // No question is left that could bring these pages back, so the removed ones can be
        // destroyed.
        for (PageEntry& e : t->pages)
            if (!InDocument(d, e.page)) DestroyPage(e.page);
    } else {
        if (d->currentPage != t->current) {
            // Both pointers are cleared before pages are destroyed below, as the current page may
            // be one of those added during the dialog.
            d->currentPage = nullptr;
            SketchSetCurrent(nullptr);
        }
        // Runs backwards so that a removal does not shift the indexes still to be visited.
        for (int i = DocPageCount(d) - 1; i >= 0; --i) {
            SketchRecord* page = DocPageAt(d, i);
            if (InOpening(page)) continue;
            DocRemovePage(d, i, DocArrayPages, 0);
            DestroyPage(page);
        }
        // Only opening pages remain at this point, so the shortfall is the number removed: 5 at
        // the opening and 3 left reserves 2. The array is fetched after this because reserving may
        // move it.
        DocArrayReserve(d, DocArrayPages, t->count - DocPageCount(d));
        SketchRecord** pages = PageArray(d);
        for (int i = 0; i < t->count; ++i) {
            SketchRecord* page = t->pages[size_t(i)].page;
            pages[i] = page;
            const std::string& name = t->pages[size_t(i)].name;
            SketchSetName(page, name.empty() ? nullptr : name.c_str());
        }
        d->arrays[DocArrayPages].count = t->count;
        d->modified = t->modified;
        d->showPageTabs = t->showPageTabs;
        int index = -1;
        for (int i = t->count - 1; i >= 0; --i)
            if (pages[i] == t->current) index = i;
        if (d->currentPage != t->current) DocSwitchPage(d, index < 0 ? 0 : index);
        SketchSetCurrent(d->currentPage);
        PortRetitleDocument(d);
        PortRefreshPageTabs(d);
    }
    delete t;
    gPages = nullptr;
}

// ---- tools -----------------------------------------------------------------------------------

int DocOptionsToolsBuild() {
    DocumentRecord* d = CurrentDoc;
    if (!d) return 0;
    ToolList* list = DocToolList(d);
    // A custom tool in use is left before the list it comes from can be edited.
    if (ToolListCount(list) > 0) ToolboxLeaveCustomTool();
    auto* tools = new (std::nothrow) std::vector<ToolEntry>;
    if (!tools) return 0;
    for (int i = 0; i < ToolListCount(list); ++i) {
        char name[kDocOptionsNameMax + 1] = {};
        ToolListName(list, i, name, sizeof name);
        tools->push_back({i, name});
    }
    gTools = tools;
    gToolsDoc = d;
    return 1;
}

int DocOptionsToolCount() { return gTools ? int(gTools->size()) : 0; }

// Returns the length with its terminator even when the buffer is missing or too short, so a caller
// can ask for the size first; 0 means there is no such tool.
int DocOptionsToolName(int i, char* buffer, int size) {
    if (!gTools || i < 0 || i >= int(gTools->size())) return 0;
    const std::string& name = (*gTools)[size_t(i)].name;
    if (buffer && size > 0) std::snprintf(buffer, size_t(size), "%s", name.c_str());
    return int(name.size()) + 1;
}

int DocOptionsRenameTool(int i, const char* name) {
    if (!gTools || i < 0 || i >= int(gTools->size())) return 0;
    ToolEntry& e = (*gTools)[size_t(i)];
    e.name = std::string(name ? name : "").substr(0, kDocOptionsNameMax);
    ToolList* list = Tools();
    // The list keeps its old name for now. The flag marks the tool for renaming on OK, and for
    // having its comment reset on Cancel.
    ToolListSetFlags(list, e.index, DocToolRenamed);
    SketchRecord* tool = nullptr;
    if (int st = ToolListGet(list, e.index, &tool)) return st;
    ScriptSetComment(tool, e.name.c_str());
    // Pairs with the successful ToolListGet above.
    ToolListRelease(list, e.index);
    return 0;
}

void DocOptionsMoveTool(int from, int to) {
    if (!gTools) return;
    const int n = int(gTools->size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
    // Copied before the erase destroys the entry. Moving 0 to 2 in A B C D gives B C A D; the tool
    // list itself is reordered only on OK.
    ToolEntry moved = (*gTools)[size_t(from)];
    gTools->erase(gTools->begin() + from);
    gTools->insert(gTools->begin() + to, moved);
}

void DocOptionsRemoveTool(int i) {
    if (!gTools || i < 0 || i >= int(gTools->size())) return;
    ToolListSetFlags(Tools(), (*gTools)[size_t(i)].index, DocToolRemoved);
    gTools->erase(gTools->begin() + i);
}

// Expects the new tool to be the last in the document's list already; it only flags it and gives
// it an entry.
void DocOptionsAddTool() {
    ToolList* list = Tools();
    const int last = ToolListCount(list) - 1;
    if (!gTools || last < 0) return;
    ToolListSetFlags(list, last, DocToolAdded | DocToolAddedMark);
    char name[kDocOptionsNameMax + 1] = {};
    ToolListName(list, last, name, sizeof name);
    gTools->push_back({last, name});
}

int DocOptionsToolsApply(int ok) {
    if (!gTools) return 1;
    ToolList* list = Tools();
    int result = 1;
    bool changed = false;
    if (ok) {
        for (int i = 0; i < ToolListCount(list);) {
            // Only DocToolAdded is cleared; DocToolAddedMark stays on the tool.
            ToolListClearFlags(list, i, DocToolAdded);
            if (ToolListTestFlags(list, i, DocToolRemoved)) {
                ToolListRemove(list, i, true);
                // Tools behind the removed one move up: after removing 1, entries 0, 2, 3 become
                // 0, 1, 2. The loop does not advance, since the next tool now stands at i.
                for (ToolEntry& e : *gTools)
                    if (e.index > i) --e.index;
                changed = true;
                continue;
            }
            ++i;
        }
        // Sorts the list into the dialog's order by swaps. With indexes 2, 0, 1 the first swap
        // gives 0, 2, 1 and the second 0, 1, 2. The entry that held j is redirected before this
        // one takes j, as otherwise both would be changed.
        for (int j = 0; j < int(gTools->size()); ++j) {
            const int b = (*gTools)[size_t(j)].index;
            if (b <= j) continue;
            ToolListSwap(list, b, j);
            ToolListSetFlags(list, b, DocToolChanged);
            ToolListSetFlags(list, j, DocToolChanged);
            for (ToolEntry& e : *gTools)
                if (e.index == j) e.index = b;
            (*gTools)[size_t(j)].index = j;
            changed = true;
        }
        // Renaming comes after removals and swaps, when each index is final. The first failure
        // stops it and returns 0, but changes already made stay.
        for (const ToolEntry& e : *gTools) {
            if (!ToolListTestFlags(list, e.index, DocToolRenamed)) continue;
            ToolListClearFlags(list, e.index, DocToolRenamed);
            if (!ToolListRename(list, e.index, e.name.c_str())) {
                result = 0;
                break;
            }
            ToolListSetFlags(list, e.index, DocToolChanged);
            changed = true;
        }
        if (changed && gToolsDoc) DocSetModified(gToolsDoc, 1);
    } else {
        // Backwards, because added tools are removed on the way. The comment is reset before that,
        // while the tool is still in the list.
        for (int i = ToolListCount(list) - 1; i >= 0; --i) {
            if (ToolListTestFlags(list, i, DocToolRenamed)) {
                ToolListClearFlags(list, i, DocToolRenamed);
                SketchRecord* tool = nullptr;
                if (!ToolListGet(list, i, &tool)) {
                    ScriptSetComment(tool, nullptr);
                    ToolListRelease(list, i);
                }
            }
            ToolListClearFlags(list, i, DocToolRemoved);
            if (ToolListTestFlags(list, i, DocToolAdded)) ToolListRemove(list, i, true);
        }
    }
    CmdGroupInvalidate(kDocOptionsCmdGroup);
    delete gTools;
    gTools = nullptr;
    gToolsDoc = nullptr;
    return result;
}

// ---- running ---------------------------------------------------------------------------------

int DocOptionsRun(int pagesView) {
    DocOptionsRequest request{};
    if (!pagesView) request.values[2] = 1;
    if (!DocOptionsPagesBuild()) return 0;
    if (!DocOptionsToolsBuild()) {
        // The page table exists by now, so it is released through the Cancel path.
        DocOptionsApplyPages(0);
        return 0;
    }
    ScriptStepEnd();
    const bool ok = PortRunDialog(DlgDocOptions, &request, nullptr, kDocOptionsHelpItem, false);
    DocOptionsApplyPages(ok ? 1 : 0);
    // The result comes from the tools alone: Cancel also gives 1, while 0 means a table could not
    // be built or a rename failed.
    return DocOptionsToolsApply(ok ? 1 : 0);
}
