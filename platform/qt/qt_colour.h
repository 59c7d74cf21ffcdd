#pragma once
// Where engine colours (0x00BBGGRR) meet Qt.
#include "engine/core/port.h"
#include "platform/qt/draw_device.h"

#include <QColor>
#include <QPainter>

inline QColor DrawToQColor(DrawColour c) { return QColor(DrawRed(c), DrawGreen(c), DrawBlue(c)); }
inline DrawColour QColorToDraw(const QColor& c) { return DrawRgb(c.red(), c.green(), c.blue()); }

// The painter's text colour from a text style's colour fields; black when the style has none.
inline void TextStyleSetTextColor(QPainter& painter, const int16_t* style) {
    uint32_t c = kPortNoColor;
    PortRecordToColor(style, &c);
    painter.setPen(c == kPortNoColor ? QColor(Qt::black) : DrawToQColor(DrawColour(c)));
}
