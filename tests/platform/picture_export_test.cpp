// Packed bitmaps and the metafiles we write, checked by outside readers: ImageMagick for
// bitmaps given a file header, libwmf's wmf2svg for placeable Windows metafiles and libemf2svg
// for enhanced ones. CI installs the readers, so a missing one fails the test.
#include "engine/core/byte_order.h"
#include "engine/core/kind_table.h"
#include "engine/core/prefs.h"
#include "engine/core/selection.h"
#include "engine/core/sinks.h"
#include "engine/core/status.h"
#include "engine/core/stream.h"
#include "engine/interaction/print_layout.h"
#include "engine/objects/picture.h"
#include "engine/objects/picture_dib.h"
#include "platform/qt/dib.h"
#include "platform/qt/metafile/metafile_export.h"
#include "platform/qt/render/render_picture.h"
#include "tests/objects/objects_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <emf2svg.h>
#include <gtest/gtest.h>
#include <map>

namespace {

// The Debian package named is the one scripts/bootstrap installs for the program.
QString Tool(const char* name, const char* package) {
    // The function returns a value, so gtest's fatal ASSERT_ macros cannot be used here. A missing
    // program is recorded as a failure and the empty path goes back to the caller.
    const QString path = QStandardPaths::findExecutable(name);
    EXPECT_FALSE(path.isEmpty()) << name << " is not on the PATH: install the Debian package "
                                 << package << " (scripts/bootstrap does)";
    return path;
}

// Runs a program to its end and returns what it printed, standard output first and standard error
// after it. A program that crashed gives the exit code -1, so a comparison with 0 fails for it.
QByteArray RunTool(const QString& program, const QStringList& args, int* exitCode) {
    QProcess p;
    p.start(program, args);
    // The time is in milliseconds, so a reader has up to a minute. Without the wait, neither the
    // output nor the exit code would be there to collect.
    p.waitForFinished(60000);
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput() + p.readAllStandardError();
}

// Red follows the column, green the row and blue their sum, so swapped channels, mirrored rows or
// shifted columns change pixels. In a 13 x 7 image the last pixel (12, 6) is red 84, green 78,
// blue 18.
QImage Pattern(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x + y) % 256));
    return image;
}

// Takes one image through the packed bitmap and back by two routes: our own reader, and a BMP file
// that ImageMagick turns into a PNG. The second route would show an error that our writer and
// reader share.
TEST(PackedDib, QImageRoundTripAndImageMagick) {
    QTemporaryDir dir;
    const QString identify = Tool("identify", "imagemagick"),
                  convert = Tool("convert", "imagemagick");
    for (int bits : {24, 32}) {
        // At 24 bits a row has 13 x 3 = 39 bytes and is padded to 40. At 32 bits it has 52 and
        // needs no padding, so the two depths cover both cases.
        const QImage image = Pattern(13, 7); // odd width: padded rows
        KrvGlobal dib = nullptr;
        uint32_t offset = 0;
        ASSERT_EQ(PortBitmapToDib(&dib, bits, image, &offset), 0);
        // The pixels follow the 40-byte header directly, as these depths need no colour table.
        EXPECT_EQ(offset, 40u);
        // The size worked out from the header must be the whole block, with nothing left over: 40
        // + 7 x 40 = 320 bytes at 24 bits and 40 + 7 x 52 = 404 at 32.
        EXPECT_EQ(DibPackedSize(dib), GlobalBlockSize(dib));
        const QImage back = DibToImage(GlobalBlockData(dib), GlobalBlockSize(dib));
        // QImage equality takes in the format as well as the pixels, so the result must be
        // Format_RGB32 again.
        EXPECT_EQ(back, image) << bits;
        const QString bmp = dir.filePath(QString("p%1.bmp").arg(bits));
        QFile f(bmp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DibToBmpFile(GlobalBlockData(dib), GlobalBlockSize(dib)));
        // Closing flushes the buffered bytes. The reader is another process and would otherwise
        // find a short file.
        f.close();
        int code = 0;
        const QByteArray said = RunTool(identify, {"-format", "%w %h", bmp}, &code);
        EXPECT_EQ(code, 0) << said.constData();
        // The text includes standard error, so a warning from the reader fails this check even
        // when the size is right.
        EXPECT_EQ(said.trimmed(), QByteArray("13 7"));
        const QString png = dir.filePath(QString("p%1.png").arg(bits));
        RunTool(convert, {bmp, png}, &code);
        EXPECT_EQ(code, 0);
        const QImage read(png);
        ASSERT_FALSE(read.isNull());
        ASSERT_EQ(read.size(), image.size());
        // Pixels are compared one at a time because the PNG may load in another QImage format,
        // which would make whole images unequal. Counting the differences gives one message
        // instead of up to 91.
        int differ = 0;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                differ += read.pixel(x, y) != image.pixel(x, y);
        EXPECT_EQ(differ, 0) << bits;
        GlobalBlockFree(dib);
    }
}

