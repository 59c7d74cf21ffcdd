// Cut, Copy and Paste of constructions and pictures through the real clipboard, and the picture
// kind: anchoring by the selection, resizing, its undo item and its chunks in documents.
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/object_chunks.h"
#include "engine/core/sinks.h"
#include "engine/core/status.h"
#include "engine/core/undo.h"
#include "engine/interaction/commands/clipboard.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_style.h"
#include "engine/mfs/selection_style.h"
#include "engine/objects/picture.h"
#include "engine/objects/text_kinds.h"
#include "platform/qt/dib.h"
#include "tests/interaction/command_fixture.h"
#include "tests/mfs/mfs_test_util.h"
#include "tests/support/memory_shortage.h"
#include "tests/support/memory_stream.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cmath>
#include <cstring>

namespace {

using cmdtest::CommandTest;

class ClipboardTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        sketch->visibleRect = {0, 0, 800, 600};
        QGuiApplication::clipboard()->clear();
        PortClipboardReport();
    }
    static void PutImage(int w, int h, QRgb colour) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        QGuiApplication::clipboard()->setImage(image);
        PortClipboardReport();
    }
    std::vector<ObjectRecord*> Points() const {
        std::vector<ObjectRecord*> v;
        for (ObjectRecord* o : Objects())
            if (o->kind == KindPoint) v.push_back(o);
        return v;
    }
    ObjectRecord* Last() const { return sketch->lastObject; }
};

TEST_F(ClipboardTest, CopyPasteOffsetsInTheSameSketch) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* b = Free(200, 150);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    Select({s});
    ClipboardCopy(0);
    EXPECT_TRUE(ClipboardFormats.script);
    for (int k = 1; k <= 2; ++k) {
        const size_t before = Objects().size();
        ClipboardPaste();
        std::vector<ObjectRecord*> all = Objects();
        ASSERT_EQ(all.size(), before + 3) << "a segment brings its two endpoints";
        ObjectRecord* p = all[before];
        const GeomPoint at = PointPosition(p);
        EXPECT_DOUBLE_EQ(at.x, 100 + 20 * k) << "paste " << k;
        EXPECT_DOUBLE_EQ(at.y, 100 + 20 * k) << "paste " << k;
        EXPECT_EQ(all.back()->production, ProdSegment);
        EXPECT_EQ(all[before]->production, ProdIndependent);
        EXPECT_EQ(SelCount(), 3);
    }
    EXPECT_EQ(sketch->pasteRepeat, -3);
    // One undo step takes a paste back whole.
    EXPECT_EQ(UndoStep(1), 0);
    EXPECT_EQ(Objects().size(), 6u);
}

// A paste is whole or not at all: memory that runs out anywhere in it leaves the sketch and its
// history as they were.
TEST_F(ClipboardTest, APasteThatRunsOutOfMemoryIsWholeOrNothing) {
    ObjectRecord* a = Free(100, 100);
    ObjectRecord* c = Free(200, 300);
    Select({a, c, Make(ProdSegment, {a, c}), Make(ProdCircleByPoint, {a, c})});
    ClipboardCopy(0);
    SelClear();
    bool pasted = false;
    int n = 0;
    for (; n < 5000 && !pasted; ++n) {
        const std::vector<ObjectRecord*> before = Objects();
        UndoRecord* last = sketch->undoLast;
        {
            testsupport::MemoryShortage shortage(n);
            ClipboardPaste();
        }
        pasted = Objects().size() != before.size();
        if (pasted) {
            EXPECT_EQ(Objects().size(), before.size() + 4) << n;
            EXPECT_NE(sketch->undoLast, last) << n;
        } else {
            EXPECT_EQ(Objects(), before) << n;
            EXPECT_EQ(sketch->undoLast, last) << n;
            EXPECT_EQ(SelCount(), 0) << n;
        }
    }
    EXPECT_TRUE(pasted);
    EXPECT_GT(n, 1) << "no paste was cut short";
}

