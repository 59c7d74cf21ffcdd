// Older sketch files, written from their layouts in both byte orders by the test-only writer.
#include "engine/core/labels.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/type_table.h"
#include "engine/core/units.h"
#include "engine/interaction/legacy_file.h"
#include "engine/interaction/motion/motion_spec.h"
#include "engine/objects/button.h"
#include "engine/objects/calc.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/expr.h"
#include "engine/objects/locus.h"
#include "engine/objects/measure.h"
#include "engine/objects/point.h"
#include "engine/objects/table.h"
#include "engine/objects/text_kinds.h"
#include "engine/objects/transform.h"
#include "tests/core/document_fixture.h"
#include "tests/support/legacy_writer.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace doctest;
using namespace legacy_fixture;

namespace {

// Positions of the figure's objects (1-based, as files count them).
enum : uint16_t {
    // The values follow the order in which Figure pushes its objects, starting at 1, so position n
    // is s.objects[n - 1]. An object added or moved there needs the same change here, or parents
    // will name the wrong objects.
    kA = 1,
    kB,
    kSegment,
    kLine,
    kCircle,
    kMidpoint,
    kCaption,
    kDistance,
    kSum,
    kTwice,
    kInch,
    kInterior,
    kUnknown,
    kOnUnknown,
    kTranslated,
    kRotated,
    kRay,
    // One past the last position: 18 for 17 objects.
    kCount
};

// One of everything the reader converts without the kinds that other modules bring.
Sketch Figure() {
    // The objects are chosen so that each exercises a conversion rule that
    // TheFigureConvertsIntoPresentObjects checks. Parents are given as 1-based positions of
    // objects pushed earlier, which is the order the reader demands.
    Sketch s;
    s.distanceUnit = 0; // inches
    s.angleUnit = 0;    // degrees
    auto point = [](float x, float y, const char* label) {
        Object o;
        o.oldClass = 1;
        o.oldType = 3;
        o.label = label;
        o.labelShown = 1;
        // Colour 13 comes out as 0xC00000, the value the colour table has for 12: outside
        // interiors only the darkest shade of a hue is kept.
        o.colour = 13;
        o.data = PointRecord(x, y, 4, -6);
        return o;
    };
    s.objects.push_back(point(100, 100, "A"));
    s.objects.push_back(point(200, 150, "B"));
    Object seg;
    seg.oldClass = 2;
    seg.oldType = 10;
    seg.oldProduction = 2;
    // Line code 1 reads as line style 2, and the code 2 used for the line below reads as style 0.
    seg.lineCode = 1;
    seg.colour = 6;
    seg.data = StraightRecord(2, 0.25, 3, 5);
    // Parents are stored last first, so B, A must come back as a segment from A to B.
    seg.parents = {kB, kA};
    s.objects.push_back(seg);
    // A copy of the segment with the same parents and production. The first argument of
    // StraightRecord is 0 for a line, 1 for a ray and 2 for a segment.
    Object line = seg;
    line.oldType = 8;
    line.lineCode = 2;
    line.data = StraightRecord(0);
    s.objects.push_back(line);
    Object circle;
    circle.oldClass = 3;
    circle.oldType = 24;
    circle.oldProduction = 8;
    // The two floats give the label's direction from the centre: (-1, 0) points left and must read
    // as the angle pi.
    circle.data = CircleRecord(-1, 0);
    circle.parents = {kA, kB};
    s.objects.push_back(circle);
    Object mid;
    mid.oldClass = 1;
    mid.oldType = 7;
    mid.oldProduction = 1;
    mid.trace = 1;
    // The stored position is zero on purpose: a midpoint is computed from its parent, so it must
    // come out at x = 150, halfway between 100 and 200.
    mid.data = PointRecord(0, 0);
    mid.parents = {kSegment};
    s.objects.push_back(mid);
    Object caption;
    caption.oldClass = 0;
    caption.oldType = 15;
    caption.c1x = 20;
    caption.c1y = 30;
    caption.c2x = 220;
    caption.styleFlags = 0x01;
    caption.points = 24;
    // A carriage return separates the lines in the stored text.
    caption.data = CaptionRecord("Hello older file\rsecond line", 2, 3);
    s.objects.push_back(caption);
    Object distance;
    distance.oldClass = 0;
    distance.oldType = 14;
    distance.oldProduction = 22;
    distance.c1x = 300;
    distance.c1y = 40;
    // The stored text includes the equals sign, but only "AB" becomes the label.
    distance.data = TextRecord(1, "AB = ");
    distance.parents = {kB, kA};
    s.objects.push_back(distance);
    // Copied from the distance, then stripped of production and parents, which makes it an
    // independent calculation. The codes are those of 1 + 2, where 65535 is the plus sign.
    Object sum = distance;
    sum.oldProduction = 0;
    sum.parents = {};
    sum.c1y = 60;
    sum.data = TextRecord(12, "", true, [](const Out&) {
        return std::vector<uint16_t>{1, 65535, 2};
    });
    s.objects.push_back(sum);
    Object twice = distance;
    twice.c1y = 80;
    // 65436 refers to the first parent and 65533 is the multiplication sign, so this is the
    // distance times 2.
    twice.data = TextRecord(12, "twice", true, [](const Out&) {
        return std::vector<uint16_t>{65436, 65533, 2};
    });
    twice.parents = {kDistance};
    s.objects.push_back(twice);
    Object inch = sum;
    inch.c1y = 100;
    // Code 65510 announces a distance, followed by a float split into two words. Both the word
    // order and the size of an inch depend on the byte order, so the codes are made from the Out
    // of the file being written.
    inch.data = TextRecord(12, "", true, [](const Out& o) {
        std::vector<uint16_t> c{65510};
        for (uint16_t w : o.floatWords(o.inchParts(1)))
            c.push_back(w);
        return c;
    });
    s.objects.push_back(inch);
    Object interior;
    interior.oldClass = 5;
    interior.oldType = 11;
    interior.oldProduction = 18;
    interior.colour = 21;
    // A version 12 record with three vertices and two label floats; the 1.5 is expected back as a
    // path position of 0.5. Colour 21 keeps its own shade because this is an interior.
    interior.data = InteriorRecord(12, 3, 1.5f, 0);
    interior.parents = {kA, kB, kMidpoint};
    s.objects.push_back(interior);
    // No present kind matches this object, so the reader leaves it out, and the midpoint built on
    // it below goes with it.
    Object unknown;
    unknown.oldClass = 6;
    unknown.oldType = 3;
    unknown.data = UnknownRecord(10);
    s.objects.push_back(unknown);
    Object onUnknown = mid;
    onUnknown.parents = {kUnknown};
    s.objects.push_back(onUnknown);
    // Its shift, f0 and f1, is left open here and filled in by FigureFile, because the same length
    // has different numbers in the two byte orders.
    Object translated;
    translated.oldClass = 1;
    translated.oldType = 3;
    translated.oldProduction = 13;
    translated.data = PointRecord(0, 0);
    translated.parents = {kA};
    s.objects.push_back(translated);
    Object rotated = translated;
    rotated.oldProduction = 14;
    rotated.f0 = 90;
    rotated.parents = {kB, kA};
    s.objects.push_back(rotated);
    // The old type is still the segment's 10; the 1 in the record alone makes this a ray.
    Object ray = seg;
    ray.data = StraightRecord(1);
    s.objects.push_back(ray);
    return s;
}

// The figure's inch-based values differ between the byte orders; set them per order.
Bytes FigureFile(bool big) {
    // The Out here only converts inches to the file's units; nothing is written to it. One inch
    // across and half an inch down must then give the same point from both files.
    Sketch s = Figure();
    Out o{big, {}};
    s.objects[kTranslated - 1].f0 = o.inchParts(1);
    s.objects[kTranslated - 1].f1 = o.inchParts(0.5);
    return Write(s, big);
}

// Opens files from memory through the normal document reader and gives the tests the first page to
// look at. Pages are compared either object by object or as the bytes they would be saved as.
class LegacyFileTest : public DocumentTest {
protected:
    struct Opened {
        int status = 0;
        int copy = 0;
        DocumentRecord* document = nullptr;
        SketchRecord* page = nullptr;
    };
    // A refused file leaves document and page null, so a test must check the page before using it.
    // An opened document is added to the fixture's docs, and the message text is freed here
    // whether or not one was set.
    Opened Open(const Bytes& bytes) {
        Opened o;
        char* message = nullptr;
        o.status = ReadMemory(bytes, [&](StreamHandle h) {
            return DocOpenStream(h, &o.document, &o.copy, nullptr, &message, 0);
        });
        MemFree(message);
        if (o.document) {
            docs.push_back(o.document);
            if (DocPageCount(o.document) > 0) o.page = DocPageAt(o.document, 0);
        }
        return o;
    }

