#pragma once
// The drawing interface on a QImage (32-bit RGB): the back buffer and trace layer of a view,
// printing bands, and offscreen pictures in tests.
#include "platform/qt/draw_device.h"

#include <QImage>
#include <QPainter>
#include <vector>

class ImageDevice final : public DrawDevice {
public:
    // A device on a new image of the size; IsValid() is false when the image could not be made.
    ImageDevice(int width, int height);
    ~ImageDevice() override;
    ImageDevice(const ImageDevice&) = delete;
    ImageDevice& operator=(const ImageDevice&) = delete;

    bool IsValid() const { return !image_.isNull(); }
    // The pixels; finish drawing (Flush) before reading them from outside.
    const QImage& Image();
    // The pixels for direct changes (trace fading); nothing may be drawing meanwhile.
    QImage& MutableImage() { return image_; }
    // The colour of a device pixel (0x00BBGGRR).
    DrawColour PixelAt(int x, int y);
    void Flush();

    int Save() override;
    void Restore(int depth) override;
    DrawPen SelectPen(const DrawPen& pen) override;
    DrawBrush SelectBrush(const DrawBrush& brush) override;
    DrawPen CurrentPen() const override { return state_.pen; }
    DrawBrush CurrentBrush() const override { return state_.brush; }
    int SetRop2(int rop) override;
    int Rop2() const override { return state_.rop; }
    void SetBrushOrigin(int x, int y) override;
    void SetClipRect(const DrawRect* rect) override;
    void SetWindowOrigin(int x, int y) override;
    DrawPoint WindowOrigin() const override { return state_.origin; }
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    int BitsPerPixel() const override { return image_.isNull() ? 0 : image_.depth(); }

    void Ellipse(int left, int top, int right, int bottom) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void Polyline(const DrawPoint* points, int count) override;
    void Polygon(const DrawPoint* points, int count) override;
    void Arc(const DrawRect& box, DrawPoint start, DrawPoint end) override;
    void Pie(const DrawRect& box, DrawPoint start, DrawPoint end) override;
    void Chord(const DrawRect& box, DrawPoint start, DrawPoint end) override;
    void FillRect(const DrawRect& rect, DrawColour colour) override;
    bool CopyFrom(DrawDevice& source, const DrawRect& rect) override;
    // Stretches part of an image onto a logical rectangle: rop 0 copies, 1 ors the pixels in
    // (dark backgrounds), 2 ands them in (light ones). False when nothing could be drawn.
    bool StretchImage(const DrawRect& target, const QImage& source, const QRect& from, int rop);
    void ScrollPixels(int dx, int dy) override;
    bool StretchImage(const DrawRect& rect, const QImage& image, bool andWithDestination) override;

    PortDevice* TextDevice() override;

    bool AaLine(DrawPointF a, DrawPointF b, float width, DrawColour colour, bool dashed,
                bool smooth) override;
    bool AaPolyline(const DrawPointF* points, int count, float width, DrawColour colour,
                    bool dashed, bool smooth) override;
    bool AaEllipse(double x, double y, double w, double h, float width, DrawColour colour,
                   bool dashed, bool smooth) override;
    bool AaFillEllipse(double x, double y, double w, double h, bool hatched, DrawColour colour,
                       DrawColour back, bool smooth) override;
    bool AaFillRect(double x, double y, double w, double h, DrawColour colour,
                    bool smooth) override;
    bool AaFillPolygon(const DrawPointF* points, int count, DrawColour colour,
                       bool smooth) override;
    bool AaArc(double x, double y, double w, double h, double startDegrees, double sweepDegrees,
               float width, DrawColour colour, bool dashed, bool smooth) override;

private:
    struct State {
        DrawPen pen;
        DrawBrush brush{BrushSolid, 0xFFFFFF};
        int rop = RopCopyPen;
        DrawPoint brushOrigin{0, 0};
        bool clipped = false;
        DrawRect clip{0, 0, 0, 0};
        DrawPoint origin{0, 0};
    };
    // Sets the painter up for a GDI-shaped operation; false when nothing is to be drawn.
    bool PrepareGdi();
    void PrepareAa(bool smooth);
    void ApplyGeometry();
    void DrawRadialShape(int shape, const DrawRect& box, DrawPoint start, DrawPoint end);

    // Puts the painter back to plain copying at the window origin, for the text port.
    void Settle();

    QImage image_;
    QPainter painter_;
    PortDevice* text_ = nullptr;
    State state_;
    std::vector<State> saved_;
    bool dirty_ = true; // painter perhaps out of step with state_
    State applied_;
    QPen appliedQPen_;
    QBrush appliedQBrush_;    // what the painter was last set up with for GDI-shaped drawing
    bool appliedGdi_ = false; // applied_ is valid
    bool appliedWide_ = false;
};
