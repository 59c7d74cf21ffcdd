// Formatted text drawn through the real Qt port into images: a gallery of every element kind
// saved as PNG for a person to look at, and pixel probes that check that what is drawn sits
// where layout says.
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_kinds.h"
#include "engine/mfs/mfs_layout.h"
#include "engine/mfs/mfs_markup.h"
#include "platform/qt/draw_gp.h"
#include "platform/qt/port_text_device.h"
#include "tests/support/engine_env.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Level 0 is the base level of the text; the superscript test raises it to 1 to draw a lone script
// as it appears beside its base.
MfsStyle Style(int size) {
    MfsStyle s;
    MfsStyleInit(&s, 1);
    s.attr[MfsStyleSize] = static_cast<int16_t>(size);
    s.attr[MfsStyleLevel] = 0;
    return s;
}

// The parser's own result is not looked at: the tree starts out null, and a caller that needs to
// know tests the pointer. The caller owns the nodes, which Tree hands to MfsNodeFree.
MfsNode* ParseTree(const char* markup) {
    MfsNode* tree = nullptr;
    MfsParseContext context{};
    context.flags = MfsParseKeepWrapWidth;
    MfsParseN(&tree, markup, std::strlen(markup), &context);
    return tree;
}

// An image with a painter and a text-port device on it.
struct Canvas {
    QImage image;
    std::unique_ptr<QPainter> painter;
    PortDevice* device = nullptr;
    ViewCanvas record{};

    Canvas(int w, int h) : image(w, h, QImage::Format_RGB32) {
        image.fill(Qt::white);
        painter = std::make_unique<QPainter>(&image);
        device = PortDeviceNew(painter.get());
        record.device = device;
    }
    ~Canvas() { finish(); }
    // The order matters: the device draws through the painter, so it goes first, and the painter
    // must end before the image is saved or destroyed. The reset pointer marks the canvas as
    // finished, which makes the destructor's call after Save harmless.
    void finish() {
        if (!painter) return;
        PortDeviceFree(device);
        painter->end();
        painter.reset();
    }
    // The port points at the record inside this canvas, so it must not outlive the canvas. Style
    // and pen position are the port's own copies, which tests change freely.
    MfsPort Port(int size, int x, int y) {
        MfsPort p{};
        p.device = &record;
        p.style = Style(size);
        p.penX = static_cast<int16_t>(x);
        p.penY = static_cast<int16_t>(y);
        return p;
    }
    // Counts a pixel as ink below mid grey, so a faint smoothed edge reads as blank. The probes
    // rely on this for sharp borders.
    bool Dark(int x, int y) const { return qGray(image.pixel(x, y)) < 128; }
    // Finishes the canvas even when no output directory is set, so nothing can be drawn on it
    // after this call, though its pixels can still be read.
    void Save(const char* name) {
        finish();
        const char* dir = std::getenv("KRV_TEST_OUTPUT");
        if (!dir) return;
        QDir().mkpath(dir);
        image.save(QString(dir) + "/" + name);
    }
};

struct Tree {
    MfsNode* t;
    explicit Tree(const char* markup) : t(ParseTree(markup)) {}
    ~Tree() { MfsNodeFree(t); }
};

class MfsDrawing : public ::testing::Test {
protected:
    // The caches are shared by the whole process, so they are emptied between tests. The canvases
    // and trees local to a test body are already gone by then.
    void TearDown() override { MfsFreeDrawingCaches(); }
};