// Checks where the pixels start behind each kind of header and colour table, then the turning of a
// top-down bitmap in place.
TEST(PackedDib, BitsPointerAndBottomUp) {
    // Room for the header and the largest colour table, 256 entries of 4 bytes. The fields set
    // below are the header size at 0, width at 4, height at 8, planes at 12, depth at 14,
    // compression at 16 and colours used at 32.
    uint8_t header[40 + 1024] = {};
    LePutU32(header, 40);
    LePutU32(header + 4, 4);
    LePutU32(header + 8, 4);
    LePutU16(header + 12, 1);
    LePutU16(header + 14, 8);
    // A colour count of zero means the full table for the depth: 256 x 4 = 1024 bytes at 8 bits.
    EXPECT_EQ(DibBitsOffset(header, sizeof header), 40u + 1024);
    // A count that is given replaces the full table, so two colours take 8 bytes.
    LePutU32(header + 32, 2);
    EXPECT_EQ(DibBitsOffset(header, sizeof header), 40u + 8);
    LePutU16(header + 14, 16);
    LePutU32(header + 16, 3); // bit fields: three masks follow the header
    // The count goes back to zero so that only the masks, 3 x 4 = 12 bytes, lie between header and
    // pixels.
    LePutU32(header + 32, 0);
    EXPECT_EQ(DibBitsOffset(header, sizeof header), 40u + 12);
    // The older 12-byte header has table entries of three bytes, not four. One bit a pixel gives
    // two colours, hence 6 bytes.
    uint8_t core[12 + 6] = {};
    LePutU32(core, 12);
    LePutU16(core + 10, 1);
    EXPECT_EQ(DibBitsOffset(core, sizeof core), 12u + 6);

    // A top-down 1 x 3 picture of 24 bits: rows of 4 bytes.
    KrvGlobal dib = GlobalBlockAlloc(40 + 12);
    uint8_t* p = GlobalBlockData(dib);
    LePutU32(p, 40);
    LePutU32(p + 4, 1);
    // A negative height says that the first row stored is the top one.
    LePutU32(p + 8, uint32_t(-3));
    LePutU16(p + 12, 1);
    LePutU16(p + 14, 24);
    // Only the first byte of each row is marked, with 1, 2 and 3 from the top down. That is enough
    // to follow where a row goes.
    for (int r = 0; r < 3; ++r)
        p[40 + 4 * r] = uint8_t(r + 1);
    // The rows change places within the block and the height loses its sign: 1, 2, 3 becomes 3, 2,
    // 1, with the middle row staying where it was.
    EXPECT_EQ(DibMakeBottomUp(dib), 0);
    EXPECT_EQ(int32_t(LeGetU32(p + 8)), 3);
    EXPECT_EQ(p[40], 3);
    EXPECT_EQ(p[44], 2);
    EXPECT_EQ(p[48], 1);
    GlobalBlockFree(dib);
}

