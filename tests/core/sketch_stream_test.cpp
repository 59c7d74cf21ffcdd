/*
 * Writes sketches to memory as pages or tools, reads them back, and compares the objects, the
 * chunk tags and the bytes. Most tests write a good stream, find a chunk in it by tag, patch or
 * insert bytes there, and check the status and what is left of the sketch. The reader is told the
 * version by its caller, so a handheld page or a tool must be read with the version of its own
 * form. A sketch that was read belongs to the test, which destroys it. Objects are made in the
 * current sketch, so work on a tool runs inside a scope that makes it current.
 */
#include "engine/core/marks.h"
#include "engine/core/paint.h"
#include "engine/core/selection.h"
#include "engine/core/undo.h"
#include "engine/objects/calc.h"
#include "tests/core/document_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace doctest;

namespace {

class SketchStreamTest : public DocumentTest {
protected:
    // Without a status pointer the write is expected to succeed. A caller that expects a notice
    // passes one and checks it, and still gets the bytes.
    Bytes WritePage(SketchRecord* s, bool handheld = false, int* status = nullptr) {
        int st = 0;
        Bytes out = WriteMemory(
            [&](StreamHandle h) { return DocWriteSketchEx(h, s, handheld, true, nullptr); }, &st);
        if (status)
            *status = st;
        else
            EXPECT_EQ(st, 0);
        return out;
    }
    Bytes WriteTool(SketchRecord* s) {
        int st = 0;
        Bytes out = WriteMemory([&](StreamHandle h) { return DocWriteSketch(h, s, nullptr); }, &st);
        EXPECT_EQ(st, 0);
        return out;
    }
    // The version comes by value, so whatever the reader does to it stays in this call. The
    // encoding is both input and output: 0 means that none is known yet.
    int Read(const Bytes& bytes, SketchRecord** out, StreamVersionInfo v = kSketchPageVersion,
             int* encoding = nullptr) {
        // Stands in when the caller does not ask for the encoding, and is 0, so the stream
        // decides.
        int enc = 0;
        return ReadMemory(bytes, [&](StreamHandle h) {
            return DocReadSketch(h, out, nullptr, nullptr, 0, &v, nullptr,
                                 encoding ? encoding : &enc);
        });
    }

    // Makes the objects the tool's givens, in order.
    static void SetGivens(SketchRecord* tool, std::initializer_list<ObjectRecord*> givens) {
        // Taken from MemAlloc because the tool owns the array: the earlier one is released with
        // MemFree just below. Each pair copies the object's type as it is now, so a test that
        // changes a type does so before this call.
        auto* pairs =
            static_cast<ToolGivenPair*>(MemAlloc(givens.size() * sizeof(ToolGivenPair), 0));
        int n = 0;
        for (ObjectRecord* o : givens)
            pairs[n++] = {o, o->type};
        MemFree(tool->toolPairs);
        tool->toolPairs = pairs;
        tool->toolPairCount = n;
    }

    static std::vector<ObjectRecord*> Objects(SketchRecord* s) {
        // List order is also the order of the ordinals in the file, which count from 1: the object
        // at index 0 is ordinal 1.
        std::vector<ObjectRecord*> v;
        for (ObjectRecord* o = s->firstObject; o; o = o->next)
            v.push_back(o);
        return v;
    }