TEST_F(MfsDrawing, GalleryOfEveryKind) {
    const char* rows[] = {
        "<H<T'Plain text, and '><SW2<T'bold'>><T', '><SS2<T'italic'>><T', '><SU2<T'underlined'>>"
        "<T', '><SR100G1L1<T'red'>>>",
        "<H<T'Symbols: '><!70><T' '><!71><T' '><!B0><T' '><!D0><T' '><!100><T' '><!101><T' '>"
        "<!102><T' '><!D7><T' '><!B9><T' '><!A3><T' '><!F2><T' '><!103>>",
        "<H<T'Over-marks: '><SO2<T'AB'>><T'  '><SO3<T'AB'>><T'  '><SO4<T'AB'>><T'  '>"
        "<SO5<T'AB'>>>",
        "<H<T'Enclosures: '><(<T'a+b'>><T' '><[<T'c'>><T' '><{<T'd'>><T' '><|<T'x'>><T' '>"
        "<R<T'x+1'>><T' '><(</<T'1'><T'x'>>>>",
        "<H<T'Scripts: '><+<T'x'><T'2'>><T' '><-<T'a'><T'i'>><T' '><+<T'e'><+<T'x'><T'2'>>>>",
        "<H<T'Fractions: '></<T'1'><T'2'>><T' + '></<+<T'x'><T'2'>><R</<T'a'><T'b+c'>>>>>",
        "<H<T'Choice: '><?2<T'hidden'><T'shown'>><T' and nested '><R<R<T'2'>>>>",
    };
    Canvas c(720, 560);
    int y = 40;
    for (const char* markup : rows) {
        Tree tree(markup);
        ASSERT_NE(tree.t, nullptr) << markup;
        MfsPort port = c.Port(20, 10, y);
        MfsDraw(tree.t, &port);
        EXPECT_GT(tree.t->box.width, 0) << markup;
        // y is a baseline, so the step is the height of the row just drawn plus 24. A row with
        // ascent 20 and descent 6 moves the next baseline from 40 to 90.
        y += tree.t->box.fullAscent + tree.t->box.descent + 24;
    }
    // A wrapped, centred paragraph.
    Tree para("<VC<T'Word wrap keeps lines below the width and puts the spaces back when they "
              "join again.'>>");
    // The wrap call takes the address of the root pointer and may change it, so the result is
    // stored back in para.t for the destructor to free the current root.
    MfsNode* p = para.t;
    MfsParagraphSetWrap(&p, 300, 1);
    para.t = p;
    MfsPort port = c.Port(16, 10, y);
    MfsDraw(p, &port);
    // More than two children show that the single text was really broken up; the width check alone
    // would not tell how.
    EXPECT_GT(MfsChildCount(p), 2);
    EXPECT_LE(p->box.width, 300);
    c.Save("mfs_gallery.png");
    // Checked once Save has freed the device: level 0 means that each state pushed while drawing
    // was popped, and equal counts mean that no font or pen is still held.
    EXPECT_EQ(MfsStateLevel(), 0);
    MfsPortCounts counts = MfsPortGetCounts();
    EXPECT_EQ(counts.fontsCreated, counts.fontsDeleted);
    EXPECT_EQ(counts.pensCreated, counts.pensDeleted);
}

TEST_F(MfsDrawing, FractionRuleIsWhereLayoutPutsIt) {
    for (int size : {16, 40}) {
        Canvas c(200, 200);
        Tree tree("</<T'1'><T'xyzw'>>");
        int x0 = 20, y0 = 100;
        MfsPort port = c.Port(size, x0, y0);
        MfsDraw(tree.t, &port);
        auto* f = reinterpret_cast<MfsFractionNode*>(tree.t);
        // The thickness follows the text size: 16 gives 1 and 40 gives 40 / 12 = 3. The rule is
        // centred on the pen's y, so with y0 = 100 the thick one starts at 100 - 3 / 2 = 99 and
        // fills rows 99 to 101.
        int t = f->ruleThickness, w = tree.t->box.width, margin = DrawMetrics.fractionMargin;
        EXPECT_EQ(t, size > 24 ? size / 12 : 1);
        int top = y0 - t / 2;
        for (int dy = 0; dy < t; ++dy) {
            EXPECT_TRUE(c.Dark(x0 + margin, top + dy)) << size;
            EXPECT_TRUE(c.Dark(x0 + w - margin - 1, top + dy)) << size;
            EXPECT_TRUE(c.Dark(x0 + w / 2, top + dy)) << size;
        }
        // Nothing in the margins beside the rule, nor in the gap just above and below it at
        // its ends (the narrow numerator is centred).
        EXPECT_FALSE(c.Dark(x0 + margin - 1, top)) << size;
        // The right end is exclusive: x0 + w - margin - 1 is the last inked column and this is the
        // first clear one.
        EXPECT_FALSE(c.Dark(x0 + w - margin, top)) << size;
        EXPECT_FALSE(c.Dark(x0 + margin, top - 1)) << size;
        EXPECT_FALSE(c.Dark(x0 + margin, top + t)) << size;
        if (size == 40) c.Save("mfs_fraction_rule.png");
    }
}

