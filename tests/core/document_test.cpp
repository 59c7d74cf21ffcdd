#include "engine/core/document_tools.h"
#include "engine/core/undo.h"
#include "tests/core/document_fixture.h"
#include "tests/core/stream_test_util.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <set>

using namespace doctest;

namespace {

class DocumentFileTest : public DocumentTest {
protected:
    void TearDown() override {
        for (DocumentRecord* d : docs)
            DocFree(d);
        docs.clear();
        DocumentTest::TearDown();
    }

    DocumentRecord* NewDocument() {
        DocumentRecord* d = nullptr;
        EXPECT_EQ(DocCreate(&d, nullptr), 0);
        docs.push_back(d);
        return d;
    }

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
        DocVersionInfo info;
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

    std::vector<DocumentRecord*> docs;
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
    DocToolList(d)->flags[0] = ToolFlagChanged;
    EXPECT_TRUE(DocNeedsSave(d));
}

TEST_F(DocumentFileTest, UntitledNamesCountUpAndSkipNamesInUse) {
    static std::set<std::string> open;
    open.clear();
    DocHooks.nameUnused = [](const char* name) { return open.count(name) ? 0 : 1; };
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
    DocHooks.nameUnused = [](const char* name) { return open.count(name) ? 0 : 1; };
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

TEST_F(DocumentFileTest, SectionsInAnyOrderKeepThePageOrder) {
    DocVersionInfo page{1, 4, 4, {3, 1, 3}, {}};
    DocVersionInfo block{3, 1, 1, {4, 4, 4}, {}};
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

TEST_F(DocumentFileTest, VersionChunkCases) {
    struct Case {
        const char* what;
        DocVersionInfo extra;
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
    DocVersionInfo page{1, 4, 4, {3, 1, 3}, {}};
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
                 {StatusAccessDenied, StatusAccessDenied}};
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
