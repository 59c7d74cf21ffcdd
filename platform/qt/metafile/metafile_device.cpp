/*
 * Records drawing calls in memory as an enhanced or an old-style Windows metafile. MetafileDevice
 * holds the drawing state, passes coordinates through Dev and hands shapes to MetafileRecorder,
 * which creates pens, brushes and fonts when they change and appends records to one body. Text
 * goes another way: TextDevice offers a port device whose painter draws on RecordingSurface, and
 * RecordingEngine turns Qt's calls into records of the same recorder, so both ways share the
 * selected objects and the record order. Finish closes the text painter, deletes the remaining
 * objects, writes the end record and only then builds the header, whose totals depend on the whole
 * body.
 */
#include "platform/qt/metafile/metafile_device.h"

#include "engine/core/sinks.h"
#include "platform/qt/dib.h"
#include "platform/qt/port_text_device.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Record numbers of the two formats.
enum : uint32_t {
    EmrHeader = 1,
    EmrPolygon16 = 86,
    EmrPolyline16 = 87,
    EmrSetWindowExtEx = 9,
    EmrSetWindowOrgEx = 10,
    EmrSetViewportExtEx = 11,
    EmrSetViewportOrgEx = 12,
    EmrEof = 14,
    EmrSetMapMode = 17,
    EmrSetBkMode = 18,
    EmrSetRop2 = 20,
    EmrSetTextAlign = 22,
    EmrSetTextColor = 24,
    EmrIntersectClipRect = 30,
    EmrSaveDc = 33,
    EmrRestoreDc = 34,
    EmrSelectObject = 37,
    EmrCreatePen = 38,
    EmrCreateBrushIndirect = 39,
    EmrDeleteObject = 40,
    EmrEllipse = 42,
    EmrRectangle = 43,
    EmrArc = 45,
    EmrChord = 46,
    EmrPie = 47,
    EmrGdiComment = 70,
    EmrStretchDiBits = 81,
    EmrExtCreateFontIndirectW = 82,
    EmrExtTextOutW = 84,
};
enum : uint16_t {
    MetaSetBkMode = 0x0102,
    MetaSetMapMode = 0x0103,
    MetaSetRop2 = 0x0104,
    MetaSetTextAlign = 0x012E,
    MetaSetTextColor = 0x0209,
    MetaSetWindowOrg = 0x020B,
    MetaSetWindowExt = 0x020C,
    MetaIntersectClipRect = 0x0416,
    MetaSaveDc = 0x001E,
    MetaRestoreDc = 0x0127,
    MetaSelectObject = 0x012D,
    MetaDeleteObject = 0x01F0,
    MetaCreatePenIndirect = 0x02FA,
    MetaCreateBrushIndirect = 0x02FC,
    MetaCreateFontIndirect = 0x02FB,
    MetaRectangle = 0x041B,
    MetaEllipse = 0x0418,
    MetaPolyline = 0x0325,
    MetaPolygon = 0x0324,
    MetaArc = 0x0817,
    MetaPie = 0x081A,
    MetaChord = 0x0830,
    MetaTextOut = 0x0521,
    MetaStretchDib = 0x0F43,
};
constexpr uint32_t kGdiCommentId = 0x43494447; // "GDIC"
// In this mapping mode the two axes scale independently, so a reader can stretch the picture to
// any rectangle.
constexpr int kMapAnisotropic = 8;

// A growing little-endian buffer, used for the data of one record and for the whole body. U8 keeps
// the low byte, so the wider writers can pass shifted values without masking.
struct Bytes {
    std::vector<uint8_t> b;
    void U8(uint32_t v) { b.push_back(uint8_t(v)); }
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // Values out of range stick at the limit: 40000 becomes 32767, where a plain cast would wrap
    // to -25536 and throw the point to the other side.
    void S16(int v) { U16(uint16_t(int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v))); }
    void Raw(const void* p, size_t n) {
        auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    }
    void Pad4() {
        while (b.size() % 4)
            U8(0);
    }
    size_t Size() const { return b.size(); }
};

// Comparing two of these decides whether a new object has to be recorded, so whatever shows in the
// pen record belongs in here.
struct PenSpec {
    int style;
    int width;
    DrawColour colour;
    bool operator==(const PenSpec&) const = default;
};
struct BrushSpec {
    int style; // 0 solid, 1 none, 2 hatched (diagonal cross)
    DrawColour colour;
    bool operator==(const BrushSpec&) const = default;
};
// The height is held as a positive pixel size and negated only when written.
struct FontSpec {
    int height;
    int weight;
    bool italic, underline, symbol;
    QString face;
    bool operator==(const FontSpec&) const = default;
};

} // namespace

// The record stream of one picture; keeps the selected pen, brush and font and the handle
// table, so that each object is created once per change.
class MetafileRecorder {
public:
    // These records open the body and set up the state that later records rely on. The window has
    // the picture's size, so coordinates are recorded in picture pixels.
    MetafileRecorder(MetafileKind kind, int width, int height, const DrawRect& frame)
        : kind_(kind), width_(width), height_(height), frame_(frame) {
        if (kind_ == MetafileKind::Enhanced) {
            Rec(EmrSetMapMode, {kMapAnisotropic});
            Rec(EmrSetWindowOrgEx, {0, 0});
            Rec(EmrSetWindowExtEx, {uint32_t(width), uint32_t(height)});
            Rec(EmrSetViewportOrgEx, {0, 0});
            Rec(EmrSetViewportExtEx, {uint32_t(width), uint32_t(height)});
            Rec(EmrSetBkMode, {1});
            Rec(EmrSetTextAlign, {24});
        } else {
            Meta(MetaSetMapMode, {kMapAnisotropic});
            Meta(MetaSetWindowOrg, {0, 0});
            // Old-style records store their parameters in reverse order, so the height comes
            // before the width here and y before x elsewhere.
            Meta(MetaSetWindowExt, {uint16_t(height), uint16_t(width)});
            Meta(MetaSetBkMode, {1});
            Meta(MetaSetTextAlign, {24});
        }
    }

    bool Enhanced() const { return kind_ == MetafileKind::Enhanced; }