    // What the file keeps of an object, with parents as positions in the list.
    struct Stored {
        int production, kind, type, hidden, trace, lineStyle, arrowSelectable, exists;
        uint32_t colour;
        std::vector<size_t> parents;
        // Left empty for an object with fewer than 8 bytes of them.
        std::vector<uint8_t> params; // the first 8 bytes
        // These, the path position and the label text stay zero or empty for a label below level
        // 3, so such labels are not compared.
        int level, shown, field, offsetX, offsetY;
        double pathPosition;
        std::string label;
        double x, y;
        std::vector<int16_t> style; // of objects that store one
        // Compares the doubles exactly, without a tolerance, so a coordinate must come back with
        // the same value.
        bool operator==(const Stored&) const = default;
    };
    static std::vector<Stored> Describe(SketchRecord* s) {
        // The two sketches compared are described in turn, and each has to be current while its
        // labels, styles and positions are read.
        SketchCurrentScope scope(s);
        auto objects = Objects(s);
        // Filled for the whole list before a parent is looked up. Pointers differ between two
        // sketches, but positions can be compared. A parent outside the list makes at() throw.
        std::map<const ObjectRecord*, size_t> index;
        for (size_t i = 0; i < objects.size(); ++i)
            index[objects[i]] = i;
        std::vector<Stored> out;
        for (ObjectRecord* o : objects) {
            // The values go in by position and must follow the order of the fields in Stored. The
            // zeros and empty braces are placeholders that the code below fills where they apply.
            Stored d{o->production,
                     o->kind,
                     o->type,
                     o->hidden,
                     o->trace,
                     o->lineStyle,
                     o->arrowSelectable,
                     o->exists,
                     o->colour,
                     {},
                     {},
                     0,
                     0,
                     0,
                     0,
                     0,
                     0,
                     "",
                     0,
                     0,
                     {}};
            int n = 0;
            ObjectRecord* const* parents = ObjParents(o, &n);
            for (int k = 0; k < n; ++k)
                d.parents.push_back(index.at(parents[k]));
            int bytes = 0;
            const auto* params = static_cast<const uint8_t*>(ObjParamBytes(o, &bytes));
            if (bytes >= 8) d.params.assign(params, params + 8);
            if (o->label.level >= 3) {
                d.level = o->label.level;
                d.shown = o->label.shown;
                d.field = o->label.field;
                d.offsetX = o->label.offsetX;
                d.offsetY = o->label.offsetY;
                d.pathPosition = o->label.pathPosition;
                d.label = LabelOf(o);
            }
            // Styles have 11 values; an object that stores none keeps an empty vector, which
            // differs from a style of zeros.
            if (ObjTextStyleWanted(o)) d.style.assign(ObjTextStyle(o), ObjTextStyle(o) + 11);
            // A point that does not exist has no position worth comparing and stays at 0, 0.
            if (o->kind == KindPoint && o->exists) {
                d.x = PointPosition(o).x;
                d.y = PointPosition(o).y;
            }
            out.push_back(d);
        }
        return out;
    }
    static void ExpectSameObjects(SketchRecord* x, SketchRecord* y) {
        auto xs = Describe(x), ys = Describe(y);
        // On a mismatch this leaves just the helper; the calling test goes on with its own checks.
        ASSERT_EQ(xs.size(), ys.size());
        for (size_t i = 0; i < xs.size(); ++i)
            EXPECT_TRUE(xs[i] == ys[i])
                << "object " << i << " " << ProductionTable[xs[i].production].name << " exists "
                << xs[i].exists << "/" << ys[i].exists << " at " << xs[i].x << "," << xs[i].y
                << " / " << ys[i].x << "," << ys[i].y << " label " << xs[i].label << "/"
                << ys[i].label << " hidden " << xs[i].hidden << "/" << ys[i].hidden << " params "
                << xs[i].params.size() << "/" << ys[i].params.size();
    }
};

TEST_F(SketchStreamTest, EmptyPageHasTheFixedChunksInOrder) {
    Bytes b = WritePage(sketch);
    std::vector<uint32_t> expected = {1000};
    for (uint32_t k = 0; k < 18; ++k)
        expected.push_back(2400 + k);
    expected.insert(expected.end(), {2399, 9004, 9008});
    expected.insert(expected.end(), {10002, 10003, 10004});
    for (int i = 0; i < 12; ++i)
        expected.push_back(10020);
    expected.insert(expected.end(), {10021, 10022, 10040, 10040, 10040, 10041, 10042, 1001});
    EXPECT_EQ(TagsOf(b), expected);
    // The build tag, two blanks included, NUL-terminated and padded to even.
    const auto chunks = ChunksOf(b);
    // Index 20 is chunk 9004: it follows chunk 1000, the eighteen from 2400 to 2417, and 2399.
    const Chunk& tag = chunks[20];
    // The text starts behind the chunk's four-byte length and four-byte tag.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[tag.offset + 8])),
              "KRV4_W_0554D/Mar  2 2004");
    // The text has 24 characters; its NUL makes 25, and the padding 26.
    EXPECT_EQ(tag.length, 26u);

    SketchRecord* back = nullptr;
    EXPECT_EQ(Read(b, &back), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->firstObject, nullptr);
    SketchDestroy(back);
}

