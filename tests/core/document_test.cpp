#include "engine/core/alert.h"
#include "engine/core/core_hooks.h"
#include "engine/core/document_tools.h"
#include "engine/core/port.h"
#include "engine/core/undo.h"
#include "engine/objects/calc.h"
#include "engine/objects/expr.h"
#include "platform/qt/busy_record.h"
#include "platform/qt/unattended.h"
#include "tests/core/document_fixture.h"
#include "tests/core/stream_test_util.h"
#include "tests/support/shell_stand_in.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

using namespace doctest;

namespace {

class DocumentFileTest : public DocumentTest {
protected:
    // Two pages (the figure, and a page with one point and a name), a tool built from the
    // figure and two data blocks.
    DocumentRecord* BuildDocument(bool withTool = true) {
        DocumentRecord* d = NewDocument();
        SketchRecord* first = nullptr;
        SketchRecord* second = nullptr;
        EXPECT_EQ(DocAddPage(d, &first, DocArrayPages, nullptr), 0);
        EXPECT_EQ(DocAddPage(d, &second, DocArrayPages, nullptr), 0);
        BuildFigure(first);
        {
            SketchCurrentScope scope(second);
            Free(5, 6);
        }
        SketchSetName(second, "Second");
        if (withTool) {
            SketchRecord* tool = SketchCreate(0, d);
            BuildFigure(tool);
            auto* pairs = static_cast<ToolGivenPair*>(MemAlloc(3 * sizeof(ToolGivenPair), 0));
            pairs[0] = {a, a->type};
            pairs[1] = {b, b->type};
            pairs[2] = {c, c->type};
            tool->toolPairs = pairs;
            tool->toolPairCount = 3;
            SketchSetName(tool, "Triangle tool");
            EXPECT_EQ(DocAttach(d, tool, DocArrayTools, nullptr), 0);
        }
        const char menu[] = "menu description";
        EXPECT_EQ(DocAddBlock(d, menu, sizeof menu), 0);
        EXPECT_EQ(DocAddBlock(d, "\x01\x02\x03", 3), 0);
        d->defaultPageWidth = 640;
        d->defaultPageHeight = 480;
        d->showPageTabs = 0;
        d->currentPage = second;
        return d;
    }

    Bytes Save(DocumentRecord* d, int handheld = 0, int* status = nullptr) {
        int st = 0;
        Bytes out =
            WriteMemory([&](StreamHandle h) { return DocWriteStream(h, d, handheld); }, &st);
        if (status)
            *status = st;
        else
            EXPECT_EQ(st, 0);
        return out;
    }

    struct Opened {
        int status = 0;
        int copy = 0;
        DocumentRecord* document = nullptr;
        std::string message;
    };
    Opened Open(const Bytes& bytes, int toolOnly = 0) {
        Opened o;
        char* message = nullptr;
        o.status = ReadMemory(bytes, [&](StreamHandle h) {
            return DocOpenStream(h, &o.document, &o.copy, nullptr, &message, toolOnly);
        });
        if (message) o.message = message;
        MemFree(message);
        if (o.document) docs.push_back(o.document);
        EXPECT_EQ(o.document == nullptr, StatusIsFatal(o.status)) << o.status;
        return o;
    }

    // A document file from hand-made sections: {version info, body chunks}.
    struct Section {
        SectionVersion info;
        Bytes body;
    };
    static Bytes Compose(int pages, int tools, int blocks, const std::vector<Section>& sections,
                         int format = 4) {
        Bytes out = {'K', 'R', 'V', '4'};
        Bytes h(28, 0);
        PutU16(h, 0, uint32_t(format));
        PutU16(h, 2, uint32_t(pages));
        PutU16(h, 4, uint32_t(tools));
        PutU16(h, 6, uint32_t(blocks));
        PutU16(h, 14, 4);
        PutU16(h, 18, 300);
        PutU16(h, 20, 200);
        PutU16(h, 22, 3);
        AppendChunk(out, 900, h);
        for (const Section& s : sections) {
            int st = 0;
            Bytes v =
                WriteMemory([&](StreamHandle hd) { return DocVersionWrite(hd, s.info); }, &st);
            out.insert(out.end(), v.begin(), v.end());
            out.insert(out.end(), s.body.begin(), s.body.end());
            AppendChunk(out, 903, {});
        }
        return out;
    }