    // Turns a page into its saved bytes, so comparing two results covers whatever is saved, not
    // just the fields a test names.
    static Bytes PageStream(SketchRecord* page) {
        int st = 0;
        Bytes out = WriteMemory(
            [&](StreamHandle h) { return DocWriteSketchEx(h, page, false, false, nullptr); }, &st);
        EXPECT_EQ(st, 0);
        return out;
    }

    // The list is in file order, so a position in the file leads to an index here as long as no
    // earlier object was skipped.
    static std::vector<ObjectRecord*> Objects(SketchRecord* page) {
        std::vector<ObjectRecord*> out;
        for (ObjectRecord* o = page->firstObject; o; o = o->next)
            out.push_back(o);
        return out;
    }

    static std::string Label(ObjectRecord* o) {
        int n = 0;
        const char* t = LabelText(o, &n);
        return std::string(t, size_t(n));
    }
};

// The same figure is written twice, once in each byte order, and must convert to pages that save
// identically. Numbers that differ between the files, such as 96 or 72 for an inch, must be gone
// by then.
TEST_F(LegacyFileTest, BothByteOrdersReadToTheSameSketch) {
    Opened native = Open(FigureFile(false));
    Opened big = Open(FigureFile(true));
    ASSERT_TRUE(native.page && big.page);
    // The object that names an unconvertible one is left out with it; the page is a copy.
    EXPECT_EQ(native.status, StatusObjectsSkipped);
    EXPECT_EQ(big.status, StatusObjectsSkipped);
    EXPECT_EQ(native.copy, 1);
    EXPECT_EQ(native.document->modified, 1);
    // Pages get random ids of their own.
    big.page->pageId = native.page->pageId;
    EXPECT_EQ(PageStream(native.page), PageStream(big.page));
    EXPECT_EQ(native.document->defaultPageWidth, 640);
    EXPECT_EQ(big.document->defaultPageHeight, 480);
    // The rectangle is 640 wide and 480 high (650 - 10 and 500 - 20), the same size as the default
    // page checked above.
    const ShortRect v = big.page->visibleRect;
    EXPECT_EQ(v.left, 10);
    EXPECT_EQ(v.top, 20);
    EXPECT_EQ(v.right, 650);
    EXPECT_EQ(v.bottom, 500);
}

TEST_F(LegacyFileTest, TheFigureConvertsIntoPresentObjects) {
    Opened opened = Open(FigureFile(false));
    ASSERT_NE(opened.page, nullptr);
    SketchRecord* page = opened.page;
    SketchCurrentScope scope(page);
    EXPECT_EQ(page->distanceUnit, UnitInches);
    EXPECT_EQ(page->angleUnit, UnitDegrees);
    EXPECT_EQ(page->precisions[0], 2);
    EXPECT_EQ(page->precisions[1], 1);
    EXPECT_EQ(page->precisions[2], 3);
    EXPECT_EQ(page->colors[7], 0xFFFFFFu);
    std::vector<ObjectRecord*> all = Objects(page);
    // Every figure object but the unknown one and the one built on it.
    ASSERT_EQ(all.size(), size_t(kCount - 1 - 2));
    // Turns a figure position into an index of the converted page. Positions after the unknown
    // object move down by 2 because two objects are missing: kInterior, 12, is index 11, while
    // kTranslated, 15, is index 12. The two left-out positions must not be passed, as they would
    // return a neighbour.
    auto at = [&](int position) {
        return all[size_t(position - 1 - (position > kUnknown ? 2 : 0))];
    };
    ObjectRecord* a = at(kA);
    ObjectRecord* b = at(kB);
    EXPECT_EQ(a->kind, KindPoint);
    EXPECT_EQ(Label(a), "A");
    EXPECT_EQ(a->colour, 0xC00000u) << "blue keeps its darkest shade";
    EXPECT_DOUBLE_EQ(PointDataOf(a)->x, 100);
    EXPECT_DOUBLE_EQ(PointDataOf(b)->y, 150);

    ObjectRecord* seg = at(kSegment);
    EXPECT_EQ(seg->production, ProdSegment);
    EXPECT_EQ(ObjParent(seg, 0), a) << "stored reversed";
    EXPECT_EQ(seg->lineStyle, 2);
    EXPECT_EQ(seg->colour, 0x0000C0u);
    EXPECT_DOUBLE_EQ(seg->label.pathPosition, 0.25);
    EXPECT_EQ(at(kLine)->production, ProdLine);
    EXPECT_EQ(at(kLine)->lineStyle, 0);
    EXPECT_EQ(at(kRay)->production, ProdRay);

    ObjectRecord* circle = at(kCircle);
    EXPECT_EQ(circle->production, ProdCircleByPoint);
    EXPECT_NEAR(circle->label.pathPosition, 3.1415926535898, 1e-12);

    ObjectRecord* mid = at(kMidpoint);
    EXPECT_EQ(mid->production, ProdMidpoint);
    EXPECT_EQ(mid->trace, 1);
    EXPECT_EQ(mid->colour, 0u) << "a traced point keeps black";
    EXPECT_DOUBLE_EQ(PointDataOf(mid)->x, 150);

    ObjectRecord* caption = at(kCaption);
    EXPECT_EQ(caption->kind, KindText);
    EXPECT_EQ(caption->bounds.left, 20);
    EXPECT_EQ(caption->colour, 0u);

    ObjectRecord* distance = at(kDistance);
    EXPECT_EQ(distance->kind, KindMeasure);
    EXPECT_EQ(distance->production, ProdMeasureDistance);
    EXPECT_EQ(ObjParent(distance, 0), a) << "the pair's value reverses the parents";
    EXPECT_EQ(Label(distance), "AB");

    // Copies the calculation's tokens by their count, so that they can be compared with a plain
    // vector.
    auto tokens = [](ObjectRecord* calc) {
        const CalcData* d = CalcDataOf(calc);
        return std::vector<uint16_t>(d->expression.tokens,
                                     d->expression.tokens + d->expression.count);
    };
    ObjectRecord* sum = at(kSum);
    EXPECT_EQ(sum->kind, KindCalc);
    EXPECT_EQ(sum->production, ProdIndependent);
    EXPECT_EQ(tokens(sum), (std::vector<uint16_t>{1, OpPlus, 2}));
    ObjectRecord* twice = at(kTwice);
    EXPECT_EQ(twice->production, ProdCalculation);
    EXPECT_EQ(tokens(twice), (std::vector<uint16_t>{TokReference, OpTimes, 2}));
    // The stored 96 units have become the number 1 followed by the inch token, so the calculation
    // no longer depends on the file's own units.
    EXPECT_EQ(tokens(at(kInch)),
              (std::vector<uint16_t>{1, uint16_t(int(TokDistanceUnit) + int(UnitInches))}));

    ObjectRecord* interior = at(kInterior);
    EXPECT_EQ(interior->kind, KindPolygon);
    EXPECT_DOUBLE_EQ(interior->label.pathPosition, 0.5);
    EXPECT_EQ(interior->colour, 0x00FF00u) << "interiors keep their shade";

    ObjectRecord* moved = at(kTranslated);
    EXPECT_EQ(moved->production, ProdTranslateXYFixed);
    // The point started at A's x of 100, so what remains after subtracting it is the stored shift
    // of one inch in pixels.
    EXPECT_NEAR(PointDataOf(moved)->x - 100, UnitsPixelsPerUnit(UnitInches), 1e-9);
    ObjectRecord* turned = at(kRotated);
    EXPECT_EQ(turned->production, ProdRotateFixed);
}

// The record is written in its version 10 form to match the header, so the reader has to know from
// the version that no floats follow; the label position is then 0. Cutting the list after the
// interior makes it the page's last object.
TEST_F(LegacyFileTest, AVersion10InteriorHasNoLabelFloats) {
    Sketch s = Figure();
    s.version = 10;
    s.objects.resize(kInterior);
    s.objects[kInterior - 1].data = InteriorRecord(10, 3, 0, 0);
    for (bool big : {false, true}) {
        Opened o = Open(Write(s, big));
        ASSERT_NE(o.page, nullptr);
        ObjectRecord* interior = o.page->lastObject;
        EXPECT_EQ(interior->kind, KindPolygon);
        EXPECT_DOUBLE_EQ(interior->label.pathPosition, 0);
    }
}

TEST_F(LegacyFileTest, RefusedFiles) {
    // Changes one field of an otherwise good figure, so a refusal can come only from that field.
    auto with = [](auto change, bool big) {
        Sketch s = Figure();
        change(s);
        return Write(s, big);
    };
    // The same fault can have a different status in each byte order: version 9 is
    // StatusOtherVersion in a native file and StatusOldestVersion in a big-endian one. The count
    // 0x4000 is bit 14, the lowest of the top 18 bits of a 32-bit number. The count 40 passes that
    // test but promises more than the 17 objects present.
    struct Case {
        const char* what;
        Bytes bytes;
        int status;
    } cases[] = {
        {"a native header size other than 326", with([](Sketch& s) { s.headerSize = 324; }, false),
         StatusOtherVersion},
        {"a native version 13", with([](Sketch& s) { s.version = 13; }, false), StatusOtherVersion},
        {"a native version 9", with([](Sketch& s) { s.version = 9; }, false), StatusOtherVersion},
        {"a big-endian version 9", with([](Sketch& s) { s.version = 9; }, true),
         StatusOldestVersion},
        {"a big-endian version 13", with([](Sketch& s) { s.version = 13; }, true),
         StatusOtherVersion},
        {"a native count of 0x4000", with([](Sketch& s) { s.count = 0x4000; }, false),
         StatusOtherVersion},
        {"a count with one of the top 18 bits", with([](Sketch& s) { s.count = 0x4000; }, true),
         StatusNotDocument},
        {"a count beyond the objects", with([](Sketch& s) { s.count = 40; }, true), StatusDamaged},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Opened o = Open(k.bytes);
        EXPECT_EQ(o.status, k.status);
        // A refused file leaves no half-built document behind for the caller to close.
        EXPECT_EQ(o.document, nullptr);
    }
}

// The header promises 10 objects, but the end record comes after two. That isn't damage: the two
// are kept, and the status is the plain StatusOlderSketch because no object had to be skipped.
TEST_F(LegacyFileTest, AnEndRecordStopsTheListAndKeepsWhatWasRead) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "native");
        Sketch s = Figure();
        s.objects.resize(2);
        Object end;
        end.endRecord = true;
        s.objects.push_back(end);
        s.count = 10;
        Opened o = Open(Write(s, big));
        ASSERT_NE(o.page, nullptr);
        EXPECT_EQ(o.status, StatusOlderSketch);
        EXPECT_EQ(Objects(o.page).size(), 2u);
    }
}

