#pragma once
// The drawing interface on a QImage (32-bit RGB): the back buffer and trace layer of a view,
// printing bands, and offscreen pictures in tests. On a high-density screen the image has the
// screen's pixel ratio: the calls draw in logical units, as Qt draws on such a screen, and
// the image holds ratio x ratio pixels for each logical one.
#include "platform/qt/draw_device.h"
#include "platform/qt/fill_cache.h"
#include "platform/qt/pixel_blend.h"
#include "platform/qt/thin_line.h"

#include <QImage>
#include <QPainter>
#include <vector>

class ImageDevice final : public DrawDevice {
public:
    // A device on a new image of the logical size at a pixel ratio; IsValid() is false when the
    // image could not be made.
    ImageDevice(int width, int height, double pixelRatio = 1.0);
    // A device painting into pixels it does not own (rows of 32-bit RGB, bytesPerLine apart),
    // which must outlive it; it takes the pixel ratio of the device it copies its state from.
    ImageDevice(uchar* bits, int width, int height, qsizetype bytesPerLine);
    ~ImageDevice() override;
    ImageDevice(const ImageDevice&) = delete;
    ImageDevice& operator=(const ImageDevice&) = delete;

    bool IsValid() const { return !image_.isNull(); }
    // The pixels; finish drawing (Flush) before reading them from outside.
    const QImage& Image();
    // The pixels for direct changes (trace fading); nothing may be drawing meanwhile.
    QImage& MutableImage() { return image_; }
    // The colour of an image pixel (0x00BBGGRR).
    DrawColour PixelAt(int x, int y);
    // Image pixels per logical unit.
    double PixelRatio() const { return ratio_; }
    void Flush();
    // A drawing pass begins on the whole device (a tile's begins with SetTile): what is kept
    // between passes is held to its pixels.
    void BeginPass();
    // Bytes of coverage kept between passes.
    size_t KeptBytes() const { return fills_.BytesHeld(); }

    // Tiled painting (tiled_paint.h): only the tile's device pixels, every clip cut to them.
    void SetTile(int left, int top, int right, int bottom);
    // Takes over another device's state (pen, brush, operation, clip, origin, saved states) and
    // its pixel ratio, with the painter settled.
    void CopyStateFrom(const ImageDevice& other);
    // Keeps the state without setting the painter up for it: nothing draws meanwhile, and
    // every drawing call after sets the painter up afresh.
    void SetStateOnly(bool on);
    bool StateOnly() const { return stateOnly_; }
    // Saved states.
    int Depth() const { return int(saved_.size()); }
    // Puts the painter back to plain copying at the window origin, for the text port.
    void Settle();

    KRV_DRAW_DEVICE_OVERRIDES;

    // What the drawing calls draw with.
    struct State {
        DrawPen pen;
        DrawBrush brush{BrushSolid, 0xFFFFFF};
        int rop = RopCopyPen;
        DrawPoint brushOrigin{0, 0};
        bool clipped = false;
        DrawRect clip{0, 0, 0, 0};
        DrawPoint origin{0, 0};
    };
    const State& CurrentState() const { return state_; }
    // Takes a state for the next drawing calls, the saved states left alone.
    void SetState(const State& state) {
        // Text meets the painter as its geometry leaves it: pens and brushes are its own.
        if (state.origin.x != state_.origin.x || state.origin.y != state_.origin.y ||
            state.clipped != state_.clipped || !(state.clip == state_.clip) ||
            state.brushOrigin.x != state_.brushOrigin.x ||
            state.brushOrigin.y != state_.brushOrigin.y)
            plain_ = false;
        state_ = state;
        dirty_ = true;
    }

private:
    // Sets the painter up for a GDI-shaped operation; false when nothing is to be drawn.
    bool PrepareGdi();
    void PrepareAa(bool smooth);
    // Sets the painter up for Qt's own anti-aliased drawing, as PrepareAa last asked.
    void AaPainter();
    void ApplyGeometry();
    void ApplyClip();
    QRect DeviceClip();
    QRect WorkDeviceClip() const;
    uint32_t* Pixels();
    // A solid one-pixel anti-aliased line stepped by our own code (Qt's pixels, only the
    // clip's part walked); false when the painter's state needs Qt's own drawing.
    bool ThinLine(DrawPointF a, DrawPointF b, DrawColour colour);
    bool PlainLine(DrawPoint a, DrawPoint b);
    // A small plain ellipse copied from its sprite; false when the state needs the painter.
    bool PlainMark(int left, int top, int right, int bottom);
    bool ThinEllipse(double x, double y, double w, double h, DrawColour colour);
    // A solid line at another pixel ratio, by our own drawing; false when Qt must draw it.
    bool WideLine(DrawPointF a, DrawPointF b, float width, DrawColour colour);
    bool WideCircle(double x, double y, double w, double h, float width, DrawColour colour);
    // The painter's transform when it is a plain scale and translation (a pixel ratio's).
    bool EvenScale() const;
    bool OwnTarget(DrawColour colour, PixelTarget* target);
    void DrawRadialShape(int shape, const DrawRect& box, DrawPoint start, DrawPoint end);
    void SetPixelRatio(double ratio);

    QImage image_;
    double ratio_ = 1.0;
    int width_ = 0, height_ = 0; // logical
    QPainter painter_;
    FillCoverageCache fills_;
    ThinOutlineCache outlines_;
    QTransform aaTransform_; // the painter's for smooth shapes in aaGeometry_
    QRect aaClip_;           // its device clip then (taken once: every smooth call reads it)
    bool aaKnown_ = false;   // aaTransform_ and aaClip_ hold for aaGeometry_
    State aaGeometry_;
    QRect clip_; // DeviceClip's, for clipGeometry_
    bool clipKnown_ = false;
    State clipGeometry_;
    PortDevice* text_ = nullptr;
    State state_;
    std::vector<State> saved_;
    bool dirty_ = true; // painter perhaps out of step with state_
    State applied_;
    QPen appliedQPen_;
    QBrush appliedQBrush_;    // what the painter was last set up with for GDI-shaped drawing
    bool appliedGdi_ = false; // applied_ is valid
    bool appliedWide_ = false;
    bool tiled_ = false;
    QRect tile_;
    bool aaReady_ = false;         // the painter is set up for anti-aliased shapes as in aaApplied_
    bool aaSmooth_ = false;        // as PrepareAa last asked
    bool aaPainterSmooth_ = false; // as the painter was set up
    State aaApplied_;
    bool stateOnly_ = false;
    bool plain_ = false; // the painter is as Settle leaves it
    static void BeforeText(void* self);
};