TEST_F(MfsDrawing, RadicalSignIsWhereLayoutPutsIt) {
    Canvas c(300, 300);
    Tree tree("<R<T'x+1'>>");
    int x0 = 20, y0 = 150;
    MfsPort port = c.Port(48, x0, y0);
    MfsDraw(tree.t, &port);
    auto* e = MfsAsEnclosure(tree.t);
    const MfsBox& b = tree.t->box;
    ASSERT_EQ(e->mode, 0);
    // Rebuilds the sign's frame from the node's layout fields: the top lies one unit below the top
    // of the box, measured up from the baseline, and the left and right edges are drawn in by the
    // outer gap.
    int top = y0 - b.fullAscent + e->unit;
    int bottom = top + e->height;
    int sx = x0 + e->outerGap, w = e->innerOffset;
    // The serif sits a third of the height above the foot: a sign 60 high has it 20 rows above the
    // bottom.
    int y0sign = bottom - e->height / 3;
    int right = x0 + b.width - e->outerGap;
    // The bar over the content, and nothing just above it.
    for (int x : {sx + w + 2, (sx + w + right) / 2, right - 2})
        EXPECT_TRUE(c.Dark(x, top)) << x;
    EXPECT_FALSE(c.Dark((sx + w + right) / 2, top - 3));
    // The short serif at the left and the foot of the sign.
    EXPECT_TRUE(c.Dark(sx + w / 8, y0sign));
    EXPECT_FALSE(c.Dark(sx + w / 8, y0sign - 4));
    // Slanted strokes meet at the foot, so the exact inked pixel depends on rasterizing. One dark
    // pixel among the nine around the expected point is enough, and both loops stop at the first
    // hit.
    bool foot = false;
    for (int dy = -2; dy <= 0 && !foot; ++dy)
        for (int dx = -1; dx <= 1 && !foot; ++dx)
            foot = c.Dark(sx + w / 2 + dx, bottom + dy);
    EXPECT_TRUE(foot);
    // The sign stays left of the content.
    EXPECT_FALSE(c.Dark(x0 + tree.t->firstChild->x - 1, y0 - 3));
    c.Save("mfs_radical.png");
}

TEST_F(MfsDrawing, AbsoluteValueBarsAreWhereLayoutPutsThem) {
    Canvas c(300, 300);
    Tree tree("<|<T'x'>>");
    int x0 = 20, y0 = 200;
    MfsPort port = c.Port(100, x0, y0);
    MfsDraw(tree.t, &port);
    auto* e = MfsAsEnclosure(tree.t);
    const MfsBox& b = tree.t->box;
    ASSERT_EQ(e->mode, 0);
    // A bar at least two pixels wide has separate outer and inner edge columns, so the probes
    // below can test its thickness as well as its place.
    ASSERT_GT(e->stroke, 1);
    // Rows run from top to bottom - 1 and columns from l to r - 1; bottom and r are the first ones
    // outside.
    int top = y0 - b.fullAscent + e->unit, bottom = top + e->height, mid = (top + bottom) / 2;
    int l = x0 + e->outerGap, r = x0 + b.width - e->outerGap;
    // The first and last column of both bars. With l = 25 and a stroke of 3 the left bar fills
    // columns 25 to 27, so 24 and 28 must be clear in the loop further down.
    for (int x : {l, l + e->stroke - 1, r - e->stroke, r - 1}) {
        EXPECT_TRUE(c.Dark(x, top)) << x;
        EXPECT_TRUE(c.Dark(x, mid)) << x;
        EXPECT_TRUE(c.Dark(x, bottom - 1)) << x;
        EXPECT_FALSE(c.Dark(x, top - 1)) << x;
        EXPECT_FALSE(c.Dark(x, bottom)) << x;
    }
    for (int x : {l - 1, l + e->stroke, r - e->stroke - 1, r})
        EXPECT_FALSE(c.Dark(x, top + 1)) << x;
    c.Save("mfs_abs_bars.png");
}

// The script drawn in the superscript is the same image as the script drawn alone at the
// offset layout gives it.
TEST_F(MfsDrawing, SuperscriptIsRaisedAsLayoutSays) {
    for (int kind : {MfsKindSuperscript, MfsKindSubscript}) {
        const char* markup = kind == MfsKindSuperscript ? "<+<T'x'><T'2'>>" : "<-<T'x'><T'2'>>";
        Canvas whole(200, 200), alone(200, 200);
        Tree tree(markup);
        int x0 = 20, y0 = 100;
        MfsPort port = whole.Port(40, x0, y0);
        MfsDraw(tree.t, &port);
        MfsNode* script = MfsChildAt(tree.t, 1);
        if (kind == MfsKindSuperscript)
            EXPECT_LT(script->y, 0);
        else
            EXPECT_GT(script->y, 0);
        // The lone text is put where layout placed the script and drawn at level 1, because a
        // script inside its base is one level down. At level 0 it would be drawn as base text and
        // the images would not match.
        Tree two("<T'2'>");
        MfsPort p2 = alone.Port(40, x0 + script->x, y0 + script->y);
        p2.style.attr[MfsStyleLevel] = 1;
        MfsDraw(two.t, &p2);
        // The comparison covers the full image height but starts one column inside the script's
        // box, leaving out the column next to the base, where ink of the x could show in one image
        // and not in the other.
        int dark = 0, differ = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = x0 + script->x + 1; x < x0 + script->x + script->box.width; ++x) {
                bool a = whole.Dark(x, y), b = alone.Dark(x, y);
                dark += b;
                differ += a != b;
            }
        // Guards the comparison: two blank areas would also differ nowhere.
        EXPECT_GT(dark, 20) << kind;
        EXPECT_EQ(differ, 0) << kind;
        // The script's ink is raised (or lowered) against the baseline by the layout's shift.
        int lowest = -1;
        // Rows are visited from the top down, so the last dark one found is the lowest. The digit
        // has no descender, so that row must lie within two pixels of the shifted baseline.
        for (int y = 0; y < 200; ++y)
            for (int x = x0 + script->x; x < x0 + script->x + script->box.width; ++x)
                if (alone.Dark(x, y)) lowest = y;
        EXPECT_NEAR(lowest, y0 + script->y, 2) << kind;
        if (kind == MfsKindSuperscript) whole.Save("mfs_superscript.png");
    }
}

