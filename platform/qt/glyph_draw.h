#pragma once
// Glyphs drawn on a painter as QPainter::drawGlyphRun draws them, without what that call costs
// each run on any thread: Qt builds a default font for every run, and a default font takes the
// application's font lock, which every tile's thread then queues on.

#include <QGlyphRun>
#include <QPointF>
#include <QRawFont>

class QPainter;

// Draws count glyphs of the raw font at positions from origin (the start of the baseline).
void DrawGlyphs(QPainter* p, const QPointF& origin, const QRawFont& font, const quint32* glyphs,
                const QPointF* positions, int count);
// A whole run, the same way (runs with lines over, under or through take Qt's own call).
void DrawGlyphRun(QPainter* p, const QPointF& origin, const QGlyphRun& run);