    // Records nothing when the same pen is already selected. havePen_ is needed because the first
    // pen asked for could equal the default value of pen_.
    void UsePen(const PenSpec& p) {
        if (havePen_ && p == pen_) return;
        uint32_t style = uint32_t(p.style == PenNull ? 5 : p.style);
        // Thin pens are written as width 1 in the enhanced form and 0 in the old one; a width of 3
        // stays 3 in both.
        int w = p.width <= 1 ? (Enhanced() ? 1 : 0) : p.width;
        int h = Create();
        // The old form splits the colour into two words, low word first. The zero after the width
        // is the unused y of a width stored as a point.
        if (Enhanced())
            Rec(EmrCreatePen, {uint32_t(h), style, uint32_t(w), 0, p.colour});
        else
            Meta(MetaCreatePenIndirect,
                 {uint16_t(style), uint16_t(w), 0, uint16_t(p.colour), uint16_t(p.colour >> 16)});
        Select(h, penHandle_);
        pen_ = p;
        havePen_ = true;
    }
    // Works as UsePen does: create, select, and let Select delete the brush it replaces.
    void UseBrush(const BrushSpec& b) {
        if (haveBrush_ && b == brush_) return;
        int h = Create();
        const uint32_t hatch = b.style == 2 ? 5 : 0;
        if (Enhanced())
            Rec(EmrCreateBrushIndirect, {uint32_t(h), uint32_t(b.style), b.colour, hatch});
        else
            Meta(MetaCreateBrushIndirect, {uint16_t(b.style), uint16_t(b.colour),
                                           uint16_t(b.colour >> 16), uint16_t(hatch)});
        Select(h, brushHandle_);
        brush_ = b;
        haveBrush_ = true;
    }
    // Both forms hold the same fields in the same order, but the enhanced one uses 32-bit numbers
    // and a UTF-16 face name, the old one 16-bit numbers and Latin-1.
    void UseFont(const FontSpec& f) {
        if (haveFont_ && f == font_) return;
        int h = Create();
        Bytes lf;
        const int charset = f.symbol ? 2 : 0;
        if (Enhanced()) {
            // A negative height asks for the size of the characters themselves; a positive one
            // would mean the line cell, which includes internal leading, and give smaller text.
            lf.U32(uint32_t(-f.height));
            lf.U32(0);
            lf.U32(0);
            lf.U32(0);
            lf.U32(uint32_t(f.weight));
            lf.U8(f.italic);
            lf.U8(f.underline);
            lf.U8(0);
            lf.U8(uint32_t(charset));
            lf.U8(0), lf.U8(0), lf.U8(0), lf.U8(0);
            // The name field has a fixed 32 places. The last stays zero, so a longer name is cut
            // to 31 and still terminated.
            for (int i = 0; i < 32; ++i)
                lf.U16(i < f.face.size() && i < 31 ? f.face.at(i).unicode() : 0);
            Bytes r;
            r.U32(uint32_t(h));
            r.Raw(lf.b.data(), lf.Size());
            RecBytes(EmrExtCreateFontIndirectW, r);
        } else {
            lf.S16(-f.height);
            lf.S16(0), lf.S16(0), lf.S16(0);
            lf.S16(f.weight);
            lf.U8(f.italic);
            lf.U8(f.underline);
            lf.U8(0);
            lf.U8(uint32_t(charset));
            lf.U8(0), lf.U8(0), lf.U8(0), lf.U8(0);
            const QByteArray face = f.face.toLatin1();
            for (int i = 0; i < 32; ++i)
                lf.U8(i < face.size() && i < 31 ? uint8_t(face[i]) : 0);
            MetaBytes(MetaCreateFontIndirect, lf);
        }
        Select(h, fontHandle_);
        font_ = f;
        haveFont_ = true;
    }
    // Remembers the colour last written. Reselect clears haveText_, because a restore in the
    // picture brings back an older colour.
    void TextColour(DrawColour c) {
        if (haveText_ && c == textColour_) return;
        if (Enhanced())
            Rec(EmrSetTextColor, {c});
        else
            Meta(MetaSetTextColor, {uint16_t(c), uint16_t(c >> 16)});
        textColour_ = c;
        haveText_ = true;
    }
    void Rop2(int rop) {
        if (Enhanced())
            Rec(EmrSetRop2, {uint32_t(rop)});
        else
            Meta(MetaSetRop2, {uint16_t(rop)});
    }
    // A clip can only be narrowed inside a picture, so each one sits in its own saved state. The
    // old state is restored before a new one is saved, which keeps at most one save open; a null
    // rect just takes the clip away.
    void Clip(const DrawRect* r) {
        if (clipped_) {
            if (Enhanced())
                Rec(EmrRestoreDc, {uint32_t(-1)});
            else
                Meta(MetaRestoreDc, {uint16_t(-1)});
            // Restoring brings back what was selected at the save: select ours again.
            Reselect();
            clipped_ = false;
        }
        if (!r) return;
        if (Enhanced()) {
            Rec(EmrSaveDc, {});
            Rec(EmrIntersectClipRect,
                {uint32_t(r->left), uint32_t(r->top), uint32_t(r->right), uint32_t(r->bottom)});
        } else {
            Meta(MetaSaveDc, {});
            Meta(MetaIntersectClipRect, {S(r->bottom), S(r->right), S(r->top), S(r->left)});
        }
        clipped_ = true;
    }
    // Shape 0 is a rectangle and any other value an ellipse. The bounds grown here go into the
    // enhanced header only.
    void Box(int shape, int l, int t, int r, int b) {
        if (Enhanced())
            Rec(shape == 0 ? EmrRectangle : EmrEllipse,
                {uint32_t(l), uint32_t(t), uint32_t(r), uint32_t(b)});
        else
            Meta(shape == 0 ? MetaRectangle : MetaEllipse, {S(b), S(r), S(t), S(l)});
        Grow(l, t, r, b);
    }
    // Both forms store 16-bit points, so coordinates beyond that range are clamped. With fewer
    // than two points nothing is recorded.
    void Poly(bool closed, const DrawPoint* p, int n) {
        if (n < 2) return;
        Bytes r;
        if (Enhanced()) {
            // Starting from the first point, not from zero, keeps the origin out of the bounds of
            // a shape far from it.
            int l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
            for (int i = 0; i < n; ++i) {
                l = std::min(l, p[i].x), t = std::min(t, p[i].y);
                rr = std::max(rr, p[i].x), bb = std::max(bb, p[i].y);
            }
            r.U32(uint32_t(l)), r.U32(uint32_t(t)), r.U32(uint32_t(rr)), r.U32(uint32_t(bb));
            r.U32(uint32_t(n));
            for (int i = 0; i < n; ++i)
                r.S16(p[i].x), r.S16(p[i].y);
            RecBytes(closed ? EmrPolygon16 : EmrPolyline16, r);
            Grow(l, t, rr, bb);
        } else {
            // The old record has no bounds, just the count and the points.
            r.U16(uint32_t(n));
            for (int i = 0; i < n; ++i)
                r.S16(p[i].x), r.S16(p[i].y);
            MetaBytes(closed ? MetaPolygon : MetaPolyline, r);
        }
    }
    // Shape 0 is an arc, 1 a pie and any other a chord. The points s and e give directions from
    // the centre of the box and needn't lie on the curve.
    void Radial(int shape, const DrawRect& box, DrawPoint s, DrawPoint e) {
        if (Enhanced()) {
            const uint32_t type = shape == 0 ? EmrArc : shape == 1 ? EmrPie : EmrChord;
            Rec(type,
                {uint32_t(box.left), uint32_t(box.top), uint32_t(box.right), uint32_t(box.bottom),
                 uint32_t(s.x), uint32_t(s.y), uint32_t(e.x), uint32_t(e.y)});
            Grow(box.left, box.top, box.right, box.bottom);
        } else {
            const uint16_t type = shape == 0 ? MetaArc : shape == 1 ? MetaPie : MetaChord;
            Meta(type, {S(e.y), S(e.x), S(s.y), S(s.x), S(box.bottom), S(box.right), S(box.top),
                        S(box.left)});
        }
    }
    // Takes the start of the baseline and one advance for each UTF-16 unit. UseFont must have run
    // first, since the bounds are estimated from font_: height 12 at y 100 gives 88 to 104.
    void Text(int x, int y, const QString& text, const std::vector<int>& advances) {
        if (text.isEmpty()) return;
        if (Enhanced()) {
            const int n = int(text.size());
            Bytes r;
            int width = 0;
            for (int a : advances)
                width += a;
            const int l = x, t = y - font_.height, rr = x + width, bb = y + font_.height / 3;
            r.U32(uint32_t(l)), r.U32(uint32_t(t)), r.U32(uint32_t(rr)), r.U32(uint32_t(bb));
            r.U32(1); // compatible graphics mode
            float scale = 0;
            r.Raw(&scale, 4);
            r.Raw(&scale, 4);
            r.U32(uint32_t(x)), r.U32(uint32_t(y));
            r.U32(uint32_t(n));
            // Offsets count from the start of the record: 8 bytes of type and size plus 68 of
            // fixed fields put the string at 76.
            const uint32_t offString = 76;
            // The advances start on a four-byte boundary after the string: five characters take 10
            // bytes, rounded up to 12, so they begin at 88.
            const uint32_t offDx = offString + ((uint32_t(n) * 2 + 3) & ~3u);
            r.U32(offString);
            r.U32(0);
            r.U32(0), r.U32(0), r.U32(0), r.U32(0);
            r.U32(offDx);
            for (QChar c : text)
                r.U16(c.unicode());
            // Must add the same padding that offDx allowed for. The 68 bytes before the string are
            // a multiple of four, so aligning the buffer aligns the record.
            r.Pad4();
            for (int i = 0; i < n; ++i)
                r.U32(uint32_t(i < int(advances.size()) ? advances[size_t(i)] : 0));
            RecBytes(EmrExtTextOutW, r);
            Grow(l, t, rr, bb);
        } else {
            // The old form gets Latin-1 text and no advances, so the spacing is left to the
            // reader's font.
            const QByteArray latin = text.toLatin1();
            Bytes r;
            r.U16(uint32_t(latin.size()));
            r.Raw(latin.data(), size_t(latin.size()));
            // The string is filled up to a whole word because y and x follow it as words.
            if (latin.size() % 2) r.U8(0);
            r.S16(y);
            r.S16(x);
            MetaBytes(MetaTextOut, r);
        }
    }
    // Converts the image to a device-independent bitmap and copies it into the record. A nonzero
    // result from the conversion leaves the picture without the image; otherwise the block is
    // freed at the end.
    void Image(const DrawRect& d, const QImage& image) {
        KrvGlobal dib = nullptr;
        uint32_t offset = 0;
        if (PortBitmapToDib(&dib, 24, image, &offset)) return;
        const uint8_t* p = GlobalBlockData(dib);
        const uint32_t size = uint32_t(GlobalBlockSize(dib));
        const int w = image.width(), h = image.height();
        if (Enhanced()) {
            Bytes r;
            // The rectangle's right and bottom edges are exclusive, while the record's bounds
            // include their last pixel.
            r.U32(uint32_t(d.left)), r.U32(uint32_t(d.top)), r.U32(uint32_t(d.right - 1)),
                r.U32(uint32_t(d.bottom - 1));
            r.U32(uint32_t(d.left)), r.U32(uint32_t(d.top));
            r.U32(0), r.U32(0), r.U32(uint32_t(w)), r.U32(uint32_t(h));
            // The fixed part takes 80 bytes with type and size. The bitmap's header follows at 80
            // and its pixels at 80 + offset, and the two lengths add up to size.
            r.U32(80), r.U32(offset), r.U32(80 + offset), r.U32(size - offset);
            r.U32(0);          // colours as RGB
            r.U32(0x00CC0020); // SRCCOPY
            r.U32(uint32_t(d.Width())), r.U32(uint32_t(d.Height()));
            r.Raw(p, size);
            RecBytes(EmrStretchDiBits, r);
            Grow(d.left, d.top, d.right, d.bottom);
        } else {
            Bytes r;
            r.U32(0x00CC0020);
            r.U16(0);
            // Heights come before widths and y before x, for the source first and then the
            // destination.
            r.S16(h), r.S16(w), r.S16(0), r.S16(0);
            r.S16(d.Height()), r.S16(d.Width()), r.S16(d.top), r.S16(d.left);
            r.Raw(p, size);
            MetaBytes(MetaStretchDib, r);
        }
        GlobalBlockFree(dib);
    }
    // Group marks are comments of the enhanced form; the old form records nothing for them.
    void Group(bool begin, const DrawRect& b) {
        if (!Enhanced()) return;
        Bytes r;
        // The length leaves itself out: identifier, kind, four edges and a count make 28 bytes,
        // and the closing mark has just the first two, 8 bytes.
        r.U32(begin ? 28 : 8); // the comment's data length
        r.U32(kGdiCommentId);
        r.U32(begin ? 2 : 3);
        if (begin) {
            r.U32(uint32_t(b.left)), r.U32(uint32_t(b.top)), r.U32(uint32_t(b.right)),
                r.U32(uint32_t(b.bottom));
            r.U32(0);
        }
        RecBytes(EmrGdiComment, r);
    }