TEST_F(MfsDrawing, DrawnSymbolsFollowTheirFigures) {
    Canvas c(300, 120);
    Tree tree("<H<!100><T'  '><!101><T'  '><!102>>");
    int x0 = 10, y0 = 80;
    MfsPort port = c.Port(54, x0, y0);
    MfsDraw(tree.t, &port);
    // The pen width of the figures, 6 at size 54. The formulas below repeat the integer arithmetic
    // of the figures, so the order of the divisions matters.
    int w = 54 / 9;
    // Circle with dot.
    MfsNode* circle = MfsChildAt(tree.t, 0);
    // p evens out the parity of the symbol's size s, and cx, cy is the top left corner of the dot,
    // w wide. With s = 40, x = 10, y = 80: p = 1, cx = 53 / 2 = 26 and cy = 127 / 2 = 63, so the
    // dot is probed at 29, 66.
    int s = circle->box.ascent, x = x0, y = y0, p = s % 2 == 0 ? 1 : 0;
    int cx = (s + 2 * x - w - p) / 2, cy = (p + w + 2 * y - s) / 2;
    EXPECT_TRUE(c.Dark(cx + w / 2, cy + w / 2));
    EXPECT_FALSE(c.Dark((x + 2 * w + cx) / 2, cy + w / 2));
    EXPECT_TRUE(c.Dark(x + w, (y - s + 2 * w + p + y) / 2)); // the ring, its pen centred
    // Parallel bars.
    MfsNode* bars = MfsChildAt(tree.t, 2);
    x = x0 + bars->x;
    int yb0 = y - (w + 1) / 2, yb1 = yb0 + 3 * w - s;
    // Centres of the two bars. With s = 40 they lie 14 and 21 columns right of x, and the column
    // halfway between them, at 17, must stay clear.
    int xa = x + w + 7 * s / 32, xb = x + 7 * s / 8 - w - 7 * s / 32;
    EXPECT_TRUE(c.Dark(xa, (yb0 + yb1) / 2));
    EXPECT_TRUE(c.Dark(xb, (yb0 + yb1) / 2));
    EXPECT_FALSE(c.Dark((xa + xb) / 2, (yb0 + yb1) / 2));
    EXPECT_EQ(bars->box.width, 7 * s / 8);
    // Triangle: its base line.
    MfsNode* tri = MfsChildAt(tree.t, 4);
    x = x0 + tri->x;
    EXPECT_TRUE(c.Dark(x + s / 2, y - (w + 1) / 2));
    // Halfway up, the middle column lies inside the triangle, which is drawn as an outline.
    EXPECT_FALSE(c.Dark(x + s / 2, y - s / 2));
    c.Save("mfs_drawn_symbols.png");
}

TEST_F(MfsDrawing, PortInitTakesTheDevicesFont) {
    Canvas c(10, 10);
    // Both structures start out uninitialized, so the values checked here must come from
    // MfsPortInit.
    MfsPort port;
    ViewCanvas record;
    MfsPortInit(&port, &record, c.device, 0);
    EXPECT_EQ(port.device, &record);
    EXPECT_EQ(record.device, c.device);
    EXPECT_GE(port.style.attr[MfsStyleFont], 1);
    int a = 0, d = 0, l = 0;
    ASSERT_TRUE(PortDeviceTextMetrics(c.device, &a, &d, &l));
    // The size is the character height, ascent plus descent without the internal leading: 15 + 4 -
    // 3 would give 16. The bold port further down gets the same figure plus 2.
    EXPECT_EQ(port.style.attr[MfsStyleSize], a + d - l);
    EXPECT_EQ(port.style.attr[MfsStyleWeight], 1);
    EXPECT_EQ(port.style.attr[MfsStyleRed], 1);
    EXPECT_EQ(port.style.attr[MfsStyleLevel], 0);
    MfsPort bold;
    MfsPortInit(&bold, &record, c.device, 1);
    EXPECT_EQ(bold.style.attr[MfsStyleWeight], 2);
    EXPECT_EQ(bold.style.attr[MfsStyleSize], a + d - l + 2);
    // Without a record the desktop device is lent out and given back.
    ViewCanvas* lent = MfsGetDC(nullptr, nullptr);
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(lent->device, PortDesktopDeviceGet());
    MfsReleaseDC();
    // A caller that passes its own record gets that same record back instead of a lent one.
    EXPECT_EQ(MfsGetDC(nullptr, &record), &record);
}

