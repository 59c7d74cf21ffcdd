#pragma once
// A draw pass on a view's back buffer painted by several threads: the renderers draw into a
// recording device on the GUI thread, which keeps every call in order with the pixels it can
// touch; at the end of the pass each tile of the buffer replays, on its own thread and its own
// painter, the state calls and the drawing calls that meet it. Every tile's painter is clipped
// to the tile, so that the pixels are the ones the buffer's own painter would give.
//
// Text goes through the buffer's own painter (fonts stay on the GUI thread): the first use of
// the text device replays what was recorded and the rest of the pass is drawn directly.
#include "platform/qt/draw_device.h"
#include "platform/qt/draw_image.h"

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TiledPaint final : public DrawDevice {
public:
    TiledPaint();
    ~TiledPaint() override;
    TiledPaint(const TiledPaint&) = delete;
    TiledPaint& operator=(const TiledPaint&) = delete;

    // Starts recording for the buffer, the pass drawing into the area (device pixels, any
    // rectangle: the tiles cover the whole buffer); false when the area is too small to share
    // out or the buffer too large for the boxes (draw into the buffer itself then).
    bool Begin(ImageDevice* back, const DrawRect& area);
    // Paints what was recorded and ends the pass.
    void Finish();
    bool Active() const { return back_ != nullptr; }

    int Save() override;
    void Restore(int depth) override;
    DrawPen SelectPen(const DrawPen& pen) override;
    DrawBrush SelectBrush(const DrawBrush& brush) override;
    DrawPen CurrentPen() const override;
    DrawBrush CurrentBrush() const override;
    int SetRop2(int rop) override;
    int Rop2() const override;
    void SetBrushOrigin(int x, int y) override;
    void SetClipRect(const DrawRect* rect) override;
    void SetWindowOrigin(int x, int y) override;
    DrawPoint WindowOrigin() const override;
    int Width() const override;
    int Height() const override;
    int BitsPerPixel() const override;

    void Ellipse(int left, int top, int right, int bottom) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void Polyline(const DrawPoint* points, int count) override;
    void Polygon(const DrawPoint* points, int count) override;
    void Arc(const DrawRect& box, DrawPoint start, DrawPoint end) override;
    void Pie(const DrawRect& box, DrawPoint start, DrawPoint end) override;
    void Chord(const DrawRect& box, DrawPoint start, DrawPoint end) override;
    void FillRect(const DrawRect& rect, DrawColour colour) override;
    bool CopyFrom(DrawDevice& source, const DrawRect& rect) override;
    void ScrollPixels(int dx, int dy) override;
    bool StretchImage(const DrawRect& rect, const QImage& image, bool andWithDestination) override;
    bool StretchImage(const DrawRect& target, const QImage& source, const QRect& from,
                      int rop) override;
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

    struct Op;
    // Logical extent of a drawing call.
    struct Span {
        double left, top, right, bottom;
    };

private:
    // Replays the first calls recorded into the tiles.
    void Play(size_t end);
    void Replay(ImageDevice& device, const Op& op) const;
    void ClearRecord();
    // Paints what was recorded so far, recording afresh from there.
    void PlayPart();
    // From here on the pass draws into the buffer itself.
    void GoDirect();
    ImageDevice& Target() const;
    DrawRect TileRect(int tile) const;
    static void BeforeText(void* self);
    // Records a drawing call meeting the span, widened by margin.
    Op& Draw(int kind, const Span& span, double margin);
    Op& Draw(int kind, double x0, double y0, double x1, double y1, double margin);
    Op& State(int kind);

    ImageDevice* back_ = nullptr;
    std::unique_ptr<ImageDevice> model_; // the state the recorded calls leave
    bool direct_ = false;
    size_t settled_ = 0; // the calls before this leave the painter settled
    std::vector<Op> ops_;
    struct Box { // device pixels, held to -1..32767 (larger buffers are drawn directly)
        int16_t left, top, right, bottom;
        uint32_t op; // a call's record takes over 100 bytes: memory ends well before 2^32
    };
    std::vector<Box> boxes_; // the drawing calls' device boxes, in order
    std::vector<DrawPoint> points_;
    std::vector<DrawPointF> pointsF_;
    std::vector<QImage> images_;
    std::vector<DrawDevice*> sources_;
    std::vector<ImageDevice::State> states_; // the states drawing calls were recorded with
    bool stateChanged_ = true;
    size_t draws_ = 0;
    // Tiles over the buffer's pixels, remade when the buffer changes.
    std::vector<std::unique_ptr<ImageDevice>> tiles_;
    const uchar* tileBits_ = nullptr;
    int tileWidth_ = 0, tileHeight_ = 0;
    DrawRect area_{0, 0, 0, 0};
    int columns_ = 1, rows_ = 1;
};

// Whether passes are shared out among threads (on unless switched off, for comparisons).
void TiledPaintSetEnabled(bool on);
bool TiledPaintEnabled();
// Passes with fewer drawing calls are drawn on the GUI thread.
void TiledPaintSetMinimumDraws(size_t draws);
size_t TiledPaintMinimumDraws();
