#pragma once
// Text-port devices on Qt: how the platform side makes the PortDevice records that the engine
// draws formatted text on.
#include "engine/core/port.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <cstddef>
#include <memory>

class QGlyphRun;
class QPaintDevice;
class QPainter;

// A device drawing through the painter (which must outlive it), or, with none, one that only
// measures. Free with PortDeviceFree.
PortDevice* PortDeviceNew(QPainter* painter);
void PortDeviceFree(PortDevice* device);
// Calls hook(context) once, before the device next uses its painter (none: no call).
void PortDeviceSetPaintHook(PortDevice* device, void (*hook)(void*), void* context);
// Whether the device's clipping is narrowed (PortDeviceClipTo) in the state in force.
bool PortDeviceClipped(const PortDevice* device);
// Narrows the device's clipping to [left, right) x [top, bottom); a restore widens it again.
void PortDeviceClipTo(PortDevice* device, int left, int top, int right, int bottom);

// The Qt font behind a port font, and the text it draws for engine characters (the symbol
// font's characters mapped to Unicode).
const QFont& PortFontQFont(const PortFont* font);
// The font's ascent, descent and leading in whole pixels (measured once per font).
void PortFontRoundedMetrics(const PortFont* font, int* ascent, int* descent, int* leading);
QString PortFontText(const PortFont* font, const char* text, int count);
// A text's glyphs in a font, shaped by the first thread that draws it and drawn by any thread
// with its own copy of the font.
struct PortShapedText;
// The shaped text kept with the font for the text (GUI thread): one for each text the last few
// passes drew, so that labels drawn at every frame are shaped once. It lives as long as the
// font's shared Qt font and at least until three passes after the last that asked for it.
// Null for texts a single line cannot show as drawn (control characters); otherwise advance,
// when given, takes the text's advance as PortFontTextAdvance gives it.
PortShapedText* PortFontShapedSlot(const PortFont* font, const char* text, int count,
                                   int* advance = nullptr);
// How many texts the font keeps glyphs for.
size_t PortFontTextsKept(const PortFont* font);
// The text's advance in the font in whole pixels (GUI thread), kept with its glyphs.
int PortFontTextAdvance(const PortFont* font, const char* text, int count);
// A draw pass begins: texts kept for the earlier ones may go.
void PortTextNewPass();
// The description a port font was made from.
const PortFontSpec& PortFontDescription(const PortFont* font);

// The Unicode character of a symbol-font character (codes the set leaves out give 0).
char16_t PortSymbolToUnicode(unsigned char code);

// The measuring hook in force (PortSetTextMeasurer), or null.
const PortTextMeasurer* PortTextMeasurerInstalled();

// ---- recorded painting, for drawing on other threads ----
// One painting call of a recording device with all it draws with (font, pen, brush, text colour,
// the clip it narrowed to): drawing it later on any thread needs nothing the recording thread
// keeps, and gives the pixels the call would have given there.
struct PortDeviceCall;
struct PortDeviceCallDelete {
    void operator()(PortDeviceCall* call) const;
};
using PortDeviceCallPtr = std::unique_ptr<PortDeviceCall, PortDeviceCallDelete>;
class PortDeviceSink {
public:
    // reach: the logical rectangle the call may paint, as the painter it would have used maps
    // it (its window origin applied by the target; empty when the call paints nothing).
    // font: the font a text call draws with (null for others), to be held as long as the call
    // (the call holds it by pointer).
    virtual void Record(PortDeviceCallPtr call, const QRect& reach,
                        const std::shared_ptr<const PortFont>* font) = 0;

protected:
    ~PortDeviceSink() = default;
};
// A device that measures as others do and hands each painting call to the sink. Free with
// PortDeviceFree.
PortDevice* PortDeviceNewRecorder(PortDeviceSink* sink);
// Takes over another device's font, pen, brush, text colour and position (not its saved states).
void PortDeviceCopyState(PortDevice* to, const PortDevice* from);
// Draws a recorded call through the device's painter, which the caller has set up as the
// recording's target was (window origin, clip); the device's own state is left as it was.
// Runs on any thread whose painter it is: fonts are resolved for that thread.
void PortDeviceReplay(PortDevice* device, const PortDeviceCall& call);
// Asks for the call's record ahead of its drawing (another thread wrote it).
void PortDeviceCallAhead(const PortDeviceCall& call);

// The Qt font for drawing on this thread (a font's engines belong to the thread).
const QFont& PortFontQFontHere(const PortFont* font);
// Draws the text in the font on this thread's painter from the start of the baseline, as
// drawing the string in the painter's direction lays it out: from the shaped text (shaped here
// when no thread has yet; none: shaped and kept by this thread). False, and nothing drawn, for
// texts a single line cannot show as drawn.
bool PortFontDrawShapedHere(QPainter* painter, const QPointF& baseline, const PortFont* font,
                            PortShapedText* shaped, const char* text, int count);
// The widest character's advance in the font, in whole pixels.
int PortFontWidest(const PortFont* font);
// A copy of the font that lives as long as it is held: the one of the recent copies (the latest
// first) that is the same font, or a new one in place of the oldest, moved to the front.
const std::shared_ptr<const PortFont>&
PortFontKeep(const PortFont* font, std::shared_ptr<const PortFont>* recent, size_t count);