    Bytes PageBody(double x = 1) {
        SketchRecord* s = SketchCreate(0, nullptr);
        {
            SketchCurrentScope scope(s);
            Free(x, 2);
        }
        int st = 0;
        Bytes b = WriteMemory(
            [&](StreamHandle h) { return DocWriteSketchEx(h, s, false, false, nullptr); }, &st);
        SketchDestroy(s);
        return b;
    }
};

// ---- records --------------------------------------------------------------------------------

TEST_F(DocumentFileTest, NewDocumentsAndPages) {
    DocumentRecord* d = NewDocument();
    EXPECT_EQ(d->showPageTabs, 1);
    EXPECT_EQ(d->currentPage, nullptr);
    EXPECT_EQ(DocCurrentPageIndex(d), -1);
    SketchRecord* p[3] = {};
    for (auto& page : p)
        ASSERT_EQ(DocAddPage(d, &page, DocArrayPages, reinterpret_cast<void*>(0x42)), 0);
    EXPECT_EQ(d->currentPage, p[0]);
    std::set<uint16_t> ids;
    for (SketchRecord* page : p) {
        EXPECT_GE(page->pageId, 0x8000);
        EXPECT_EQ(page->document, d);
        EXPECT_EQ(page->host, reinterpret_cast<void*>(0x42));
        ids.insert(page->pageId);
    }
    EXPECT_EQ(ids.size(), 3u);
    int index = -1;
    EXPECT_EQ(DocFindPageById(d, p[2]->pageId, &index), p[2]);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(DocFindPageById(d, 0x1234, &index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(DocPageAt(d, 3), nullptr);
    EXPECT_EQ(DocPageAt(d, -1), nullptr);
}

TEST_F(DocumentFileTest, AttachedPagesGetFreshIdsWhenTheirsIsTakenOrZero) {
    DocumentRecord* d = NewDocument();
    SketchRecord* first = nullptr;
    ASSERT_EQ(DocAddPage(d, &first, DocArrayPages, nullptr), 0);
    SketchRecord* twin = SketchCreate(0, nullptr);
    twin->pageId = first->pageId;
    ASSERT_EQ(DocAttach(d, twin, DocArrayPages, nullptr), 0);
    EXPECT_NE(twin->pageId, first->pageId);
    EXPECT_GE(twin->pageId, 0x8000);
    SketchRecord* zero = SketchCreate(0, nullptr);
    ASSERT_EQ(DocAttach(d, zero, DocArrayPages, nullptr), 0);
    EXPECT_GE(zero->pageId, 0x8000);
    SketchRecord* own = SketchCreate(0, nullptr);
    own->pageId = 0x8123;
    ASSERT_EQ(DocAttach(d, own, DocArrayPages, nullptr), 0);
    EXPECT_EQ(own->pageId, 0x8123);
}

TEST_F(DocumentFileTest, RemovingPagesAndTheModifiedState) {
    DocumentRecord* d = NewDocument();
    SketchRecord* p[3] = {};
    for (auto& page : p)
        ASSERT_EQ(DocAddPage(d, &page, DocArrayPages, nullptr), 0);
    EXPECT_FALSE(DocNeedsSave(d));
    // An empty page without unsaved steps goes without making the document modified.
    EXPECT_EQ(DocRemovePage(d, 1, DocArrayPages, 1), 1);
    EXPECT_EQ(d->modified, 0);
    EXPECT_EQ(DocPageCount(d), 2);
    EXPECT_EQ(DocPageAt(d, 1), p[2]);
    // A page with objects makes it modified; the current page moves to its neighbour.
    {
        SketchCurrentScope scope(p[0]);
        Free(1, 1);
    }
    EXPECT_EQ(DocRemovePage(d, 0, DocArrayPages, 1), 1);
    EXPECT_EQ(d->modified, 1);
    EXPECT_EQ(d->currentPage, p[2]);
    EXPECT_EQ(DocRemovePage(d, 5, DocArrayPages, 1), 0);
    d->modified = 0;
    p[2]->undoSaved = reinterpret_cast<UndoRecord*>(0x8);
    EXPECT_TRUE(DocNeedsSave(d));
    p[2]->undoSaved = p[2]->undoLast;
    EXPECT_FALSE(DocNeedsSave(d));
    SketchRecord* tool = SketchCreate(0, d);
    ASSERT_EQ(DocAttach(d, tool, DocArrayTools, nullptr), 0);
    ToolListSetFlags(DocToolList(d), 0, ToolFlagChanged);
    EXPECT_TRUE(DocNeedsSave(d));
}

TEST_F(DocumentFileTest, UntitledNamesCountUpAndSkipNamesInUse) {
    // The engine's test program has no shell documents: a stand-in holds the names in use.
    static std::set<std::string> open;
    open.clear();
    struct : ShellStandIn {
        int NameUnused(const char* name) override { return open.count(name) ? 0 : 1; }
    } shell;
    char first[64], second[64], third[64];
    DocUntitledName(first, sizeof first);
    DocUntitledName(second, sizeof second);
    int n = std::atoi(first + 9);
    EXPECT_EQ(std::string(first), "Untitled " + std::to_string(n));
    EXPECT_EQ(std::string(second), "Untitled " + std::to_string(n + 1));
    // Closing a document does not free its number; a name in use is passed over.
    open.insert("Untitled " + std::to_string(n + 2));
    DocUntitledName(third, sizeof third);
    EXPECT_EQ(std::string(third), "Untitled " + std::to_string(n + 3));
}

TEST_F(DocumentFileTest, CopyNames) {
    static std::set<std::string> open;
    struct : ShellStandIn {
        int NameUnused(const char* name) override { return open.count(name) ? 0 : 1; }
    } shell;
    struct Case {
        const char* name;
        int size;
        std::vector<std::string> inUse;
        const char* expected;
    } cases[] = {
        {"Triangle.krv", 32, {}, "Triangle copy.krv"},
        {"Triangle.krv", 32, {"Triangle copy.krv"}, "Triangle copy 2.krv"},
        {"Triangle.krv", 32, {"Triangle copy.krv", "Triangle copy 2.krv"}, "Triangle copy 3.krv"},
        {"Notes", 32, {}, "Notes copy"},
        // The base is cut to size - 10 characters, and to size - 12 with a number.
        {"ABCDEFGHIJKLMNOP.krv", 16, {}, "ABCDEF copy.krv"},
        {"ABCDEFGHIJKLMNOP.krv", 18, {"ABCDEFGH copy.krv"}, "ABCDEF copy 2.krv"},
    };
    for (const Case& k : cases) {
        open = std::set<std::string>(k.inUse.begin(), k.inUse.end());
        char name[64];
        std::snprintf(name, sizeof name, "%s", k.name);
        DocCopyName(name, k.size);
        EXPECT_STREQ(name, k.expected) << k.name << " " << k.size;
    }
}

std::vector<std::string>& ShellEvents() {
    static std::vector<std::string> events;
    return events;
}

// A shell that records what documents tell it; index 1 may be refused. The engine's test
// program has no shell windows to watch, and the real shell never refuses a page.
class RecordingShell : public ShellStandIn {
public:
    explicit RecordingShell(bool refuseIndex1) : refuseIndex1_(refuseIndex1) {}
    void PageChanged(DocumentRecord*, int from, int to) override {
        ShellEvents().push_back("changed " + std::to_string(from) + " " + std::to_string(to));
    }
    int PageSwitchCheck(DocumentRecord*, int index) override {
        ShellEvents().push_back("check " + std::to_string(index));
        return refuseIndex1_ && index == 1 ? 7 : 0;
    }
    void FitFramesToPage(DocumentRecord*) override { ShellEvents().push_back("fit"); }
    void DocumentFreed(DocumentRecord*) override { ShellEvents().push_back("freed"); }

private:
    bool refuseIndex1_;
};

TEST_F(DocumentFileTest, PageSwitchesAskTheShellAndTellIt) {
    ShellEvents().clear();
    RecordingShell shell(true);
    DocumentRecord* d = nullptr;
    ASSERT_EQ(DocCreate(&d, nullptr), 0);
    SketchRecord* p[3] = {};
    for (auto& page : p)
        ASSERT_EQ(DocAddPage(d, &page, DocArrayPages, nullptr), 0);
    SketchRecord* before = CurrentSketch;
    EXPECT_EQ(DocSwitchPage(d, 2), 0);
    EXPECT_EQ(d->currentPage, p[2]);
    EXPECT_EQ(CurrentSketch, before);
    // The current page again: nothing is asked or told.
    EXPECT_EQ(DocSwitchPage(d, 2), 0);
    // A refused switch keeps the page and tells nothing.
    EXPECT_EQ(DocSwitchPage(d, 1), 7);
    EXPECT_EQ(d->currentPage, p[2]);
    EXPECT_EQ(DocSwitchPage(d, 0), 0);
    DocFree(d);
    EXPECT_EQ(ShellEvents(), (std::vector<std::string>{"check 2", "changed 0 2", "check 1",
                                                       "check 0", "changed 2 0", "freed"}));
}

TEST_F(DocumentFileTest, OpeningFitsTheFramesOfOwnedDocumentsOnly) {
    Bytes file = Save(BuildDocument(false));
    ShellEvents().clear();
    RecordingShell shell(false);
    int owner = 0;
    struct Case {
        Bytes bytes;
        void* owner;
        std::vector<std::string> events;
    } cases[] = {
        {file, &owner, {"fit"}},
        {file, nullptr, {}},
        {Bytes(file.begin(), file.begin() + 40), &owner, {"freed"}}, // damaged: no document
    };
    for (const Case& k : cases) {
        ShellEvents().clear();
        DocumentRecord* d = nullptr;
        char* message = nullptr;
        int copy = 0;
        int st = ReadMemory(k.bytes, [&](StreamHandle h) {
            return DocOpenStream(h, &d, &copy, k.owner, &message, 0);
        });
        MemFree(message);
        EXPECT_EQ(d == nullptr, StatusIsFatal(st));
        EXPECT_EQ(ShellEvents(), k.events);
        if (d) docs.push_back(d);
    }
}

std::map<const ObjectRecord*, int>& ButtonIds() {
    static std::map<const ObjectRecord*, int> ids;
    return ids;
}
std::vector<const ObjectRecord*>& ButtonsRun() {
    static std::vector<const ObjectRecord*> run;
    return run;
}

TEST_F(DocumentFileTest, GoingToAPageRunsTheButtonWithTheId) {
    ButtonIds().clear();
    ButtonsRun().clear();
    // Stand-ins give bare objects button ids and record running them.
    CoreHooksTable.buttonId = [](const ObjectRecord* o) {
        auto it = ButtonIds().find(o);
        return it == ButtonIds().end() ? 0 : it->second;
    };
    CoreHooksTable.buttonRun = [](ObjectRecord* o) { ButtonsRun().push_back(o); };
    SketchSetCurrent(nullptr);
    EXPECT_EQ(DocGotoPage(0, 0), AlertLinkPageMissing);
    DocumentRecord* d = NewDocument();
    SketchRecord* p[3] = {};
    for (auto& page : p)
        ASSERT_EQ(DocAddPage(d, &page, DocArrayPages, nullptr), 0);
    ObjectRecord* buttons[3] = {};
    {
        SketchCurrentScope scope(p[1]);
        Free(1, 1); // a point with the id is passed over: only buttons count
        ButtonIds()[p[1]->firstObject] = 7;
        KindRoutines button; // objects of the kind with no data
        button.init = [](ObjectRecord*, void*) { return 1; };
        button.destroy = [](ObjectRecord*) {};
        KindRegister(KindButton, button);
        ObjectSpec spec{ProdActionButton, 0, 0, KindButton, 1, TypeButton, 0};
        for (int i = 0; i < 3; ++i) {
            int16_t code;
            buttons[i] = ObjConstruct(spec, nullptr, 0, 0, nullptr, 1, 0, &code, 0);
            ASSERT_NE(buttons[i], nullptr);
        }
    }
    ButtonIds()[buttons[0]] = 9;
    ButtonIds()[buttons[1]] = 7;
    ButtonIds()[buttons[2]] = 7;
    SketchSetCurrent(p[0]);
    ASSERT_EQ(CurrentDoc, d);
    EXPECT_EQ(DocGotoPage(3, 0), AlertLinkPageMissing);
    EXPECT_EQ(DocGotoPage(-1, 0), AlertLinkPageMissing);
    EXPECT_EQ(d->currentPage, p[0]);
    EXPECT_EQ(DocGotoPage(1, 7), 0);
    EXPECT_EQ(d->currentPage, p[1]);
    EXPECT_EQ(ButtonsRun(), (std::vector<const ObjectRecord*>{buttons[1]}));
    // No button with the id: the page is switched all the same.
    EXPECT_EQ(DocGotoPage(2, 9), DocStatusButtonMissing);
    EXPECT_EQ(d->currentPage, p[2]);
    EXPECT_EQ(DocGotoPage(0, 0), 0);
    EXPECT_EQ(d->currentPage, p[0]);
    EXPECT_EQ(ButtonsRun().size(), 1u);
    SketchSetCurrent(nullptr);
}

std::vector<std::string>& MenusBuilt() {
    static std::vector<std::string> built;
    return built;
}

TEST_F(DocumentFileTest, MenuBarsOfDocumentsAndTheGlobalBar) {
    // "bad" descriptions cannot be used; the built-in bar is "default".
    struct : ShellStandIn {
        int BuildMenuBar(const void* data, uint32_t length) override {
            std::string d = data ? std::string(static_cast<const char*>(data), length) : "default";
            MenusBuilt().push_back(d);
            return d.rfind("bad", 0) == 0 ? 3 : 1;
        }
    } shell;
    DocumentRecord* own = NewDocument();
    ASSERT_EQ(DocAddBlock(own, "own", 3), 0);
    DocumentRecord* plain = NewDocument();
    DocumentRecord* badOwn = NewDocument();
    ASSERT_EQ(DocAddBlock(badOwn, "bad own", 7), 0);
    ASSERT_EQ(MenuBarSetGlobal("global", 6), 0);
    struct Step {
        DocumentRecord* document;
        int force;
        const char* global; // null: unchanged
        std::vector<std::string> built;
    } steps[] = {
        {plain, 1, nullptr, {"global"}},
        {plain, 0, nullptr, {}}, // the global bar stays in place
        {own, 0, nullptr, {"own"}},
        {own, 0, nullptr, {"own"}}, // a document's own bar is always built
        {nullptr, 0, nullptr, {"global"}},
        {badOwn, 0, nullptr, {"bad own"}},
        {badOwn, 1, "bad global", {"bad own", "bad global", "default"}},
        {own, 0, nullptr, {"own"}},
        {plain,
         0,
         "",
         {
             "",
         }}, // an empty global description is still one
    };
    for (const Step& k : steps) {
        if (k.global) {
            ASSERT_EQ(MenuBarSetGlobal(k.global, uint32_t(std::strlen(k.global))), 0);
        }
        MenusBuilt().clear();
        MenuBarInstallFor(k.document, k.force);
        EXPECT_EQ(MenusBuilt(), k.built);
    }
    ASSERT_EQ(MenuBarSetGlobal(nullptr, 0), 0);
    MenusBuilt().clear();
    MenuBarInstallFor(nullptr, 1);
    EXPECT_EQ(MenusBuilt(), (std::vector<std::string>{"default"}));
}

// ---- files ----------------------------------------------------------------------------------

TEST_F(DocumentFileTest, NativeRoundTripGivesTheSameBytes) {
    DocumentRecord* d = BuildDocument();
    Bytes first = Save(d);
    EXPECT_EQ(std::string(first.begin(), first.begin() + 4), "KRV4");
    Opened o = Open(first);
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.copy, 0);
    DocumentRecord* back = o.document;
    EXPECT_EQ(back->modified, 0);
    ASSERT_EQ(DocPageCount(back), 2);
    EXPECT_EQ(DocCurrentPageIndex(back), 1);
    EXPECT_EQ(back->showPageTabs, 0);
    EXPECT_EQ(back->defaultPageWidth, 640);
    EXPECT_EQ(back->defaultPageHeight, 480);
    EXPECT_STREQ(DocPageAt(back, 1)->name, "Second");
    EXPECT_EQ(DocPageAt(back, 0)->pageId, DocPageAt(d, 0)->pageId);
    ASSERT_EQ(ToolListCount(DocToolList(back)), 1);
    EXPECT_STREQ(ToolListAt(DocToolList(back), 0)->name, "Triangle tool");
    EXPECT_EQ(ToolListAt(DocToolList(back), 0)->toolPairCount, 3);
    ASSERT_EQ(DocBlockCount(back), 2);
    EXPECT_STREQ(static_cast<const char*>(DocBlockAt(back, 0)->data), "menu description");
    EXPECT_EQ(DocBlockAt(back, 1)->length, 3u);
    int count = 0;
    for (ObjectRecord* o2 = DocPageAt(back, 0)->firstObject; o2; o2 = o2->next)
        ++count;
    EXPECT_EQ(count, 13);
    EXPECT_EQ(Save(back), first);
}

int ObjectCount(const SketchRecord* sketch) {
    int n = 0;
    for (const ObjectRecord* o = sketch->firstObject; o; o = o->next)
        ++n;
    return n;
}

// The bytes of a small document, field by field, against the layout of the format.
TEST_F(DocumentFileTest, TheWrittenLayoutFieldByField) {
    DocumentRecord* d = NewDocument();
    SketchRecord* first = nullptr;
    SketchRecord* second = nullptr;
    ASSERT_EQ(DocAddPage(d, &first, DocArrayPages, nullptr), 0);
    ASSERT_EQ(DocAddPage(d, &second, DocArrayPages, nullptr), 0);
    ObjectRecord* p = nullptr;
    {
        SketchCurrentScope scope(first);
        p = Free(1, 2);
    }
    p->hidden = 2;
    p->trace = 1;
    p->lineStyle = 2;
    p->colour = 0x00ABCDEF;
    first->visibleRect.left = -3;
    first->visibleRect.top = 9;
    first->pageId = 0x8123;
    first->snapFlag = 1;
    first->angleUnit = 1;
    first->distanceUnit = 2;
    first->traceFading = 7;
    ASSERT_EQ(DocAddBlock(d, "\x05\x06\x07", 3), 0);
    d->showPageTabs = 0;
    d->defaultPageWidth = 640;
    d->defaultPageHeight = 480;
    d->currentPage = second;
    Bytes b = Save(d);

    auto u16 = [&](size_t at) { return uint32_t(b.at(at) | b.at(at + 1) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    ASSERT_EQ(std::string(b.begin(), b.begin() + 4), "KRV4");
    // Header chunk 900, 28 bytes.
    EXPECT_EQ(u32(4), 28u);
    EXPECT_EQ(u32(8), 900u);
    const size_t h = 12;
    EXPECT_EQ(u16(h + 0), 4u);  // format version
    EXPECT_EQ(u16(h + 2), 2u);  // page sections
    EXPECT_EQ(u16(h + 4), 0u);  // tool sections
    EXPECT_EQ(u16(h + 6), 1u);  // data-block sections
    EXPECT_EQ(u16(h + 8), 0u);  // unsupported sections
    EXPECT_EQ(u16(h + 10), 0u); // reserved
    EXPECT_EQ(u16(h + 12), 0u); // Show Page Tabs
    EXPECT_GE(u16(h + 14), 1u); // minimum reader version, readable here
    EXPECT_LE(u16(h + 14), 4u);
    EXPECT_EQ(u16(h + 16), 1u); // current page
    EXPECT_EQ(u16(h + 18), 640u);
    EXPECT_EQ(u16(h + 20), 480u);
    EXPECT_EQ(u16(h + 22), 3u); // text-encoding code
    EXPECT_EQ(u32(h + 24), 0u);

    // Sections: version chunk, body, end chunk; pages in order, then the block.
    auto chunks = ChunksOf(b, 4);
    std::vector<size_t> versions;
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].tag == 902) versions.push_back(i);
    ASSERT_EQ(versions.size(), 3u);
    const int kinds[] = {1, 1, 3};
    for (size_t k = 0; k < versions.size(); ++k) {
        SCOPED_TRACE(k);
        const Chunk& v = chunks[versions[k]];
        const size_t at = v.offset + 8;
        EXPECT_EQ(u16(at), uint32_t(kinds[k]));          // section kind
        EXPECT_EQ(u16(at + 2), kinds[k] == 1 ? 4u : 1u); // section version
        EXPECT_LE(u16(at + 4), u16(at + 2));             // minimum reader version
        EXPECT_EQ(u16(at + 12), 0u);
        EXPECT_EQ(u16(at + 14), 0u);
        // Three empty counted texts: length 0, NUL, pad.
        EXPECT_EQ(v.length, 16u + 3 * 4);
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(u32(at + 16 + 4 * t), 0u);
        // The chunk before the next version chunk (or the last) ends the section.
        size_t end = k + 1 < versions.size() ? versions[k + 1] - 1 : chunks.size() - 1;
        EXPECT_EQ(chunks[end].tag, 903u);
        EXPECT_EQ(chunks[end].length, 0u);
    }
    // The data block: 1004 with its bytes, then an empty 1005.
    const Chunk& block = chunks[versions[2] + 1];
    EXPECT_EQ(block.tag, 1004u);
    ASSERT_EQ(block.length, 3u);
    EXPECT_EQ(b[block.offset + 8], 5);
    EXPECT_EQ(b[block.offset + 10], 7);
    EXPECT_EQ(chunks[versions[2] + 2].tag, 1005u);
    EXPECT_EQ(chunks[versions[2] + 2].length, 0u);

    // The first page's header record, 36 bytes.
    const Chunk& start = chunks[versions[0] + 1];
    ASSERT_EQ(start.tag, 1000u);
    ASSERT_EQ(start.length, 36u);
    const size_t s = start.offset + 8;
    EXPECT_EQ(u32(s), 0u);
    EXPECT_EQ(u16(s + 4), 0xFFFDu); // left
    EXPECT_EQ(u16(s + 6), 9u);      // top
    EXPECT_EQ(u16(s + 8), 0x8123u); // page id
    EXPECT_EQ(u16(s + 10), 1u);     // snap flag
    EXPECT_EQ(u32(s + 12), 0u);
    EXPECT_EQ(u16(s + 16), 1u); // angle unit
    EXPECT_EQ(u16(s + 18), 2u); // distance unit
    EXPECT_EQ(u16(s + 20), 7u); // trace fading
    EXPECT_EQ(u16(s + 22), 0u);
    EXPECT_EQ(u32(s + 24), 1u); // objects
    EXPECT_EQ(u32(s + 28), 0u);
    EXPECT_EQ(u32(s + 32), 0u);

    // The point: header 2000 (16 bytes), its state 2201, then 2007; its label is not stored
    // (below level 3), nor is the label's style.
    auto object = std::find_if(chunks.begin() + long(versions[0]), chunks.end(),
                               [](const Chunk& c) { return c.tag == 2000; });
    ASSERT_NE(object, chunks.end());
    ASSERT_EQ(object->length, 16u);
    const size_t o = object->offset + 8;
    EXPECT_EQ(u16(o + 0), uint32_t(ProductionTable[ProdIndependent].code));
    EXPECT_EQ(u16(o + 2), 2u); // hidden state
    EXPECT_EQ(u16(o + 4), 1u); // trace flag
    EXPECT_EQ(u16(o + 6), 1u); // kind: point
    EXPECT_EQ(u16(o + 8), uint32_t(TypeTable[p->type].code));
    EXPECT_EQ(u16(o + 10), 2u); // line style
    EXPECT_EQ(b[o + 12], 0xEF); // colour: low, middle, high byte
    EXPECT_EQ(b[o + 13], 0xCD);
    EXPECT_EQ(b[o + 14], 0xAB);
    EXPECT_EQ(b[o + 15], 0);
    EXPECT_EQ((object + 1)->tag, 2201u);
    EXPECT_EQ((object + 2)->tag, 2007u);

    // The handheld form: format version 1; the page header holds right and bottom where the
    // page id and snap flag stand, and the object header ends after the line style.
    int status = 0;
    b = Save(d, 1, &status);
    EXPECT_EQ(u16(h + 0), 1u);
    chunks = ChunksOf(b, 4);
    auto hs =
        std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.tag == 1000; });
    ASSERT_NE(hs, chunks.end());
    ASSERT_EQ(hs->length, 36u);
    EXPECT_EQ(u16(hs->offset + 8 + 4), 0xFFFDu);
    EXPECT_EQ(u16(hs->offset + 8 + 8), uint32_t(-3 + 640));
    EXPECT_EQ(u16(hs->offset + 8 + 10), uint32_t(9 + 480));
    auto ho = std::find_if(hs, chunks.end(), [](const Chunk& c) { return c.tag == 2000; });
    ASSERT_NE(ho, chunks.end());
    EXPECT_EQ(ho->length, 12u);
    EXPECT_EQ(u16(ho->offset + 8 + 2), 2u);
    EXPECT_EQ(u16(ho->offset + 8 + 10), 2u);
    // The page id goes into a chunk of its own.
    auto id = std::find_if(ho, chunks.end(), [](const Chunk& c) { return c.tag == 9001; });
    ASSERT_NE(id, chunks.end());
    EXPECT_EQ(u16(id->offset + 8), 0x8123u);
}