TEST_F(MfsDrawing, XorLineTwiceRestoresThePixels) {
    Canvas c(50, 50);
    c.painter->fillRect(10, 10, 20, 20, Qt::blue);
    // A deep copy, since the painter stays open on the image and goes on changing it.
    QImage before = c.image.copy();
    // The second member decides whether the line is drawn: here it is the caret device set below,
    // while the record further down has null there and is left untouched.
    ViewCanvas rec{c.device, c.device, 0, 0};
    MfsPort port = c.Port(12, 0, 0);
    port.device = &rec;
    MfsSetCaretDevice(c.device);
    MfsXorLine(&port, {5, 5}, {5, 40}, 1);
    EXPECT_NE(c.image.pixel(5, 20), before.pixel(5, 20));
    MfsXorLine(&port, {5, 5}, {5, 40}, 1);
    EXPECT_EQ(c.image, before);
    // On a port of another view nothing is drawn.
    ViewCanvas other{c.device, nullptr, 0, 0};
    port.device = &other;
    MfsXorLine(&port, {5, 5}, {5, 40}, 1);
    EXPECT_EQ(c.image, before);
    // The caret device is shared state and this one dies with the canvas, so it must be cleared
    // before the test ends.
    MfsSetCaretDevice(nullptr);
}

TEST_F(MfsDrawing, InvertRectInvertsAndFillRectUsesTheOutlineColour) {
    Canvas c(40, 40);
    MfsPort port = c.Port(12, 0, 0);
    MfsPushState(&port);
    ShortRect r{5, 5, 15, 15};
    MfsInvertRect(&port, &r);
    // White turns black inside the rectangle. Its right and bottom edges are exclusive: 14, 14 is
    // the last pixel inverted and 15, 15 keeps its colour.
    EXPECT_EQ(c.image.pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_EQ(c.image.pixel(14, 14), qRgb(0, 0, 0));
    EXPECT_EQ(c.image.pixel(15, 15), qRgb(255, 255, 255));
    // The colour has to be in the style before the outline pen is pushed, since the fill takes its
    // colour from that pen. The pen is then popped before the state that was opened around it.
    PortColorToRecord(0x0000FF00, port.style.attr);
    MfsPushOutlinePen(&port);
    ShortRect g{20, 20, 30, 30};
    MfsFillRect(&port, &g);
    MfsPopOutlinePen(&port);
    EXPECT_EQ(c.image.pixel(20, 20), qRgb(0, 255, 0));
    EXPECT_EQ(c.image.pixel(29, 29), qRgb(0, 255, 0));
    EXPECT_EQ(c.image.pixel(30, 30), qRgb(255, 255, 255));
    MfsPopState(&port);
}

// Stand-alone measuring rules with round results, independent of installed fonts. The font height
// arrives negative, so size 20 comes as -20 and gives a width of 10 per character.
int Half(const PortFontSpec* f, unsigned char) { return -f->height / 2; }
// For a height of -20 this yields ascent 15, descent 4 and no leading.
void Heights(const PortFontSpec* f, int* a, int* d, int* l) {
    *a = -f->height * 3 / 4;
    *d = -f->height / 5;
    *l = 0;
}

TEST_F(MfsDrawing, StyledTextIsMeasuredAndDrawnInItsStyle) {
    const int16_t style[10] = {1, 20, 1, 1, 1, 0, 1, 256, 1, 1}; // red
    PortTextMeasurer measurer{Heights, Half};
    PortSetTextMeasurer(&measurer);
    int16_t w = 0, h = 0;
    // Three characters of 10 make the width 30, and ascent plus descent make the height 19.
    PortMeasureText("abc", 3, 0, style, 0, &w, &h);
    // The measurer is a local variable, so it must be taken out before it goes out of scope. The
    // next call then measures with the real font, for which loose bounds are all that can be
    // asked.
    PortSetTextMeasurer(nullptr);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 15 + 4);
    PortMeasureText("abc", 3, 0, style, 0, &w, &h);
    EXPECT_GT(w, 10);
    EXPECT_GT(h, 15);

    // Red minus green is 0 for white, grey and black and 255 for pure red, so the maximum picks
    // out the strongest ink and ignores the background and smoothed edges.
    auto reddest = [](const QImage& image) {
        int best = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                QRgb p = image.pixel(x, y);
                best = std::max(best, qRed(p) - qGreen(p));
            }
        return best;
    };
    Canvas plain(80, 40), dimmed(80, 40);
    PortDrawStyledText(plain.device, "HHH", 3, style, 0, 5, 5, nullptr);
    EXPECT_GT(reddest(plain.image), 200);
    // The value does not matter: the address marks which object is dimmed, and the draw call
    // passes the same address to be matched.
    int object = 0;
    PortSetDimLevel(15);
    PortSetDimmedObject(&object);
    PortDrawStyledText(dimmed.device, "HHH", 3, style, 0, 5, 5, &object);
    PortSetDimmedObject(nullptr);
    PortSetDimLevel(0);
    // Dimmed three quarters of the way toward a light background.
    EXPECT_LT(reddest(dimmed.image), 100);
    // A quarter of the pure red remains, so the difference drops from 255 to about 64: well under
    // 100, yet still visibly red.
    EXPECT_GT(reddest(dimmed.image), 0);
}

