// Devices of the text port on QPainter: a drawing state that is saved and restored by number,
// fonts and pens selected by handle, text metrics and extents, and the few figures that
// formatted text draws, with the classic integer pixel conventions.
#include "platform/qt/port_text_device.h"

#include "platform/qt/port_editing.h"
#include "platform/qt/qt_colour.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/shell_interface.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Painting functions check their arguments and then take one of two main paths. With a sink, the
// call and the drawing state in force are packed into a PortDeviceCall and sent on with the
// rectangle it may touch; with a painter, the pending hook runs through Painter() and the matching
// Paint function draws at once. PortDeviceReplay later puts a recorded call's state into a device
// for a moment and runs it through those same Paint functions, so both paths share their pixel
// rules. Font, pen, brush, text colour and clip live in State, which save and restore stack
// together with the painter's own state. Measuring needs only the selected font, so it works
// without a painter.
struct PortPen {
    uint32_t color;
    int width;
};

// A device with a painter draws, one with a sink records, and one with neither measures and keeps
// state. The painter and the sink are borrowed; only the stock font and the device itself are
// released by PortDeviceFree.
struct PortDevice {
    struct State {
        // Null means the device's stock font, and a null pen the stock pen. Neither pointer is
        // owned, so a font or pen has to stay alive while it is selected here or named by a saved
        // state.
        PortFont* font;
        PortPen* pen;
        uint32_t brush;
        uint32_t textColor;
        bool clipped; // narrowed to clip (logical) by PortDeviceClipTo
        QRect clip;
    };
    QPainter* painter = nullptr;
    State state{};
    // The number PortDeviceSave hands out is the size after its push, so state n sits at index n -
    // 1.
    std::vector<State> saved;
    // Kept outside State, so a restore leaves the current point where the last move or line put
    // it.
    QPoint position;
    PortFont* stockFont = nullptr;
    // Its address is handed out as the handle of the default pen, so that handle is good only as
    // long as the device is.
    PortPen stockPen{0, 1};
    void (*beforePaint)(void*) = nullptr; // told once before the painter is next used
    void* beforePaintContext = nullptr;
    PortDeviceSink* sink = nullptr; // a recording device's
    // The fonts the last recorded texts kept, the latest first: labels, values and captions
    // take turns.
    std::shared_ptr<const PortFont> lastFonts[4];
};

enum CallKind {
    CallText,
    CallLine,
    CallPolyline,
    CallRectangle,
    CallEllipse,
    CallArc,
    CallFill,
    CallInvert,
    CallXorLine
};

struct PortDeviceCall {
    int kind = 0;
    // Only the entries a kind needs are written. A reused call keeps older numbers in the rest, so
    // replay may read just the ones recorded for its kind.
    int v[8] = {};
    std::string text;
    std::vector<int> xy;
    // Held by the sink, and by the font for the pass: counting each call's holds on them
    // would make the recording and drawing threads share the counts' cache lines.
    const PortFont* font = nullptr;
    PortShapedText* shaped = nullptr; // the text's glyphs, kept with the font
    PortPen pen{0, 1};
    uint32_t brush = 0, textColor = 0;
    bool clipped = false;
    QRect clip;
    QPoint position;
};

namespace {
// Calls let go are kept for the next ones a thread records: a pass of many objects records
// and lets go of tens of thousands a frame.
struct SpareCalls {
    // These pointers use the default deleter, so destroying the list at thread end really frees
    // the calls; PortDeviceCallDelete would push them back onto the list.
    std::vector<std::unique_ptr<PortDeviceCall>> calls;
};
constexpr size_t kSpareCallsMost = 16384;
SpareCalls& ThisThreadSpares() {
    // One list a thread, so taking and returning calls needs no lock. A call joins the spares of
    // the thread that lets it go, which need not be the one that recorded it.
    thread_local SpareCalls spares;
    return spares;
}
} // namespace