// Link buttons are stored by page number: every page is resolved to numbers before writing,
// and back to ids once all pages have been read.
TEST_F(DocumentFileTest, LinkButtonsAreResolvedForEveryPage) {
    struct Call {
        SketchRecord* page;
        int pages, mode;
    };
    static std::vector<Call> calls;
    calls.clear();
    // The calls to the link buttons are recorded.
    CoreHooksTable.linkButtonsResolve = [](DocumentRecord* d, SketchRecord* page, int mode) {
        calls.push_back({page, DocPageCount(d), mode});
    };
    DocumentRecord* d = BuildDocument();
    Bytes file = Save(d);
    ASSERT_EQ(calls.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(calls[size_t(i)].page, DocPageAt(d, i));
        EXPECT_EQ(calls[size_t(i)].mode, 1);
    }
    calls.clear();
    Opened o = Open(file);
    ASSERT_EQ(o.status, 0);
    ASSERT_EQ(calls.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(calls[size_t(i)].page, DocPageAt(o.document, i));
        EXPECT_EQ(calls[size_t(i)].pages, 2);
        EXPECT_EQ(calls[size_t(i)].mode, 0);
    }
    // Reading only for tools leaves pages alone.
    calls.clear();
    Open(file, 1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(DocumentFileTest, ReadingAndWritingReportProgress) {
    DocumentRecord* d = BuildDocument();
    Bytes file = Save(d);
    int pageObjects = ObjectCount(DocPageAt(d, 0)) + ObjectCount(DocPageAt(d, 1));
    int toolObjects = ObjectCount(ToolListAt(DocToolList(d), 0));
    const int sections = 2 + 1 + 2;
    struct Case {
        int toolOnly, messageItem, polls;
    } cases[] = {
        {0, 1, sections + pageObjects + toolObjects},
        {1, 4, sections + toolObjects},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.toolOnly);
        Opened o = Open(file, k.toolOnly);
        ASSERT_FALSE(StatusIsFatal(o.status));
        const PortBusyRecord& r = PortBusyLastEnded();
        EXPECT_EQ(r.messageItem, k.messageItem);
        EXPECT_EQ(r.range, int(file.size() / 16));
        EXPECT_EQ(r.polls, k.polls);
        EXPECT_FALSE(r.positionFell);
        EXPECT_GT(r.lastPosition, 0);
        EXPECT_LE(r.lastPosition, r.range);
    }
    // A writer polls once per object.
    BusyTracker* busy = nullptr;
    ASSERT_TRUE(PortBeginBusy(0, 100, false, &busy));
    int st = 0;
    WriteMemory(
        [&](StreamHandle h) { return DocWriteSketchEx(h, DocPageAt(d, 0), false, false, busy); },
        &st);
    EXPECT_EQ(st, 0);
    PortEndBusy(busy);
    EXPECT_EQ(PortBusyLastEnded().polls, ObjectCount(DocPageAt(d, 0)));
}

TEST_F(DocumentFileTest, SectionsInAnyOrderKeepThePageOrder) {
    SectionVersion page{1, 4, 4, {3, 1, 3}, {}};
    SectionVersion block{3, 1, 1, {4, 4, 4}, {}};
    Bytes data;
    AppendChunk(data, 1004, {'x', 'y'});
    AppendChunk(data, 1005, {});
    Bytes file = Compose(2, 0, 1, {{page, PageBody(1)}, {block, data}, {page, PageBody(7)}});
    Opened o = Open(file);
    ASSERT_EQ(o.status, 0);
    ASSERT_EQ(DocPageCount(o.document), 2);
    EXPECT_EQ(PointPosition(DocPageAt(o.document, 0)->firstObject).x, 1);
    EXPECT_EQ(PointPosition(DocPageAt(o.document, 1)->firstObject).x, 7);
    EXPECT_EQ(DocBlockCount(o.document), 1);
    // The default page size from the header, each side at least 50.
    EXPECT_EQ(o.document->defaultPageWidth, 300);
}

TEST_F(DocumentFileTest, HandheldForm) {
    DocumentRecord* d = BuildDocument();
    int status = 0;
    Bytes first = Save(d, 1, &status);
    // The arc and what stands on it are left out (10); the tool could not go either (12).
    EXPECT_EQ(status, StatusComponentsNotSaved);
    EXPECT_EQ(first[12], 1); // format version 1
    EXPECT_EQ(first[16], 0); // no tool sections
    Opened o = Open(first);
    EXPECT_EQ(o.status, StatusOlderVersion);
    EXPECT_EQ(o.copy, 1);
    EXPECT_EQ(o.document->modified, 1);
    ASSERT_EQ(DocPageCount(o.document), 2);
    EXPECT_EQ(ToolListCount(DocToolList(o.document)), 0);
    // Handheld pages carry no page size in the header: the first page's rectangle gives it.
    EXPECT_EQ(o.document->defaultPageWidth, 640);
    int again = 0;
    EXPECT_EQ(Save(o.document, 1, &again), first);
    EXPECT_EQ(again, 0);
}

// What the handheld form keeps of every kind: a function fits; arcs, parameters and
// derivatives do not and are left out with what stands on them, and the save says so.
TEST_F(DocumentFileTest, TheHandheldFormKeepsFunctionsButNotArcsParametersOrDerivatives) {
    const Opened native = Open(ReadFileBytes(std::string(std::getenv("KRV_SOURCE_DIR")) +
                                             "/tests/fuzz/corpus/doc_open/every_production"));
    ASSERT_FALSE(StatusIsFatal(native.status));
    struct Census {
        int functions = 0, derivatives = 0, arcs = 0, parameters = 0;
    };
    auto census = [](DocumentRecord* d) {
        Census c;
        SketchRecord* page = DocPageAt(d, 0);
        SketchCurrentScope scope(page);
        for (ObjectRecord* o = page->firstObject; o && o != ObjNoLink(); o = o->next) {
            if (o->kind == KindCalc && ParamIsParameterType(o)) ++c.parameters;
            if (o->production == ProdIndependent && o->type == TypeFunction) ++c.functions;
            if (o->production == ProdDerivative) ++c.derivatives;
            if (o->kind == KindArc) ++c.arcs;
        }
        return c;
    };
    const Census before = census(native.document);
    ASSERT_GT(before.functions, 0);
    ASSERT_GT(before.derivatives, 0);
    ASSERT_GT(before.arcs, 0);
    ASSERT_GT(before.parameters, 0);
    int status = 0;
    const Bytes handheld = Save(native.document, 1, &status);
    // Objects left out (10), and the document's tools too (12, the higher).
    EXPECT_EQ(status, StatusComponentsNotSaved);
    const Opened back = Open(handheld);
    ASSERT_FALSE(StatusIsFatal(back.status));
    const Census after = census(back.document);
    EXPECT_EQ(after.functions, before.functions);
    EXPECT_EQ(after.derivatives, 0);
    EXPECT_EQ(after.arcs, 0);
    EXPECT_EQ(after.parameters, 0);
}

TEST_F(DocumentFileTest, VersionChunkCases) {
    struct Case {
        const char* what;
        SectionVersion extra;
        Bytes body;
        int status;
        int copy;
        const char* message;
    } cases[] = {
        {"an unrecognised kind with the copy action",
         {7, 1, 1, {3, 1, 1}, {"kind text", "", ""}},
         {},
         StatusPortionsNotOpened,
         1,
         "kind text"},
        {"a page for newer readers, shown only",
         {1, 4, 5, {1, 4, 1}, {"", "too old", ""}},
         PageBody(),
         StatusPortionsNotOpened,
         1,
         "too old"},
        {"a page for newer readers, refused",
         {1, 4, 5, {1, 1, 1}, {"", "refused", ""}},
         PageBody(),
         StatusOtherVersion,
         0,
         ""},
        {"an action of 6 or more refuses",
         {1, 4, 5, {1, 7, 1}, {}},
         PageBody(),
         StatusOtherVersion,
         0,
         ""},
        {"a document section that is too new",
         {0, 4, 5, {4, 4, 4}, {}},
         {},
         StatusOtherVersion,
         0,
         ""},
        {"a newer page opened as a copy with its name cleared",
         {1, 5, 4, {1, 1, 2}, {"", "", "n"}},
         PageBody(),
         0,
         1,
         "n"},
        {"a tool section of version 3",
         {2, 3, 3, {1, 1, 1}, {}},
         Bytes(),
         StatusPortionsNotOpened,
         1,
         ""},
    };
    SectionVersion page{1, 4, 4, {3, 1, 3}, {}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        int pages = 1 + (k.extra.sectionKind == 1 ? 1 : 0);
        int tools = k.extra.sectionKind == 2 ? 1 : 0;
        Bytes file = Compose(pages, tools, 0, {{page, PageBody()}, {k.extra, k.body}});
        if (k.extra.sectionKind == 7 || k.extra.sectionKind == 0) PutU16(file, 12 + 8, 1);
        Opened o = Open(file);
        EXPECT_EQ(o.status, k.status);
        if (o.document) {
            EXPECT_EQ(o.copy, k.copy);
            EXPECT_EQ(o.message, k.message);
            EXPECT_GE(DocPageCount(o.document), 1);
            if (k.extra.sectionKind == 1 && k.status == 0) {
                EXPECT_EQ(DocPageCount(o.document), 2);
            }
        }
    }
}

// A newer page with the copy action reads without a notice, yet opens as a modified copy so
// that closing it asks to save; with the show-only action it opens as it was saved.
TEST_F(DocumentFileTest, ANewerPageWithTheCopyActionOpensAsAModifiedCopy) {
    struct Case {
        int newerAction, copy, modified;
    } cases[] = {{3, 1, 1}, {4, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.newerAction);
        SectionVersion newer{1, 5, 4, {1, 1, k.newerAction}, {"", "", "newer"}};
        Opened o = Open(Compose(1, 0, 0, {{newer, PageBody()}}));
        EXPECT_EQ(o.status, 0);
        ASSERT_NE(o.document, nullptr);
        EXPECT_EQ(DocPageCount(o.document), 1);
        EXPECT_EQ(o.copy, k.copy);
        EXPECT_EQ(o.document->modified, k.modified);
        EXPECT_EQ(o.message, "newer");
    }
}

// A version chunk's bytes: kind, versions, the three actions, two zero words, then the three
// texts, each u16 length, characters, NUL and a pad byte to an even size.
TEST_F(DocumentFileTest, VersionChunkLayout) {
    int st = 0;
    Bytes b = WriteMemory(
        [](StreamHandle h) {
            return DocVersionWrite(h, SectionVersion{2, 4, 3, {5, 6, 7}, {"ab", "abc", nullptr}});
        },
        &st);
    ASSERT_EQ(st, 0);
    const Bytes expected = {
        2, 0, 4,   0,   3,   0, 5, 0, 6, 0, 7, 0, 0, 0, 0, 0, // fixed part
        2, 0, 'a', 'b', 0,   0,                               // 2 - 0 + 4 bytes
        3, 0, 'a', 'b', 'c', 0,                               // 3 - 1 + 4 bytes
        0, 0, 0,   0,                                         // an empty text takes 4
    };
    ASSERT_EQ(b.size(), 8 + expected.size());
    EXPECT_EQ(b[4] | b[5] << 8, 902);
    EXPECT_EQ(b[0], expected.size());
    EXPECT_EQ(Bytes(b.begin() + 8, b.end()), expected);
}

TEST_F(DocumentFileTest, HeaderCases) {
    Bytes good = Save(BuildDocument(false));
    // Header fields stand after the magic and the chunk's own header.
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        int status;
    } cases[] = {
        {"a newer format", 12, 5, StatusOtherVersion},
        {"a minimum reader version above this one", 12 + 14, 5, StatusOtherVersion},
        {"an older format version", 12, 3, StatusOlderVersion},
        {"a text-encoding code past the table counts as none", 12 + 22, 9, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes b = good;
        PutU16(b, k.offset, k.value);
        EXPECT_EQ(Open(b).status, k.status);
    }
    Bytes otherTag = good;
    PutU32(otherTag, 8, 901);
    EXPECT_EQ(Open(otherTag).status, StatusOtherVersion);
    // A header longer than this reader knows reads no section: the open ends with 34.
    Bytes longer = good;
    PutU32(longer, 4, 30);
    longer.insert(longer.begin() + 8 + 28, {0, 0});
    EXPECT_EQ(Open(longer).status, StatusOtherVersion);
}

TEST_F(DocumentFileTest, OtherMagicsAndTheOldestFormat) {
    struct Case {
        const char* what;
        Bytes bytes;
        int status;
    } cases[] = {
        {"not a document", {'A', 'B', 'C', 'D', 0, 0}, StatusNotDocument},
        {"third byte with a top bit", {0, 0, 0x40, 0, 0, 11}, StatusNotDocument},
        {"the oldest format below version 10", {0, 0, 0, 8, 0, 9}, StatusOldestVersion},
        {"the oldest format above version 12", {0, 0, 0, 8, 0, 13}, StatusOtherVersion},
        {"an older script file", {'K', 'R', 'V', 'c', 1, 2, 3}, StatusEndOfData},
        {"an empty file", {}, StatusEndOfData},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(Open(k.bytes).status, k.status);
    }
    // Tool-only reading gets the older script's status back as it is.
    EXPECT_EQ(Open(Bytes{'K', 'R', 'V', 'c'}, 1).status, StatusOlderScript);
}

TEST_F(DocumentFileTest, ADocumentWithOnlyAToolHasNoSketches) {
    DocumentRecord* d = BuildDocument();
    while (DocPageCount(d) > 0)
        DocRemovePage(d, 0, DocArrayPages, 1);
    Bytes file = Save(d);
    EXPECT_EQ(Open(file).status, StatusNoSketches);
    // Read only for its tools, it is fine.
    Opened tools = Open(file, 1);
    EXPECT_EQ(tools.status, 0);
    EXPECT_EQ(ToolListCount(DocToolList(tools.document)), 1);
}

TEST_F(DocumentFileTest, FilesThatEndEarly) {
    DocumentRecord* d = BuildDocument(false);
    Bytes full = Save(d);
    auto chunks = ChunksOf(full, 4);
    // At a section boundary before the second page: the first page stays, notice 11.
    auto secondVersion =
        std::find_if(chunks.begin() + 2, chunks.end(), [](const Chunk& c) { return c.tag == 902; });
    ASSERT_NE(secondVersion, chunks.end());
    Opened boundary = Open(Bytes(full.begin(), full.begin() + secondVersion->offset));
    EXPECT_EQ(boundary.status, StatusPortionsNotOpened);
    EXPECT_EQ(DocPageCount(boundary.document), 1);
    EXPECT_EQ(boundary.copy, 1);
    // Inside the first page after some objects: the page keeps what was read, notice 9...
    // but the sections after it are gone too, so 11 may be the higher; either way a copy.
    auto objectEnd =
        std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.tag == 2007; });
    Opened inside = Open(Bytes(full.begin(), full.begin() + objectEnd->offset + 8));
    EXPECT_EQ(inside.status, StatusPortionsNotOpened);
    ASSERT_EQ(DocPageCount(inside.document), 1);
    EXPECT_NE(DocPageAt(inside.document, 0)->firstObject, nullptr);
    // A page that is the last section and breaks off: notice 9, its objects kept.
    Bytes single = Compose(1, 0, 0, {{{1, 4, 4, {3, 1, 3}, {}}, PageBody()}});
    single.resize(single.size() - 8 - 8); // the page's end chunk and the section end
    Opened last = Open(single);
    EXPECT_EQ(last.status, StatusObjectsSkipped);
    ASSERT_EQ(DocPageCount(last.document), 1);
    EXPECT_NE(DocPageAt(last.document, 0)->firstObject, nullptr);
    // Inside the skipped part of an unrecognised section: end of data.
    Bytes unknown = Compose(
        2, 0, 0, {{{1, 4, 4, {3, 1, 3}, {}}, PageBody()}, {{9, 1, 1, {3, 3, 3}, {}}, PageBody()}});
    unknown.resize(unknown.size() - 12);
    EXPECT_EQ(Open(unknown).status, StatusEndOfData);
}

