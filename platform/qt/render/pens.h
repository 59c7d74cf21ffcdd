#pragma once
// What the renderers share: display flags, dimming toward the background, object colours and
// pens, interior colours and raster operations, the selection hatch, the layer highlight pens,
// the stroke state the anti-aliased calls read, and the choice between plain and anti-aliased
// drawing.
#include "platform/qt/canvas.h"
#include "platform/qt/draw_device.h"

#include <cstdint>

struct ObjectRecord;

// The drawing-state byte of every object (ObjectRecord::highlight).
enum DisplayFlags : uint8_t {
    DisplayHighlighted = 0x01,
    DisplayPressed = 0x02,
    DisplayFaint = 0x04,
    DisplayDimmed = 0x08,
    DisplayAsSelection = 0x40, // the draw routine draws the selection form
    DisplayTraceCopy = 0x80,
};

// The last pen made for an object, read by the anti-aliased calls.
struct StrokeState {
    DrawColour colour = 0;
    int dashed = 0;
    int width = 0;
    float widthF = 1.0f;
    int samplePenStyle = 0; // 0 solid, 2 dotted
    int sampleColours = 0;
};
extern StrokeState gStroke;

// Dimmed objects are mixed toward the background by the port's dimming level
// (PortSetDimLevel, PortGetDimLevel); the object being drawn dimmed is PortSetDimmedObject's.

// Print mode: whether the output of a print pass is a printer (clear for picture export).
void RenderSetPrintToDevice(bool printer);
bool RenderPrintToDevice();

// Mixes the colour toward the sketch background by the dim level (nothing at level 0).
DrawColour DimTowardBackground(DrawColour colour);
DrawColour DimTowardBackgroundAt(DrawColour colour, int level);
DrawColour ObjectColor(const ObjectRecord* object);
DrawColour ObjectStrokeColor(ViewCanvasQt* canvas, DrawColour colour, uint8_t flags,
                             bool notParametric);
DrawPen ObjectPen(ViewCanvasQt* canvas, DrawColour colour, uint8_t flags, int lineStyle,
                  bool notParametric);
void InteriorColorAndRop(DrawColour* colour, bool isParametric, uint8_t flags, int* rop);
// Sets the device's raster operation and gives the hatch brush for a selected interior.
DrawBrush HatchForSelection(DrawDevice* dc, DrawColour objectColour);
// Save the canvas's device and select an interior's drawing state; each returns the saved state.
// The solid pen and brush in the object's colour, with the raster operation its display flags
// call for (not for the background pass, which selects its own).
int SelectInteriorFill(ViewCanvasQt* canvas, const ObjectRecord* object);
// The selection hatch for an interior of this colour, anchored at (x, y) in sketch pixels so
// that it moves with the shape when the view scrolls.
int SelectSelectionHatch(ViewCanvasQt* canvas, DrawColour colour, int x, int y);
// The hatch choice without a device: brush colour and raster operation.
void HatchChoice(DrawColour selection, DrawColour objectColour, DrawColour* hatch, int* rop);
DrawColour SelectionBackgroundBlend();
DrawColour SelectionColour();
bool NotParametric(const ObjectRecord* object);

// The layer highlight pen of the paint walk (what PortSelectHighlightPen does on a canvas).
void CanvasSelectHighlightPen(ViewCanvasQt* canvas, int layer, int on);

// The anti-aliased context for the canvas's current device.
PortGpContext* CanvasGpContext(ViewCanvasQt* canvas);
// True when this draw call goes anti-aliased.
bool RenderAntialiased(ViewCanvasQt* canvas);

int StrokeWidthGet();
void StrokeWidthSet(int width);
int StrokeDashGet();
void StrokeDashSet(int style);
int SampleColorsGet();
void SampleColorsSet(int on);

// Masks floating-point exceptions while printing; nothing to do on this platform.
void PortMaskFpuExceptions();

// Pixel rule of the renderers: floor(v + 0.5) clamped to +-30000.
int RenderPixel(double v);