    // Ends the recording. It appends to the body, so a second call would add a second end record.
    QByteArray Finish() {
        // Objects go before the end record.
        for (int h : live_)
            if (Enhanced())
                Rec(EmrDeleteObject, {uint32_t(h)});
            else
                Meta(MetaDeleteObject, {uint16_t(h)});
        live_.clear();
        QByteArray out;
        if (Enhanced()) {
            // The last word of the end record repeats its size: 8 bytes of type and size plus
            // three words make 20.
            Rec(EmrEof, {0, 16, 20});
            Bytes h;
            // Two names, each with its NUL, then the literal's own NUL to close the list: 9 + 1 +
            // 4 + 1 + 1 = 16 units. descChars must follow any change to the text.
            const char16_t desc[] = u"Korvelane\0Clip\0";
            const uint32_t descChars = 16;
            const uint32_t headerSize = 108;
            // Has to come after the end record is in the body, or the total would be short.
            const uint32_t total = uint32_t(headerSize + descChars * 2 + body_.Size());
            h.U32(EmrHeader);
            h.U32(headerSize + descChars * 2);
            // Drawing beyond the picture is not part of it: readers that size a picture by its
            // bounds then give it the size of its frame, as the old-style form's header does.
            DrawRect bounds{0, 0, 0, 0};
            if (bounded_) {
                bounds = {std::max(bounds_.left, 0), std::max(bounds_.top, 0),
                          std::min(bounds_.right, width_ - 1),
                          std::min(bounds_.bottom, height_ - 1)};
                // When the drawing lies wholly outside the picture the clamped edges cross, and an
                // empty rectangle at the origin is written instead.
                if (bounds.right < bounds.left || bounds.bottom < bounds.top) bounds = {0, 0, 0, 0};
            }
            h.U32(uint32_t(bounds.left)), h.U32(uint32_t(bounds.top)),
                h.U32(uint32_t(bounds.right)), h.U32(uint32_t(bounds.bottom));
            h.U32(uint32_t(frame_.left)), h.U32(uint32_t(frame_.top)),
                h.U32(uint32_t(frame_.right)), h.U32(uint32_t(frame_.bottom));
            h.U32(0x464D4520); // " EMF"
            h.U32(0x10000);
            h.U32(total);
            // The header is a record too, but it doesn't pass through RecBytes, so it is added
            // here.
            h.U32(records_ + 1);
            // The handle table includes entry 0, which stands for the picture itself. After three
            // objects nextHandle_ is 4, the size of the table.
            h.U16(uint32_t(nextHandle_));
            h.U16(0);
            h.U32(descChars);
            h.U32(headerSize);
            h.U32(0); // palette entries
            // The reference device: the picture's own size at its frame's resolution.
            const int mmW = std::max(1, (frame_.right - frame_.left) / 100);
            // Frame units are hundredths of a millimetre: 2540 gives 25 whole millimetres here and
            // 25400 micrometres below, where nothing is lost. The minimum of 1 keeps a tiny frame
            // from giving a size of zero.
            const int mmH = std::max(1, (frame_.bottom - frame_.top) / 100);
            h.U32(uint32_t(width_)), h.U32(uint32_t(height_));
            h.U32(uint32_t(mmW)), h.U32(uint32_t(mmH));
            h.U32(0), h.U32(0), h.U32(0); // pixel format, OpenGL
            // In micrometres exactly, so that a reader can place the bounds inside the frame.
            h.U32(uint32_t(std::max(1, (frame_.right - frame_.left) * 10))),
                h.U32(uint32_t(std::max(1, (frame_.bottom - frame_.top) * 10)));
            h.Raw(desc, descChars * 2);
            out.append(reinterpret_cast<const char*>(h.b.data()), qsizetype(h.Size()));
        } else {
            Bytes eof;
            // Function 0 without data is the old form's end record. It is written before the
            // header so that the size and the largest record take it into account.
            MetaBytes(0, eof);
            Bytes h;
            h.U16(1);
            h.U16(9);
            h.U16(0x0300);
            // The size is in 16-bit words and includes the 18-byte header: a body of 100 bytes
            // gives 59. MetaBytes pads its records to whole words, so the division leaves no
            // remainder.
            h.U32(uint32_t((18 + body_.Size()) / 2));
            // The most slots in use at any one time, not the number of objects created; a reader
            // sizes its object table by it.
            h.U16(uint32_t(maxObjects_));
            h.U32(maxRecord_);
            h.U16(0);
            out.append(reinterpret_cast<const char*>(h.b.data()), qsizetype(h.Size()));
        }
        out.append(reinterpret_cast<const char*>(body_.b.data()), qsizetype(body_.Size()));
        return out;
    }

private:
    // Clamps as Bytes::S16 does, for values passed in a word list.
    static uint16_t S(int v) {
        return uint16_t(int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v));
    }

    // The first box replaces the initial zeros instead of joining them, since otherwise the bounds
    // would always reach to the origin.
    void Grow(int l, int t, int r, int b) {
        if (!bounded_) {
            bounds_ = {l, t, r, b};
            bounded_ = true;
            return;
        }
        bounds_.left = std::min(bounds_.left, l), bounds_.top = std::min(bounds_.top, t);
        bounds_.right = std::max(bounds_.right, r), bounds_.bottom = std::max(bounds_.bottom, b);
    }
    // Gives the next object its number. Enhanced handles count up from 1 and are not reused,
    // because the record itself names the handle.
    int Create() {
        if (Enhanced()) {
            live_.push_back(nextHandle_);
            return nextHandle_++;
        }
        // A Windows metafile gives each new object the lowest free slot.
        int h = 0;
        // The reader picks the slot on its own, so this must come to the same answer. With 0, 1
        // and 2 in use a new pen gets 3; once slot 0 is deleted, the next object gets 0.
        while (std::find(live_.begin(), live_.end(), h) != live_.end())
            ++h;
        live_.push_back(h);
        maxObjects_ = std::max(maxObjects_, h + 1);
        return h;
    }
    // Selects the new object before deleting the one it replaces, so an object is not deleted
    // while selected. A slot of -1 means nothing was selected yet.
    void Select(int handle, int& slot) {
        if (Enhanced())
            Rec(EmrSelectObject, {uint32_t(handle)});
        else
            Meta(MetaSelectObject, {uint16_t(handle)});
        if (slot >= 0) {
            if (Enhanced())
                Rec(EmrDeleteObject, {uint32_t(slot)});
            else
                Meta(MetaDeleteObject, {uint16_t(slot)});
            live_.erase(std::find(live_.begin(), live_.end(), slot));
        }
        slot = handle;
    }
    // The state brought back by a restore may name objects deleted since the save, so the current
    // handles are selected again. The text colour is only marked unknown, and is written when text
    // next needs it.
    void Reselect() {
        for (int h : {penHandle_, brushHandle_, fontHandle_})
            if (h >= 0) {
                if (Enhanced())
                    Rec(EmrSelectObject, {uint32_t(h)});
                else
                    Meta(MetaSelectObject, {uint16_t(h)});
            }
        haveText_ = false;
    }
    void Rec(uint32_t type, std::initializer_list<uint32_t> words) {
        Bytes r;
        for (uint32_t w : words)
            r.U32(w);
        RecBytes(type, r);
    }
    // Frames one enhanced record. The size includes its own 8 bytes of type and size, and the data
    // is padded in place because records must be a multiple of four bytes long.
    void RecBytes(uint32_t type, Bytes& data) {
        data.Pad4();
        body_.U32(type);
        body_.U32(uint32_t(8 + data.Size()));
        body_.Raw(data.b.data(), data.Size());
        ++records_;
    }
    void Meta(uint16_t function, std::initializer_list<uint16_t> words) {
        Bytes r;
        for (uint16_t w : words)
            r.U16(w);
        MetaBytes(function, r);
    }
    // Frames one old-style record. Its size is in words: two for the size, one for the function,
    // then the data, so a record without data has size 3.
    void MetaBytes(uint16_t function, Bytes& data) {
        if (data.Size() % 2) data.U8(0);
        const uint32_t words = uint32_t(3 + data.Size() / 2);
        body_.U32(words);
        body_.U16(function);
        body_.Raw(data.b.data(), data.Size());
        maxRecord_ = std::max(maxRecord_, words);
    }

    MetafileKind kind_;
    int width_, height_;
    DrawRect frame_;
    Bytes body_;
    uint32_t records_ = 0;
    // Starts at 1 because handle 0 is reserved in an enhanced picture.
    int nextHandle_ = 1;
    int maxObjects_ = 0;
    uint32_t maxRecord_ = 0;
    // Handles created and not yet deleted. Create looks here for a free slot, and Finish deletes
    // what is left.
    std::vector<int> live_;
    // These stay -1 until the first object of their kind is selected.
    int penHandle_ = -1, brushHandle_ = -1, fontHandle_ = -1;
    PenSpec pen_{};
    BrushSpec brush_{};
    FontSpec font_{};
    DrawColour textColour_ = 0;
    bool havePen_ = false, haveBrush_ = false, haveFont_ = false, haveText_ = false;
    // True while a save made by Clip is waiting for its restore.
    bool clipped_ = false;
    bool bounded_ = false;
    DrawRect bounds_{0, 0, 0, 0};
};