TEST_F(MfsDrawing, OldMetafileRenderingMeasuresOnTheDesktop) {
    // Two equal trees, because measuring stores its result in the nodes: one is measured in the
    // normal mode and the other in the old one, and then the boxes are compared.
    Tree a("<H<T'abc'><!70></<T'x'><T'y'>><(</<T'1'><T'2'>>>>");
    Tree b("<H<T'abc'><!70></<T'x'><T'y'>><(</<T'1'><T'2'>>>>");
    Canvas c(200, 100);
    MfsPort port = c.Port(18, 10, 50);
    MfsMeasure(a.t, &port);
    PortSetOldMetafileRendering(true);
    MfsMeasure(b.t, &port);
    MfsDraw(b.t, &port);
    // The mode is shared by the whole process, so it is switched off as soon as the drawing is
    // done.
    PortSetOldMetafileRendering(false);
    EXPECT_EQ(a.t->box.width, b.t->box.width);
    EXPECT_EQ(a.t->box.fullAscent, b.t->box.fullAscent);
    EXPECT_EQ(a.t->box.descent, b.t->box.descent);
    bool ink = false;
    for (int x = 10; x < 60 && !ink; ++x)
        for (int y = 30; y < 55 && !ink; ++y)
            ink = c.Dark(x, y);
    EXPECT_TRUE(ink);
}

// The device keeps the classic integer conventions that the element kinds' figures assume.
TEST_F(MfsDrawing, DeviceFiguresKeepTheirPixelConventions) {
    Canvas c(60, 60);
    PortPen* pen = PortPenCreate(0, 1);
    PortDeviceSelectPen(c.device, pen);
    // A line leaves out its last pixel.
    PortDeviceMoveTo(c.device, 5, 5);
    PortDeviceLineTo(c.device, 15, 5);
    EXPECT_TRUE(c.Dark(5, 5));
    EXPECT_TRUE(c.Dark(14, 5));
    EXPECT_FALSE(c.Dark(15, 5));
    // An ellipse stays inside [left, right) x [top, bottom).
    PortDeviceSetBrush(c.device, 0);
    // The corners give columns 20 to 39 and rows 20 to 29. The brush fills the inside, so the
    // centre is dark as well.
    PortDeviceEllipse(c.device, 20, 20, 40, 30);
    EXPECT_TRUE(c.Dark(30, 25));
    EXPECT_TRUE(c.Dark(20, 25));
    EXPECT_FALSE(c.Dark(40, 25));
    EXPECT_FALSE(c.Dark(30, 30));
    EXPECT_FALSE(c.Dark(19, 25));
    // The over-arc is the top quarter of its circle: ink at the top middle, none below the
    // ends of the chord.
    MfsPort port = c.Port(12, 0, 0);
    // The full circle has its centre at 30, 55 and radius 20. Its top quarter spans 45 degrees to
    // either side, so the arc ends near y = 55 - 14 = 41, and the probes at rows 45 and 55 must
    // find nothing.
    ShortRect r{10, 35, 50, 75};
    MfsDrawOverArc(&port, &r);
    bool top = false;
    for (int y = 34; y <= 37; ++y)
        top = top || c.Dark(30, y);
    EXPECT_TRUE(top);
    EXPECT_FALSE(c.Dark(30, 45));
    EXPECT_FALSE(c.Dark(12, 55));
    // The pen is deselected before it is deleted, so the device does not keep a pointer to it.
    PortDeviceSelectPen(c.device, nullptr);
    PortPenDelete(pen);
}

