#pragma once
// A draw pass on a view's back buffer painted by several threads: the renderers draw into a
// recording device on the GUI thread, which keeps every call in order with the pixels it can
// touch; at the end of the pass each tile of the buffer replays, on its own thread and its own
// painter, the state calls and the drawing calls that meet it. Every tile's painter is clipped
// to the tile, so that the pixels are the ones the buffer's own painter would give.
//
// Text is recorded as well, each call with the font and colours it draws with, and drawn by the
// tiles it meets like any other call (Qt paints text into images on any thread).
#include "platform/qt/draw_device.h"
#include "platform/qt/draw_image.h"
#include "platform/qt/port_text_device.h"

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TiledPaint final : public DrawDevice, private PortDeviceSink {
public:
    TiledPaint();
    ~TiledPaint() override;
    TiledPaint(const TiledPaint&) = delete;
    TiledPaint& operator=(const TiledPaint&) = delete;

    // Starts recording for the buffer, the pass drawing into the area (device pixels, any
    // rectangle: the tiles cover the whole buffer); false when the area is too small to share
    // out or the buffer too large for the boxes (draw into the buffer itself then). An aliased
    // pass, drawn by Qt, is shared in fewer tiles.
    bool Begin(ImageDevice* back, const DrawRect& area, bool aliased = false);
    // Paints what was recorded and ends the pass.
    void Finish();
    bool Active() const { return back_ != nullptr; }
    // The tiles of the pass being recorded (none between passes).
    std::vector<DrawRect> TileRects() const;

    KRV_DRAW_DEVICE_OVERRIDES;

    struct Op;
    // Logical extent of a drawing call.
    struct Span {
        double left, top, right, bottom;
    };

private:
    struct Part;
    struct Queue;
    Part& Rec() const { return *records_[size_t(recording_)]; }
    // Paints a record into its tiles here, with the pool's threads' help.
    void Play(Part& record);
    void PaintTile(const Part& record, int tile);
    // Hands the record over to the pool's threads, to be painted while recording goes on.
    void Publish();
    // Paints parts handed over, each tile's in order: a helper until none is left to take, the
    // GUI thread until every one is painted.
    void Work(bool helper);
    // Waits for every part handed over.
    void Land();
    void Replay(const Part& record, ImageDevice& device, const Op& op) const;
    void ClearRecord();
    // Paints what was recorded so far, recording afresh from there.
    void PlayPart();
    // From here on the pass draws into the buffer itself.
    void GoDirect();
    ImageDevice& Target() const;
    DrawRect TileRect(int tile) const;
    void Record(PortDeviceCallPtr call, const QRect& reach,
                const std::shared_ptr<const PortFont>* font) override;
    // Records a drawing call meeting the span, widened by margin.
    Op& Draw(int kind, const Span& span, double margin);
    Op& Draw(int kind, double x0, double y0, double x1, double y1, double margin);
    // The next drawing call records the state anew.
    void StateChanged();

    ImageDevice* back_ = nullptr;
    std::unique_ptr<ImageDevice> model_; // the state the recorded calls leave
    bool direct_ = false;
    bool aliased_ = false;
    // A ring of records: the threads paint the parts handed over while the next is recorded.
    std::vector<std::unique_ptr<Part>> records_;
    int recording_ = 0;
    std::unique_ptr<Queue> queue_;
    // Device pixels: 0, the tiles' far edges; each column's rows have edges of their own.
    std::vector<int> columnEdges_;
    std::vector<std::vector<int>> rowEdges_;
    PortDevice* recorder_ = nullptr; // the text device of the pass
    bool stateChanged_ = true;
    size_t draws_ = 0;         // drawing calls of the part being recorded
    size_t passDraws_ = 0;     // of the parts before it in the pass
    size_t lastPassDraws_ = 0; // of the last pass (none: it was drawn directly)
    // Tiles over the buffer's pixels, remade when the buffer changes.
    std::vector<std::unique_ptr<ImageDevice>> tiles_;
    const uchar* tileBits_ = nullptr;
    int tileWidth_ = 0, tileHeight_ = 0;
    DrawRect area_{0, 0, 0, 0};
    int columns_ = 1, rows_ = 1;
    // The grid whose edges are balanced from pass to pass, and each tile's time in the last.
    struct Grid {
        int columns = 0, rows = 0;
        DrawRect area{0, 0, 0, 0};
        int width = 0, height = 0;
    } balanced_;
    std::vector<double> tileCost_;
};

// Whether passes are shared out among threads (on unless switched off, for comparisons).
void TiledPaintSetEnabled(bool on);
bool TiledPaintEnabled();
// Passes with fewer drawing calls are drawn on the GUI thread (aliased ones with some times as
// many); with none, every pass is shared out and cut for every thread.
void TiledPaintSetMinimumDraws(size_t draws);
size_t TiledPaintMinimumDraws();
