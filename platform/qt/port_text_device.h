#pragma once
// Text-port devices on Qt: how the platform side makes the PortDevice records that the engine
// draws formatted text on.
#include "engine/core/port.h"

#include <QFont>
#include <QList>
#include <QString>

class QGlyphRun;
class QPaintDevice;
class QPainter;

// A device drawing through the painter (which must outlive it), or, with none, one that only
// measures. Free with PortDeviceFree.
PortDevice* PortDeviceNew(QPainter* painter);
void PortDeviceFree(PortDevice* device);
// Calls hook(context) once, before the device next uses its painter (none: no call).
void PortDeviceSetPaintHook(PortDevice* device, void (*hook)(void*), void* context);
// Narrows the device's clipping to [left, right) x [top, bottom); a restore widens it again.
void PortDeviceClipTo(PortDevice* device, int left, int top, int right, int bottom);

// The Qt font behind a port font, and the text it draws for engine characters (the symbol
// font's characters mapped to Unicode).
const QFont& PortFontQFont(const PortFont* font);
// The font's ascent, descent and leading in whole pixels (measured once per font).
void PortFontRoundedMetrics(const PortFont* font, int* ascent, int* descent, int* leading);
QString PortFontText(const PortFont* font, const char* text, int count);
// The glyphs of a text in the font for the device, placed from the start of the baseline, as
// drawing the string in the direction lays them out; shaped at the second drawing and kept with
// the font. Null the first time, and for texts a single line cannot show as drawn (control
// characters).
const QList<QGlyphRun>* PortFontShapedText(const PortFont* font, const char* text, int count,
                                           QPaintDevice* device, Qt::LayoutDirection direction);
// The description a port font was made from.
const PortFontSpec& PortFontDescription(const PortFont* font);

// The Unicode character of a symbol-font character (codes the set leaves out give 0).
char16_t PortSymbolToUnicode(unsigned char code);

// The measuring hook in force (PortSetTextMeasurer), or null.
const PortTextMeasurer* PortTextMeasurerInstalled();