TEST_F(ClipboardTest, PasteIntoAnotherSketchIsCentredAndAMovedWindowRestarts) {
    ObjectRecord* a = Free(10, 10);
    Select({a});
    ClipboardCopy(0);
    SketchRecord* other = SketchCreate(0, nullptr);
    ASSERT_NE(other, nullptr);
    {
        SketchCurrentScope scope(other);
        other->visibleRect = {0, 0, 400, 300};
        auto pasteAt = [&]() {
            ClipboardPaste();
            return PointPosition(other->lastObject);
        };
        // The bounds of a point are its pixel position grown by the point size.
        ShortRect bounds = a->bounds;
        const double cx = 10 + (400 - bounds.left - bounds.right) / 2;
        const double cy = 10 + (300 - bounds.top - bounds.bottom) / 2;
        GeomPoint p = pasteAt();
        EXPECT_DOUBLE_EQ(p.x, cx);
        EXPECT_DOUBLE_EQ(p.y, cy);
        p = pasteAt();
        EXPECT_DOUBLE_EQ(p.x, cx + 20);
        other->visibleRect = {300, 300, 700, 600};
        p = pasteAt();
        EXPECT_DOUBLE_EQ(p.x, 10 + (1000 - bounds.left - bounds.right) / 2) << "offsets restart";
        SketchSetCurrent(other);
    }
    SketchDestroy(other);
    SketchSetCurrent(sketch);
}

TEST_F(ClipboardTest, LoneMidpointPastesAsAFreePoint) {
    ObjectRecord* a = Free(0, 0);
    ObjectRecord* b = Free(100, 40);
    ObjectRecord* s = Make(ProdSegment, {a, b});
    ObjectRecord* m = Make(ProdMidpoint, {s});
    Select({m});
    ClipboardCopy(0);
    ClipboardPaste();
    ObjectRecord* made = Last();
    ASSERT_NE(made, m);
    EXPECT_EQ(made->kind, KindPoint);
    EXPECT_EQ(made->production, ProdIndependent);
    const GeomPoint p = PointPosition(made);
    EXPECT_DOUBLE_EQ(p.x, 50 + 20);
    EXPECT_DOUBLE_EQ(p.y, 20 + 20);
    EXPECT_EQ(Objects().size(), 5u);
}

TEST_F(ClipboardTest, CutRemovesAndPasteBringsBack) {
    ObjectRecord* a = Free(30, 30);
    ObjectRecord* b = Free(60, 90);
    Make(ProdSegment, {a, b});
    Select({a});
    ClipboardCopy(1);
    EXPECT_EQ(Objects().size(), 1u) << "the point and the segment on it go";
    ClipboardPaste();
    // The segment needs its other end: a copy of it comes along as a given.
    EXPECT_EQ(Objects().size(), 4u);
}

TEST_F(ClipboardTest, EnablerWordsPaste) {
    uint16_t name = 0, variant = 0, handler = 0;
    int32_t parameter = 0;
    EXPECT_EQ(EnablerPaste(0, 0, &name, &variant, &handler, &parameter), 0);
    EXPECT_EQ(handler, 54);
    PutImage(20, 10, qRgb(255, 0, 0));
    EXPECT_TRUE(ClipboardFormats.picture);
    EXPECT_EQ(EnablerPaste(0, 0, &name, &variant, &handler, &parameter), 1);
    EXPECT_EQ(name, 188);
    Select({Free(5, 5)});
    ClipboardCopy(0);
    EXPECT_EQ(EnablerPaste(0, 0, &name, &variant, &handler, &parameter), 1);
    EXPECT_EQ(name, 170);
}