// ---- the paint engine behind the text port ---------------------------------------------------

namespace {

DrawColour FromQColor(const QColor& c) { return DrawRgb(c.red(), c.green(), c.blue()); }

// Turns what Qt paints into records. It claims every feature so that the painter hands primitives
// over without emulating them, which is why the transform has to be applied here before
// coordinates are recorded.
class RecordingEngine final : public QPaintEngine {
public:
    explicit RecordingEngine(MetafileRecorder* rec) : QPaintEngine(AllFeatures), rec_(rec) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    // Qt sends only what changed, so the values are kept from one call to the next.
    void updateState(const QPaintEngineState& s) override {
        if (s.state() & DirtyPen) pen_ = s.pen();
        if (s.state() & DirtyBrush) brush_ = s.brush();
        if (s.state() & DirtyFont) font_ = s.font();
        if (s.state() & DirtyTransform) transform_ = s.transform();
    }
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF&) override {
        drawImage(r, pm.toImage(), QRectF(), Qt::AutoColor);
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF&,
                   Qt::ImageConversionFlags) override {
        const QRect d = transform_.mapRect(r).toRect();
        // QRect::right() is the last column inside: left 10 and width 20 give 29, and adding 1
        // gives the exclusive edge that Image takes.
        rec_->Image({d.left(), d.top(), d.right() + 1, d.bottom() + 1}, image);
    }
    // Curves are flattened into polygons after the transform, so their smoothness suits the final
    // size. Without a fill the pieces are recorded as open lines.
    void drawPath(const QPainterPath& path) override {
        const QPainterPath mapped = transform_.map(path);
        const bool fill = brush_.style() != Qt::NoBrush;
        const bool stroke = pen_.style() != Qt::NoPen;
        SetUp(fill, stroke);
        for (const QPolygonF& poly : mapped.toSubpathPolygons())
            Emit(poly, fill);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        QPolygonF poly;
        for (int i = 0; i < count; ++i)
            poly << transform_.map(points[i]);
        const bool fill = mode != PolylineMode && brush_.style() != Qt::NoBrush;
        SetUp(fill, pen_.style() != Qt::NoPen);
        Emit(poly, mode != PolylineMode);
    }
    // Sets font and colour before the text, because Text estimates its bounds from the font
    // selected last.
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        const QFont f = item.font();
        // The vertical scale of the transform is used for sizes and advances alike; when it is
        // zero, as in a quarter turn, 1 is used.
        const double scale = std::abs(transform_.m22()) > 0 ? std::abs(transform_.m22()) : 1.0;
        // A 12 pixel font under a scale of 2 is recorded as 24, and a tiny one as at least 1.
        FontSpec spec{std::max(1, int(std::lround(QFontInfo(f).pixelSize() * scale))),
                      f.bold() ? 700 : 400,
                      f.italic(),
                      f.underline(),
                      false,
                      f.family()};
        rec_->UseFont(spec);
        rec_->TextColour(FromQColor(pen_.color()));
        const QString text = item.text();
        QFontMetricsF fm(f);
        std::vector<int> advances;
        // One advance for each UTF-16 unit, matching the places Text writes.
        for (QChar c : text)
            advances.push_back(int(std::lround(fm.horizontalAdvance(c) * scale)));
        const QPointF at = transform_.map(p);
        rec_->Text(int(std::lround(at.x())), int(std::lround(at.y())), text, advances);
    }