// Unlabelled points write no style reference, yet their one shared style and its font are in
// the lists; the handheld form keeps the font alone.
TEST_F(SketchStreamTest, APageOfUnlabelledPointsHasItsFontAndStyleLists) {
    for (int i = 0; i < 3; ++i)
        Free(10.0 * i, 20);
    for (bool handheld : {false, true}) {
        SCOPED_TRACE(handheld ? "handheld" : "current");
        Bytes b = WritePage(sketch, handheld);
        const auto tags = TagsOf(b);
        // Looking up a tag that does not occur gives 0, so absence can be tested like a count.
        std::map<uint32_t, int> count;
        for (uint32_t t : tags)
            ++count[t];
        EXPECT_EQ(count[1201], 1);
        EXPECT_EQ(count[1203], handheld ? 0 : 1);
        EXPECT_EQ(count[2008], 0);
        EXPECT_EQ(count[2006], 0);
        // Both before the first object.
        const auto first = std::find(tags.begin(), tags.end(), 2000u);
        // The lists have to come before the objects that use them, and 2000 opens an object.
        EXPECT_LT(std::find(tags.begin(), tags.end(), 1201u), first);
        SketchRecord* back = nullptr;
        // The two forms are laid out differently, so the handheld bytes need the handheld version.
        EXPECT_EQ(Read(b, &back, handheld ? kSketchHandheldVersion : kSketchPageVersion), 0);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(Objects(back).size(), 3u);
        SketchDestroy(back);
    }
}

TEST_F(SketchStreamTest, PageRoundTripKeepsEveryObjectAndGivesTheSameBytes) {
    BuildFigure(sketch);
    sketch->traceFading = 5;
    sketch->angleUnit = 2;
    // Above 0x7FFF, so it would come back negative if it were read as a signed 16-bit number.
    sketch->pageId = 0x9abc;
    sketch->snapFlag = 1;
    ASSERT_EQ(SketchSetName(sketch, "Page one"), 0);
    // A label in its own size and weight.
    int16_t* style = ObjTextStyleForWrite(a);
    // Entry 1 is the size and entry 2 the weight; both are looked up again in the sketch that was
    // read.
    style[1] = 18;
    style[2] = 700;
    {
        SketchCurrentScope scope(sketch);
        // Selected against the list order, c before a, so that a selection rebuilt in list order
        // would fail.
        SelAdd(c);
        SelAdd(a);
    }
    Bytes first = WritePage(sketch);
    SketchRecord* back = nullptr;
    ASSERT_EQ(Read(first, &back), 0);
    ASSERT_NE(back, nullptr);
    ExpectSameObjects(sketch, back);
    EXPECT_EQ(back->traceFading, 5);
    EXPECT_EQ(back->angleUnit, 2);
    EXPECT_EQ(back->pageId, 0x9abc);
    EXPECT_EQ(back->snapFlag, 1);
    EXPECT_STREQ(back->name, "Page one");
    EXPECT_EQ(ObjTextStyle(Objects(back)[0])[1], 18);
    EXPECT_EQ(ObjTextStyle(Objects(back)[0])[2], 700);
    // The selection comes back oldest first, as selected.
    auto objects = Objects(back);
    ASSERT_NE(back->selectionHead, nullptr);
    // The head is the newest entry: a was added last, and nextSelected leads on to the older c.
    // The list in memory thus runs opposite to the order of the ordinals in the file.
    EXPECT_EQ(back->selectionHead, objects[0]);
    EXPECT_EQ(back->selectionHead->nextSelected, objects[2]);
    // Writing the copy again covers what the object comparison does not look at, since a value
    // lost in reading would change the bytes.
    Bytes second = WritePage(back);
    EXPECT_EQ(first, second);
    SketchDestroy(back);
}

