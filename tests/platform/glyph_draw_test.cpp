// Glyphs drawn past Qt's per-run font are Qt's own pixels: runs laid out by Qt, drawn through
// both calls onto images of pixel ratio 1 and 2, moved by fractions of a pixel or scaled,
// smoothed or not.
#include "platform/qt/glyph_draw.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// Lays the text out as one line. A string can come back as several runs, for instance when some
// characters need a fallback font or the direction changes, so callers loop over the list.
QList<QGlyphRun> Runs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    EXPECT_TRUE(line.isValid());
    return layout.glyphRuns();
}

struct Case {
    const char* text;
    double ratio;
    QTransform transform;
    bool smooth;
};

QImage Drawn(const Case& c, const QList<QGlyphRun>& runs, bool ours) {
    QImage image(int(160 * c.ratio), int(60 * c.ratio), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that drawing stays in logical units: at ratio 2 the image
    // has 320 by 120 pixels but still spans 160 by 60 units.
    image.setDevicePixelRatio(c.ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing, c.smooth);
    p.setTransform(c.transform);
    p.setPen(QColor(20, 60, 200));
    // Neither coordinate is whole, so glyphs start between pixels even without a transform. With
    // the third case's shift at ratio 2, x becomes (4.25 - 2.5) * 2 = 3.5 device pixels.
    const QPointF origin(4.25, 3.6);
    for (const QGlyphRun& run : runs) {
        if (ours)
            DrawGlyphRun(&p, origin, run);
        else
            p.drawGlyphRun(origin, run);
    }
    return image;
}

TEST(GlyphDraw, GlyphsAreQtsOwnPixels) {
    const Case cases[] = {
        {"A1 = 3.25 cm", 1, QTransform(), true},
        {"m\u2220ABC = 47.5\u00B0", 1, QTransform::fromTranslate(0.4, 7.7), true},
        {"\u00C9t\u00E9 \u03B1\u03B2\u03B3", 2, QTransform::fromTranslate(-2.5, 11.3), true},
        {"xyz WAV", 2, QTransform::fromScale(1.5, 1.25), true},
        {"plain 012", 1, QTransform::fromTranslate(3.5, 9), false},
        {"\u05D0\u05D1\u05D2 abc", 1, QTransform::fromTranslate(1, 20), true},
    };
    QFont font("DejaVu Sans");
    font.setPixelSize(15);
    for (const Case& c : cases) {
        const QList<QGlyphRun> runs = Runs(QString::fromUtf8(c.text), font);
        ASSERT_FALSE(runs.isEmpty()) << c.text;
        const QImage qt = Drawn(c, runs, false);
        // An empty run list leaves a plain white image. Without this check, two blank images would
        // pass the comparison below.
        EXPECT_NE(qt, Drawn(c, {}, false)) << c.text << ": nothing drawn";
        EXPECT_EQ(Drawn(c, runs, true), qt) << c.text << " at ratio " << c.ratio;
    }
}

} // namespace