private:
    // A missing stroke or fill still selects a null pen or hollow brush; otherwise the shape would
    // be drawn with whatever the last one left selected.
    void SetUp(bool fill, bool stroke) {
        const int w = pen_.width() <= 1 ? 0 : pen_.width();
        rec_->UsePen(stroke ? PenSpec{PenSolid, w, FromQColor(pen_.color())}
                            : PenSpec{PenNull, 0, 0});
        rec_->UseBrush(fill ? BrushSpec{0, FromQColor(brush_.color())} : BrushSpec{1, 0});
    }
    void Emit(const QPolygonF& poly, bool closed) {
        std::vector<DrawPoint> pts;
        for (const QPointF& q : poly)
            pts.push_back({int(std::floor(q.x())), int(std::floor(q.y()))});
        // A polygon record closes itself, so a repeated first point is dropped. The comparison
        // comes after rounding down, so an end that falls on the same pixel as the start goes too.
        if (closed && pts.size() > 1 && pts.front().x == pts.back().x &&
            pts.front().y == pts.back().y)
            pts.pop_back();
        rec_->Poly(closed, pts.data(), int(pts.size()));
    }

    // Borrowed from the device, so the recorder must outlive the engine.
    MetafileRecorder* rec_;
    QPen pen_;
    QBrush brush_;
    QFont font_;
    QTransform transform_;
};