// After the objects of a page: 9000 lists the selection oldest first, 9005 the ordinal of the
// object marked as coordinate system; objects left out are not referred to.
TEST_F(SketchStreamTest, SelectionAndMarkedSystemAreStoredAsOrdinals) {
    ObjectRecord* p = Free(1, 1);
    ObjectRecord* q = Free(2, 2);
    ObjectRecord* r = Free(3, 3);
    SelAdd(r);
    SelAdd(p);
    // Set directly, on an object outside the selection, so the two chunks must give different
    // ordinals.
    sketch->marks.slots[MarkSlotCoordSystem] = {q, MarkSet3};
    Bytes b = WritePage(sketch);
    // Emptied again once the bytes exist, so that the mark does not outlast this check.
    sketch->marks.slots[MarkSlotCoordSystem] = {nullptr, MarkEmpty};
    auto chunks = ChunksOf(b);
    auto find = [&](uint32_t tag) {
        return std::find_if(chunks.begin(), chunks.end(),
                            [&](const Chunk& c) { return c.tag == tag; });
    };
    auto u32 = [&](size_t at) {
        // Least significant byte first. The top byte is widened before its shift, as moving it up
        // by 24 within an int could reach the sign bit.
        return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
    };
    auto selection = find(9000), system = find(9005);
    ASSERT_NE(selection, chunks.end());
    // Two ordinals of four bytes each and no count in front, so the chunk's length gives their
    // number.
    ASSERT_EQ(selection->length, 8u);
    // Ordinals count from 1 in list order: r was made third and selected first, p was made first.
    EXPECT_EQ(u32(selection->offset + 8), 3u);
    EXPECT_EQ(u32(selection->offset + 12), 1u);
    ASSERT_NE(system, chunks.end());
    ASSERT_EQ(system->length, 4u);
    EXPECT_EQ(u32(system->offset + 8), 2u);
    // Both come after the last object's end chunk and before the page's.
    auto tags = TagsOf(b);
    EXPECT_EQ(std::vector<uint32_t>(tags.end() - 4, tags.end()),
              (std::vector<uint32_t>{2007, 9000, 9005, 1001}));
}

TEST_F(SketchStreamTest, MarkSavedSetsTheSavedUndoPosition) {
    Free(1, 2);
    // A made-up position that differs from the last undo record, so the equality below has to come
    // from the write.
    sketch->undoSaved = reinterpret_cast<UndoRecord*>(0x10);
    WritePage(sketch);
    EXPECT_EQ(sketch->undoSaved, sketch->undoLast);
}

TEST_F(SketchStreamTest, ToolRoundTripKeepsItsGivens) {
    SketchRecord* tool = SketchCreate(0, nullptr);
    ASSERT_NE(tool, nullptr);
    BuildFigure(tool);
    // Not in list order, so that the test can tell stored givens from ones merely collected from
    // the list.
    SetGivens(tool, {b, a, c});
    tool->toolComment = static_cast<char*>(MemAlloc(8, 0));
    // Seven bytes are the six characters and the terminating NUL.
    std::memcpy(tool->toolComment, "a tool", 7);
    Bytes first = WriteTool(tool);
    EXPECT_EQ(TagsOf(first).front(), 1002u);
    EXPECT_EQ(TagsOf(first).back(), 1003u);

    SketchRecord* back = nullptr;
    ASSERT_EQ(Read(first, &back, kSketchToolVersion), 0);
    ASSERT_NE(back, nullptr);
    // Every object of a tool is a step of it, and tools are not computed while they are
    // steps: compare what they compute once they are not.
    EXPECT_EQ(Objects(back)[4]->toolGiven, 4);
    // Both sketches get the same treatment, and the bytes in first were taken before it.
    for (SketchRecord* t : {tool, back}) {
        SketchCurrentScope scope(t);
        for (ObjectRecord* o = t->firstObject; o; o = o->next) {
            // With -1 the object is no longer a step, so the update can compute it. Independent
            // objects are left out of the update, as they keep the positions they were given.
            o->toolGiven = -1;
            if (o->production != ProdIndependent) ObjUpdate(o, nullptr, 1);
        }
    }
    ExpectSameObjects(tool, back);
    ASSERT_EQ(back->toolPairCount, 3);
    auto objects = Objects(back);
    // The givens were b, a and c, which stand at 1, 0 and 2 in the list.
    EXPECT_EQ(back->toolPairs[0].object, objects[1]);
    EXPECT_EQ(back->toolPairs[1].object, objects[0]);
    EXPECT_EQ(back->toolPairs[2].object, objects[2]);
    EXPECT_EQ(back->toolPairs[0].type, b->type);
    EXPECT_STREQ(back->toolComment, "a tool");
    // The bytes still match although toolGiven was reset in the copy, so the steps' numbers there
    // do not affect what is written.
    EXPECT_EQ(WriteTool(back), first);
    SketchDestroy(back);
    SketchDestroy(tool);
}

