#pragma once
// Anti-aliased drawing: started once, one context per draw pass on the canvas's back buffer,
// and a quality level below which shapes are drawn without smoothing.
#include "platform/qt/draw_device.h"

struct PortGpContext {
    DrawDevice* device; // what the context draws on
    int lastStatus;     // 0 ok; otherwise the failure of the last operation
};

// Availability: true between a successful start-up and shut-down.
void PortGpStartup();
void PortGpShutdown();
bool PortGpAvailable();
// Clamps to 0..1, stores, returns the previous level. Smoothing is on from 0.5 up.
float PortGpSetQuality(float level);
float PortGpQuality();

// None when anti-aliased drawing is unavailable or there is no device.
PortGpContext* PortGpBegin(DrawDevice* device);
void PortGpEnd(PortGpContext* context);

// Each returns false when anti-aliased drawing is unavailable, no context is given or the
// device cannot draw the shape.
bool PortGpDrawLine(PortGpContext* context, double x1, double y1, double x2, double y2, float width,
                    DrawColour colour, bool dashed);
bool PortGpDrawPolyline(PortGpContext* context, const DrawPointF* points, int count,
                        DrawColour colour, float width, bool dashed);
bool PortGpDrawEllipse(PortGpContext* context, double x, double y, double width, double height,
                       float penWidth, DrawColour colour, bool dashed);
bool PortGpFillEllipse(PortGpContext* context, double x, double y, double width, double height,
                       bool hatched, DrawColour colour, DrawColour back);
bool PortGpFillRect(PortGpContext* context, double x, double y, double width, double height,
                    DrawColour colour);
bool PortGpFillPolygon(PortGpContext* context, const DrawPointF* points, int count,
                       DrawColour colour);
// Start and sweep in radians, clockwise on the screen.
bool PortGpDrawArc(PortGpContext* context, double x, double y, double width, double height,
                   double start, double sweep, float penWidth, DrawColour colour, bool dashed);