// A paint device without pixels: it reports a size and resolution to Qt and leads the painter to
// the recording engine.
class RecordingSurface final : public QPaintDevice {
public:
    RecordingSurface(MetafileRecorder* rec, int w, int h) : engine_(rec), w_(w), h_(h) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return w_;
        case PdmHeight:
            return h_;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            // A fixed resolution makes fonts given in points come out the same size whatever
            // screen the program runs on.
            return 96;
        case PdmDepth:
            return 24;
        case PdmNumColors:
            return 1 << 24;
        // With a ratio of 1, the painter's units are the picture's pixels.
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    // Mutable because paintEngine() is const but must return an engine that can be changed.
    mutable RecordingEngine engine_;
    int w_, h_;
};

} // namespace

// Keeps the surface, its painter and the port device together. The surface is declared before the
// painter so that it is destroyed after it.
struct MetafileDevice::TextSurface {
    TextSurface(MetafileRecorder* rec, int w, int h) : surface(rec, w, h) {
        painter.begin(&surface);
        device = PortDeviceNew(&painter);
    }
    ~TextSurface() {
        // The port device was made on the painter, so it goes before painting ends.
        PortDeviceFree(device);
        painter.end();
    }
    RecordingSurface surface;
    QPainter painter;
    PortDevice* device = nullptr;
};

// ---- the device --------------------------------------------------------------------------

MetafileDevice::MetafileDevice(MetafileKind kind, int width, int height, const DrawRect& frame)
    : rec_(std::make_unique<MetafileRecorder>(kind, width, height, frame)), width_(width),
      height_(height) {}

// Defined here because the recorder and TextSurface are complete types only in this file, and
// their owning pointers need that to delete them.
MetafileDevice::~MetafileDevice() = default;

QByteArray MetafileDevice::Finish() {
    // Ends the text painter first, so that none is still open on the recorder when the end record
    // is written.
    text_.reset();
    return rec_->Finish();
}

void MetafileDevice::BeginGroup(const DrawRect& b) {
    const DrawPoint a = Dev(b.left, b.top), c = Dev(b.right, b.bottom);
    rec_->Group(true, {a.x, a.y, c.x, c.y});
}
void MetafileDevice::EndGroup() { rec_->Group(false, {}); }

// Keeps a copy of the state and records nothing. The returned depth starts at 1 and can be given
// to Restore.
int MetafileDevice::Save() {
    saved_.push_back(state_);
    return int(saved_.size());
}

// A negative depth goes back to the latest save, a positive one to the save that returned it,
// dropping those above. After saves 1, 2 and 3, Restore(2) takes the second and leaves one. Depth
// 0 or one too large does nothing.
void MetafileDevice::Restore(int depth) {
    if (saved_.empty()) return;
    size_t at = depth < 0 ? saved_.size() - 1 : size_t(depth - 1);
    if (at >= saved_.size()) return;
    const State s = saved_[at];
    saved_.resize(at);
    // Only the raster operation and the clip need records at once. Pen and brush are compared
    // again by Use before the next shape.
    if (s.rop != state_.rop) rec_->Rop2(s.rop);
    const bool clipChanged = s.clipped != state_.clipped || !(s.clip == state_.clip);
    state_ = s;
    if (clipChanged) ApplyClip();
}