// Starts from a sound 4 x 4 bitmap and spoils it in one way at a time, so a refusal can be traced
// to that field.
TEST(PackedDib, DamagedHeadersGiveNoImage) {
    KrvGlobal dib = nullptr;
    ASSERT_EQ(PortBitmapToDib(&dib, 24, Pattern(4, 4), nullptr), 0);
    // The copy lets the block be freed at once. It holds 40 + 4 x 12 = 88 bytes.
    std::vector<uint8_t> good(GlobalBlockData(dib), GlobalBlockData(dib) + GlobalBlockSize(dib));
    GlobalBlockFree(dib);
    // Returns a changed copy and leaves the sound bytes alone. Fields are 32 bits wide unless the
    // last argument is false, as for the depth, where a 32-bit write would run on into the
    // compression field.
    auto with = [&](int at, uint32_t v, bool wide = true) {
        std::vector<uint8_t> b = good;
        if (wide)
            LePutU32(b.data() + at, v);
        else
            LePutU16(b.data() + at, v);
        return b;
    };
    const std::vector<uint8_t> rows[] = {
        with(4, 5000),            // wider than the bytes
        with(8, uint32_t(-5000)), // taller (top-down)
        with(0, 2000),            // header longer than the block
        with(14, 7, false),       // no such depth
        with(16, 1),              // run-length compressed
        with(32, 0x7FFFFFFF),     // colour count
        std::vector<uint8_t>(good.begin(), good.begin() + 20),
    };
    for (const auto& b : rows)
        EXPECT_TRUE(DibToImage(b.data(), b.size()).isNull());

    // Headers whose tables lie past the bytes: exact-size blocks, so a read beyond them is an
    // overflow under the address sanitizer.
    std::vector<uint8_t> core(13, 0); // 12-byte header claiming 8000 x 8000 at 8 bits
    // One byte is left after the header, while 8 bits a pixel calls for a table of 256 x 3 = 768.
    // Width and height are 16-bit fields in this header.
    LePutU32(core.data(), 12);
    LePutU16(core.data() + 4, 8000);
    LePutU16(core.data() + 6, 8000);
    LePutU16(core.data() + 8, 1);
    LePutU16(core.data() + 10, 8);
    // The picture is a single pixel, so its size is no ground for refusal. The block ends exactly
    // where the first mask would begin.
    std::vector<uint8_t> fields(44, 0); // bit fields behind a 44-byte header, no masks
    LePutU32(fields.data(), 44);
    LePutU32(fields.data() + 4, 1);
    LePutU32(fields.data() + 8, 1);
    LePutU16(fields.data() + 12, 1);
    LePutU16(fields.data() + 14, 32);
    LePutU32(fields.data() + 16, 3);
    std::vector<uint8_t> masksCut = good; // bit fields, the masks cut off
    LePutU16(masksCut.data() + 14, 32);
    LePutU32(masksCut.data() + 16, 3);
    // Bytes 40 to 43 remain, which is room for the first mask but not for the other two.
    masksCut.resize(44);
    for (const auto* b : {&core, &fields, &masksCut}) {
        EXPECT_TRUE(DibToImage(b->data(), b->size()).isNull());
        // The pointer has to be null too, rather than an address beyond the block.
        EXPECT_EQ(DibBitsPointer(b->data(), b->size()), nullptr);
    }
}

// Gives each test a sketch of four objects, two points with a segment and a circle made from them,
// and a rectangle of 200 x 120 to export. The tests change the global preferences freely, as these
// are put back afterwards.
class MetafileExportTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        // Taken before the first change, so that TearDown can undo what this method and the test
        // itself set.
        saved = PrefsGlobal();
        // Pixel and millimetre sizes expected below follow from this resolution; a test that needs
        // another sets it itself.
        PrefsGlobal().activeResolution = 96;
        ObjectRecord* a = Free(20, 20);
        ObjectRecord* b = Free(180, 100);
        Make(ProdSegment, {a, b});
        Make(ProdCircleByPoint, {a, b});
        // At the image scale of 4 that several tests use, this becomes 800 x 480.
        rect = {0, 0, 200, 120};
        // What a view showing the sketch would record: pictures are of the visible part.
        sketch->visibleRect = {0, 0, 640, 480};
    }
    void TearDown() override {
        PrefsGlobal() = saved;
        ObjectsTest::TearDown();
    }
    PrefsRecord saved;
    ShortRect rect;
    // The directory and the files written to it are removed when the fixture is destroyed.
    QTemporaryDir dir;
};

