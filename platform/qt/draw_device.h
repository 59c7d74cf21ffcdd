#pragma once
// The drawing interface every renderer draws through: a device context with the small set of
// operations the renderers use (pens, brushes, binary raster operations, GDI-shaped outlines
// and fills with exclusive right and bottom edges, and the anti-aliased shapes), so that one
// renderer serves the screen, printing and picture export. Back ends: a QImage (draw_image.h).
//
// Coordinates are logical units; the window origin maps them to device units
// (device = logical - origin), which are pixels but on a high-density screen, where a pixel
// ratio scales them to the image's pixels. Colours are 0x00BBGGRR.
#include <cstdint>

struct PortDevice;
class QImage;
class QRect;

using DrawColour = uint32_t;

inline int DrawRed(DrawColour c) { return int(c & 0xFF); }
inline int DrawGreen(DrawColour c) { return int((c >> 8) & 0xFF); }
inline int DrawBlue(DrawColour c) { return int((c >> 16) & 0xFF); }
inline DrawColour DrawRgb(int r, int g, int b) {
    return DrawColour(r & 0xFF) | DrawColour(g & 0xFF) << 8 | DrawColour(b & 0xFF) << 16;
}

// Binary raster operations, by their classic numbers.
enum DrawRop : int {
    RopBlack = 1,
    RopNot = 6,        // not destination
    RopXorPen = 7,     // pen xor destination
    RopMaskPen = 9,    // pen and destination
    RopNotXorPen = 10, // not (pen xor destination)
    RopNop = 11,
    RopMergeNotPen = 12, // (not pen) or destination
    RopCopyPen = 13,
    RopMergePen = 15, // pen or destination
    RopWhite = 16,
};

enum DrawPenStyle : int { PenSolid = 0, PenDash = 1, PenDot = 2, PenNull = 5 };
// width 0 (or 1): one device unit whatever the mapping.
struct DrawPen {
    int style = PenSolid;
    int width = 0;
    DrawColour colour = 0;
};

enum DrawBrushStyle : int { BrushSolid = 0, BrushHollow = 1, BrushDiagCross = 2 };
struct DrawBrush {
    int style = BrushSolid;
    DrawColour colour = 0;
};

struct DrawPoint {
    int32_t x, y;
};
struct DrawRect {
    int32_t left, top, right, bottom;
    bool operator==(const DrawRect&) const = default;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return left >= right || top >= bottom; }
};
struct DrawPointF {
    double x, y;
};

class DrawDevice {
public:
    virtual ~DrawDevice() = default;

    // ---- state ----
    // Saves pen, brush, raster operation, brush origin, clip and origin; returns the depth.
    virtual int Save() = 0;
    // Restores the state saved at that depth (-1: the last one) and drops it.
    virtual void Restore(int depth) = 0;
    virtual DrawPen SelectPen(const DrawPen& pen) = 0;
    virtual DrawBrush SelectBrush(const DrawBrush& brush) = 0;
    virtual DrawPen CurrentPen() const = 0;
    virtual DrawBrush CurrentBrush() const = 0;
    // Returns the previous operation.
    virtual int SetRop2(int rop) = 0;
    virtual int Rop2() const = 0;
    // Device pixel the hatch pattern is anchored to.
    virtual void SetBrushOrigin(int x, int y) = 0;
    // Logical clip rectangle; none removes the clip.
    virtual void SetClipRect(const DrawRect* rect) = 0;
    virtual void SetWindowOrigin(int x, int y) = 0;
    virtual DrawPoint WindowOrigin() const = 0;
    // Size in device units; bits per pixel (0 when unknown).
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual int BitsPerPixel() const = 0;

    // ---- outlines and fills in the current pen, brush and raster operation ----
    // The ellipse inscribed in left..right-1, top..bottom-1.
    virtual void Ellipse(int left, int top, int right, int bottom) = 0;
    virtual void Rectangle(int left, int top, int right, int bottom) = 0;
    // Lines between the points; the last point itself is not drawn.
    virtual void Polyline(const DrawPoint* points, int count) = 0;
    // Alternate fill, outlined in the pen.
    virtual void Polygon(const DrawPoint* points, int count) = 0;
    // Elliptic arcs of the box, counter-clockwise on the screen from the radial through start
    // to the radial through end (a full ellipse when both radials are the same).
    virtual void Arc(const DrawRect& box, DrawPoint start, DrawPoint end) = 0;
    virtual void Pie(const DrawRect& box, DrawPoint start, DrawPoint end) = 0;
    virtual void Chord(const DrawRect& box, DrawPoint start, DrawPoint end) = 0;
    // Fills a logical rectangle with a colour, ignoring pen, brush and raster operation.
    virtual void FillRect(const DrawRect& rect, DrawColour colour) = 0;
    // Copies a logical rectangle of another device of the same kind onto the same place.
    virtual bool CopyFrom(DrawDevice& source, const DrawRect& rect) = 0;
    // Moves the pixels by (dx, dy) device units; the uncovered strips keep their content.
    virtual void ScrollPixels(int dx, int dy) = 0;
    // Stretches an image onto a logical rectangle, copied or (andWithDestination) combined by
    // AND with what is there, so that white parts leave it; false when the device cannot.
    virtual bool StretchImage(const DrawRect&, const QImage&, bool /*andWithDestination*/) {
        return false;
    }
    // Stretches part of an image onto a logical rectangle: rop 0 copies, 1 ors the pixels in
    // (dark backgrounds), 2 ands them in (light ones). False when nothing could be drawn.
    virtual bool StretchImage(const DrawRect&, const QImage&, const QRect& /*from*/, int /*rop*/) {
        return false;
    }