// These faults refuse the file as damaged, unlike an object of unknown kind, which is only left
// out. The line is drawn at data that contradicts itself, such as impossible positions or lengths.
TEST_F(LegacyFileTest, DamagedObjects) {
    struct Case {
        const char* what;
        std::function<void(Sketch&)> change;
        int status;
    } cases[] = {
        {"a parent position of 0",
         [](Sketch& s) {
             // Positions start at 1, so 0 names no object.
             s.objects[kSegment - 1].parents = {0, kA};
         },
         StatusDamaged},
        {"a parent that is the object itself",
         [](Sketch& s) {
             // A parent has to be read before its child, so an object can't name itself.
             s.objects[kSegment - 1].parents = {kSegment, kA};
         },
         StatusDamaged},
        {"a parent that comes later",
         [](Sketch& s) {
             // kLine comes right after the segment and isn't in the reader's table yet when the
             // segment is read.
             s.objects[kSegment - 1].parents = {kLine, kA};
         },
         StatusDamaged},
        {"a calculation reference outside its parents",
         [](Sketch& s) {
             // References count down from 65436 for the first parent, so 65435 is the second, and
             // this calculation has only one.
             s.objects[kTwice - 1].data =
                 TextRecord(12, "", true, [](const Out&) { return std::vector<uint16_t>{65435}; });
         },
         StatusDamaged},
        {"more than 40 calculation codes",
         [](Sketch& s) {
             // 41 codes are one more than the limit of 40.
             s.objects[kSum - 1].data =
                 TextRecord(12, "", true, [](const Out&) { return std::vector<uint16_t>(41, 1); });
         },
         StatusDamaged},
        {"a big-endian caption longer than its record",
         [](Sketch& s) { s.objects[kCaption - 1].data = CaptionRecord("abc", 0, -1); },
         StatusDamaged},
    };
    for (const Case& k : cases) {
        for (bool big : {false, true}) {
            // The case's text decides where it runs: one that contains "big-endian" is left out
            // for native files. Rewording such a text can therefore change which files are tested.
            if (std::string(k.what).find("big-endian") != std::string::npos && !big) continue;
            SCOPED_TRACE(std::string(k.what) + (big ? " (big-endian)" : " (native)"));
            Sketch s = Figure();
            k.change(s);
            EXPECT_EQ(Open(Write(s, big)).status, k.status);
        }
    }
}

TEST_F(LegacyFileTest, ParentsMissingOrLeftOut) {
    // A "none" position drops out of the list; an object on a skipped one is skipped too.
    Sketch s = Figure();
    // 0xFFFF stands for no parent, while 0 would be damage. Once it is dropped, the segment moves
    // up to be parent 0, as the midpoint needs.
    s.objects[kMidpoint - 1].parents = {0xFFFF, kSegment};
    Opened o = Open(Write(s, false));
    ASSERT_NE(o.page, nullptr);
    SketchCurrentScope scope(o.page);
    std::vector<ObjectRecord*> all = Objects(o.page);
    EXPECT_EQ(all[kMidpoint - 1]->production, ProdMidpoint);
    EXPECT_EQ(ObjParent(all[kMidpoint - 1], 0), all[kSegment - 1]);
}