// Paste with each kind of selection: 0, 1 or 2 anchors.
TEST_F(ClipboardTest, PastePictureAnchorsBySelection) {
    ObjectRecord* p = Free(40.4, 50.6);
    ObjectRecord* q = Free(140, 90);
    ObjectRecord* r = Free(140, 50);
    ObjectRecord* s = Make(ProdSegment, {p, q});
    struct Row {
        const char* what;
        std::vector<ObjectRecord*> selection;
        int production;
        ShortRect bounds; // for anchored pictures
        bool exists;
    } rows[] = {
        {"nothing", {}, ProdIndependent, {}, true},
        {"one point", {p}, ProdPictureAtPoint, {40, 51, 60, 61}, true},
        {"two points", {p, q}, ProdPictureBetween, {40, 51, 140, 90}, true},
        {"point and segment", {p, s}, ProdIndependent, {}, true},
        {"segment first", {s, p}, ProdIndependent, {}, true},
        {"three points", {p, q, r}, ProdIndependent, {}, true},
        {"points in a row", {q, r}, ProdPictureBetween, {140, 50, 140, 90}, false},
    };
    for (const Row& row : rows) {
        PutImage(20, 10, qRgb(0, 0, 255));
        SelClear();
        for (ObjectRecord* o : row.selection)
            SelAdd(o);
        const size_t before = Objects().size();
        ClipboardPaste();
        ASSERT_EQ(Objects().size(), before + 1) << row.what;
        ObjectRecord* pic = Last();
        EXPECT_EQ(pic->kind, KindPicture);
        EXPECT_EQ(pic->production, row.production) << row.what;
        EXPECT_EQ(pic->exists != 0, row.exists) << row.what;
        const PictureData* d = PictureDataOf(pic);
        EXPECT_EQ(d->naturalWidth, 20) << row.what;
        EXPECT_EQ(d->naturalHeight, 10) << row.what;
        EXPECT_NE(d->picture.dib, nullptr);
        if (row.production != ProdIndependent) {
            EXPECT_EQ(pic->bounds.left, row.bounds.left) << row.what;
            EXPECT_EQ(pic->bounds.top, row.bounds.top) << row.what;
            EXPECT_EQ(pic->bounds.right, row.bounds.right) << row.what;
            EXPECT_EQ(pic->bounds.bottom, row.bounds.bottom) << row.what;
        } else {
            EXPECT_EQ(pic->bounds.right - pic->bounds.left, 20) << row.what;
        }
    }
    // A picture on one point follows it.
    ObjectRecord* pinned = nullptr;
    for (ObjectRecord* o : Objects())
        if (o->production == ProdPictureAtPoint) pinned = o;
    ASSERT_NE(pinned, nullptr);
    PointSetPosition(p, 200, 210, 1, nullptr, 0);
    ObjRecompute(pinned);
    EXPECT_EQ(pinned->bounds.left, 200);
    EXPECT_EQ(pinned->bounds.bottom, 220);
}

TEST_F(ClipboardTest, ResizeTableAndUndo) {
    PutImage(200, 100, qRgb(0, 128, 0));
    ClipboardPaste();
    ObjectRecord* pic = Last();
    ASSERT_EQ(pic->kind, KindPicture);
    const ShortRect start = pic->bounds;
    struct Row {
        const char* what;
        int corner; // 1 top-left, 2 bottom-right
        int toX, toY;
        bool proportional;
        int width, height;
    } rows[] = {
        {"snaps to the natural width", 2, 203, 40, true, 200, 100},
        {"proportional", 2, 300, 40, true, 300, 150},
        {"free", 2, 250, 70, false, 250, 70},
        {"never under 12 pixels", 2, -50, -50, false, 12, 12},
        {"top-left corner", 1, 50, 30, false, 150, 70},
    };
    for (const Row& r : rows) {
        pic->bounds = start;
        PictureDataOf(pic)->width = 200;
        PictureDataOf(pic)->height = 100;
        SelClear();
        SelAdd(pic);
        const ShortPoint grab =
            r.corner == 1 ? ShortPoint{int16_t(start.left + 2), int16_t(start.top + 2)}
                          : ShortPoint{int16_t(start.right - 2), int16_t(start.bottom - 2)};
        ASSERT_TRUE(PictureResizeBegin(pic, grab)) << r.what;
        const ShortPoint to =
            r.corner == 1
                ? ShortPoint{int16_t(start.left + r.toX + 2), int16_t(start.top + r.toY + 2)}
                : ShortPoint{int16_t(start.left + r.toX - 2), int16_t(start.top + r.toY - 2)};
        PictureResizeMove(to, r.proportional);
        PictureResizeEnd();
        EXPECT_EQ(pic->bounds.right - pic->bounds.left, r.width) << r.what;
        EXPECT_EQ(pic->bounds.bottom - pic->bounds.top, r.height) << r.what;
        EXPECT_EQ(PictureDataOf(pic)->width, r.width) << r.what;
    }
    const ShortRect last = pic->bounds;
    EXPECT_EQ(UndoStep(1), 0);
    EXPECT_EQ(pic->bounds.left, start.left);
    EXPECT_EQ(pic->bounds.right, start.right);
    EXPECT_EQ(UndoStep(0), 0);
    EXPECT_EQ(pic->bounds.left, last.left);
    EXPECT_EQ(pic->bounds.right, last.right);
    // Not selected: no handle.
    SelClear();
    EXPECT_FALSE(PictureHandleAt(pic, {int16_t(last.right - 2), int16_t(last.bottom - 2)}));
}