TEST_F(SketchStreamTest, AFreeNumericPointOfAToolIsReadAsACalculation) {
    SketchRecord* tool = SketchCreate(0, nullptr);
    ObjectRecord *value, *point;
    {
        SketchCurrentScope scope(tool);
        value = Free(10, 20);
        // Set before SetGivens runs, because the pair copies the type. The other point keeps its
        // own type and serves as the contrast.
        value->type = TypeMeasure;
        point = Free(30, 40);
    }
    SetGivens(tool, {value, point});
    Bytes bytes = WriteTool(tool);
    SketchDestroy(tool);

    // The last two rows differ in their last number alone, so that number decides whether the
    // point is converted.
    struct Case {
        StreamVersionInfo version;
        int converted;
    } cases[] = {
        {kSketchToolVersion, 1},
        {{2, 3, 4}, 1}, // a tool of an earlier section version in a current document
        {{2, 3, 3}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version.sectionVersion * 10 + k.version.docVersion);
        SketchRecord* back = nullptr;
        // The same bytes are read each time; nothing but the version passed in changes.
        EXPECT_EQ(Read(bytes, &back, k.version), 0);
        ASSERT_NE(back, nullptr);
        auto objects = Objects(back);
        ASSERT_EQ(objects.size(), 2u);
        EXPECT_EQ(objects[0]->kind, k.converted ? KindCalc : KindPoint);
        EXPECT_EQ(objects[0]->type, TypeMeasure);
        EXPECT_EQ(objects[1]->kind, KindPoint);
        if (k.converted) {
            // An expression of the digit 0, named by its label like the givens of old tools.
            const CalcData* d = CalcDataOf(objects[0]);
            EXPECT_EQ(d->expression.kind, ExprKindCalculation);
            ASSERT_EQ(d->expression.count, 1);
            EXPECT_EQ(d->expression.tokens[0], TokDigit0);
            EXPECT_EQ(d->measure.labelMode, MeasureLabelObject);
        }
        // The conversion does not cost the tool a given: both are there whether or not the first
        // one became a calculation.
        EXPECT_EQ(back->toolPairCount, 2);
        SketchDestroy(back);
    }
}

TEST_F(SketchStreamTest, ToolGivensThatDoNotMatchTheFreeObjectsAreDamage) {
    SketchRecord* tool = SketchCreate(0, nullptr);
    {
        SketchCurrentScope scope(tool);
        ObjectRecord* p = Free(1, 1);
        ObjectRecord* q = Free(5, 5);
        // The segment is built on the two points and is not free itself, so the tool has exactly
        // two free objects, ordinals 1 and 2.
        Make(ProdSegment, {p, q});
        SetGivens(tool, {p, q});
    }
    Bytes good = WriteTool(tool);
    SketchDestroy(tool);
    auto chunks = ChunksOf(good);
    auto givens =
        std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.tag == 1204; });
    ASSERT_NE(givens, chunks.end());
    // The first row puts the original values back, which shows that replacing the chunk does no
    // damage by itself. The others break the match between count, ordinals and free objects.
    struct Case {
        const char* what;
        uint32_t count;
        std::vector<uint32_t> ordinals;
        int status;
    } cases[] = {
        {"as written", 2, {1, 2}, 0},
        {"fewer than the free objects", 1, {1}, StatusDamaged},
        {"one ordinal naming no object", 2, {1, 9}, StatusDamaged},
        {"a given twice over the room", 3, {1, 2, 1}, StatusDamaged},
        {"count above the ordinals present", 3, {1, 2}, StatusDamaged},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Takes everything in front of the givens chunk; a rebuilt chunk follows, and then the
        // rest from behind the old one's header and body.
        Bytes b(good.begin(), good.begin() + givens->offset);
        Bytes body;
        // The body is a count followed by that many ordinals, so the two can be made to disagree.
        AppendU32(body, k.count);
        for (uint32_t o : k.ordinals)
            AppendU32(body, o);
        AppendChunk(b, 1204, body);
        b.insert(b.end(), good.begin() + givens->offset + 8 + givens->length, good.end());
        SketchRecord* back = nullptr;
        EXPECT_EQ(Read(b, &back, kSketchToolVersion), k.status);
        // Damaged givens give no sketch at all, rather than a tool without givens.
        EXPECT_EQ(back != nullptr, k.status == 0);
        SketchDestroy(back);
    }
}