TEST_F(DocumentFileTest, ASectionWithoutItsEndChunkIsDamaged) {
    SectionVersion page{1, 4, 4, {3, 1, 3}, {}};
    Bytes good = Compose(1, 0, 0, {{page, PageBody()}});
    ASSERT_EQ(Open(good).status, 0);
    // The file stops where the end chunk should be.
    Bytes cut(good.begin(), good.end() - 8);
    EXPECT_EQ(Open(cut).status, StatusDamaged);
    // Another chunk stands in its place.
    Bytes other = good;
    PutU32(other, other.size() - 4, 904);
    EXPECT_EQ(Open(other).status, StatusDamaged);
}

TEST_F(DocumentFileTest, EveryTruncationOpensWithAStatus) {
    Bytes full = Save(BuildDocument());
    for (size_t n = 0; n < full.size(); ++n) {
        Opened o = Open(Bytes(full.begin(), full.begin() + n));
        ASSERT_NE(o.status, 0) << "length " << n;
        for (DocumentRecord* d : docs)
            DocFree(d);
        docs.clear();
    }
}

TEST_F(DocumentFileTest, EveryChangedByteOpensWithAStatus) {
    Bytes full = Save(BuildDocument());
    int changed = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x01), uint8_t(0x80)}) {
            Bytes b = full;
            b[i] ^= flip;
            Opened o = Open(b);
            if (o.status) ++changed;
            for (DocumentRecord* d : docs)
                DocFree(d);
            docs.clear();
        }
    }
    // Most changes are noticed; the rest change only values (coordinates, colours, texts).
    EXPECT_GT(changed, int(full.size()));
}