// A coordinate grid from an origin and a unit point, its two axes, a vertical line x = 3, the
// coordinates of A and a calculation of A's abscissa.
enum : uint16_t { kGA = 1, kGB, kGrid, kAxisX, kAxisY, kThree, kVertical, kCoords, kAbscissa };

// Builds a figure whose stored structure differs from the present one: in the file the axes hang
// on the grid, and the vertical line hangs on a value and the grid. The reader has to turn these
// around or add helper points.
Sketch GridFigure() {
    Sketch s;
    s.snap = 1;
    Object a;
    a.oldClass = 1;
    a.oldType = 3;
    a.data = PointRecord(100, 300);
    s.objects.push_back(a);
    // The unit point on the origin, one unit (an inch) along.
    Object b = a;
    // Production 54 with the origin as its only parent makes this the grid's unit point.
    b.oldProduction = 54;
    b.data = PointRecord(196, 300);
    b.parents = {kGA};
    s.objects.push_back(b);
    Object grid;
    grid.oldClass = 12;
    grid.oldType = 35;
    grid.oldProduction = 50;
    grid.colour = 9;
    grid.data = GridRecord();
    // Stored unit point first: the grid is made from them selected last first.
    grid.parents = {kGB, kGA};
    s.objects.push_back(grid);
    Object axis;
    axis.oldClass = 13;
    axis.oldType = 34;
    axis.oldProduction = 52;
    // The stored label position 0.75 is expected back as 1.0 on the converted axis.
    axis.data = StraightRecord(0, 0.75);
    axis.parents = {kGrid};
    s.objects.push_back(axis);
    // The same object is pushed a second time as the other axis. push_back copies, so the first
    // stays visible although hidden is set now.
    axis.oldProduction = 53;
    axis.hidden = 1;
    s.objects.push_back(axis);
    Object three;
    three.oldClass = 0;
    three.oldType = 14;
    // A calculation of the single number 3, with no parents, which gives the vertical line its x.
    three.data = TextRecord(12, "", true, [](const Out&) { return std::vector<uint16_t>{3}; });
    s.objects.push_back(three);
    Object vertical;
    vertical.oldClass = 2;
    vertical.oldType = 8;
    vertical.oldProduction = 57;
    vertical.data = StraightRecord(0);
    // The value comes first and the grid second; from these two the reader makes the points the
    // line goes through.
    vertical.parents = {kThree, kGrid};
    s.objects.push_back(vertical);
    Object coords;
    coords.oldClass = 0;
    coords.oldType = 14;
    coords.oldProduction = 22;
    coords.data = TextRecord(16, "");
    coords.parents = {kGA, kGrid};
    s.objects.push_back(coords);
    Object abscissa = coords;
    abscissa.data = TextRecord(12, "", true, [](const Out&) {
        // 65235 asks for a coordinate, and the word after it, -100 or 65436, names the first
        // parent as its source. With 65535 as plus between the two pairs, this is the abscissa of
        // A added to itself.
        return std::vector<uint16_t>{65235, uint16_t(-100), 65535, 65235, uint16_t(-100)};
    });
    abscissa.parents = {kCoords};
    s.objects.push_back(abscissa);
    return s;
}