TEST_F(SketchStreamTest, SideChunksBeforeAndBetweenObjects) {
    ObjectRecord* p = Free(3, 4);
    ObjectRecord* q = Free(30, 40);
    Make(ProdSegment, {p, q});
    Bytes good = WritePage(sketch);
    auto chunks = ChunksOf(good);
    auto firstObject =
        std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.tag == 2000; });
    // Starts one past the first match, since the search would otherwise find the same chunk again.
    auto secondObject =
        std::find_if(firstObject + 1, chunks.end(), [](const Chunk& c) { return c.tag == 2000; });
    struct Case {
        const char* what;
        // An offset in the unpatched bytes, which is why the loop starts from a fresh copy for
        // each case.
        uint32_t at;
        uint32_t tag;
        Bytes body;
        int status;
        size_t objects;
    } cases[] = {
        {"tool comment on a page is skipped", firstObject->offset, 9007, {'x', 0}, 0, 3},
        {"an unknown supplement before the first object", firstObject->offset, 8500, {1, 2}, 4, 3},
        {"an unknown supplement between objects", secondObject->offset, 8500, {}, 4, 3},
        {"a misplaced selection, then more side chunks",
         secondObject->offset,
         9000,
         {1, 0, 0, 0},
         4,
         3},
        {"an unknown chunk above 9000 is skipped", firstObject->offset, 9500, {}, 0, 3},
        {"handheld counters in a current page", firstObject->offset, 1200, Bytes(78, 0), 35, 0},
        {"a marked system chunk of the wrong length", firstObject->offset, 9005, {1, 0}, 35, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes b = good;
        InsertChunk(b, k.at, k.tag, k.body);
        // A second side chunk after the first shows that the run goes on after a notice.
        InsertChunk(b, k.at, 1101, {});
        SketchRecord* back = nullptr;
        EXPECT_EQ(Read(b, &back), k.status);
        // Notice 4 leaves the page with its two points and the segment, while status 35 comes with
        // no page, counted here as 0 objects.
        EXPECT_EQ(back ? Objects(back).size() : 0, k.objects);
        SketchDestroy(back);
    }
}

// Chunks from 8000 on inside an object, before its end chunk: unknown supplements are skipped
// with notice 4 and the object is still created; 9006 clears Arrow Selectable.
TEST_F(SketchStreamTest, TrailersInsideAnObject) {
    Free(3, 4);
    Free(5, 6);
    Bytes good = WritePage(sketch);
    auto chunks = ChunksOf(good);
    // The first end chunk closes the first point, so a chunk inserted at its offset still belongs
    // to that point.
    auto end =
        std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.tag == 2007; });
    ASSERT_NE(end, chunks.end());
    struct Case {
        uint32_t tag;
        int status, arrowSelectable;
    } cases[] = {{8500, StatusDataLonger, 1}, {9500, 0, 1}, {9006, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tag);
        Bytes b = good;
        InsertChunk(b, end->offset, k.tag, {1, 2});
        SketchRecord* back = nullptr;
        EXPECT_EQ(Read(b, &back), k.status);
        ASSERT_NE(back, nullptr);
        auto objects = Objects(back);
        ASSERT_EQ(objects.size(), 2u);
        EXPECT_EQ(objects[0]->arrowSelectable, k.arrowSelectable);
        // The second point keeps its flag, so 9006 acts on the object it stands in and not on the
        // page.
        EXPECT_EQ(objects[1]->arrowSelectable, 1);
        SketchDestroy(back);
    }
}

