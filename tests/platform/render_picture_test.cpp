// Pictures on the page: ANDed onto the sketch (white parts let it show), dimmed through a fixed
// dither, an empty picture's placeholder, and the frame of a selected picture.
#include "engine/core/kind_table.h"
#include "engine/core/selection.h"
#include "engine/core/sinks.h"
#include "engine/objects/picture.h"
#include "platform/qt/dib.h"
#include "platform/qt/metafile/metafile_device.h"
#include "platform/qt/render/render_picture.h"
#include "tests/platform/render_fixture.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using rendertest::RenderTest;

class PictureRenderTest : public RenderTest {
protected:
    // A free picture at 20,20 of a 40 x 20 image: white left half, blue right half.
    ObjectRecord* Picture(bool withImage = true) {
        ObjectRecord* pic = PictureCreateAnchored(nullptr, 0);
        EXPECT_NE(pic, nullptr);
        pic->bounds = {20, 20, 20, 20};
        PortPicture p{};
        if (withImage) {
            QImage image(40, 20, QImage::Format_RGB32);
            image.fill(Qt::white);
            for (int y = 0; y < 20; ++y)
                for (int x = 20; x < 40; ++x)
                    image.setPixel(x, y, qRgb(0, 0, 255));
            EXPECT_EQ(PortBitmapToDib(&p.dib, 24, image, nullptr), 0);
            PortPictureNaturalSize(pic, &p);
        } else {
            pic->bounds = {20, 20, 60, 40};
        }
        ObjRecompute(pic);
        return pic;
    }
    // A red background object under the picture: a filled rectangle drawn straight into the
    // buffer before the objects, as the sketch's colour would be.
    void RedUnder() { canvas.back->FillRect({0, 0, 200, 150}, 0x0000FF); }
};

TEST_F(PictureRenderTest, WhitePartsLetTheSketchShowThrough) {
    Picture();
    Paint();
    EXPECT_EQ(At(30, 30), rendertest::kWhite);
    EXPECT_EQ(At(50, 30), 0xFF0000u);
    // Over red, the white half shows red and the blue half ANDs to black.
    RedUnder();
    ShortRect r{0, 0, 200, 150};
    SketchPaint(&canvas, &r, 0, 1.0);
    EXPECT_EQ(At(30, 30), 0x0000FFu);
    EXPECT_EQ(At(50, 30), 0u);
}

TEST_F(PictureRenderTest, AFaintPictureLetsAboutHalfThrough) {
    ObjectRecord* pic = Picture();
    pic->highlight |= 4;
    Paint();
    int blue = 0;
    for (int y = 20; y < 40; ++y)
        for (int x = 40; x < 60; ++x)
            blue += At(x, y) == 0xFF0000u;
    EXPECT_GT(blue, 150);
    EXPECT_LT(blue, 250);
}

TEST_F(PictureRenderTest, AnEmptyPictureShowsABoxWithAnX) {
    Picture(false);
    Paint();
    const DrawColour h = canvas.highlight;
    EXPECT_EQ(At(20, 30), h) << "the frame";
    EXPECT_EQ(At(40, 30), h) << "the diagonals cross in the middle";
    EXPECT_EQ(At(30, 22), rendertest::kWhite);
}

TEST_F(PictureRenderTest, ASelectedPictureIsFramedWithItsHandlesCutOut) {
    ObjectRecord* pic = Picture();
    SelAdd(pic);
    Paint();
    const DrawColour selection = sketch->colors[6] & 0xFFFFFF;
    EXPECT_EQ(At(40, 21), selection) << "the frame, 5 pixels inside the bounds";
    EXPECT_EQ(At(40, 24), selection);
    EXPECT_EQ(At(22, 22), rendertest::kWhite) << "the top-left handle";
    EXPECT_EQ(At(57, 37), rendertest::kWhite) << "the bottom-right handle";
}

// After a resize by the bottom-right handle the picture fills its whole frame: no column or row
// of the frame is left white, for a bitmap as for an enhanced metafile, drawn plain or smooth.
TEST_F(PictureRenderTest, AResizedPictureFillsItsFrameToTheLastColumn) {
    for (bool metafile : {false, true}) {
        for (bool aa : {false, true}) {
            SelClear();
            ObjectRecord* pic = PictureCreateAnchored(nullptr, 0);
            ASSERT_NE(pic, nullptr);
            // Each case in its own place: the bitmaps above, each anti-aliased case on the right.
            const int16_t left = aa ? 110 : 20, top = metafile ? 80 : 20;
            pic->bounds = {left, top, left, top};
            PortPicture p{};
            if (metafile) {
                MetafileDevice device(MetafileKind::Enhanced, 40, 20, {0, 0, 1058, 529});
                device.FillRect({0, 0, 40, 20}, 0xFF0000);
                const QByteArray bytes = device.Finish();
                p.metafile = GlobalBlockAlloc(size_t(bytes.size()));
                std::memcpy(GlobalBlockData(p.metafile), bytes.constData(), size_t(bytes.size()));
            } else {
                QImage image(40, 20, QImage::Format_RGB32);
                image.fill(qRgb(0, 0, 255));
                ASSERT_EQ(PortBitmapToDib(&p.dib, 24, image, nullptr), 0);
            }
            PortPictureNaturalSize(pic, &p);
            ObjRecompute(pic);
            SelAdd(pic); // the handles belong to a selected picture
            ShortRect handle;
            ASSERT_TRUE(PictureBottomRightHandle(pic, &handle));
            const ShortPoint grab{int16_t((handle.left + handle.right) / 2),
                                  int16_t((handle.top + handle.bottom) / 2)};
            ASSERT_TRUE(PictureResizeBegin(pic, grab));
            PictureResizeMove({int16_t(grab.x + 37), int16_t(grab.y + 13)}, false);
            PictureResizeEnd();
            SelClear();
            const ShortRect b = pic->bounds;
            ASSERT_GT(b.right - b.left, 40) << metafile;
            canvas.back->FillRect({0, 0, 200, 150}, rendertest::kWhite);
            Paint(aa);
            int white = 0;
            for (int y = b.top; y < b.bottom; ++y)
                white += At(b.right - 1, y) == rendertest::kWhite;
            for (int x = b.left; x < b.right; ++x)
                white += At(x, b.bottom - 1) == rendertest::kWhite;
            EXPECT_EQ(white, 0) << (metafile ? "metafile" : "bitmap");
            EXPECT_EQ(At(b.right, (b.top + b.bottom) / 2), rendertest::kWhite) << "nothing outside";
        }
    }
}

} // namespace