TEST_F(DocumentFileTest, RandomChunksOpenWithAStatus) {
    std::mt19937 rng(20041);
    const uint32_t tags[] = {900,  902,  903,  1000, 1001, 1002,  1003,  1004, 1005, 1100,
                             1200, 1201, 1203, 1204, 2000, 2002,  2003,  2005, 2006, 2007,
                             2008, 2201, 2202, 2203, 2399, 2400,  8000,  8500, 9000, 9001,
                             9003, 9004, 9005, 9006, 9007, 10002, 10020, 12345};
    for (int round = 0; round < 400; ++round) {
        Bytes b = {'K', 'R', 'V', '4'};
        Bytes h(28, 0);
        PutU16(h, 0, 4);
        PutU16(h, 2, rng() % 4);
        PutU16(h, 4, rng() % 3);
        PutU16(h, 6, rng() % 3);
        AppendChunk(b, 900, h);
        int chunks = int(rng() % 40);
        for (int i = 0; i < chunks; ++i) {
            Bytes body(rng() % 48);
            for (auto& byte : body)
                byte = uint8_t(rng() % 4 == 0 ? rng() : rng() % 3);
            uint32_t tag = tags[rng() % (sizeof tags / sizeof tags[0])];
            if (tag == 902 && body.size() < 28) body.resize(28, 0);
            AppendChunk(b, tag, body);
        }
        Opened o = Open(b);
        (void)o;
        for (DocumentRecord* d : docs)
            DocFree(d);
        docs.clear();
    }
}