// Checks that the converted grid figure has present-day parents, and that the objects needed only
// to bridge the difference are hidden. Nothing is skipped, so the status is StatusOlderSketch.
TEST_F(LegacyFileTest, GridsAxesAndTheirHelpers) {
    Opened native = Open(Write(GridFigure(), false));
    Opened big = Open(Write(GridFigure(), true));
    ASSERT_TRUE(native.page && big.page);
    EXPECT_EQ(native.status, StatusOlderSketch);
    big.page->pageId = native.page->pageId;
    EXPECT_EQ(PageStream(native.page), PageStream(big.page));

    SketchRecord* page = native.page;
    SketchCurrentScope scope(page);
    EXPECT_EQ(page->snapFlag, 1);
    ObjectRecord* grid = nullptr;
    ObjectRecord* vertical = nullptr;
    ObjectRecord* abscissa = nullptr;
    // Helpers shift the positions in the list, so the objects are found by kind and production.
    // The calculation of the number 3 is independent and so isn't mistaken for the abscissa.
    for (ObjectRecord* o : Objects(page)) {
        if (o->kind == KindCoordSystem) grid = o;
        if (o->production == ProdLine) vertical = o;
        if (o->kind == KindCalc && o->production == ProdCalculation) abscissa = o;
    }
    ASSERT_TRUE(grid && vertical && abscissa);
    EXPECT_EQ(grid->hidden, ObjShown);
    EXPECT_EQ(grid->lineStyle, 0);
    EXPECT_EQ(grid->colour, 0x808080u) << "grids are grey";
    // The dependency has turned around: the axes were stored as children of the grid and are now
    // its parents.
    ObjectRecord* axisX = ObjParent(grid, 0);
    ObjectRecord* axisY = ObjParent(grid, 1);
    EXPECT_DOUBLE_EQ(axisX->label.pathPosition, 1.0);
    // The axis was stored as hidden, which is a user's choice and differs from the superseded
    // state that marks the reader's helpers.
    EXPECT_EQ(axisY->hidden, ObjHiddenByUser);
    // The line stands on two hidden points with the same abscissa: x = 3 in grid units.
    ObjectRecord* p = ObjParent(vertical, 0);
    ObjectRecord* q = ObjParent(vertical, 1);
    EXPECT_EQ(p->hidden, ObjHiddenSuperseded);
    EXPECT_EQ(q->hidden, ObjHiddenSuperseded);
    EXPECT_DOUBLE_EQ(PointPosition(p).x, PointPosition(q).x);
    // The origin is at x = 100 and a grid unit is one inch, so the line stands three inches to its
    // right.
    EXPECT_NEAR(PointPosition(p).x, 100 + 3 * UnitsPixelsPerUnit(UnitInches), 1e-9);
    // One hidden abscissa of A serves both references.
    int n = 0;
    ObjectRecord* const* parents = ObjParents(abscissa, &n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(parents[0]->production, ProdMeasureAbscissa);
    EXPECT_EQ(parents[0]->hidden, ObjHiddenSuperseded);
    // A is the origin, so its abscissa added to itself gives 0.
    EXPECT_NEAR(MeasureDataOf(abscissa)->value, 0, 1e-9);
}

// A locus of a midpoint driven along a segment, and buttons: show, a point on its path
// animated, and a free point animated along a segment.
enum : uint16_t { kMA = 1, kMB, kMC, kMSeg, kMP, kMPC, kMM, kMLocus, kMShow, kMAnimate, kMFree };

// The first seven objects are plain geometry, the eighth a locus and the last three buttons. The
// buttons come last so that the helpers made for them don't shift the positions of the geometry
// they refer to.
Sketch MotionFigure() {
    Sketch s;
    auto point = [](float x, float y) {
        Object o;
        o.oldClass = 1;
        o.oldType = 3;
        o.data = PointRecord(x, y);
        return o;
    };
    s.objects.push_back(point(100, 100));
    s.objects.push_back(point(300, 100));
    s.objects.push_back(point(200, 300));
    Object seg;
    seg.oldClass = 2;
    seg.oldType = 10;
    seg.oldProduction = 2;
    seg.data = StraightRecord(2);
    seg.parents = {kMB, kMA};
    s.objects.push_back(seg);
    Object on = point(150, 100);
    on.oldProduction = 9;
    on.parents = {kMSeg};
    s.objects.push_back(on);
    // The object already pushed was a copy, so seg is reused for a second segment, between P and
    // C. The midpoint then depends on P, which is what lets P drive the locus.
    seg.parents = {kMC, kMP};
    s.objects.push_back(seg);
    Object mid = point(0, 0);
    mid.oldType = 7;
    mid.oldProduction = 1;
    mid.parents = {kMPC};
    s.objects.push_back(mid);
    Object locus;
    locus.oldClass = 14;
    locus.oldType = 39;
    locus.oldProduction = 63;
    // Stored with a fixed count of 50 samples. The parents are the path, the driving point and the
    // driven object, in that order.
    locus.data = LocusRecord(50, true);
    locus.parents = {kMSeg, kMP, kMM};
    s.objects.push_back(locus);
    Object show;
    show.oldClass = 7;
    show.oldType = 19;
    show.oldProduction = 28;
    show.label = "Show";
    show.c1x = 20;
    show.c1y = 400;
    // Action 1 shows objects, and those are the button's parents. An animation names its points
    // and paths inside the record, so its button has no parents.
    show.data = ButtonRecord(1, 0, {});
    show.parents = {kMM, kMC};
    s.objects.push_back(show);
    Object animate = show;
    animate.label = "Animate";
    animate.c1y = 430;
    // An entry holds the point, its path, the direction and the speed. Direction 1 must come back
    // as back-and-forth and the 2 as the speed index.
    animate.data = ButtonRecord(3, 0, {{kMP, kMSeg, 1, 2}});
    animate.parents = {};
    s.objects.push_back(animate);
    Object free = animate;
    free.label = "Along";
    free.c1y = 460;
    // C isn't on the segment it is to move along, so this entry takes the longer conversion with
    // hidden objects.
    free.data = ButtonRecord(3, 0, {{kMC, kMSeg, 0, 1}});
    s.objects.push_back(free);
    return s;
}

// Animating a point that already lies on its path needs one button, while a free point needs a
// construction of its own. Both old buttons must still show as one button each, with its label and
// place.
TEST_F(LegacyFileTest, LociAndButtons) {
    Opened native = Open(Write(MotionFigure(), false));
    Opened big = Open(Write(MotionFigure(), true));
    ASSERT_TRUE(native.page && big.page);
    EXPECT_EQ(native.status, StatusOlderSketch);
    EXPECT_EQ(big.status, StatusOlderSketch);

    SketchRecord* page = native.page;
    SketchCurrentScope scope(page);
    std::vector<ObjectRecord*> all = Objects(page);
    ObjectRecord* locus = nullptr;
    // Superseded objects are gathered in page order, and the checks on hidden by index below
    // depend on the order in which the reader makes them.
    std::vector<ObjectRecord*> shownButtons, hidden;
    for (ObjectRecord* o : all) {
        if (o->kind == KindSampledCurve) locus = o;
        if (o->kind == KindButton && o->hidden == ObjShown) shownButtons.push_back(o);
        if (o->hidden == ObjHiddenSuperseded) hidden.push_back(o);
    }
    ASSERT_NE(locus, nullptr);
    EXPECT_EQ(locus->production, ProdLocus);
    EXPECT_EQ(CurveDataOf(locus)->r.count, 300u) << "a fixed count of 50 reads as 300";
    // The driven midpoint, stored last, is the first parent of the converted locus.
    EXPECT_EQ(ObjParent(locus, 0), all[kMM - 1]);

    ASSERT_EQ(shownButtons.size(), 3u);
    EXPECT_EQ(ButtonDataOf(shownButtons[0])->action, ButtonActionShow);
    EXPECT_EQ(Label(shownButtons[0]), "Show");
    EXPECT_EQ(shownButtons[0]->bounds.left, 20);
    // A point on its own path gets one animate button.
    ObjectRecord* animate = shownButtons[1];
    EXPECT_EQ(ButtonDataOf(animate)->action, ButtonActionAnimate);
    EXPECT_EQ(ObjParent(animate, 0), all[kMP - 1]);
    EXPECT_EQ(Label(animate), "Animate");
    int specs = 0;
    MotionSpec* spec = MotionSpecsOf(animate, &specs);
    ASSERT_EQ(specs, 1);
    EXPECT_EQ(MotionSpecMode(spec), MotionSpecBackAndForth);
    EXPECT_EQ(MotionSpecSpeedIndex(spec), 2);
    // A free point goes through eight hidden objects under one presentation button.
    ObjectRecord* along = shownButtons[2];
    EXPECT_EQ(ButtonDataOf(along)->action, ButtonActionPresent);
    EXPECT_EQ(Label(along), "Along");
    EXPECT_EQ(along->bounds.top, 460);
    EXPECT_EQ(hidden.size(), 8u);
    int n = 0;
    ObjParents(along, &n);
    ASSERT_EQ(n, 1);
    // The visible button presents a hidden presentation, which was made last, after the parts it
    // needs.
    ObjectRecord* motion = ObjParent(along, 0);
    EXPECT_EQ(motion, hidden.back());
    EXPECT_EQ(ButtonDataOf(motion)->action, ButtonActionPresent);
    // The helpers start with a point on the path. The third has C as its second parent, and the
    // fifth is the button that animates.
    EXPECT_EQ(hidden[0]->production, ProdPointOnPath);
    EXPECT_EQ(ObjParent(hidden[0], 0), all[kMSeg - 1]);
    EXPECT_EQ(hidden[1]->production, ProdTranslateXYFixed);
    EXPECT_EQ(ButtonDataOf(hidden[4])->action, ButtonActionAnimate);
    EXPECT_EQ(ObjParent(hidden[2], 1), all[kMC - 1]);
}

// A button that can't be expressed now is left out and the rest of the file still opens. A record
// too short for the entries it announces is damage instead, because its contents can't be read at
// all.
TEST_F(LegacyFileTest, ButtonsWithoutAPresentForm) {
    struct Case {
        const char* what;
        DataFn record;
        int status;
    } cases[] = {
        {"an action of 5", ButtonRecord(5, 0, {}), StatusObjectsSkipped},
        {"an action beyond 6", ButtonRecord(9, 0, {}), StatusObjectsSkipped},
        {"a direction beyond 2", ButtonRecord(3, 0, {{kMP, kMSeg, 3, 0}}), StatusObjectsSkipped},
        {"a target not read yet", ButtonRecord(3, 0, {{40, kMSeg, 0, 0}}), StatusObjectsSkipped},
        {"a record shorter than its entries", ButtonRecord(3, 0, {{kMP, kMSeg, 0, 0}}, -4),
         StatusDamaged},
    };
    for (const Case& k : cases) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (big ? " (big-endian)" : " (native)"));
            Sketch s = MotionFigure();
            // Only the animate button gets the bad record, and the list is cut right after it, so
            // the button that needs hidden helpers plays no part in the status.
            s.objects[kMAnimate - 1].data = k.record;
            s.objects.resize(kMAnimate);
            EXPECT_EQ(Open(Write(s, big)).status, k.status);
        }
    }
}