TEST_F(SketchStreamTest, HeaderValuesAreMappedAndClamped) {
    ObjectRecord* p = Free(3, 4);
    p->lineStyle = 1;
    Bytes good = WritePage(sketch);
    auto chunks = ChunksOf(good);
    auto header =
        std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.tag == 2000; });
    // Skips the chunk's length and tag. The offsets in the table count from here: production at 0,
    // hidden state at 2, kind at 6, type at 8 and line style at 10, 16 bits each.
    const uint32_t body = header->offset + 8;
    // Two outcomes are told apart. A hidden state of 7 or a line style of 3 is read as 1 with a
    // notice, while an unknown production, kind or type drops the object.
    struct Case {
        const char* what;
        uint32_t offset;
        uint32_t value;
        int status;
        int hidden, lineStyle;
        bool created;
    } cases[] = {
        {"hidden state 7", 2, 7, StatusDataLonger, 1, 1, true},
        {"line style 3", 10, 3, StatusDataLonger, 0, 1, true},
        {"an unknown production", 0, 999, StatusObjectsSkipped, 0, 0, false},
        {"an unknown kind", 6, 40, StatusObjectsSkipped, 0, 0, false},
        {"an unknown type", 8, 999, StatusObjectsSkipped, 0, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes b = good;
        PutU16(b, body + k.offset, k.value);
        SketchRecord* back = nullptr;
        EXPECT_EQ(Read(b, &back), k.status);
        ASSERT_NE(back, nullptr);
        // The page itself comes back either way; it is merely empty when its one object was
        // dropped.
        ASSERT_EQ(back->firstObject != nullptr, k.created);
        if (k.created) {
            EXPECT_EQ(back->firstObject->hidden, k.hidden);
            EXPECT_EQ(back->firstObject->lineStyle, k.lineStyle);
        }
        SketchDestroy(back);
    }
}

TEST_F(SketchStreamTest, AnUnrecognisedObjectTakesItsDependantsWithIt) {
    BuildFigure(sketch);
    Bytes good = WritePage(sketch);
    // The first point's state chunk renamed to another kind's: the point is not recognised,
    // and every object built on it is left out too.
    auto chunks = ChunksOf(good);
    auto state =
        std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.tag == 2201; });
    ASSERT_NE(state, chunks.end());
    Bytes b = good;
    // The tag is the second four-byte field of a chunk, hence the 4. Length and body stay as they
    // were, so the chunks behind it are still found.
    PutU32(b, state->offset + 4, 2203);
    SketchRecord* back = nullptr;
    // The objects left out are reported as a notice, and the page is still usable.
    EXPECT_EQ(Read(b, &back), StatusObjectsSkipped);
    ASSERT_NE(back, nullptr);
    // The other two free points stay, with the line through them, the one object not built
    // on the first point.
    auto objects = Objects(back);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]->production, ProdIndependent);
    EXPECT_EQ(objects[1]->production, ProdIndependent);
    EXPECT_EQ(objects[2]->production, ProdLine);
    SketchDestroy(back);
}

TEST_F(SketchStreamTest, HandheldFormLeavesOutArcsAndWhatDependsOnThem) {
    BuildFigure(sketch);
    int status = 0;
    // The status is passed in because leaving objects out makes the write report a notice, which
    // WritePage would otherwise count as a failure.
    Bytes b = WritePage(sketch, true, &status);
    EXPECT_EQ(status, StatusCannotWrite);
    auto tags = TagsOf(b);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 1200u), 1);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 2007u), 0);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 1203u), 0);
    // The arc and the intersection on it are left out; the header's count says so.
    size_t written = size_t(std::count(tags.begin(), tags.end(), 2000u));
    EXPECT_EQ(written, Objects(sketch).size() - 2);
    // The object count stands 24 bytes into the body of the first chunk, behind 8 bytes of chunk
    // header.
    uint32_t count = b[8 + 24] | b[8 + 25] << 8 | b[8 + 26] << 16 | uint32_t(b[8 + 27]) << 24;
    EXPECT_EQ(count, written);

    SketchRecord* back = nullptr;
    EXPECT_EQ(Read(b, &back, kSketchHandheldVersion), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Objects(back).size(), written);
    // Handheld headers carry no colour: objects take the sketch's default of their kind.
    EXPECT_EQ(Objects(back)[1]->colour, back->colors[KindTable[KindPoint].colourIndex]);
    // The copy no longer holds an arc, so writing it again has nothing to leave out: the status is
    // 0 and the bytes are the same.
    int again = 0;
    Bytes second = WritePage(back, true, &again);
    EXPECT_EQ(TagsOf(second), TagsOf(b));
    EXPECT_EQ(second, b);
    EXPECT_EQ(again, 0);
    SketchDestroy(back);
}