// Shut-down frees what the drawing state still holds, even inside an open state.
TEST_F(MfsDrawing, ShutdownFreesTheDrawingCaches) {
    // No painter is needed, as this test selects fonts and pens but draws nothing.
    PortDevice* device = PortDeviceNew(nullptr);
    ViewCanvas record{device, nullptr, 0, 0};
    MfsPort port{};
    port.device = &record;
    port.style = Style(20);
    // The counters run on across tests, so the checks below compare differences from this point.
    MfsPortCounts before = MfsPortGetCounts();
    MfsPushState(&port);
    MfsSelectStyle(&port);
    MfsSelectPen(&port, 3, 1);
    // The pen and the state are deliberately left pushed: releasing them is the work of the
    // shut-down under test.
    MfsPushOutlinePen(&port);
    MfsPortCounts open = MfsPortGetCounts();
    EXPECT_GT(open.fontsCreated, before.fontsCreated);
    // More than one new pen is required, so both the selected pen and the outline pen are known to
    // be held when the port shuts down.
    EXPECT_GT(open.pensCreated, before.pensCreated + 1);
    EXPECT_GT(open.stackEntries, 1);
    PortShutdown();
    MfsPortCounts after = MfsPortGetCounts();
    EXPECT_EQ(after.fontsDeleted - before.fontsDeleted, after.fontsCreated - before.fontsCreated);
    EXPECT_EQ(after.pensDeleted - before.pensDeleted, after.pensCreated - before.pensCreated);
    EXPECT_EQ(after.stackEntries, 0);
    EXPECT_EQ(MfsStateLevel(), 0);
    // Shut-down acts on the whole process, so the port is started again for the tests that follow.
    TestPortRestart();
    PortDeviceFree(device);
}

TEST_F(MfsDrawing, ScreenDrawMetrics) {
    // Fills the shared metrics that layout reads, such as the fraction margin used in the rule
    // test, so a changed value here also moves what is drawn.
    ASSERT_EQ(PortInitDrawMetrics(), 1);
    EXPECT_EQ(DrawMetrics.pointSize, 3);
    EXPECT_EQ(DrawMetrics.thinLineWidth, 1);
    EXPECT_EQ(DrawMetrics.fractionMargin, 2);
    EXPECT_EQ(DrawMetrics.fractionGap, 3);
    EXPECT_EQ(DrawMetrics.captionMarginH, DrawMetrics.valueMarginH);
    EXPECT_EQ(DrawMetrics.captionMarginV, DrawMetrics.valueMarginV);
    EXPECT_EQ(DrawMetrics.endMarkSize, 8);
    EXPECT_EQ(DrawMetrics.gridMinCellArea, 500);
    // The label font is the small default style (size 10).
    EXPECT_GT(DrawMetrics.labelTextHeight, 8);
    EXPECT_LT(DrawMetrics.labelTextHeight, 20);
    // The label text size is that of "-0.123456": nine characters, wider than it is high.
    EXPECT_GT(DrawMetrics.labelTextWidth, 2 * DrawMetrics.labelTextHeight);
    EXPECT_LT(DrawMetrics.labelTextWidth, 12 * DrawMetrics.labelTextHeight);
}

TEST_F(MfsDrawing, SymbolFontCharactersMapToUnicode) {
    EXPECT_EQ(PortSymbolToUnicode(0x70), u'\u03C0');
    EXPECT_EQ(PortSymbolToUnicode(0x71), u'\u03B8');
    EXPECT_EQ(PortSymbolToUnicode(0xB0), u'\u00B0');
    EXPECT_EQ(PortSymbolToUnicode(0xD0), u'\u2220');
    EXPECT_EQ(PortSymbolToUnicode(0xD7), u'\u22C5');
    EXPECT_EQ(PortSymbolToUnicode(0x41), u'\u0391');
    // Codes without a character in the symbol font, such as 0x7F and the control code 0x10, give
    // 0.
    EXPECT_EQ(PortSymbolToUnicode(0x7F), 0);
    EXPECT_EQ(PortSymbolToUnicode(0x10), 0);
}