// Changes the state alone; the pen reaches the picture when a shape uses it, so selections that
// draw nothing cost no records.
DrawPen MetafileDevice::SelectPen(const DrawPen& pen) {
    DrawPen old = state_.pen;
    state_.pen = pen;
    return old;
}

DrawBrush MetafileDevice::SelectBrush(const DrawBrush& brush) {
    DrawBrush old = state_.brush;
    state_.brush = brush;
    return old;
}

int MetafileDevice::SetRop2(int rop) {
    int old = state_.rop;
    if (rop != old) rec_->Rop2(rop);
    state_.rop = rop;
    return old;
}

void MetafileDevice::SetClipRect(const DrawRect* rect) {
    state_.clipped = rect != nullptr;
    if (rect) state_.clip = *rect;
    ApplyClip();
}

// Converts the clip's corners at the time of the call, with the origin and scale then in force.
void MetafileDevice::ApplyClip() {
    if (!state_.clipped) return rec_->Clip(nullptr);
    const DrawPoint a = Dev(state_.clip.left, state_.clip.top);
    const DrawPoint b = Dev(state_.clip.right, state_.clip.bottom);
    const DrawRect r{a.x, a.y, b.x, b.y};
    rec_->Clip(&r);
}

// Must run before each shape, as it brings the recorder's selection in line with the state. At
// scale 4 a width of 0 or 1 becomes 4 and a width of 3 becomes 12; at scale 1 a zero width stays
// zero.
void MetafileDevice::Use(const DrawPen& pen, const DrawBrush& brush) {
    const int width = pen.width <= 1 ? (scale_ > 1 ? scale_ : pen.width) : pen.width * scale_;
    rec_->UsePen({pen.style, width, pen.colour});
    rec_->UseBrush({brush.style == BrushSolid    ? 0
                    : brush.style == BrushHollow ? 1
                                                 : 2,
                    brush.colour});
}

void MetafileDevice::Ellipse(int l, int t, int r, int b) {
    Use(state_.pen, state_.brush);
    const DrawPoint a = Dev(l, t), c = Dev(r, b);
    rec_->Box(1, a.x, a.y, c.x, c.y);
}

void MetafileDevice::Rectangle(int l, int t, int r, int b) {
    Use(state_.pen, state_.brush);
    const DrawPoint a = Dev(l, t), c = Dev(r, b);
    rec_->Box(0, a.x, a.y, c.x, c.y);
}

void MetafileDevice::Polyline(const DrawPoint* points, int count) {
    // An open line has no inside, so a hollow brush is selected whatever the state holds.
    Use(state_.pen, {BrushHollow, 0});
    std::vector<DrawPoint> p;
    for (int i = 0; i < count; ++i)
        p.push_back(Dev(points[i].x, points[i].y));
    rec_->Poly(false, p.data(), count);
}

void MetafileDevice::Polygon(const DrawPoint* points, int count) {
    Use(state_.pen, state_.brush);
    std::vector<DrawPoint> p;
    for (int i = 0; i < count; ++i)
        p.push_back(Dev(points[i].x, points[i].y));
    rec_->Poly(true, p.data(), count);
}

void MetafileDevice::Arc(const DrawRect& box, DrawPoint s, DrawPoint e) {
    Use(state_.pen, {BrushHollow, 0});
    const DrawPoint a = Dev(box.left, box.top), c = Dev(box.right, box.bottom);
    rec_->Radial(0, {a.x, a.y, c.x, c.y}, Dev(s.x, s.y), Dev(e.x, e.y));
}

void MetafileDevice::Pie(const DrawRect& box, DrawPoint s, DrawPoint e) {
    Use(state_.pen, state_.brush);
    const DrawPoint a = Dev(box.left, box.top), c = Dev(box.right, box.bottom);
    rec_->Radial(1, {a.x, a.y, c.x, c.y}, Dev(s.x, s.y), Dev(e.x, e.y));
}

void MetafileDevice::Chord(const DrawRect& box, DrawPoint s, DrawPoint e) {
    Use(state_.pen, state_.brush);
    const DrawPoint a = Dev(box.left, box.top), c = Dev(box.right, box.bottom);
    rec_->Radial(2, {a.x, a.y, c.x, c.y}, Dev(s.x, s.y), Dev(e.x, e.y));
}

void MetafileDevice::FillRect(const DrawRect& rect, DrawColour colour) {
    if (rect.IsEmpty()) return;
    // The null pen keeps the selected pen from outlining the fill. The state is left alone, so the
    // caller's pen and brush need no restoring.
    Use({PenNull, 0, 0}, {BrushSolid, colour});
    const DrawPoint a = Dev(rect.left, rect.top), c = Dev(rect.right, rect.bottom);
    // Without a pen a rectangle leaves out its right and bottom edges: one more each way.
    rec_->Box(0, a.x, a.y, c.x + 1, c.y + 1);
}

bool MetafileDevice::StretchImage(const DrawRect& rect, const QImage& image, bool) {
    if (rect.IsEmpty() || image.isNull()) return false;
    const DrawPoint a = Dev(rect.left, rect.top), c = Dev(rect.right, rect.bottom);
    rec_->Image({a.x, a.y, c.x, c.y}, image);
    return true;
}

// Makes the text surface on first use and sets the transform on each call. After the origin moves,
// call it again before drawing text, or the painter keeps the old one.
PortDevice* MetafileDevice::TextDevice() {
    if (!text_) text_ = std::make_unique<TextSurface>(rec_.get(), width_, height_);
    // Text is drawn in logical units: the painter carries the window origin.
    QTransform t;
    t.scale(scale_, scale_);
    // Applied to a point before the scale: with scale 2 and origin 10, x = 15 lands on (15 - 10) *
    // 2 = 10.
    t.translate(-state_.origin.x, -state_.origin.y);
    text_->painter.setTransform(t);
    return text_->device;
}

namespace {
// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
DrawPoint Round(DrawPointF p) { return {int(std::lround(p.x)), int(std::lround(p.y))}; }
} // namespace