TEST_F(ClipboardTest, ProportionalResizeOfAnEmptyNaturalSizeKeepsItsHeight) {
    PutImage(20, 10, qRgb(0, 0, 0));
    ClipboardPaste();
    ObjectRecord* pic = Last();
    PictureDataOf(pic)->naturalWidth = 0;
    SelClear();
    SelAdd(pic);
    ASSERT_TRUE(
        PictureResizeBegin(pic, {int16_t(pic->bounds.right - 2), int16_t(pic->bounds.bottom - 2)}));
    PictureResizeMove({int16_t(pic->bounds.left + 60), int16_t(pic->bounds.top + 30)}, true);
    PictureResizeEnd();
    EXPECT_EQ(pic->bounds.right - pic->bounds.left, 62);
}

std::vector<uint8_t> PageBytes(SketchRecord* s) {
    int st = -1;
    std::vector<uint8_t> out = testsupport::SketchBytes(s, &st);
    EXPECT_EQ(st, 0);
    return out;
}

std::vector<uint32_t> Tags(const std::vector<uint8_t>& b) {
    std::vector<uint32_t> tags;
    for (size_t at = 0; at + 8 <= b.size();) {
        uint32_t length, tag;
        std::memcpy(&length, b.data() + at, 4);
        std::memcpy(&tag, b.data() + at + 4, 4);
        tags.push_back(tag);
        at += 8 + length;
    }
    return tags;
}

TEST_F(ClipboardTest, PicturesSaveAndReadBack) {
    PutImage(30, 20, qRgb(10, 200, 30));
    ClipboardPaste();
    ObjectRecord* pic = Last();
    const std::vector<uint8_t> bytes = PageBytes(sketch);
    const std::vector<uint32_t> tags = Tags(bytes);
    EXPECT_NE(std::find(tags.begin(), tags.end(), 2316u), tags.end());
    EXPECT_NE(std::find(tags.begin(), tags.end(), 8002u), tags.end());
    StreamHandle h = 0;
    ASSERT_EQ(StreamOpenCopy(bytes.data(), uint32_t(bytes.size()), &h), 0);
    SketchRecord* read = nullptr;
    int encoding = 0;
    EXPECT_EQ(DocReadSketch(h, &read, nullptr, nullptr, 0, &kSketchPageVersion, nullptr, &encoding),
              0);
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
    ASSERT_NE(read, nullptr);
    {
        SketchCurrentScope scope(read);
        ObjectRecord* back = read->lastObject;
        ASSERT_EQ(back->kind, KindPicture);
        EXPECT_EQ(PictureDataOf(back)->naturalWidth, 30);
        EXPECT_EQ(back->bounds.right - back->bounds.left, 30);
        ASSERT_NE(PictureDataOf(back)->picture.dib, nullptr);
        const QImage image = DibToImage(GlobalBlockData(PictureDataOf(back)->picture.dib),
                                        GlobalBlockSize(PictureDataOf(back)->picture.dib));
        EXPECT_EQ(image.pixel(3, 3), qRgb(10, 200, 30));
        EXPECT_EQ(PageBytes(read), bytes) << "read back, the page writes the same bytes";
    }
    SketchDestroy(read);
    SketchSetCurrent(sketch);
    (void)pic;
}