TEST_F(DocumentFileTest, OpenAndSaveAlertCodes) {
    struct OpenCase {
        int status;
        const char* path;
        bool hasPage;
        int expected;
    } opens[] = {
        {0, "/a/b.krv", true, 0},
        {StatusOlderVersion, "/a/b.kr4", true, StatusOlderVersion},
        {StatusDamaged, "/a/b.krv", true, StatusDamaged},
        {StatusDamaged, "/a/b.KRX", true, StatusDamaged},
        {StatusDamaged, "/a/b.krt", true, StatusDamaged},
        {StatusDamaged, "/a/b.krs", true, StatusOldScript},
        {StatusDamaged, "/a/b.KRS", true, StatusOldScript},
        {StatusDamaged, "/a/b.txt", true, StatusNotDocument},
        {StatusEndOfData, "/a.d/noext", true, StatusEndOfData},
        {0, "/a/b.krv", false, StatusNoSketches},
        {StatusObjectsSkipped, "/a/b.krv", false, StatusNoSketches},
    };
    for (const OpenCase& k : opens)
        EXPECT_EQ(DocOpenAlertCode(k.status, k.path, k.hasPage), k.expected)
            << k.status << " " << k.path;
    struct SaveCase {
        int status, expected;
    } saves[] = {{0, 0},
                 {StatusQuiet, 0},
                 {StatusCannotWrite, StatusCannotWrite},
                 {StatusComponentsNotSaved, StatusComponentsNotSaved},
                 {StatusDiskFull, StatusDiskFull},
                 {StatusAccessDenied, StatusAccessDenied},
                 {StatusValuesClamped, AlertHandheldLoss},
                 {StatusCannotWrite, AlertObjectsNotExported}};
    for (const SaveCase& k : saves)
        EXPECT_EQ(DocSaveAlertCode(k.status), k.expected) << k.status;
}