TEST_F(LegacyFileTest, TablesOfValueSets) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "native");
        Sketch s = Figure();
        // Keeps the figure up to the sum and so drops the unknown object, whose skipping would
        // change the status checked below.
        s.objects.resize(kSum);
        Object table;
        table.oldClass = 4;
        table.oldType = 18;
        table.oldProduction = 27;
        table.c1x = 400;
        table.c1y = 200;
        // Two sets of two values, one value for each of the parents, the distance and the sum.
        table.data = TableRecord({1, 2}, {{1.5f, 2.5f}, {3.5f, 4.5f}});
        table.parents = {kDistance, kSum};
        s.objects.push_back(table);
        Opened o = Open(Write(s, big));
        ASSERT_NE(o.page, nullptr);
        EXPECT_EQ(o.status, StatusOlderSketch);
        ObjectRecord* made = o.page->lastObject;
        ASSERT_EQ(made->kind, KindDataTable);
        EXPECT_EQ(made->production, ProdDataTable);
        EXPECT_EQ(TableDataOf(made)->rows, 4);
        EXPECT_EQ(TableDataOf(made)->columns, 3);
    }
}

// The font table of native files: {u16 tag, u32 length, body}, 2001 holding 34-byte entries.
Bytes FontTable(const std::vector<std::pair<unsigned, std::string>>& faces, int cut = 0) {
    Out body{false, {}};
    for (const auto& [number, face] : faces) {
        body.u16(number);
        Bytes name(32, 0);
        std::memcpy(name.data(), face.data(), std::min<size_t>(face.size(), 31));
        body.b.insert(body.b.end(), name.begin(), name.end());
    }
    // The length written below is that of the shortened body, so the record itself is well formed
    // and only its last entry is incomplete.
    body.b.resize(body.b.size() - size_t(cut));
    Out o{false, {}};
    // This record has a tag other than 2001 and two bytes of body, so the reader must use the
    // length to step over it and reach the fonts.
    o.u16(3000); // another record first: skipped
    o.u32(2);
    o.u16(0);
    o.u16(2001);
    o.u32(uint32_t(body.b.size()));
    o.b.insert(o.b.end(), body.b.begin(), body.b.end());
    return o.b;
}

