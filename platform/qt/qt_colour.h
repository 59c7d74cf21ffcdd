#pragma once
// Where engine colours (0x00BBGGRR) meet Qt.
#include "platform/qt/draw_device.h"

#include <QColor>

inline QColor DrawToQColor(DrawColour c) { return QColor(DrawRed(c), DrawGreen(c), DrawBlue(c)); }
inline DrawColour QColorToDraw(const QColor& c) { return DrawRgb(c.red(), c.green(), c.blue()); }