// Text keeps its glyphs from one drawing to the next; every drawing, the first and the ones
// after, gives the pixels Qt gives for the string drawn at the same baseline, however the
// painter stands.
TEST_F(MfsDrawing, TextIsDrawnAsQtDrawsItsString) {
    struct Font {
        int16_t size, weight, slant, underline;
        bool symbol;
    };
    const Font fonts[] = {{12, 1, 1, 1, false},
                          {9, 2, 1, 1, false},
                          {23, 1, 2, 1, false},
                          {16, 1, 1, 2, false},
                          {14, 1, 1, 1, true}};
    // Engine text: plain, code-page accents, kerning pairs, spaces alone, a tab, and symbols.
    const char* texts[] = {"A12",  " = 3.14 cm", "caf\xE9 \xC0 l'\xE9t\xE9", "AVAWAY To.", "  ",
                           "a\tb", "pqDF\xB0"};
    struct Painter {
        bool antialiased;
        QPoint moved;
    };
    // The device is created on an unmoved, default painter, and these settings come later, so the
    // text must follow the painter as it stands at the moment of drawing.
    const Painter painters[] = {{true, {}}, {false, {}}, {true, {7, -3}}};
    for (const Font& f : fonts) {
        int16_t style[11] = {1, f.size, f.weight, f.slant, f.underline, 0, 1, 1, 1, 1, 0};
        PortFont* font = f.symbol ? TextStyleCreateSymbolFont(style, nullptr)
                                  : TextStyleCreateFont(style, nullptr);
        ASSERT_NE(font, nullptr);
        int a = 0, d = 0, l = 0;
        PortFontRoundedMetrics(font, &a, &d, &l);
        for (const Painter& how : painters) {
            for (const char* text : texts) {
                const int n = static_cast<int>(std::strlen(text));
                Canvas ours(260, 3 * (a + d) + 12), qts(260, 3 * (a + d) + 12);
                for (Canvas* c : {&ours, &qts}) {
                    c->painter->setRenderHint(QPainter::TextAntialiasing, how.antialiased);
                    c->painter->translate(how.moved);
                }
                PortDeviceSelectFont(ours.device, font);
                // The device colour holds red in its lowest byte: 0x203040 is red 0x40, green
                // 0x30, blue 0x20, the same colour the QColor below spells out in red, green, blue
                // order.
                PortDeviceSetTextColor(ours.device, 0x203040);
                qts.painter->setFont(PortFontQFont(font));
                qts.painter->setPen(QColor(0x40, 0x30, 0x20));
                // Three drawings at different places: the first may have to build the glyphs, the
                // later ones can reuse them. With a + d = 18 they start at 5, 4, then 8, 22 and
                // 11, 40.
                for (int i = 0; i < 3; ++i) {
                    const int x = 5 + 3 * i, y = 4 + i * (a + d);
                    PortDeviceTextOut(ours.device, x, y, text, n);
                    // The device places text by its top edge and Qt by its baseline, so the
                    // rounded ascent is added here.
                    qts.painter->drawText(QPointF(x, y + a), PortFontText(font, text, n));
                }
                // The font is shared by many canvases and deleted after the loops, so the device
                // lets go of it first.
                PortDeviceSelectFont(ours.device, nullptr);
                ours.finish();
                qts.finish();
                EXPECT_TRUE(ours.image == qts.image)
                    << text << " size " << f.size << (f.symbol ? " symbol" : "") << " aa "
                    << how.antialiased << " moved " << how.moved.x();
            }
        }
        PortFontDelete(font);
    }
}

TEST_F(MfsDrawing, RealFontMetricsAreConsistent) {
    Canvas c(10, 10);
    MfsPort port = c.Port(24, 0, 0);
    MfsPortSave(&port);
    MfsSelectStyle(&port);
    MfsMetrics m = MfsTextMetrics(&port);
    EXPECT_GT(m.ascent, 10);
    EXPECT_GT(m.descent, 0);
    // Without leading this is the character height, so a font asked for at 24 may exceed it by
    // rounding, but not by more than 2.
    EXPECT_LE(m.ascent + m.descent - m.leading, 26);
    int w1 = MfsTextWidth(&port, "abc", 3), w2 = MfsTextWidth(&port, "abcabc", 6);
    EXPECT_GT(w1, 0);
    // Twice the text is about twice as wide; the one pixel covers rounding and spacing at the
    // join.
    EXPECT_NEAR(w2, 2 * w1, 1);
    int n = -1, side = -1;
    MfsTextFit("abc", 3, &port, w1 + 10, &n, &side);
    EXPECT_EQ(n, 3);
    // Character ends grow along the run (kerned within it) and end at the run's width.
    const char* text = "Wavy tiles, fj";
    int ends[14], fit = 0;
    ASSERT_TRUE(PortDeviceTextFit(c.device, text, 14, 30000, &fit, ends));
    EXPECT_EQ(fit, 14);
    for (int i = 1; i < 14; ++i)
        EXPECT_GE(ends[i], ends[i - 1]) << i;
    EXPECT_NEAR(ends[13], MfsTextWidth(&port, text, 14), 1);
    // A limit equal to the end of the sixth character still admits it, so the fit is inclusive.
    // The limit is passed by value, so refilling ends in the same call does no harm.
    ASSERT_TRUE(PortDeviceTextFit(c.device, text, 14, ends[5], &fit, ends));
    EXPECT_EQ(fit, 6);
    MfsPortRestore(&port);
}

} // namespace