TEST_F(SketchStreamTest, BuildTagGivesTheTextEncodingWhenNoneIsKnown) {
    Bytes b = WritePage(sketch);
    auto chunks = ChunksOf(b);
    auto tag =
        std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.tag == 9004; });
    // W gives 3 and M gives 2, but only while no encoding is known: a given 5 stays 5 in spite of
    // the M. A letter that is not recognised leaves 0.
    struct Case {
        char letter;
        int given, expected;
    } cases[] = {{'W', 0, 3}, {'M', 0, 2}, {'M', 5, 5}, {'X', 0, 0}};
    for (const Case& k : cases) {
        Bytes c = b;
        // The letter is at index 5 of the text, as in KRV4_W, behind the 8 bytes of the chunk
        // header.
        c[tag->offset + 8 + 5] = uint8_t(k.letter);
        SketchRecord* back = nullptr;
        int encoding = k.given;
        EXPECT_EQ(Read(c, &back, kSketchPageVersion, &encoding), 0);
        EXPECT_EQ(encoding, k.expected) << k.letter;
        SketchDestroy(back);
    }
}

TEST_F(SketchStreamTest, TextsOfAnotherEncodingAreTranslated) {
    // "Café" in the Mac encoding: e-acute is 0x8E there and 0xE9 in this program's.
    ASSERT_EQ(SketchSetName(sketch, "Caf\x8E"), 0);
    Bytes b = WritePage(sketch);
    auto chunks = ChunksOf(b);
    auto tag =
        std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.tag == 9004; });
    // The page was written with a W here; the M makes the reader take its texts as Mac ones.
    b[tag->offset + 8 + 5] = 'M';
    SketchRecord* back = nullptr;
    int encoding = 0;
    ASSERT_EQ(Read(b, &back, kSketchPageVersion, &encoding), 0);
    EXPECT_EQ(encoding, 2);
    EXPECT_STREQ(back->name, "Caf\xE9");
    SketchDestroy(back);
    // A stream of this program's own encoding keeps its bytes.
    back = nullptr;
    // The encoding given by the caller wins over the M still in the bytes, so the name is not
    // translated.
    encoding = 3;
    ASSERT_EQ(Read(b, &back, kSketchPageVersion, &encoding), 0);
    EXPECT_STREQ(back->name, "Caf\x8E");
    SketchDestroy(back);
}

TEST_F(SketchStreamTest, AStreamThatEndsEarly) {
    BuildFigure(sketch);
    Bytes b = WritePage(sketch);
    auto chunks = ChunksOf(b);
    // This is the first end chunk, which closes the first object; the cut below keeps its 8 header
    // bytes.
    auto second =
        std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.tag == 2007; });
    ASSERT_NE(second, chunks.end());
    // Cut after the first object: the page keeps it and reports 9.
    Bytes cut(b.begin(), b.begin() + second->offset + 8);
    SketchRecord* back = nullptr;
    EXPECT_EQ(Read(cut, &back), StatusObjectsSkipped);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Objects(back).size(), 1u);
    SketchDestroy(back);
    // Cut before any object: 11.
    auto first =
        std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.tag == 2000; });
    // Keeps the page's header and lists but stops right in front of the first object.
    Bytes early(b.begin(), b.begin() + first->offset);
    back = nullptr;
    EXPECT_EQ(Read(early, &back), StatusPortionsNotOpened);
    SketchDestroy(back);
    // A tool that ends early is damaged beyond use.
    back = nullptr;
    Bytes tool = early;
    // Renames the opening chunk from page to tool; its tag stands behind the four-byte length.
    PutU32(tool, 4, 1002);
    EXPECT_TRUE(StatusIsFatal(Read(tool, &back, kSketchToolVersion)));
    EXPECT_EQ(back, nullptr);
}

TEST_F(SketchStreamTest, AnObjectCountTheStreamCannotHoldIsDamage) {
    Bytes b = WritePage(sketch);
    // Overwrites the object count in the header, at byte 24 of its body, of a page that holds no
    // objects. The reader must refuse the count itself, so unlike a stream that ends after some
    // objects this one leaves no page behind.
    PutU32(b, 8 + 24, 0x7FFFFFFF);
    SketchRecord* back = nullptr;
    EXPECT_EQ(Read(b, &back), StatusDamaged);
    EXPECT_EQ(back, nullptr);
}

} // namespace
