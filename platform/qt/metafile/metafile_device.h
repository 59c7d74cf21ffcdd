#pragma once
// Our own enhanced- and Windows-metafile writers behind the drawing interface: every GDI-shaped
// operation of the renderers becomes the matching metafile record, anti-aliased shapes become
// plain ones, and formatted text drawn through the text port becomes text records (a paint
// engine of our own catches the painter's text, paths and images).
#include "platform/qt/draw_device.h"

#include <QByteArray>
#include <QImage>
#include <memory>

enum class MetafileKind { Enhanced, Windows };

class MetafileRecorder;

class MetafileDevice final : public DrawDevice {
public:
    // A picture of width x height device units; frame in 0.01 mm (enhanced only), with the
    // application's two-part description.
    MetafileDevice(MetafileKind kind, int width, int height, const DrawRect& frameHundredthsMm);
    ~MetafileDevice() override;
    MetafileDevice(const MetafileDevice&) = delete;
    MetafileDevice& operator=(const MetafileDevice&) = delete;

    // Ends the picture and returns its bytes (a Windows metafile without placeable header).
    QByteArray Finish();

    // Device units per logical unit (the image scale); pens widen with it.
    void SetScale(int scale) { scale_ = scale > 0 ? scale : 1; }

    // The public group comments of enhanced metafiles (nothing in Windows metafiles).
    void BeginGroup(const DrawRect& bounds);
    void EndGroup();

    KRV_DRAW_DEVICE_OVERRIDES;

private:
    struct State {
        DrawPen pen;
        DrawBrush brush{BrushSolid, 0xFFFFFF};
        int rop = RopCopyPen;
        bool clipped = false;
        DrawRect clip{0, 0, 0, 0};
        DrawPoint origin{0, 0};
    };
    void Use(const DrawPen& pen, const DrawBrush& brush);
    DrawPoint Dev(int x, int y) const {
        return {(x - state_.origin.x) * scale_, (y - state_.origin.y) * scale_};
    }
    void ApplyClip();

    std::unique_ptr<MetafileRecorder> rec_;
    int width_, height_;
    int scale_ = 1;
    State state_;
    std::vector<State> saved_;
    struct TextSurface;
    std::unique_ptr<TextSurface> text_;
};

// The placeable header (22 bytes, key 0x9AC6CDD7, checksum the XOR of its first ten words)
// for a Windows metafile of right x bottom units at unitsPerInch.
QByteArray MetafilePlaceableHeader(int right, int bottom, int unitsPerInch);