    // The formatted-text port's device drawing on the same target (none when text cannot be
    // drawn here). It shares the target's painting state: see ImageDevice.
    virtual PortDevice* TextDevice() { return nullptr; }

    // ---- anti-aliased shapes (device-independent coordinates, explicit paint) ----
    // Each returns false when the device cannot draw anti-aliased.
    virtual bool AaLine(DrawPointF a, DrawPointF b, float width, DrawColour colour, bool dashed,
                        bool smooth) = 0;
    virtual bool AaPolyline(const DrawPointF* points, int count, float width, DrawColour colour,
                            bool dashed, bool smooth) = 0;
    virtual bool AaEllipse(double x, double y, double w, double h, float width, DrawColour colour,
                           bool dashed, bool smooth) = 0;
    virtual bool AaFillEllipse(double x, double y, double w, double h, bool hatched,
                               DrawColour colour, DrawColour back, bool smooth) = 0;
    virtual bool AaFillRect(double x, double y, double w, double h, DrawColour colour,
                            bool smooth) = 0;
    virtual bool AaFillPolygon(const DrawPointF* points, int count, DrawColour colour,
                               bool smooth) = 0;
    // Angles in degrees, clockwise on the screen from the positive x axis.
    virtual bool AaArc(double x, double y, double w, double h, double startDegrees,
                       double sweepDegrees, float width, DrawColour colour, bool dashed,
                       bool smooth) = 0;
};

// The whole interface as a device that implements every call declares it: one list, kept beside
// the interface.
#define KRV_DRAW_DEVICE_OVERRIDES                                                                  \
    int Save() override;                                                                           \
    void Restore(int depth) override;                                                              \
    DrawPen SelectPen(const DrawPen& pen) override;                                                \
    DrawBrush SelectBrush(const DrawBrush& brush) override;                                        \
    DrawPen CurrentPen() const override;                                                           \
    DrawBrush CurrentBrush() const override;                                                       \
    int SetRop2(int rop) override;                                                                 \
    int Rop2() const override;                                                                     \
    void SetBrushOrigin(int x, int y) override;                                                    \
    void SetClipRect(const DrawRect* rect) override;                                               \
    void SetWindowOrigin(int x, int y) override;                                                   \
    DrawPoint WindowOrigin() const override;                                                       \
    int Width() const override;                                                                    \
    int Height() const override;                                                                   \
    int BitsPerPixel() const override;                                                             \
    void Ellipse(int left, int top, int right, int bottom) override;                               \
    void Rectangle(int left, int top, int right, int bottom) override;                             \
    void Polyline(const DrawPoint* points, int count) override;                                    \
    void Polygon(const DrawPoint* points, int count) override;                                     \
    void Arc(const DrawRect& box, DrawPoint start, DrawPoint end) override;                        \
    void Pie(const DrawRect& box, DrawPoint start, DrawPoint end) override;                        \
    void Chord(const DrawRect& box, DrawPoint start, DrawPoint end) override;                      \
    void FillRect(const DrawRect& rect, DrawColour colour) override;                               \
    bool CopyFrom(DrawDevice& source, const DrawRect& rect) override;                              \
    void ScrollPixels(int dx, int dy) override;                                                    \
    bool StretchImage(const DrawRect& rect, const QImage& image, bool andWithDestination)          \
        override;                                                                                  \
    bool StretchImage(const DrawRect& target, const QImage& source, const QRect& from, int rop)    \
        override;                                                                                  \
    PortDevice* TextDevice() override;                                                             \
    bool AaLine(DrawPointF a, DrawPointF b, float width, DrawColour colour, bool dashed,           \
                bool smooth) override;                                                             \
    bool AaPolyline(const DrawPointF* points, int count, float width, DrawColour colour,           \
                    bool dashed, bool smooth) override;                                            \
    bool AaEllipse(double x, double y, double w, double h, float width, DrawColour colour,         \
                   bool dashed, bool smooth) override;                                             \
    bool AaFillEllipse(double x, double y, double w, double h, bool hatched, DrawColour colour,    \
                       DrawColour back, bool smooth) override;                                     \
    bool AaFillRect(double x, double y, double w, double h, DrawColour colour, bool smooth)        \
        override;                                                                                  \
    bool AaFillPolygon(const DrawPointF* points, int count, DrawColour colour, bool smooth)        \
        override;                                                                                  \
    bool AaArc(double x, double y, double w, double h, double startDegrees, double sweepDegrees,   \
               float width, DrawColour colour, bool dashed, bool smooth) override