TEST_F(DocumentFileTest, SavingAndOpeningFiles) {
    TempFolder folder;
    const std::string path = folder.File("Figure.krv");
    DocumentRecord* d = BuildDocument();
    d->modified = 1;
    ASSERT_EQ(DocSaveFile(path.c_str(), d, 0), 0);
    EXPECT_EQ(d->modified, 0);
    Bytes onDisk = ReadFileBytes(path);
    DocumentRecord* back = nullptr;
    int copy = 0;
    char* message = nullptr;
    ASSERT_EQ(DocOpenFile(path.c_str(), &back, &copy, nullptr, &message), 0);
    docs.push_back(back);
    EXPECT_EQ(DocPageCount(back), 2);
    // Saving again over the file gives the same bytes.
    ASSERT_EQ(DocSaveFile(path.c_str(), back, 0), 0);
    EXPECT_EQ(ReadFileBytes(path), onDisk);
    // A failing write leaves the file as it was.
    FileSetFaultHook([](FileOp op) { return op == FileOpWrite ? 28 : 0; });
    EXPECT_TRUE(StatusIsFatal(DocSaveFile(path.c_str(), d, 0)));
    FileSetFaultHook(nullptr);
    EXPECT_EQ(ReadFileBytes(path), onDisk);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path),
                            std::filesystem::directory_iterator()),
              1);
}