// Runs whenever a PortDeviceCallPtr lets go of its call: the call is emptied and kept for NewCall,
// or deleted once this thread's list is full.
void PortDeviceCallDelete::operator()(PortDeviceCall* call) const {
    SpareCalls& spares = ThisThreadSpares();
    if (spares.calls.size() >= kSpareCallsMost) {
        delete call;
        return;
    }
    // The font and glyphs may go before the call is used again, so no pointer to them stays
    // behind. The other plain fields are overwritten by NewCall.
    call->font = nullptr;
    call->shaped = nullptr;
    call->text.clear();
    call->xy.clear();
    spares.calls.emplace_back(call);
}

namespace {

// Every use of the painter goes through here first.
QPainter* Painter(PortDevice* d) {
    if (d->beforePaint) {
        auto hook = d->beforePaint;
        // Cleared before the call, so a hook that itself draws on this device does not start
        // itself again.
        d->beforePaint = nullptr;
        hook(d->beforePaintContext);
    }
    return d->painter;
}

PortFont* MakeStockFont() {
    QFont app = QApplication::font();
    PortFontSpec spec{};
    // Qt can report no usable pixel size for a font; 12 then stands in, so the height is never
    // zero.
    int pixels = QFontInfo(app).pixelSize();
    spec.height = -(pixels > 0 ? pixels : 12);
    spec.widthPercent = 100;
    spec.weight = app.bold() ? 700 : 400;
    std::string face = KrvFromQString(app.family());
    // A long family name is cut to leave room for the final zero, which the zeroed spec already
    // holds.
    size_t n = face.size() < sizeof spec.face - 1 ? face.size() : sizeof spec.face - 1;
    std::memcpy(spec.face, face.data(), n);
    return PortFontCreate(&spec);
}

// The result can still be null when the stock font could not be made, which is why the public
// functions test it before measuring or drawing.
PortFont* Font(PortDevice* d) { return d->state.font ? d->state.font : d->stockFont; }

const PortPen& Pen(PortDevice* d) { return d->state.pen ? *d->state.pen : d->stockPen; }

// Uses the painter directly, as do the Paint functions: whoever calls them must have gone through
// Painter() first, so that the hook has run and the painter is known to exist.
void ApplyPen(PortDevice* d) {
    const PortPen& p = Pen(d);
    QPen pen(DrawToQColor(p.color));
    if (p.width <= 1) {
        pen.setWidth(1);
        pen.setCapStyle(Qt::FlatCap); // a thin line leaves out its last pixel
    } else {
        pen.setWidth(p.width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    d->painter->setPen(pen);
}

void ApplyBrush(PortDevice* d) {
    if (d->state.brush == kPortNoColor)
        d->painter->setBrush(Qt::NoBrush);
    else
        d->painter->setBrush(DrawToQColor(d->state.brush));
}

// Adds up single advances, so no kerning between neighbours is counted. Characters go in as
// unsigned, or codes above 127 would turn negative where char is signed.
int MeasuredAdvance(const PortTextMeasurer* m, const PortFont* font, const char* text, int n) {
    int w = 0;
    for (int i = 0; i < n; ++i)
        w += m->advance(&PortFontDescription(font), static_cast<unsigned char>(text[i]));
    return w;
}

// Whether glyphs shaped once give the very pixels drawing the string gives: on the raster
// engine, moved but not scaled, and without lines through or under the text (which drawing
// measures from the string).
bool DrawsShapedRuns(QPainter* p, const QFont& font) {
    return p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Raster &&
           p->transform().type() <= QTransform::TxTranslate && !font.underline() &&
           !font.strikeOut() && !font.overline();
}

// Gives the rectangle through the centres of the outermost pixels. For left 10 and right 20 it
// starts at 10.5 and is 9 wide, ending at 19.5, the centre of pixel 19, the last one inside.
QRectF PixelCentres(int left, int top, int right, int bottom) {
    return QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
}

} // namespace

PortDevice* PortDeviceNew(QPainter* painter) {
    auto* d = new (std::nothrow) PortDevice;
    if (!d) return nullptr;
    d->painter = painter;
    d->stockFont = MakeStockFont();
    // The state starts zeroed, and a zero brush would be a colour, so having no brush must be set
    // explicitly.
    d->state.brush = kPortNoColor;
    if (painter) {
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setRenderHint(QPainter::TextAntialiasing, true);
    }
    return d;
}

// The hook is armed for one use; setting it again arms it again, and a null hook cancels one still
// pending.
void PortDeviceSetPaintHook(PortDevice* device, void (*hook)(void*), void* context) {
    if (!device) return;
    device->beforePaint = hook;
    device->beforePaintContext = context;
}

void PortDeviceFree(PortDevice* device) {
    if (!device) return;
    PortFontDelete(device->stockFont);
    delete device;
}

void PortDeviceClipTo(PortDevice* device, int left, int top, int right, int bottom) {
    if (!device) return;
    // A rectangle turned inside out becomes an empty one, which clips everything away instead of
    // being ignored.
    const QRect r(left, top, right > left ? right - left : 0, bottom > top ? bottom - top : 0);
    // Clips only ever narrow within a state: [0, 100) followed by [50, 200) leaves [50, 100).
    // Going back to a wider one takes a restore.
    device->state.clip = device->state.clipped ? device->state.clip.intersected(r) : r;
    device->state.clipped = true;
    // A recorder stops here, because each call it records carries the clip along.
    if (device->sink || !Painter(device)) return;
    // The painter may have been clipped by its owner before the device saw it, so an existing clip
    // is intersected and not replaced.
    device->painter->setClipRect(r, device->painter->hasClipping() ? Qt::IntersectClip
                                                                   : Qt::ReplaceClip);
}

bool PortDeviceClipped(const PortDevice* device) { return device && device->state.clipped; }

// Made on first use and shared by all callers, so a font or pen selected on it stays selected for
// the next one. That is also why the release below does nothing.
PortDevice* PortDesktopDeviceGet() {
    static PortDevice* desktop = PortDeviceNew(nullptr);
    return desktop;
}

void PortDesktopDeviceRelease(PortDevice*) {}

int PortDeviceSave(PortDevice* device) {
    if (!device) return 0;
    device->saved.push_back(device->state);
    // The painter's state is saved in step with the device's, so the clip that PortDeviceClipTo
    // sets on both is undone on both. The hook runs before this save.
    if (Painter(device)) device->painter->save();
    return int(device->saved.size());
}

// A positive number returns to the state that save recorded and drops it with all later ones; any
// negative number undoes just the latest save. With three saved, state 2 gives keep 1, so two
// entries are popped and the second save's state is in force. Zero and numbers beyond the stack
// change nothing.
void PortDeviceRestore(PortDevice* device, int state) {
    if (!device || device->saved.empty()) return;
    size_t keep = state < 0 ? device->saved.size() - 1 : size_t(state - 1);
    if (state == 0 || keep >= device->saved.size()) return;
    Painter(device);
    while (device->saved.size() > keep) {
        device->state = device->saved.back();
        device->saved.pop_back();
        if (device->painter) device->painter->restore();
    }
}

// Returns the font that was in force, which can be the stock font itself, so a caller can select
// it back later. Null selects the stock font. Ownership does not move.
PortFont* PortDeviceSelectFont(PortDevice* device, PortFont* font) {
    if (!device) return nullptr;
    PortFont* old = Font(device);
    device->state.font = font;
    return old;
}

PortFont* PortDeviceCurrentFont(PortDevice* device) { return device ? Font(device) : nullptr; }

PortPen* PortPenCreate(uint32_t color, int width) {
    return new (std::nothrow) PortPen{color, width < 1 ? 1 : width};
}

void PortPenDelete(PortPen* pen) { delete pen; }

PortPen* PortDeviceSelectPen(PortDevice* device, PortPen* pen) {
    if (!device) return nullptr;
    PortPen* old = device->state.pen ? device->state.pen : &device->stockPen;
    // The stock pen is stored as null, so selecting back the handle returned earlier leaves no
    // pointer into the device in its state.
    device->state.pen = pen == &device->stockPen ? nullptr : pen;
    return old;
}

PortPen* PortDeviceCurrentPen(PortDevice* device) {
    if (!device) return nullptr;
    return device->state.pen ? device->state.pen : &device->stockPen;
}

void PortDeviceSetBrush(PortDevice* device, uint32_t color) {
    if (device) device->state.brush = color;
}

void PortDeviceSetTextColor(PortDevice* device, uint32_t color) {
    // Unlike the brush, text cannot be without a colour, so kPortNoColor falls back to colour 0.
    if (device) device->state.textColor = color == kPortNoColor ? 0 : color;
}

bool PortDeviceTextMetrics(PortDevice* device, int* ascent, int* descent, int* leading) {
    PortFont* font = device ? Font(device) : nullptr;
    if (!font) return false;
    // An installed measurer takes precedence over Qt's figures here, in the widths and fits below,
    // and for the baseline in PortDeviceTextOut, so layout and drawing agree.
    if (const PortTextMeasurer* m = PortTextMeasurerInstalled())
        m->metrics(&PortFontDescription(font), ascent, descent, leading);
    else
        PortFontRoundedMetrics(font, ascent, descent, leading);
    return true;
}

// The width is written only on success. Without a measurer it is the shaped advance kept with the
// text's glyphs, so drawing the same text afterwards can use that shaping.
bool PortDeviceTextWidth(PortDevice* device, const char* text, int count, int* width) {
    PortFont* font = device ? Font(device) : nullptr;
    if (!font || count < 0) return false;
    if (const PortTextMeasurer* m = PortTextMeasurerInstalled()) {
        *width = MeasuredAdvance(m, font, text, count);
        return true;
    }
    *width = count > 0 ? PortFontTextAdvance(font, text, count) : 0;
    return true;
}

// Fills ends with the distance from the text's start to the end of each character, for all count
// of them and not just those that fit, so the caller's array needs count entries.
bool PortDeviceTextFit(PortDevice* device, const char* text, int count, int maxExtent, int* fit,
                       int* ends) {
    PortFont* font = device ? Font(device) : nullptr;
    if (!font || count < 0) return false;
    if (const PortTextMeasurer* m = PortTextMeasurerInstalled()) {
        int end = 0;
        for (int i = 0; i < count; ++i) {
            end += m->advance(&PortFontDescription(font), static_cast<unsigned char>(text[i]));
            ends[i] = end;
        }
    } else if (count > 0) {
        // One layout gives every character's end, kerning included, in one pass.
        QTextLayout layout(PortFontText(font, text, count), PortFontQFont(font));
        // Each end is rounded from its exact position, so rounding errors do not add up along the
        // line. Using i + 1 as the cursor position relies on PortFontText giving one QChar for
        // each engine character.
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        for (int i = 0; i < count; ++i)
            ends[i] = int(std::lround(line.cursorToX(i + 1)));
    }
    int n = 0;
    // Stops at the first character past the limit. Ends of 6, 12 and 20 with a limit of 12 give a
    // fit of 2, as an end exactly on the limit still fits.
    while (n < count && ends[n] <= maxExtent)
        ++n;
    *fit = n;
    return true;
}

namespace {

// ---- painting, on the device's painter with the device's state ----

// On any thread whose painter it is, with that thread's fonts; shaped: the glyphs kept for the
// text (none: shaped for this thread).
void PaintText(PortDevice* device, int x, int y, const char* text, int count, int ascent,
               PortShapedText* shaped) {
    PortFont* font = Font(device);
    QPainter* p = device->painter;
    // One pen a thread for its texts' colour: a painter still holding it is not set up again,
    // and no pen is made for each label.
    thread_local QPen textPen(Qt::black);
    const QColor colour = DrawToQColor(device->state.textColor);
    if (textPen.color() != colour) textPen = QPen(colour);
    p->setPen(textPen);
    // Callers give the top of the line while Qt draws from the baseline: y 100 with an ascent of
    // 12 puts it at 112.
    const QPointF baseline(x, y + ascent);
    const QFont& qfont = PortFontQFontHere(font);
    if (DrawsShapedRuns(p, qfont)) {
        if (PortFontDrawShapedHere(p, baseline, font, shaped, text, count)) return;
    }
    // Setting a font resolves it for the device again; runs of one font keep the painter's.
    if (!(p->font() == qfont && p->font().resolveMask() == qfont.resolveMask())) p->setFont(qfont);
    // Reached when the painter cannot take ready glyphs, and also when PortFontDrawShapedHere
    // refuses the text, in which case it has drawn nothing.
    p->drawText(baseline, PortFontText(font, text, count));
}

// Draws from the device's position but does not move it; PortDeviceLineTo does that, and replay
// sets the position from the call.
void PaintLine(PortDevice* device, int x, int y) {
    ApplyPen(device);
    device->painter->drawLine(device->position, QPoint(x, y));
}

void PaintPolyline(PortDevice* device, const int* xy, int points) {
    std::vector<QPoint> pts;
    pts.reserve(size_t(points));
    for (int i = 0; i < points; ++i)
        pts.emplace_back(xy[2 * i], xy[2 * i + 1]);
    ApplyPen(device);
    device->painter->drawPolyline(pts.data(), points);
}

void PaintRectangle(PortDevice* device, int left, int top, int right, int bottom) {
    QPainter* p = device->painter;
    // The inside is filled first, so the outline painted afterwards stays on top of it.
    if (device->state.brush != kPortNoColor)
        p->fillRect(QRect(left, top, right - left, bottom - top),
                    DrawToQColor(device->state.brush));
    const PortPen& pen = Pen(device);
    QColor c = DrawToQColor(pen.color);
    int w = pen.width;
    // The outline lies inside the rectangle, as wide as the pen.
    if (w * 2 >= right - left || w * 2 >= bottom - top) {
        p->fillRect(QRect(left, top, right - left, bottom - top), c);
        return;
    }
    p->fillRect(QRect(left, top, right - left, w), c);
    p->fillRect(QRect(left, bottom - w, right - left, w), c);
    // The sides leave out the rows the top and bottom strips cover, so corners are not painted
    // twice. In a rectangle 10 high with a pen of 2, each side strip is 6 high.
    p->fillRect(QRect(left, top + w, w, bottom - top - 2 * w), c);
    p->fillRect(QRect(right - w, top + w, w, bottom - top - 2 * w), c);
}

void PaintEllipse(PortDevice* device, int left, int top, int right, int bottom) {
    ApplyPen(device);
    ApplyBrush(device);
    // Through pixel centres, so that a thin outline covers exactly [left, right) x [top, bottom).
    device->painter->drawEllipse(PixelCentres(left, top, right, bottom));
}

// The points (xs, ys) and (xe, ye) need not lie on the ellipse: only their directions from its
// centre count.
void PaintArc(PortDevice* device, int left, int top, int right, int bottom, int xs, int ys, int xe,
              int ye) {
    double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    // Qt's angles count counter-clockwise with y up, as the arc runs.
    double a0 = std::atan2(cy - ys, xs - cx), a1 = std::atan2(cy - ye, xe - cx);
    double span = a1 - a0;
    // An end at or before the start goes on around. From 90 to 0 degrees the span is -90 and
    // becomes 270; equal directions give the full ellipse.
    while (span <= 0)
        span += 2 * M_PI;
    ApplyPen(device);
    device->painter->setBrush(Qt::NoBrush);
    // Qt takes arc angles in sixteenths of a degree, so 90 degrees is passed as 1440.
    device->painter->drawArc(PixelCentres(left, top, right, bottom),
                             int(std::lround(a0 * 180 / M_PI * 16)),
                             int(std::lround(span * 180 / M_PI * 16)));
}

void PaintFill(PortDevice* device, int left, int top, int right, int bottom, uint32_t color) {
    device->painter->fillRect(QRect(left, top, right - left, bottom - top), DrawToQColor(color));
}

void PaintInvert(PortDevice* device, int left, int top, int right, int bottom) {
    QPainter* p = device->painter;
    p->save();
    // This mode flips the pixels already there, and the black source plays no part in the result.
    // The surrounding save and restore keep the mode from reaching later drawing.
    p->setCompositionMode(QPainter::RasterOp_NotDestination);
    p->fillRect(QRect(left, top, right - left, bottom - top), Qt::black);
    p->restore();
}

void PaintXorLine(PortDevice* device, int x0, int y0, int x1, int y1) {
    QPainter* p = device->painter;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setCompositionMode(QPainter::RasterOp_NotDestination);
    QPen pen(Qt::black);
    pen.setWidth(1);
    pen.setCapStyle(Qt::FlatCap);
    p->setPen(pen);
    p->drawLine(QPoint(x0, y0), QPoint(x1, y1));
    p->restore();
}

// ---- recording ----

PortDeviceCallPtr NewCall(PortDevice* device, int kind, std::initializer_list<int> values) {
    SpareCalls& spares = ThisThreadSpares();
    PortDeviceCallPtr call;
    if (spares.calls.empty()) {
        call.reset(new PortDeviceCall);
    } else {
        call.reset(spares.calls.back().release());
        spares.calls.pop_back();
    }
    call->kind = kind;
    std::copy(values.begin(), values.end(), call->v);
    call->pen = Pen(device);
    call->brush = device->state.brush;
    call->textColor = device->state.textColor;
    call->clipped = device->state.clipped;
    call->clip = device->state.clip;
    call->position = device->position;
    return call;
}

void Send(PortDevice* device, PortDeviceCallPtr call, QRect reach,
          const std::shared_ptr<const PortFont>* font = nullptr) {
    // Reach shrinks to the recorded clip and may end up empty; the call is still handed to the
    // sink.
    if (call->clipped) reach = reach.intersected(call->clip);
    device->sink->Record(std::move(call), reach, font);
}

// The pixels a pen's strokes between the corners may reach.
QRect Stroked(int left, int top, int right, int bottom, const PortPen& pen) {
    // The corners are sorted because a line may run either way. With a width of 1 the margin is 3,
    // so a line from (10, 5) to (2, 5) reaches x -1 to 13 and y 2 to 8.
    const int m = pen.width + 2;
    return QRect(QPoint(std::min(left, right) - m, std::min(top, bottom) - m),
                 QPoint(std::max(left, right) + m, std::max(top, bottom) + m));
}

} // namespace

// The painter stays null, which is why painting functions test the sink first. The sink is not
// owned and has to outlive the device's painting.
PortDevice* PortDeviceNewRecorder(PortDeviceSink* sink) {
    PortDevice* d = PortDeviceNew(nullptr);
    if (d) d->sink = sink;
    return d;
}

void PortDeviceCopyState(PortDevice* to, const PortDevice* from) {
    if (!to || !from) return;
    to->state = from->state;
    // The source's narrowed clip is not taken over, so calls recorded from here on carry only
    // clips set on this device.
    to->state.clipped = false;
    // The source's stock font and pen become null here, so the target uses its own and does not
    // depend on the other device staying alive.
    if (to->state.font == from->stockFont) to->state.font = nullptr;
    if (to->state.pen == &from->stockPen) to->state.pen = nullptr;
    to->position = from->position;
}

// Covers the record itself but not the characters or points it holds on the heap. A prefetch is
// only a hint, so leaving it out changes no result.
void PortDeviceCallAhead(const PortDeviceCall& call) {
    const char* bytes = reinterpret_cast<const char*>(&call);
    for (size_t at = 0; at < sizeof call; at += 64)
        __builtin_prefetch(bytes + at);
}

void PortDeviceReplay(PortDevice* device, const PortDeviceCall& c) {
    if (!device || !Painter(device)) return;
    QPainter* p = device->painter;
    const PortDevice::State kept = device->state;
    const QPoint keptPosition = device->position;
    PortPen pen = c.pen;
    // The state points at the local copy of the pen, so it must be put back before returning. Its
    // clip is left off because the recorded one goes straight onto the painter below.
    device->state = {const_cast<PortFont*>(c.font), &pen, c.brush, c.textColor, false, {}};
    device->position = c.position;
    if (c.clipped) {
        p->save();
        // The clip the caller set for the target stays in force, and the recorded one only narrows
        // it further.
        p->setClipRect(c.clip, p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    const int* v = c.v;
    switch (c.kind) {
    case CallText:
        if (c.font)
            PaintText(device, v[0], v[1], c.text.data(), int(c.text.size()), v[2], c.shaped);
        break;
    case CallLine:
        PaintLine(device, v[0], v[1]);
        break;
    case CallPolyline:
        PaintPolyline(device, c.xy.data(), int(c.xy.size() / 2));
        break;
    case CallRectangle:
        PaintRectangle(device, v[0], v[1], v[2], v[3]);
        break;
    case CallEllipse:
        PaintEllipse(device, v[0], v[1], v[2], v[3]);
        break;
    case CallArc:
        PaintArc(device, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        break;
    case CallFill:
        PaintFill(device, v[0], v[1], v[2], v[3], uint32_t(v[4]));
        break;
    case CallInvert:
        PaintInvert(device, v[0], v[1], v[2], v[3]);
        break;
    case CallXorLine:
        PaintXorLine(device, v[0], v[1], v[2], v[3]);
        break;
    }
    // Takes the recorded clip off again, so the next call starts from the caller's clip.
    if (c.clipped) p->restore();
    device->state = kept;
    device->position = keptPosition;
}

void PortDeviceTextOut(PortDevice* device, int x, int y, const char* text, int count) {
    if (!device || count <= 0) return;
    PortFont* font = Font(device);
    if (!font) return;
    int a = 0, d = 0, l = 0;
    // Qt's figures come first and an installed measurer then replaces them. The ascent is recorded
    // with the text, so replay uses the same baseline without measuring again.
    PortFontRoundedMetrics(font, &a, &d, &l);
    if (const PortTextMeasurer* m = PortTextMeasurerInstalled())
        m->metrics(&PortFontDescription(font), &a, &d, &l);
    if (device->sink) {
        PortDeviceCallPtr call = NewCall(device, CallText, {x, y, a});
        // The recorded call points at a shared copy, since the caller may delete its font before
        // the replay. The reference leads into lastFonts, whose entries move when another font is
        // kept, so it is used up in this call.
        const std::shared_ptr<const PortFont>& kept =
            PortFontKeep(font, device->lastFonts, std::size(device->lastFonts));
        call->font = kept.get();
        call->text.assign(text, size_t(count));
        // Still -1 afterwards when the font keeps no glyphs for the text, which picks the wide
        // estimate below.
        int advance = -1;
        call->shaped = PortFontShapedSlot(font, text, count, &advance);
        // The text's advance (its glyphs, from whatever fonts take part) with an em of overhang
        // each side; a text the font keeps nothing of allows every character as wide as the
        // font's widest or two ems (a character of another font).
        const int em = std::max(a + d, 1);
        // Worked out in 64 bits, because a long text times a wide character could overflow an int.
        // With a widest character of 10 and an em of 15, four characters are allowed 4 * 30 = 120
        // pixels.
        const int64_t wide = advance >= 0 ? int64_t(advance)
                                          : int64_t(std::max(PortFontWidest(font), 2 * em)) * count;
        // Capped so that the sum fits an int again. For x 100, an advance of 40, an ascent of 12
        // and a descent of 3, the em is 15 and the reach runs from 85 to 155.
        const int right = int(std::min<int64_t>(int64_t(x) + wide + em, 1 << 30));
        Send(device, std::move(call),
             QRect(QPoint(x - em, y - em / 2 - 1), QPoint(right, y + a + d + em / 2 + 1)), &kept);
        return;
    }
    if (!Painter(device)) return;
    PaintText(device, x, y, text, count, a, PortFontShapedSlot(font, text, count));
}

// Records nothing by itself: each recorded call carries the position in force when it was made.
void PortDeviceMoveTo(PortDevice* device, int x, int y) {
    if (device) device->position = QPoint(x, y);
}

void PortDeviceLineTo(PortDevice* device, int x, int y) {
    if (!device) return;
    if (device->sink) {
        // The reach needs the old position, so the device moves only after the line is sent or
        // drawn. It moves on a device that only measures as well.
        const QPoint from = device->position;
        Send(device, NewCall(device, CallLine, {x, y}),
             Stroked(from.x(), from.y(), x, y, Pen(device)));
    } else if (Painter(device)) {
        PaintLine(device, x, y);
    }
    device->position = QPoint(x, y);
}

// Neither starts from the device's position nor moves it. Fewer than two points draw nothing.
void PortDevicePolyline(PortDevice* device, const int* xy, int points) {
    if (!device || points < 2) return;
    if (device->sink) {
        PortDeviceCallPtr call = NewCall(device, CallPolyline, {});
        // The points are copied, as the caller's array need not last until the replay.
        call->xy.assign(xy, xy + 2 * points);
        int l = xy[0], t = xy[1], r = xy[0], b = xy[1];
        for (int i = 1; i < points; ++i) {
            l = std::min(l, xy[2 * i]), r = std::max(r, xy[2 * i]);
            t = std::min(t, xy[2 * i + 1]), b = std::max(b, xy[2 * i + 1]);
        }
        const QRect reach = Stroked(l, t, r, b, Pen(device));
        Send(device, std::move(call), reach);
        return;
    }
    if (Painter(device)) PaintPolyline(device, xy, points);
}

void PortDeviceRectangle(PortDevice* device, int left, int top, int right, int bottom) {
    if (!device || right <= left || bottom <= top) return;
    // The outline lies inside the rectangle, so no pen margin is needed. A QRect made from two
    // points includes both, so this reach is one pixel wider and higher than what is painted.
    if (device->sink)
        return Send(device, NewCall(device, CallRectangle, {left, top, right, bottom}),
                    QRect(QPoint(left, top), QPoint(right, bottom)));
    if (Painter(device)) PaintRectangle(device, left, top, right, bottom);
}

void PortDeviceEllipse(PortDevice* device, int left, int top, int right, int bottom) {
    if (!device || right <= left || bottom <= top) return;
    // Here the pen is centred on the curve, so a wide one paints outside the corners and the reach
    // needs the margin.
    if (device->sink)
        return Send(device, NewCall(device, CallEllipse, {left, top, right, bottom}),
                    Stroked(left, top, right, bottom, Pen(device)));
    if (Painter(device)) PaintEllipse(device, left, top, right, bottom);
}

void PortDeviceArc(PortDevice* device, int left, int top, int right, int bottom, int xs, int ys,
                   int xe, int ye) {
    if (!device || right <= left || bottom <= top) return;
    // The reach is that of the whole ellipse, whichever part the arc covers.
    if (device->sink)
        return Send(device, NewCall(device, CallArc, {left, top, right, bottom, xs, ys, xe, ye}),
                    Stroked(left, top, right, bottom, Pen(device)));
    if (Painter(device)) PaintArc(device, left, top, right, bottom, xs, ys, xe, ye);
}

void PortDeviceFillColor(PortDevice* device, int left, int top, int right, int bottom,
                         uint32_t color) {
    if (!device || right <= left || bottom <= top) return;
    // The colour travels as an int among the values and is turned back to unsigned on replay,
    // which keeps its bits. The device's brush is neither used nor changed.
    if (device->sink)
        return Send(device, NewCall(device, CallFill, {left, top, right, bottom, int(color)}),
                    QRect(QPoint(left, top), QPoint(right, bottom)));
    if (Painter(device)) PaintFill(device, left, top, right, bottom, color);
}

void PortDeviceInvertRect(PortDevice* device, int left, int top, int right, int bottom) {
    if (!device || right <= left || bottom <= top) return;
    // The result depends on the pixels already there, so on replay this call must keep its place
    // among the calls it overlaps.
    if (device->sink)
        return Send(device, NewCall(device, CallInvert, {left, top, right, bottom}),
                    QRect(QPoint(left, top), QPoint(right, bottom)));
    if (Painter(device)) PaintInvert(device, left, top, right, bottom);
}

void PortDeviceXorLine(PortDevice* device, int x0, int y0, int x1, int y1) {
    if (!device) return;
    // The line is one pixel wide whatever pen is selected, so the reach is worked out with a pen
    // of width 1.
    if (device->sink)
        return Send(device, NewCall(device, CallXorLine, {x0, y0, x1, y1}),
                    Stroked(x0, y0, x1, y1, PortPen{0, 1}));
    if (!device->painter) {
        // A view's window device: the view draws the line where it shows.
        PortShellOf().WindowLine(device, x0, y0, x1, y1);
        return;
    }
    if (Painter(device)) PaintXorLine(device, x0, y0, x1, y1);
}

namespace {
// One setting for the whole process, not for each device, and off until it is set.
bool g_oldMetafile = false;
}

void PortSetOldMetafileRendering(bool on) { g_oldMetafile = on; }
bool PortOldMetafileRendering() { return g_oldMetafile; }

// Qt updates this as it handles mouse events, so a release still waiting in the queue does not
// show yet.
bool PortMouseButtonDown() { return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0; }
