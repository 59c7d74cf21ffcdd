/*
 * Draws glyphs by filling one static text item per thread and handing it straight to the painter's
 * extended paint engine. DrawGlyphRun unpacks a run and passes it to DrawGlyphs. Both fall back to
 * QPainter::drawGlyphRun for what the direct path cannot carry.
 */
#include "platform/qt/glyph_draw.h"

#include <QPainter>
#include <QVarLengthArray>

// Qt's own text item and the painter's complete matrix: the only way past the default font.
#include <private/qfixed_p.h>
#include <private/qpaintengineex_p.h>
#include <private/qpainter_p.h>
#include <private/qrawfont_p.h>
#include <private/qstatictext_p.h>

void DrawGlyphs(QPainter* p, const QPointF& origin, const QRawFont& font, const quint32* glyphs,
                const QPointF* positions, int count) {
    QPaintEngine* engine = p->paintEngine();
    if (count <= 0 || !engine || !font.isValid()) return;
    QPainterPrivate* d = QPainterPrivate::get(p);
    const QTransform& matrix = d->state->matrix;
    QFontEngine* fontEngine = QRawFontPrivate::get(font)->fontEngine;
    // drawStaticTextItem belongs to QPaintEngineEx, so the cast below holds only after this test.
    // A perspective matrix or a font without an engine also takes Qt's own call.
    if (!engine->isExtended() || !matrix.isAffine() || !fontEngine) {
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes(QList<quint32>(glyphs, glyphs + count));
        run.setPositions(QList<QPointF>(positions, positions + count));
        p->drawGlyphRun(origin, run);
        return;
    }
    auto* extended = static_cast<QPaintEngineEx*>(engine);
    // Some engines want device coordinates and others apply the matrix themselves; mapping in the
    // wrong case would transform the glyphs twice or not at all.
    const bool pretransformed = extended->requiresPretransformedGlyphPositions(fontEngine, matrix);
    thread_local QVarLengthArray<QFixedPoint, 128> fixed;
    fixed.resize(count);
    for (int i = 0; i < count; ++i) {
        QPointF at = origin + positions[i];
        if (pretransformed) at = matrix.map(at);
        fixed[i] = QFixedPoint::fromPointF(at);
    }
    // One item a thread, its default font made once.
    thread_local QStaticTextItem item;
    item.color = d->state->pen.color();
    item.setFontEngine(fontEngine);
    item.numGlyphs = count;
    // The item borrows the glyphs and positions for this one call, so nothing is copied.
    item.glyphs = const_cast<glyph_t*>(glyphs);
    item.glyphPositions = fixed.data();
    item.usesRawFont = true;
    extended->drawStaticTextItem(&item);
    // The item must not keep the engine past its font.
    item.setFontEngine(nullptr);
}

void DrawGlyphRun(QPainter* p, const QPointF& origin, const QGlyphRun& run) {
    if (run.overline() || run.underline() || run.strikeOut()) {
        p->drawGlyphRun(origin, run);
        return;
    }
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    // The shorter list sets the count, so neither array is read past its end.
    DrawGlyphs(p, origin, run.rawFont(), glyphs.constData(), positions.constData(),
               int(std::min(glyphs.size(), positions.size())));
}