// A picture whose stored bitmap is damaged is kept without its image; the sketch reads on with
// the notice that something could not be read.
TEST_F(ClipboardTest, ADamagedPictureBodyKeepsThePicture) {
    PutImage(30, 20, qRgb(10, 200, 30));
    ClipboardPaste();
    std::vector<uint8_t> bytes = PageBytes(sketch);
    size_t at = 0;
    for (size_t i = 0; i + 8 <= bytes.size();) {
        uint32_t length, tag;
        std::memcpy(&length, bytes.data() + i, 4);
        std::memcpy(&tag, bytes.data() + i + 4, 4);
        if (tag == 8002u) at = i;
        i += 8 + length;
    }
    ASSERT_NE(at, 0u);
    bytes[at + 8 + 12] = 41; // the bitmap header's size: no such header
    StreamHandle h = 0;
    ASSERT_EQ(StreamOpenCopy(bytes.data(), uint32_t(bytes.size()), &h), 0);
    SketchRecord* read = nullptr;
    int encoding = 0;
    EXPECT_EQ(DocReadSketch(h, &read, nullptr, nullptr, 0, &kSketchPageVersion, nullptr, &encoding),
              StatusDataLonger);
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
    ASSERT_NE(read, nullptr);
    ObjectRecord* back = read->lastObject;
    ASSERT_EQ(back->kind, KindPicture);
    EXPECT_EQ(PictureDataOf(back)->picture.dib, nullptr);
    SketchDestroy(read);
    SketchSetCurrent(sketch);
}

TEST_F(ClipboardTest, CopyingAPictureObjectPutsItsOwnImage) {
    PutImage(16, 8, qRgb(200, 0, 0));
    ClipboardPaste();
    ObjectRecord* pic = Last();
    SelClear();
    SelAdd(pic);
    ClipboardCopy(0);
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->hasFormat("image/x-wmf"));
    EXPECT_FALSE(m->hasFormat("application/x-KRV400ScriptFormat"));
    const QImage image = qvariant_cast<QImage>(m->imageData());
    EXPECT_EQ(image.size(), QSize(16, 8));
    EXPECT_EQ(image.pixel(1, 1), qRgb(200, 0, 0));
}

TEST_F(ClipboardTest, APictureCopiedWithOtherObjectsKeepsItsImage) {
    PutImage(12, 6, qRgb(0, 0, 200));
    ClipboardPaste();
    ObjectRecord* pic = Last();
    ObjectRecord* p = Free(300, 300);
    Select({pic, p});
    ClipboardCopy(0);
    ClipboardPaste();
    ObjectRecord* copy = nullptr;
    for (ObjectRecord* o : Objects())
        if (o->kind == KindPicture && o != pic) copy = o;
    ASSERT_NE(copy, nullptr);
    const PictureData* d = PictureDataOf(copy);
    ASSERT_NE(d->picture.dib, nullptr);
    EXPECT_NE(d->picture.dib, PictureDataOf(pic)->picture.dib) << "an image of its own";
    const QImage image =
        DibToImage(GlobalBlockData(d->picture.dib), GlobalBlockSize(d->picture.dib));
    EXPECT_EQ(image.pixel(2, 2), qRgb(0, 0, 200));
    EXPECT_EQ(copy->bounds.left, pic->bounds.left + 20);
}

