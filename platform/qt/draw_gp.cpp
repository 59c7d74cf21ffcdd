/*
 * Passes anti-aliased shapes to a DrawDevice through a context that pairs the device with the
 * status of its last drawing call. PortGpStartup has to run before PortGpBegin, which otherwise
 * returns null, and a context is released with PortGpEnd. Each drawing function checks Usable,
 * calls the matching device method with the smoothing choice and records the outcome through Done.
 * Availability and quality are shared by all contexts, so a change also affects those already
 * open.
 */
#include "platform/qt/draw_gp.h"

#include "platform/qt/draw_image.h"

namespace {
bool gAvailable = false;
float gQuality = 1.0f;
constexpr double kDegreesPerRadian = 57.295779513082195;

// Reduces the quality level to on or off: 0.5 and above smooths, 0.49 does not.
bool Smooth() { return gQuality >= 0.5f; }

// When this fails, the drawing functions return false without reaching Done, so lastStatus keeps
// its earlier value.
bool Usable(PortGpContext* context) { return gAvailable && context && context->device; }

bool Done(PortGpContext* context, bool ok) {
    context->lastStatus = ok ? 0 : 1;
    return ok;
}
} // namespace

// Qt's painter draws anti-aliased everywhere, so the start-up always succeeds.
void PortGpStartup() { gAvailable = true; }
void PortGpShutdown() { gAvailable = false; }
bool PortGpAvailable() { return gAvailable; }

// Clamps the level to 0..1, so 1.5 is stored as 1, and returns the previous level so that a caller
// can put it back.
float PortGpSetQuality(float level) {
    float old = gQuality;
    gQuality = level < 0 ? 0.0f : level > 1 ? 1.0f : level;
    return old;
}

float PortGpQuality() { return gQuality; }

PortGpContext* PortGpBegin(DrawDevice* device) {
    if (!gAvailable || !device) return nullptr;
    // A pass of anti-aliased drawing begins on the device.
    if (auto* image = dynamic_cast<ImageDevice*>(device)) image->BeginPass();
    // The context keeps the device pointer for later calls, so the device has to stay alive while
    // shapes are drawn through it.
    return new PortGpContext{device, 0};
}

void PortGpEnd(PortGpContext* context) { delete context; }

bool PortGpDrawLine(PortGpContext* context, double x1, double y1, double x2, double y2, float width,
                    DrawColour colour, bool dashed) {
    if (!Usable(context)) return false;
    return Done(context,
                context->device->AaLine({x1, y1}, {x2, y2}, width, colour, dashed, Smooth()));
}

bool PortGpDrawPolyline(PortGpContext* context, const DrawPointF* points, int count,
                        DrawColour colour, float width, bool dashed) {
    if (!Usable(context)) return false;
    return Done(context,
                context->device->AaPolyline(points, count, width, colour, dashed, Smooth()));
}

bool PortGpDrawEllipse(PortGpContext* context, double x, double y, double width, double height,
                       float penWidth, DrawColour colour, bool dashed) {
    if (!Usable(context)) return false;
    return Done(context, context->device->AaEllipse(x, y, width, height, penWidth, colour, dashed,
                                                    Smooth()));
}

bool PortGpFillEllipse(PortGpContext* context, double x, double y, double width, double height,
                       bool hatched, DrawColour colour, DrawColour back) {
    if (!Usable(context)) return false;
    return Done(context, context->device->AaFillEllipse(x, y, width, height, hatched, colour, back,
                                                        Smooth()));
}

bool PortGpFillRect(PortGpContext* context, double x, double y, double width, double height,
                    DrawColour colour) {
    if (!Usable(context)) return false;
    return Done(context, context->device->AaFillRect(x, y, width, height, colour, Smooth()));
}

bool PortGpFillPolygon(PortGpContext* context, const DrawPointF* points, int count,
                       DrawColour colour) {
    if (!Usable(context)) return false;
    return Done(context, context->device->AaFillPolygon(points, count, colour, Smooth()));
}

// Takes start and sweep in radians, while AaArc expects degrees: a sweep of 1.5708 becomes about
// 90.
bool PortGpDrawArc(PortGpContext* context, double x, double y, double width, double height,
                   double start, double sweep, float penWidth, DrawColour colour, bool dashed) {
    if (!Usable(context)) return false;
    return Done(context, context->device->AaArc(x, y, width, height, start * kDegreesPerRadian,
                                                sweep * kDegreesPerRadian, penWidth, colour, dashed,
                                                Smooth()));
}
