#pragma once
// The trace layer of a view's canvas: drawing moving traced objects into it, clearing it, and
// fading it toward the background over time (a sixteenth of the way per step, a quarter band
// of the trace area per clock frame; on palette displays two dithered pixels per 8 x 8 tile).
#include "engine/core/geometry.h"
#include "platform/qt/canvas.h"

#include <cstdint>

struct ObjectRecord;
struct SketchRecord;
class ImageDevice;

constexpr int kFadePasses = 4;
constexpr int kFadeWeight = 16;

// The next value of a channel toward the target on a 256- or 32-level scale.
int PortFadeValue(int value, int target, int weight, int levels);
// Fills the six fade tables toward the colour (0x00BBGGRR).
void PortBuildFadeTables(DrawColour colour, int weight);
// The table entry of a channel (0 red, 1 green, 2 blue) on 256 or 32 levels, for checks.
int PortFadeTableEntry(int channel, int levels, int value);
// Applies the fade tables to bitmap rows padded to 4 bytes: 16-bit pixels as 5-5-5, 24- and
// 32-bit pixels as bytes blue, green, red; other depths unchanged.
void PortFadePixels(uint8_t* pixels, int width, int height, int depth);
// Fades one rectangle (device units) of the trace layer; false when it lies outside.
bool PortFadeRegionDib(ImageDevice* trace, int depth, int x, int y, int width, int height);
// One fade step of the canvas; always 1.
int PortFadeTraceLayer(ViewCanvasQt* canvas);
// Draws a traced object into the canvas behind the port (nothing without a trace layer).
void TraceLayerDrawObject(DrawPort* port, ObjectRecord* object);
// Fills the layer with the background, forgets every trace and asks for a repaint.
void PortClearTraceLayer(ViewCanvasQt* canvas);
// Background, background pass and the view's traces of a printed or exported rendering, over
// the port's update rectangle (device units); the traces are combined with the page (or on
// dark backgrounds, and on light ones) so that what was drawn before stays.
void PortDrawTracesToPrinter(DrawPort* port, SketchRecord* sketch, ViewCanvasQt* view);
// The 32 dither masks of palette displays: mask m is byte m mod 2 of the 8 two-byte rows of
// block m div 2; a 1 bit keeps a pixel.
void PortBuildDitherMasks();
const uint8_t* PortDitherMasks(); // 256 bytes, built on first use