TEST_F(ClipboardTest, DamagedScriptBlocksAreNotRead) {
    struct Row {
        const char* what;
        QByteArray block;
    } rows[] = {
        {"empty", QByteArray()},
        {"short", QByteArray("\x08\x00\x00", 3)},
        {"other header length", QByteArray("\x04\x00\x00\x00"
                                           "abcd"
                                           "rest",
                                           12)},
        {"header cut", QByteArray("\x08\x00\x00\x00"
                                  "abc",
                                  7)},
        {"garbage body", QByteArray("\x08\x00\x00\x00"
                                    "\0\0\0\0\0\0\0\0"
                                    "\xff\xff\xff\xff\x01\x02",
                                    18)},
    };
    for (const Row& r : rows) {
        auto* data = new QMimeData;
        data->setData("application/x-KRV400ScriptFormat", r.block);
        QGuiApplication::clipboard()->setMimeData(data);
        PortClipboardReport();
        const size_t before = Objects().size();
        ClipboardPaste();
        EXPECT_EQ(Objects().size(), before) << r.what;
    }
}

} // namespace

namespace {

ObjectRecord* MakeCaption(const char* text) {
    MfsStyle style;
    MfsStyleInit(&style, 0);
    TextCreationRecord record;
    TextObjCreateDefault(&record, &style, 50, 50);
    MfsNodeFree(record.tree);
    record.tree = MfsFromPlainText(text, int(std::strlen(text)), 0);
    const ObjectSpec spec{ProdIndependent, 0, 0, KindText, 1, TypeCaption, 0};
    int16_t code = -1;
    ObjectRecord* caption = ObjCreateFull(spec, &record, 0, 0, nullptr, &code, 1);
    MfsNodeFree(record.tree);
    if (!caption) return nullptr;
    ObjUpdate(caption, nullptr, 1);
    ObjRelayoutText(caption, 0);
    return caption;
}

std::vector<int16_t> StyleOf(const ObjectRecord* o) {
    return {ObjTextStyle(o), ObjTextStyle(o) + kObjStyleFields};
}

TEST_F(ClipboardTest, CaptionsKeepTheirTextWhenPasted) {
    ObjectRecord* caption = MakeCaption("Hi there");
    ASSERT_NE(caption, nullptr);
    ASSERT_EQ(Plain(TextPartOf(caption)->tree), "Hi there");
    ASSERT_EQ(caption->kind, KindText);
    Select({caption});
    ClipboardCopy(0);
    ClipboardPaste();
    ObjectRecord* copy = Last();
    ASSERT_NE(copy, caption);
    ASSERT_EQ(copy->kind, KindText);
    EXPECT_EQ(Plain(TextPartOf(copy)->tree), "Hi there");
    EXPECT_EQ(copy->bounds.left, caption->bounds.left + 20);
}

// A pasted caption draws in the original's style, and the two are styled apart afterwards; a
// cut caption taken back by undo, again and again, keeps its style.
TEST_F(ClipboardTest, APastedCaptionsStyleIsItsOwn) {
    ObjectRecord* caption = MakeCaption("Styled");
    ASSERT_NE(caption, nullptr);
    Select({caption});
    int16_t heavy[kObjStyleFields] = {};
    heavy[MfsStyleFont] = 1; // a font of the sketch's table, as files keep it
    heavy[MfsStyleWeight] = 2;
    heavy[MfsStyleSize] = 20;
    SelApplyTextStyle(heavy, 0, 1);
    // What the text draws in, and the object's own style.
    auto drawn = [](ObjectRecord* o) {
        const int16_t* s = ObjStoredTextStyle(o);
        return std::vector<int16_t>(s, s + kObjStyleFields);
    };
    const std::vector<int16_t> styled = drawn(caption);
    const std::vector<int16_t> own = StyleOf(caption);
    ASSERT_EQ(styled[MfsStyleSize], 20);
    ASSERT_EQ(styled[MfsStyleWeight], 2);
    ClipboardCopy(0);
    ClipboardPaste();
    ObjectRecord* copy = Last();
    ASSERT_NE(copy, caption);
    EXPECT_EQ(drawn(copy), styled);
    EXPECT_EQ(ObjTextStyle(copy)[MfsStyleSize], 20);
    EXPECT_EQ(ObjTextStyle(copy)[MfsStyleWeight], 2);

    Select({copy});
    int16_t large[kObjStyleFields] = {};
    large[MfsStyleSize] = 30;
    SelApplyTextStyle(large, 0, 1);
    EXPECT_EQ(drawn(copy)[MfsStyleSize], 30);
    EXPECT_EQ(drawn(copy)[MfsStyleWeight], 2);
    EXPECT_EQ(drawn(caption), styled) << "restyling the copy reached the original";
    EXPECT_EQ(StyleOf(caption), own);

    Select({caption});
    ClipboardCopy(1);
    ASSERT_FALSE(ObjInList(caption));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(UndoStep(1), 0);
        ASSERT_TRUE(ObjInList(caption));
        EXPECT_EQ(drawn(caption), styled);
        EXPECT_EQ(StyleOf(caption), own);
        EXPECT_EQ(drawn(copy)[MfsStyleSize], 30);
        ASSERT_EQ(UndoStep(0), 0);
        EXPECT_FALSE(ObjInList(caption));
    }
}

} // namespace