// Splits an enhanced metafile into its records. Each begins with a 32-bit type and a 32-bit size
// that counts these 8 bytes too, so the data returned is 8 bytes shorter than the size.
std::vector<std::pair<uint32_t, QByteArray>> EmfRecords(const QByteArray& emf) {
    std::vector<std::pair<uint32_t, QByteArray>> out;
    const auto* d = reinterpret_cast<const uint8_t*>(emf.constData());
    for (qsizetype at = 0; at + 8 <= emf.size();) {
        const uint32_t type = LeGetU32(d + at), size = LeGetU32(d + at + 4);
        // A size below 8 cannot be right, and a size of zero would keep the loop at the same place
        // for ever.
        if (size < 8) break;
        // QByteArray::mid stops at the end of the bytes, so a record cut off there comes back with
        // short data. Callers therefore check the length before they read fields.
        out.push_back({type, emf.mid(at + 8, size - 8)});
        at += size;
    }
    return out;
}

// Renders the sketch with nothing added to the selection, then with every object selected, and
// counts the object groups in both. The second metafile then goes to libemf2svg and to our own
// playback.
TEST_F(MetafileExportTest, EnhancedMetafileReadByLibemf2svg) {
    PrefsGlobal().clipboardScale = 4;
    MetafileFrame f{};
    const QByteArray emf = PortRenderMetafile(rect, MetafileKind::Enhanced, &f);
    ASSERT_FALSE(emf.isEmpty());
    EXPECT_EQ(f.scale, 4);
    EXPECT_EQ(f.width, 800);
    // The frame is four times the rectangle at screen resolution, in 0.01 mm.
    EXPECT_EQ(f.frame.right, 4 * 200 * 2540 / 96);
    EXPECT_TRUE(EmfIsValid(reinterpret_cast<const uint8_t*>(emf.constData()), size_t(emf.size())));
    int groups = 0, ends = 0;
    for (const auto& [type, data] : EmfRecords(emf)) {
        // The field at offset 8 is read below, so the data must have at least 12 bytes. There 2
        // counts as the start of a group and 3 as its end.
        if (type != 70 || data.size() < 12) continue;
        const auto* d = reinterpret_cast<const uint8_t*>(data.constData());
        EXPECT_EQ(LeGetU32(d + 4), 0x43494447u);
        if (LeGetU32(d + 8) == 2) ++groups;
        if (LeGetU32(d + 8) == 3) ++ends;
    }
    EXPECT_EQ(groups, 4) << "each object in a group";
    EXPECT_EQ(ends, 4);
    groups = ends = 0;
    // Clearing first makes the selection exactly the objects of the sketch, whatever was selected
    // before.
    SelClear();
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
        SelAdd(o);
    const QByteArray grouped = PortRenderMetafile(rect, MetafileKind::Enhanced, nullptr);
    // With the variable set, the metafile is also written to the path it names, for looking at by
    // hand. The checks do not depend on it.
    if (const char* dump = std::getenv("KRV_DUMP_EMF")) {
        QFile f(dump);
        f.open(QIODevice::WriteOnly);
        f.write(grouped);
    }
    for (const auto& [type, data] : EmfRecords(grouped)) {
        if (type != 70 || data.size() < 12) continue;
        const auto* d = reinterpret_cast<const uint8_t*>(data.constData());
        if (LeGetU32(d + 8) == 2) ++groups;
        if (LeGetU32(d + 8) == 3) ++ends;
    }
    EXPECT_EQ(groups, 4) << "the selection: the two points, the segment and the circle";
    EXPECT_EQ(ends, 4);
    int lines = 0;
    for (const auto& record : EmfRecords(grouped))
        lines += record.first == 87;
    // A lower bound, because the circle may also be written as a polyline.
    EXPECT_GE(lines, 1) << "the segment";

    // The braces zero the options that are not set here. The name space puts the "svg:" prefix on
    // the element names searched for below.
    generatorOptions options{};
    options.nameSpace = const_cast<char*>("svg");
    options.svgDelimiter = true;
    options.imgWidth = 800;
    options.imgHeight = 480;
    char* svg = nullptr;
    size_t length = 0;
    ASSERT_TRUE(emf2svg(const_cast<char*>(grouped.constData()), size_t(grouped.size()), &svg,
                        &length, &options));
    // QByteArray copies the text, so the buffer that the library allocated can be freed straight
    // after.
    const QByteArray text(svg, qsizetype(length));
    std::free(svg);
    EXPECT_TRUE(text.contains("<svg:ellipse") || text.contains("<svg:path"))
        << text.left(3000).constData();

    // Played back through the same library, the circle's outline shows.
    KrvGlobal block = GlobalBlockAlloc(size_t(grouped.size()));
    std::memcpy(GlobalBlockData(block), grouped.constData(), size_t(grouped.size()));
    const QImage played = PicturePlay({block, nullptr}, 800, 480);
    GlobalBlockFree(block);
    ASSERT_FALSE(played.isNull());
    // Looks at every second pixel in both directions, a quarter of the picture. A blank or failed
    // playback would leave the count near zero.
    int dark = 0;
    for (int y = 0; y < played.height(); y += 2)
        for (int x = 0; x < played.width(); x += 2)
            dark += qGray(played.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
}

// What the drawn records say about one object group: the width of the pen its polyline was
// drawn with and the width of the boxes of its ellipses.
struct GroupMarks {
    // Stays at -1 when the group has no polyline.
    int polylinePen = -1;
    std::vector<int> ellipseWidths;
};

// Replays the records in order, keeping track of the pens created and the one selected, and notes
// what is drawn while a group is open.
std::vector<GroupMarks> MarksByGroup(const QByteArray& emf) {
    std::vector<GroupMarks> groups;
    // Keyed by the handle in the record that creates the pen. A handle used again for a new pen
    // takes the new width.
    std::map<uint32_t, int> penWidth;
    // Kept from group to group, since a pen stays selected until another takes its place.
    int current = -1;
    bool open = false;
    for (const auto& [type, data] : EmfRecords(emf)) {
        const auto* d = reinterpret_cast<const uint8_t*>(data.constData());
        if (type == 70 && data.size() >= 12 && LeGetU32(d + 4) == 0x43494447u) {
            // Any other record with this identifier, such as a group's end, closes the group, so
            // later drawing is not counted for it.
            open = LeGetU32(d + 8) == 2;
            if (open) groups.emplace_back();
        } else if (type == 38 && data.size() >= 12) {
            penWidth[LeGetU32(d)] = int(LeGetU32(d + 8));
        } else if (type == 37 && data.size() >= 4 && penWidth.count(LeGetU32(d))) {
            // Handles that are not in the map belong to other objects, and selecting those leaves
            // the pen as it was.
            current = penWidth[LeGetU32(d)];
        } else if (open && (type == 87 || type == 4) && !groups.empty()) {
            groups.back().polylinePen = current;
        } else if (open && type == 42 && data.size() >= 16 && !groups.empty()) {
            // The box has its left edge at 0 and its right edge at 8. Both are signed, as a shape
            // may begin left of the picture.
            groups.back().ellipseWidths.push_back(
                int(int32_t(LeGetU32(d + 8)) - int32_t(LeGetU32(d))));
        }
    }
    return groups;
}

// Exported pictures are drawn as printed pages of the image scale: a segment's pen is
// scale / 3 + 1 wide and a point's disc has a radius of twice the scale, whatever the screen's.
TEST_F(MetafileExportTest, PenWidthsAndPointSizesFollowTheImageScale) {
    // Integer division gives pen widths of 1, 1, 2 and 3 for these scales, and the point boxes are
    // 5, 9, 17 and 33 wide.
    for (int scale : {1, 2, 4, 8}) {
        PrefsGlobal().clipboardScale = scale;
        MetafileFrame f{};
        const QByteArray emf = PortRenderMetafile(rect, MetafileKind::Enhanced, &f);
        ASSERT_EQ(f.scale, scale);
        const std::vector<GroupMarks> groups = MarksByGroup(emf);
        ASSERT_EQ(groups.size(), 4u) << scale;
        int segments = 0, points = 0;
        for (const GroupMarks& g : groups) {
            if (g.polylinePen >= 0) {
                ++segments;
                EXPECT_EQ(g.polylinePen, scale / 3 + 1) << scale;
            }
            // Ellipses under 100 wide are taken for points, whose widest box here is 33. The
            // sketch's circle is far larger even at scale 1.
            for (int w : g.ellipseWidths)
                if (w < 100) {
                    ++points;
                    EXPECT_EQ(w, 4 * scale + 1) << scale;
                }
        }
        // The segment; at large scales the circle goes out as a polyline with the same pen.
        EXPECT_GE(segments, 1) << scale;
        EXPECT_EQ(points, 2) << scale;
    }
    // Printing ends with the picture: the screen's metrics and mapping are back.
    EXPECT_EQ(PrintTransform.active, 0);
    EXPECT_EQ(PrintFactor, 1.0);
}

TEST_F(MetafileExportTest, PlaceableWindowsMetafileReadByWmf2svg) {
    PrefsGlobal().clipboardScale = 4;
    const QString path = dir.filePath("sketch.wmf");
    ASSERT_EQ(PortWritePlaceableWmf(&rect, path.toLocal8Bit().constData()), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray wmf = f.readAll();
    // The 22-byte placeable header and the 18-byte metafile header must both be there, with
    // records after them. This also keeps the reads below inside the file.
    ASSERT_GT(wmf.size(), 22 + 18);
    const auto* d = reinterpret_cast<const uint8_t*>(wmf.constData());
    EXPECT_EQ(LeGetU32(d), 0x9AC6CDD7u);
    // The right and bottom edges of the box, 200 x 4 and 120 x 4, followed by the units to the
    // inch.
    EXPECT_EQ(LeGetU16(d + 10), 800);
    EXPECT_EQ(LeGetU16(d + 12), 480);
    EXPECT_EQ(LeGetU16(d + 14), 96);
    // The checksum is the exclusive or of the ten 16-bit words before it, and is stored in the
    // eleventh at offset 20.
    uint16_t sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= LeGetU16(d + i);
    EXPECT_EQ(LeGetU16(d + 20), sum);
    // The metafile's own header counts its length in 16-bit words, without the 22 bytes of the
    // placeable header.
    EXPECT_EQ(LeGetU32(d + 22 + 6) * 2, uint32_t(wmf.size() - 22)) << "size in words";
    int code = 0;
    const QString svg = dir.filePath("sketch.svg");
    const QByteArray said = RunTool(Tool("wmf2svg", "libwmf-bin"), {"-o", svg, path}, &code);
    EXPECT_EQ(code, 0) << said.constData()
                       << (said.contains("font") ? "(libwmf reads its fonts from fonts-urw-base35)"
                                                 : "");
    QFile out(svg);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << said.constData();
    const QByteArray text = out.readAll();
    EXPECT_TRUE(text.contains("<svg")) << text.left(300).constData();
    // Which element stands for a shape is the reader's choice, so any of the three will do.
    EXPECT_TRUE(text.contains("ellipse") || text.contains("path") || text.contains("polyline"));
}

TEST_F(MetafileExportTest, ScaleFallsBackWhenExtentsWouldOverflow) {
    PrefsGlobal().clipboardScale = 8;
    MetafileFrame f{};
    // At scale 8 the width would be 5000 x 8 = 40000, above the signed 16-bit limit of 32767.
    // Scale 4 gives 20000.
    ASSERT_TRUE(PortMetafileFrame({0, 0, 5000, 100}, true, &f));
    EXPECT_EQ(f.scale, 4);
    EXPECT_LE(f.width, 32767);
    // This rectangle is 40000 wide before scaling, so no scale can make it fit.
    EXPECT_FALSE(PortMetafileFrame({-20000, 0, 20000, 100}, true, &f));
}

// Follows a metafile picture from its natural size through writing to a stream and reading back.
TEST_F(MetafileExportTest, MetafilePictureSizesAndChunks) {
    PrefsGlobal().activeResolution = 100;
    PrefsGlobal().clipboardScale = 1;
    // A picture of 50 x 40 mm made by our own writer.
    MetafileDevice device(MetafileKind::Enhanced, 197, 157, {0, 0, 5000, 4000});
    device.FillRect({0, 0, 197, 157}, 0x0000FF);
    const QByteArray emf = device.Finish();
    KrvGlobal block = GlobalBlockAlloc(size_t(emf.size()));
    std::memcpy(GlobalBlockData(block), emf.constData(), size_t(emf.size()));
    ObjectRecord* pic = PictureCreateAnchored(nullptr, 0);
    ASSERT_NE(pic, nullptr);
    pic->bounds = {10, 10, 10, 10};
    PortPicture p{block, nullptr};
    PortPictureNaturalSize(pic, &p);
    // The frame counts 0.01 mm: 50 mm at 100 to the inch is 196.85, and 40 mm is 157.48, rounded
    // to 197 and 157.
    EXPECT_EQ(PictureDataOf(pic)->naturalWidth, 197);
    EXPECT_EQ(PictureDataOf(pic)->naturalHeight, 157);

    StreamHandle h = 0;
    ASSERT_EQ(StreamOpenMemory(0, &h), 0);
    // Larger than the natural size, so the bitmap written beside the metafile has to be enlarged.
    PictureDataOf(pic)->width = 300;
    PictureDataOf(pic)->height = 240;
    ASSERT_EQ(PortWritePictureChunk(h, pic), 0);
    uint32_t size = 0;
    StreamSize(h, &size);
    std::vector<uint8_t> bytes(size);
    // Writing left the position at the end, so it goes back to the start before the bytes are
    // read.
    StreamSeek(h, 0, 0);
    StreamRead(h, bytes.data(), size);
    EXPECT_EQ(LeGetU32(bytes.data() + 4), 8000u);
    // A chunk is a 32-bit length, a 32-bit kind and then the data. The length leaves out these 8
    // bytes, so the next chunk begins at 8 + length.
    const uint32_t first = 8 + LeGetU32(bytes.data());
    ASSERT_LT(first, size);
    EXPECT_EQ(LeGetU32(bytes.data() + first + 4), 8002u);
    // 196 x 157 at 100 ppi doubles once toward the shown 300 x 240.
    const uint8_t* dibHeader = bytes.data() + first + 8 + 12;
    EXPECT_EQ(LeGetU32(dibHeader + 4), 392u);
    EXPECT_EQ(LeGetU32(dibHeader + 8), 314u);

    // Reading takes the metafile and passes over the bitmap.
    ObjectRecord* back = PictureCreateAnchored(nullptr, 0);
    PortPictureReadContext c{h, 0, back};
    // Each call takes one chunk: the metafile, then the bitmap. The third finds nothing left.
    EXPECT_EQ(PortReadPictureChunk(&c), 0);
    EXPECT_EQ(PortReadPictureChunk(&c), 0);
    EXPECT_EQ(PortReadPictureChunk(&c), StatusEndOfData);
    EXPECT_NE(PictureDataOf(back)->picture.metafile, nullptr);
    EXPECT_EQ(PictureDataOf(back)->picture.dib, nullptr);
    EXPECT_EQ(GlobalBlockSize(PictureDataOf(back)->picture.metafile), size_t(emf.size()));
    StreamClose(h, nullptr);
    StreamDisposeMemory(h);
}

TEST(PictureDither, HalfThePixelsAtTen) {
    uint8_t rows[8];
    // Fills the shared rows and counts the set bits of the 64. The rows keep the latest pattern,
    // so the check of single rows below must come before the next call.
    auto bits = [&](int dim) {
        DitherPattern(dim, rows);
        int n = 0;
        for (uint8_t r : rows)
            n += __builtin_popcount(r);
        return n;
    };
    EXPECT_EQ(bits(0), 0);
    // About half of the pixels, scattered over every row.
    EXPECT_NEAR(bits(10), 32, 4);
    for (uint8_t r : rows)
        EXPECT_NE(r, 0);
    EXPECT_EQ(bits(20), 64);
    EXPECT_LT(bits(5), bits(15));
}

} // namespace
// The two forms of one picture are the same size to the readers that open them: an enhanced
// metafile's bounds stay inside its picture, though a circle of the sketch reaches beyond it.
TEST_F(MetafileExportTest, EnhancedAndWindowsMetafilesOpenAtOneSize) {
    PrefsGlobal().clipboardScale = 4;
    const QString emf = dir.filePath("sketch.emf"), wmf = dir.filePath("sketch.wmf");
    ASSERT_EQ(PortWriteEmfFile(&rect, emf.toLocal8Bit().constData()), 0);
    ASSERT_EQ(PortWritePlaceableWmf(&rect, wmf.toLocal8Bit().constData()), 0);
    // Takes the width and height from the start of an SVG file. A file that cannot be opened, or
    // an attribute that is not found, gives negative sizes that fail the checks below.
    auto size = [](const QString& svgPath) {
        QFile f(svgPath);
        if (!f.open(QIODevice::ReadOnly)) return QSizeF();
        const QByteArray text = f.read(2000);
        auto attribute = [&](const char* name) {
            // The space before the name keeps "stroke-width" from being taken for "width".
            const QByteArray key = QByteArray(" ") + name + "=\"";
            const qsizetype at = text.indexOf(key);
            if (at < 0) return -1.0;
            const qsizetype from = at + key.size();
            return text.mid(from, text.indexOf('"', from) - from).toDouble();
        };
        return QSizeF(attribute("width"), attribute("height"));
    };
    int code = 0;
    const QString fromEmf = dir.filePath("emf.svg"), fromWmf = dir.filePath("wmf.svg");
    const QByteArray saidEmf =
        RunTool(Tool("emf2svg-conv", "libemf2svg"), {"-i", emf, "-o", fromEmf}, &code);
    ASSERT_EQ(code, 0) << saidEmf.constData();
    const QByteArray saidWmf = RunTool(Tool("wmf2svg", "libwmf-bin"), {"-o", fromWmf, wmf}, &code);
    ASSERT_EQ(code, 0) << saidWmf.constData();
    const QSizeF a = size(fromEmf), b = size(fromWmf);
    // Within the reader's rounding of the bounds to what was drawn.
    EXPECT_NEAR(a.width(), 800, 4) << a.width() << " x " << a.height();
    EXPECT_NEAR(a.height(), 480, 4) << a.width() << " x " << a.height();
    // The other reader gives points where this one gives pixels: the shape agrees.
    ASSERT_GT(b.width(), 0);
    // Both should be near 480 / 800 = 0.6, whatever unit each reader uses.
    EXPECT_NEAR(a.height() / a.width(), b.height() / b.width(), 0.01);
}