// A font number in a file means something only through the file's own table, which gives the face
// to look for on this machine. Where the table gives no usable answer, the caption falls back to
// font 1.
TEST_F(LegacyFileTest, FontTableOfNativeFiles) {
    ASSERT_GT(PortFontCount(), 1);
    uint8_t info[300] = {};
    // The name of the installed font 2 is read from the system, since which fonts exist differs
    // between machines; it starts after two leading bytes.
    FontGetInfo(info, 2);
    const std::string installed(reinterpret_cast<char*>(info + 2));
    int missingId = 1;
    const uint8_t missing[] = {0, 0, 'N', 'o', 'S', 'u', 'c', 'h', 0};
    // The expected replacement is asked for and not written down, as it too depends on the
    // installed fonts. The missing face is passed in the same layout, two bytes and then the name.
    FontFindBest(&missingId, missing);
    struct Case {
        const char* what;
        Bytes table;
        int font; // of the caption, stored as font 5
    } cases[] = {
        {"an installed face", FontTable({{5, installed}}), 2},
        {"a face that is not installed", FontTable({{5, "NoSuch"}}), missingId},
        {"a number the table does not map", FontTable({{6, installed}}), 1},
        {"an entry cut short", FontTable({{5, installed}}, 3), 1},
        {"no table", {}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Sketch s = Figure();
        s.objects.resize(kCaption);
        // The caption refers to font 5, so a table that maps only number 6 leaves it without a
        // face.
        s.objects[kCaption - 1].font = 5;
        s.fontTable = k.table;
        Opened o = Open(Write(s, false));
        ASSERT_NE(o.page, nullptr);
        ObjectRecord* caption = o.page->lastObject;
        ASSERT_EQ(caption->kind, KindText);
        // The style is checked both as the object reports it and in the text object's own data, so
        // the two can't drift apart.
        EXPECT_EQ(ObjTextStyle(caption)[0], k.font);
        EXPECT_EQ(TextObjStyleAddress(caption)[0], k.font);
    }
}

// ---- the parts, on a reader over bytes ---------------------------------------------------------

class LegacyPartsTest : public objtest::ObjectsTest {};

// An arrangement number says how the stored parents become those of the present construction.
// Stored positions count from 1 and the expected indices from 0: arrangement 1 reverses {1, 2, 3}
// to {2, 1, 0}, and arrangement 5 puts the last one at both ends, {2, 0, 1, 2}.
TEST_F(LegacyPartsTest, ParentArrangements) {
    // Stand-ins for objects read earlier: arrangements 0 to 6 only reorder them.
    ObjectRecord fake[4]{};
    auto p = [&](int i) { return &fake[i]; };
    struct Case {
        int arrangement;
        std::vector<uint16_t> stored;
        std::vector<int> expected;
    } cases[] = {
        {0, {1, 2, 3}, {0, 1, 2}},       {1, {1, 2, 3}, {2, 1, 0}}, {2, {1, 2}, {0, 1, 1}},
        {3, {1, 2, 3, 4}, {0, 2, 3, 1}}, {4, {1, 2, 3}, {1, 0, 2}}, {5, {1, 2, 3}, {2, 0, 1, 2}},
        {6, {1, 2, 3}, {2, 0, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.arrangement);
        for (bool big : {false, true}) {
            Out o{big, {}};
            for (uint16_t v : k.stored)
                o.u16(v);
            LegacyReaderScope scope(o.b.data(), uint32_t(o.b.size()), sketch, big);
            // The table holds the objects read so far, in file order. With four entries, position
            // 5 is one not yet read.
            scope.reader.table = {p(0), p(1), p(2), p(3)};
            std::vector<ObjectRecord*> got;
            ASSERT_EQ(LegacyReadParents(&got, false, int(k.stored.size()), k.arrangement), 0);
            std::vector<ObjectRecord*> want;
            for (int i : k.expected)
                want.push_back(p(i));
            EXPECT_EQ(got, want);
        }
    }
    // Too few parents for the arrangement, a position of 0 and one not read yet are damage.
    for (auto [arrangement, stored] : std::vector<std::pair<int, std::vector<uint16_t>>>{
             {2, {1}}, {6, {1, 2}}, {0, {0}}, {0, {5}}}) {
        Out o{false, {}};
        for (uint16_t v : stored)
            o.u16(v);
        LegacyReaderScope scope(o.b.data(), uint32_t(o.b.size()), sketch, false);
        scope.reader.table = {p(0), p(1), p(2), p(3)};
        std::vector<ObjectRecord*> got;
        EXPECT_EQ(LegacyReadParents(&got, false, int(stored.size()), arrangement), StatusDamaged);
    }
}

// Arrangements 7 and 8 don't reorder but create: from a value and a coordinate system they make
// two hidden points that fix a line parallel to an axis.
TEST_F(LegacyPartsTest, AxisParallelLinesFromTheirHelpers) {
    // p0 a value, p1 a coordinate system: 7 gives the vertical line x = p0, 8 the horizontal.
    ObjectRecord* grid = GraphCreateCoordSystem(0, 0, 0, 1, -1, -1);
    ASSERT_NE(grid, nullptr);
    ObjectRecord* value = ParamCreateWithValue(0, TypeParameter, 2);
    ASSERT_NE(value, nullptr);
    SketchRecomputeAll(0);
    for (int arrangement : {7, 8}) {
        SCOPED_TRACE(arrangement);
        Out o{false, {}};
        o.u16(1);
        o.u16(2);
        LegacyReaderScope scope(o.b.data(), uint32_t(o.b.size()), sketch, false);
        scope.reader.table = {value, grid};
        std::vector<ObjectRecord*> got;
        ASSERT_EQ(LegacyReadParents(&got, false, 2, arrangement), 0);
        ASSERT_EQ(got.size(), 2u);
        for (ObjectRecord* helper : got) {
            EXPECT_EQ(helper->hidden, ObjHiddenSuperseded);
            // Recomputed here so that the positions read below follow from the value and the grid.
            ObjRecompute(helper);
        }
        const GeomPoint a = PointPosition(got[0]), b = PointPosition(got[1]);
        if (arrangement == 7) {
            EXPECT_DOUBLE_EQ(a.x, b.x);
        } else {
            EXPECT_DOUBLE_EQ(a.y, b.y);
        }
        // Exactly one coordinate may agree. If both did, the two points would coincide and fix no
        // line.
        EXPECT_NE(a.x == b.x, a.y == b.y);
        // The value is the abscissa, parent 0, for the vertical line and the ordinate, parent 1,
        // for the horizontal one.
        EXPECT_EQ(ObjParent(got[0], arrangement == 7 ? 0 : 1), value);
    }
}

// Indices outside the table, such as 29 and -1, give black and are no error.
TEST_F(LegacyPartsTest, ColourTable) {
    struct Case {
        int index;
        uint32_t colour; // 0x00BBGGRR
    } cases[] = {{0, 0x000000},  {1, 0x404040},  {3, 0xC0C0C0},  {4, 0x0000C0},  {7, 0xA0A0FF},
                 {9, 0xFF00FF},  {12, 0xC00000}, {18, 0xFFFF60}, {20, 0x00C000}, {27, 0xA0FFFF},
                 {28, 0xFFFFFF}, {29, 0x000000}, {-1, 0x000000}};
    for (const Case& k : cases) {
        // Starts as 1, which is no expected colour, so a black result shows that the function
        // wrote it.
        uint32_t c = 1;
        LegacyColor(k.index, &c);
        EXPECT_EQ(c, k.colour) << k.index;
    }
}

// Native sizes are scaled by 4/3, so 9 becomes 12 and 18 becomes 24, while big-endian sizes are
// used as they stand. Sizes out of range give 12 in both: 5 and 150 in a native file, 7 and 128 in
// a big-endian one, where 127 is still accepted.
TEST_F(LegacyPartsTest, TextSizes) {
    struct Case {
        int stored;
        bool big;
        int size;
    } cases[] = {{9, false, 12}, {18, false, 24}, {150, false, 12}, {5, false, 12},
                 {9, true, 9},   {7, true, 12},   {127, true, 127}, {128, true, 12}};
    for (const Case& k : cases)
        EXPECT_EQ(LegacyTextSize(k.stored, k.big), k.size) << k.stored << " " << k.big;
}

// Codes are 16-bit words: small ones are whole numbers, high ones are operators, functions,
// references or the start of a longer sequence. A well-formed code without a present meaning only
// skips the object, whereas a sequence cut short or a wrong reference is damage.
TEST_F(LegacyPartsTest, CalculationCodesToTokens) {
    sketch->distanceUnit = UnitInches;
    sketch->angleUnit = UnitDegrees;
    const float tiny = 1.5e-7f;
    uint32_t bits;
    // The float's bits are split into two words, low word first as in native files. As tokens the
    // number becomes a bracketed product with a power, (1.5 * 10 ^ -7).
    std::memcpy(&bits, &tiny, 4);
    // A quarter turn in radians, which must come out as 90 with the degree token.
    const float half = float(kUnitsPi / 2);
    uint32_t halfBits;
    std::memcpy(&halfBits, &half, 4);
    const uint16_t neg = OpNegate, plus = OpPlus, times = OpTimes, power = OpPower;
    const uint16_t inch = uint16_t(int(TokDistanceUnit) + int(UnitInches)),
                   degree = uint16_t(int(TokAngleUnit) + int(UnitDegrees));
    struct Case {
        const char* what;
        std::vector<uint16_t> codes;
        std::vector<uint16_t> tokens;
        int status;
    } cases[] = {
        {"numbers and an operator", {1, 65535, 2}, {1, plus, 2}, 0},
        {"a whole number", {305}, {3, 0, 5}, 0},
        {"zero", {0}, {0}, 0},
        {"operators in their order",
         {65534, 65533, 65532, 65531, 65530},
         {OpMinus, OpTimes, OpDivide, neg, power},
         0},
        {"parentheses and constants",
         {65527, 65528, 65529, 65509, 65526},
         {TokOpen, TokPi, TokClose, TokE, TokClose},
         0},
        {"functions",
         {65336, 65335, 65329, 65328, 65327, 65326, 65334, 65333, 65332, 65325, 65324, 65331,
          65330},
         {0x2000 + FnSin, 0x2000 + FnCos, 0x2000 + FnTan, 0x2000 + FnArcsin, 0x2000 + FnArccos,
          0x2000 + FnArctan, 0x2000 + FnAbs, 0x2000 + FnSqrt, 0x2000 + FnLn, 0x2000 + FnLog,
          0x2000 + FnSgn, 0x2000 + FnRound, 0x2000 + FnTrunc},
         0},
        {"a parent reference", {65436}, {TokReference}, 0},
        {"an inch in a native file", {65510, uint16_t(0), uint16_t(0x42C0)}, {1, inch}, 0},
        {"a plain number with an exponent",
         {65512, uint16_t(bits), uint16_t(bits >> 16)},
         {TokOpen, 1, TokPoint, 5, times, 1, 0, power, neg, 7, TokClose},
         0},
        {"an angle in radians shown in degrees",
         {65511, uint16_t(halfBits), uint16_t(halfBits >> 16)},
         {9, 0, degree},
         0},
        {"pi with a unit", {65508, 0xFFF8, 0}, {TokPi, inch}, 0},
        {"e with an angle unit", {65508, 0xFFF5, 128}, {TokE, degree}, 0},
        {"another constant", {65508, 0xFFF7, 0}, {}, StatusObjectsSkipped},
        {"an undefined unit", {65508, 0xFFF8, 7}, {}, StatusObjectsSkipped},
        {"a code of no meaning", {65500}, {}, StatusObjectsSkipped},
        {"a code above the references without a meaning", {65437}, {}, StatusObjectsSkipped},
        {"a reference beyond the parents", {65435}, {}, StatusDamaged},
        {"a number cut short", {65512, 1}, {}, StatusDamaged},
        {"a coordinate without a grid", {65235, uint16_t(-100)}, {}, StatusDamaged},
    };
    // A single parent is offered, so 65436 is a valid reference and 65435 is already one too many.
    ObjectRecord stand{};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        LegacyReaderScope scope(nullptr, 0, sketch, false);
        std::vector<ObjectRecord*> parents{&stand};
        std::vector<uint16_t> tokens;
        const int st = LegacyConvertText(k.codes.data(), int(k.codes.size()), &parents, &tokens);
        EXPECT_EQ(st, k.status);
        // Tokens are compared only after a success; a failed conversion makes no promise about
        // what it leaves in the vector.
        if (!k.status) {
            EXPECT_EQ(tokens, k.tokens);
        }
    }
    // A distance in a big-endian file is in 1/72 inch; centimetres come from inches.
    LegacyReaderScope big(nullptr, 0, sketch, true);
    big.reader.fileDistanceUnit = 1;
    sketch->distanceUnit = UnitCentimetres;
    const float parts = 72;
    std::memcpy(&bits, &parts, 4);
    // The high word comes first in this byte order. The 72 parts are one inch, which is 2.54 in
    // the sketch's centimetres, written as the digits 2, point, 5, 4.
    const uint16_t codes[] = {65510, uint16_t(bits >> 16), uint16_t(bits)};
    std::vector<ObjectRecord*> none;
    std::vector<uint16_t> tokens;
    ASSERT_EQ(LegacyConvertText(codes, 3, &none, &tokens), 0);
    EXPECT_EQ(tokens,
              (std::vector<uint16_t>{2, TokPoint, 5, 4,
                                     uint16_t(int(TokDistanceUnit) + int(UnitCentimetres))}));
}

// The floats give a direction and an offset: dx is 16 times the first and dy 10 times the second.
// The second grows downwards while angles grow the other way, so (0, 1) is three quarters of a
// turn, about 4.712. For (0, 0), which has no direction, the angle is 0.
TEST_F(LegacyPartsTest, LabelsFromTwoFloats) {
    struct Case {
        double f0, f1, angle;
        int dx, dy;
    } cases[] = {{-1, 0, 3.1415926535898, -16, 0},
                 {1, 0, 0, 16, 0},
                 {0, 0, 0, 0, 0},
                 {0, 1, 4.71238898038469, 0, 10},
                 {1, 1, 5.497787143782138, 16, 10}};
    for (const Case& k : cases) {
        LegacyData d;
        LegacyLabelFromFloats(&d, k.f0, k.f1);
        EXPECT_NEAR(d.labelPosition, k.angle, 1e-12) << k.f0 << "," << k.f1;
        EXPECT_EQ(d.labelDx, k.dx);
        EXPECT_EQ(d.labelDy, k.dy);
    }
}

TEST_F(LegacyPartsTest, CountedStringsAreCutToTheirRecord) {
    // The length byte says 200, but only 3 characters remain in the record.
    const uint8_t source[] = {1, 2, 200, 'a', 'b', 'c'};
    // An entry gives the source offset, the target offset and the size, and an entry of zeros ends
    // the list. The size -33 marks a counted string with 33 bytes of room, so the target uses 2 +
    // 33 = 35 bytes.
    const OldTemplateEntry entries[] = {{0, 0, 2}, {2, 2, -33}, {0, 0, 0}};
    uint8_t target[40];
    // The filling makes a write beyond those 35 bytes visible at target[35].
    std::memset(target, 0xEE, sizeof target);
    LegacyReaderScope scope(source, sizeof source, sketch, true);
    ASSERT_EQ(LegacyReadConverted(sizeof source, target, entries, 35), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(target + 2), "abc");
    EXPECT_EQ(target[35], 0xEE) << "nothing written past the target";
    // A template entry outside the record is damage, not a read past it.
    const OldTemplateEntry outside[] = {{4, 0, 4}, {0, 0, 0}};
    // A new scope starts reading at the first byte again.
    LegacyReaderScope again(source, sizeof source, sketch, true);
    EXPECT_EQ(LegacyReadConverted(sizeof source, target, outside, 35), StatusDamaged);
}

// The parameter is a length of at least 10 pixels made from the distance unit: a unit of one pixel
// gives 10, while an inch is long enough as it is.
TEST_F(LegacyPartsTest, UnitPointParameterEndsForAnyFactor) {
    LegacyReaderScope scope(nullptr, 0, sketch, false);
    sketch->distanceUnit = UnitPixels;
    EXPECT_DOUBLE_EQ(LegacyDefaultParam(), 10);
    sketch->distanceUnit = UnitInches;
    EXPECT_DOUBLE_EQ(LegacyDefaultParam(), UnitsPixelsPerUnit(UnitInches));
    // A resolution of 0 gives no length: the parameter still comes out.
    UnitsSetScreenResolution(0);
    EXPECT_GE(LegacyDefaultParam(), 10);
    // The resolution is global, so it is set back for the tests that follow.
    UnitsSetScreenResolution(PrefsGlobal().activeResolution);
}

// Writes the fixtures for the fuzz corpus and for a person to open (KRV_WRITE_LEGACY=dir).
// A sketch with a grid, damaged so that the grid's unit length is another grid: the axis
// that would stand on it is no construction a document holds, so the grid is left out and the
// page saves into a document that opens again as it was.
TEST_F(LegacyFileTest, ADamagedGridLeavesOutWhatNoDocumentHolds) {
    const std::string from =
        std::string(std::getenv("KRV_SOURCE_DIR")) + "/tests/data/older-sketch-axis.bin";
    DocumentRecord* d = nullptr;
    int copy = 0;
    char* message = nullptr;
    EXPECT_EQ(DocOpenFile(from.c_str(), &d, &copy, nullptr, &message), StatusObjectsSkipped);
    MemFree(message);
    ASSERT_NE(d, nullptr);
    docs.push_back(d);
    EXPECT_EQ(copy, 1);
    SketchRecord* page = DocPageAt(d, 0);
    // Productions are collected in page order and later compared with those of the saved and
    // reopened document.
    std::vector<int> productions;
    SketchCurrentScope scope(page);
    for (ObjectRecord* o : Objects(page)) {
        // Whatever the reader kept must be a construction the normal document reader accepts;
        // otherwise the page could be saved but not opened again.
        productions.push_back(o->production);
        EXPECT_TRUE(ObjConstructionReadable(o->production, o->kind, o->parents))
            << ProductionTable[o->production].name;
    }
    TempFolder folder;
    const std::string path = folder.File("converted.krv");
    ASSERT_EQ(DocSaveFile(path.c_str(), d, 0), 0);
    DocumentRecord* back = nullptr;
    // Status 0, and no longer an older-sketch status, because the saved file is in the present
    // format.
    EXPECT_EQ(DocOpenFile(path.c_str(), &back, &copy, nullptr, &message), 0);
    MemFree(message);
    ASSERT_NE(back, nullptr);
    docs.push_back(back);
    std::vector<int> reopened;
    for (ObjectRecord* o : Objects(DocPageAt(back, 0)))
        reopened.push_back(o->production);
    // Equal lists mean that no object was lost, added or moved on the way through the file.
    EXPECT_EQ(reopened, productions);
}

TEST_F(LegacyFileTest, WritesFixturesWhenAsked) {
    const char* where = std::getenv("KRV_WRITE_LEGACY");
    // An empty value counts as not set, so an ordinary test run writes no files.
    if (!where || !*where) GTEST_SKIP() << "KRV_WRITE_LEGACY not set";
    std::filesystem::create_directories(where);
    // Writes the three figures in both byte orders, six files in all, through the same builders
    // the tests use.
    WriteFileBytes((std::filesystem::path(where) / "figure_native.krv").string(),
                   FigureFile(false));
    WriteFileBytes((std::filesystem::path(where) / "figure_big.krv").string(), FigureFile(true));
    WriteFileBytes((std::filesystem::path(where) / "grid_native.krv").string(),
                   Write(GridFigure(), false));
    WriteFileBytes((std::filesystem::path(where) / "grid_big.krv").string(),
                   Write(GridFigure(), true));
    WriteFileBytes((std::filesystem::path(where) / "motion_native.krv").string(),
                   Write(MotionFigure(), false));
    WriteFileBytes((std::filesystem::path(where) / "motion_big.krv").string(),
                   Write(MotionFigure(), true));
}

} // namespace