namespace {

// A pasted point's shown label is measured at once: it can be hovered and dragged.
TEST_F(ClipboardTest, APastedLabelCanBeHit) {
    ObjectRecord* a = Free(100, 100);
    LabelSet(a, "Apex", 0);
    LabelShow(a, 1, nullptr, 0);
    Select({a});
    ClipboardCopy(0);
    ClipboardPaste();
    ObjectRecord* pasted = Last();
    ASSERT_NE(pasted, a);
    ASSERT_TRUE(pasted->label.shown);
    ShortRect r{};
    ASSERT_TRUE(LabelRect(pasted, &r));
    EXPECT_GT(r.right - r.left, 10);
    EXPECT_GT(r.bottom - r.top, 5);
    const ShortPoint inside{int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2)};
    EXPECT_TRUE(LabelHitTest(&inside, pasted));
}

// The picture of a copied selection is its bounds with 10 pixels all round, at the image
// scale, and nothing drawn reaches its edges.
TEST_F(ClipboardTest, ThePictureIsTheSelectionWithItsMargin) {
    const int savedScale = PrefsGlobal().clipboardScale;
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        PrefsGlobal().clipboardScale = scale;
        SelClear();
        ObjectRecord* a = Free(100, 100);
        ObjectRecord* b = Free(300, 180);
        ObjectRecord* s = Make(ProdSegment, {a, b});
        Select({s, a, b});
        ShortRect bounds = kShortRectEmpty;
        for (ObjectRecord* o : {s, a, b})
            ShortRectUnion(o->bounds, bounds);
        ClipboardCopy(0);
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(m, nullptr);
        const QImage image = qvariant_cast<QImage>(m->imageData());
        EXPECT_EQ(image.width(), (bounds.right - bounds.left + 20) * scale);
        EXPECT_EQ(image.height(), (bounds.bottom - bounds.top + 20) * scale);
        // Ink only inside the margin.
        const QRgb paper = image.pixel(0, 0);
        int inkLeft = image.width(), inkTop = image.height(), inkRight = -1, inkBottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != paper) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                    inkTop = std::min(inkTop, y);
                    inkBottom = std::max(inkBottom, y);
                }
        ASSERT_GE(inkRight, 0) << "nothing drawn";
        EXPECT_GE(inkLeft, 8 * scale);
        EXPECT_GE(inkTop, 8 * scale);
        EXPECT_LE(inkRight, image.width() - 8 * scale);
        EXPECT_LE(inkBottom, image.height() - 8 * scale);
    }
    PrefsGlobal().clipboardScale = savedScale;
}

} // namespace