// Records have no anti-aliasing of their own, so the ends are rounded to whole units and an
// ordinary line is recorded. The caller's pen is borrowed and put back, as in the calls below.
bool MetafileDevice::AaLine(DrawPointF a, DrawPointF b, float width, DrawColour colour, bool dashed,
                            bool) {
    const DrawPoint p[2] = {Round(a), Round(b)};
    DrawPen old = SelectPen({dashed ? PenDash : PenSolid, int(std::lround(width)), colour});
    Polyline(p, 2);
    SelectPen(old);
    return true;
}

bool MetafileDevice::AaPolyline(const DrawPointF* points, int count, float width, DrawColour colour,
                                bool dashed, bool) {
    std::vector<DrawPoint> p;
    for (int i = 0; i < count; ++i)
        p.push_back(Round(points[i]));
    DrawPen old = SelectPen({dashed ? PenDash : PenSolid, int(std::lround(width)), colour});
    Polyline(p.data(), count);
    SelectPen(old);
    return true;
}

bool MetafileDevice::AaEllipse(double x, double y, double w, double h, float width,
                               DrawColour colour, bool dashed, bool) {
    DrawPen oldPen = SelectPen({dashed ? PenDash : PenSolid, int(std::lround(width)), colour});
    DrawBrush oldBrush = SelectBrush({BrushHollow, 0});
    // Rounds both edges instead of the size, so shapes that share an edge still meet: x 1.4 with w
    // 2.2 runs from 1 to 4, while a rounded width would end it at 3.
    Ellipse(int(std::lround(x)), int(std::lround(y)), int(std::lround(x + w)),
            int(std::lround(y + h)));
    SelectPen(oldPen);
    SelectBrush(oldBrush);
    return true;
}

bool MetafileDevice::AaFillEllipse(double x, double y, double w, double h, bool hatched,
                                   DrawColour colour, DrawColour, bool) {
    // The null pen leaves out the outline, so only the given colour or hatching shows.
    DrawPen oldPen = SelectPen({PenNull, 0, 0});
    DrawBrush oldBrush = SelectBrush({hatched ? BrushDiagCross : BrushSolid, colour});
    Ellipse(int(std::lround(x)), int(std::lround(y)), int(std::lround(x + w)),
            int(std::lround(y + h)));
    SelectPen(oldPen);
    SelectBrush(oldBrush);
    return true;
}

bool MetafileDevice::AaFillRect(double x, double y, double w, double h, DrawColour colour, bool) {
    // FillRect drops a rectangle that rounding has made empty, yet the call still returns true.
    FillRect({int(std::lround(x)), int(std::lround(y)), int(std::lround(x + w)),
              int(std::lround(y + h))},
             colour);
    return true;
}

bool MetafileDevice::AaFillPolygon(const DrawPointF* points, int count, DrawColour colour, bool) {
    std::vector<DrawPoint> p;
    for (int i = 0; i < count; ++i)
        p.push_back(Round(points[i]));
    DrawPen oldPen = SelectPen({PenNull, 0, 0});
    DrawBrush oldBrush = SelectBrush({BrushSolid, colour});
    Polygon(p.data(), count);
    SelectPen(oldPen);
    SelectBrush(oldBrush);
    return true;
}

bool MetafileDevice::AaArc(double x, double y, double w, double h, double startDegrees,
                           double sweepDegrees, float width, DrawColour colour, bool dashed, bool) {
    // Clockwise angles on the screen; the arc record runs counter-clockwise, so it goes from
    // the sweep's end to its start when the sweep is positive.
    const double cx = x + w / 2, cy = y + h / 2, r = std::max(w, h) + 10;
    const double a0 = startDegrees * M_PI / 180, a1 = (startDegrees + sweepDegrees) * M_PI / 180;
    auto at = [&](double a) {
        return DrawPoint{int(std::lround(cx + r * std::cos(a))),
                         int(std::lround(cy + r * std::sin(a)))};
    };
    // With y growing downwards, a start of 0 and a sweep of 90 runs from the right to the bottom.
    // The record then goes from the bottom back to the right, covering the same quarter.
    const DrawPoint s = sweepDegrees >= 0 ? at(a1) : at(a0);
    const DrawPoint e = sweepDegrees >= 0 ? at(a0) : at(a1);
    DrawPen old = SelectPen({dashed ? PenDash : PenSolid, int(std::lround(width)), colour});
    Arc({int(std::lround(x)), int(std::lround(y)), int(std::lround(x + w)),
         int(std::lround(y + h))},
        s, e);
    SelectPen(old);
    return true;
}

// Builds the 22-byte header that goes in front of an old-style metafile and gives its size and
// units per inch.
QByteArray MetafilePlaceableHeader(int right, int bottom, int unitsPerInch) {
    Bytes h;
    h.U32(0x9AC6CDD7);
    h.U16(0);
    h.S16(0), h.S16(0), h.S16(right), h.S16(bottom);
    h.U16(uint32_t(unitsPerInch));
    h.U32(0);
    // The checksum is the exclusive or of the ten words before it, so it has to be computed after
    // all of them are in place.
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum ^= uint16_t(h.b[i] | h.b[i + 1] << 8);
    h.U16(sum);
    return QByteArray(reinterpret_cast<const char*>(h.b.data()), 22);
}

DrawPen MetafileDevice::CurrentPen() const { return state_.pen; }
DrawBrush MetafileDevice::CurrentBrush() const { return state_.brush; }
int MetafileDevice::Rop2() const { return state_.rop; }
void MetafileDevice::SetBrushOrigin(int, int) {}
// Affects coordinates converted from now on; records already written keep their place.
void MetafileDevice::SetWindowOrigin(int x, int y) { state_.origin = {x, y}; }
DrawPoint MetafileDevice::WindowOrigin() const { return state_.origin; }
int MetafileDevice::Width() const { return width_; }
int MetafileDevice::Height() const { return height_; }
int MetafileDevice::BitsPerPixel() const { return 24; }
// A recording has no pixels to copy from or scroll, so this reports failure and ScrollPixels does
// nothing.
bool MetafileDevice::CopyFrom(DrawDevice&, const DrawRect&) { return false; }
void MetafileDevice::ScrollPixels(int, int) {}
bool MetafileDevice::StretchImage(const DrawRect&, const QImage&, const QRect&, int) {
    return false;
}