// An object the reader would refuse never reaches a file: the save fails with the generic
// alert, the file it would have replaced stays as it was, and the document still needs saving.
TEST_F(DocumentFileTest, ASaveThatCouldNotBeReadAgainIsRefused) {
    struct Case {
        const char* what;
        int production;
        int parents; // how many of the page's first objects
    } cases[] = {
        {"a segment with one end", ProdSegment, 1},
        {"a midpoint of a point", ProdMidpoint, 1},
        {"a free point with a parent", ProdIndependent, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempFolder folder;
        const std::string path = folder.File("Figure.krv");
        DocumentRecord* d = BuildDocument();
        ASSERT_EQ(DocSaveFile(path.c_str(), d, 0), 0);
        const Bytes onDisk = ReadFileBytes(path);
        SketchRecord* page = DocPageAt(d, 0);
        {
            SketchCurrentScope scope(page);
            std::vector<ObjectRecord*> from;
            for (ObjectRecord* o = page->firstObject; int(from.size()) < k.parents; o = o->next)
                from.push_back(o);
            PtrList parents = 0;
            ASSERT_EQ(PtrListNew(k.parents, k.parents, &parents), 1);
            std::copy(from.begin(), from.end(), PtrListItems(parents));
            int16_t code = 0;
            // Not computed: its compute routine could not make sense of these parents.
            ASSERT_NE(ObjCreate(k.production, nullptr, parents, 0, 1, 1, &code), nullptr);
        }
        ASSERT_TRUE(DocNeedsSave(d));
        const int status = DocSaveFile(path.c_str(), d, 0);
        EXPECT_EQ(status, StatusNotReadable);
        EXPECT_EQ(ReadFileBytes(path), onDisk);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path),
                                std::filesystem::directory_iterator()),
                  1);
        EXPECT_TRUE(DocNeedsSave(d)) << "the page was not saved";
        PortTakeRecordedPrompts();
        AlertShow(DocSaveAlertCode(status), 1);
        const auto prompts = PortTakeRecordedPrompts();
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].text, "That operation could not complete because an error occurred.");
        // Pasting goes through the same writer: a tool stream of the page is refused too.
        int st = 0;
        WriteMemory([&](StreamHandle h) { return DocWriteSketch(h, page, nullptr); }, &st);
        EXPECT_EQ(st, StatusNotReadable);
    }
    // Nor does a save whose file cannot be replaced count the pages as saved.
    TempFolder folder;
    const std::string path = folder.File("Figure.krv");
    DocumentRecord* d = BuildDocument();
    ASSERT_EQ(DocSaveFile(path.c_str(), d, 0), 0);
    {
        SketchCurrentScope scope(DocPageAt(d, 0));
        int16_t code = 0;
        ASSERT_NE(ObjCreate(ProdIndependent, nullptr, 0, 0, 1, 1, &code), nullptr);
    }
    FileSetFaultHook([](FileOp op) { return op == FileOpReplace ? 28 : 0; });
    EXPECT_TRUE(StatusIsFatal(DocSaveFile(path.c_str(), d, 0)));
    FileSetFaultHook(nullptr);
    EXPECT_TRUE(DocNeedsSave(d));
}

TEST_F(DocumentFileTest, OpeningAFileOfANameInUseOrWithoutPages) {
    TempFolder folder;
    const std::string path = folder.File("Figure.krv");
    ASSERT_EQ(DocSaveFile(path.c_str(), BuildDocument(false), 0), 0);
    const std::string blocks = folder.File("Blocks.krv");
    DocumentRecord* onlyBlock = NewDocument();
    ASSERT_EQ(DocAddBlock(onlyBlock, "menu", 4), 0);
    ASSERT_EQ(DocSaveFile(blocks.c_str(), onlyBlock, 0), 0);
    struct FigureOpen : ShellStandIn {
        int NameUnused(const char* name) override {
            return std::string(name) == "Figure.krv" ? 0 : 1;
        }
    };
    auto shell = std::make_unique<FigureOpen>();
    struct Case {
        std::string path;
        int status, copy;
        bool opened;
    } cases[] = {
        {path, StatusTitleInUse, 1, true},
        {blocks, StatusNoSketches, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        DocumentRecord* d = nullptr;
        int copy = 0;
        char* message = nullptr;
        EXPECT_EQ(DocOpenFile(k.path.c_str(), &d, &copy, nullptr, &message), k.status);
        EXPECT_EQ(copy, k.copy);
        EXPECT_EQ(d != nullptr, k.opened);
        EXPECT_EQ(message, nullptr);
        if (d) docs.push_back(d);
    }
    // Not in use: as it was saved.
    shell.reset();
    DocumentRecord* d = nullptr;
    int copy = 0;
    char* message = nullptr;
    EXPECT_EQ(DocOpenFile(path.c_str(), &d, &copy, nullptr, &message), 0);
    EXPECT_EQ(copy, 0);
    docs.push_back(d);
}

// Small documents for the fuzz target's seeds, written where KRV_WRITE_SEEDS points.
TEST_F(DocumentFileTest, WritesFuzzSeedsWhenAsked) {
    const char* where = std::getenv("KRV_WRITE_SEEDS");
    if (!where || !*where) GTEST_SKIP() << "KRV_WRITE_SEEDS not set";
    std::filesystem::create_directories(where);
    auto put = [&](const char* name, const Bytes& b) {
        WriteFileBytes((std::filesystem::path(where) / name).string(), b);
    };
    put("native", Save(BuildDocument()));
    int st = 0;
    put("handheld", Save(BuildDocument(), 1, &st));
    put("sections", Compose(2, 0, 0,
                            {{{1, 4, 4, {3, 1, 3}, {}}, PageBody()},
                             {{7, 1, 1, {3, 3, 3}, {"newer", "", ""}}, {}}}));
    DocumentRecord* empty = NewDocument();
    SketchRecord* page = nullptr;
    DocAddPage(empty, &page, DocArrayPages, nullptr);
    put("empty_page", Save(empty));
}

} // namespace

// A length field that claims more than the file holds is damage, whatever the chunk, and is
// never mistaken for a lack of memory.
TEST_F(DocumentFileTest, ChunkLengthsBeyondTheFileAreDamage) {
    TempFolder folder;
    const std::string path = folder.File("Claims.krv");
    const Bytes full = Save(BuildDocument());
    for (const Chunk& c : ChunksOf(full, 4)) {
        for (uint32_t claim : {0x80000000u, 0xF0000000u, 0xFFFFFFF0u}) {
            Bytes b = full;
            PutU32(b, c.offset, claim);
            int fromMemory = Open(b).status;
            EXPECT_NE(fromMemory, StatusNoMemory) << "tag " << c.tag << " claim " << claim;
            WriteFileBytes(path, b);
            DocumentRecord* d = nullptr;
            int copy = 0;
            char* message = nullptr;
            int fromFile = DocOpenFile(path.c_str(), &d, &copy, nullptr, &message);
            MemFree(message);
            if (d) docs.push_back(d);
            EXPECT_NE(fromFile, StatusNoMemory) << "tag " << c.tag << " claim " << claim;
            EXPECT_NE(fromFile, 0) << "tag " << c.tag << " claim " << claim;
        }
    }
}
// The same claim anywhere inside the records of every kind, native and handheld: a record that
// its kind refuses is damage too.
TEST_F(DocumentFileTest, HugeWordsInsideRecordsAreNeverALackOfMemory) {
    const std::string corpus = std::string(std::getenv("KRV_SOURCE_DIR")) + "/tests/fuzz/corpus/";
    for (const char* name : {"doc_open/every_production", "doc_open/every_production_handheld"}) {
        const Bytes full = ReadFileBytes(corpus + name);
        ASSERT_FALSE(StatusIsFatal(Open(full).status)) << name;
        for (const Chunk& c : ChunksOf(full, 4)) {
            if (c.tag < ObjTagRecordBase || c.tag >= ObjTagRecordBase + 100) continue;
            for (uint32_t i = c.offset + 8; i + 4 <= c.offset + 8 + c.length; ++i) {
                Bytes b = full;
                PutU32(b, i, 0xF0000000u);
                ASSERT_NE(Open(b).status, StatusNoMemory) << name << " offset " << i;
                for (DocumentRecord* d : docs)
                    DocFree(d);
                docs.clear();
            }
        }
    }
}
