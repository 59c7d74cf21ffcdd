#pragma once
// The point family: function plots, loci of points and iterated images of points drawn from
// their samples, as dots or as polylines broken at gaps, with the marks at a domain's ends; and
// the families of straight objects and polygons, one member per sample.
#include "engine/core/port.h"
#include "platform/qt/canvas.h"
#include "platform/qt/draw_device.h"

#include <cstdint>

struct ObjectRecord;
struct ShortPoint;

using RenderShapeIterator = void (*)(void*, int (*)(void*, const uint8_t*, int), void*);

int RenderPointFamily(const void* port, ObjectRecord* owner, const void* familyParam,
                      RenderShapeIterator iterator, void* iteratorContext);
int RenderPointFamilyHighlight(const void* port, ObjectRecord* owner, const void* familyParam,
                               RenderShapeIterator iterator, void* iteratorContext);
int RenderStraightFamily(const void* port, ObjectRecord* owner, const void* familyParam,
                         RenderShapeIterator iterator, void* iteratorContext);
int RenderStraightFamilyHighlight(const void* port, ObjectRecord* owner, const void* familyParam,
                                  RenderShapeIterator iterator, void* iteratorContext);
int RenderPolygonFamily(const void* port, ObjectRecord* owner, const void* familyParam,
                        RenderShapeIterator iterator, void* iteratorContext);
int RenderPolygonFamilyHighlight(const void* port, ObjectRecord* owner, const void* familyParam,
                                 RenderShapeIterator iterator, void* iteratorContext);

void DrawPointSamples(ViewCanvasQt* canvas, ObjectRecord* object, RenderShapeIterator iterator,
                      void* iteratorContext, bool highlight);
// One straight run: nothing below two points; a run on one horizontal or vertical line is one
// stroke over its extent covering the pixels the polyline would.
void PolylineWithEnds(DrawDevice* dc, const DrawPoint* points, int count);
// A domain end's mark: kind 0 a square, 2 an arrowhead along the direction.
void DrawCurveEndMarker(ViewCanvasQt* canvas, float x, float y, int kind, double direction,
                        DrawColour colour, bool thick);

// Sets the sample-colour flag when the object's samples carry colours and it is not highlighted.
void SampleColorsFromObject(const ObjectRecord* object);
// Where an object's per-sample colour lies in each sample; -1 when its samples carry none.
int SampleColourOffset(const ObjectRecord* object, int sampleSize);
// Thinning step of highlights: (samples, less one for an open chain) / k; 0 for images.
double RenderThinningStep(ObjectRecord* owner, RenderShapeIterator iterator, void* context,
                          double k);

// Thinning of a highlight along a locus: a counter that starts at step + 0.5 and grows by one
// per member; a member is drawn when it passes the step, which is then taken off.
struct RenderThinning {
    double step = 0, counter = 0;
    void Start(double s) {
        step = s;
        counter = s + 0.5 - 1;
    }
    // True when the member is left out.
    bool Skip() {
        if (step <= 0) return false;
        counter += 1;
        if (counter > step) {
            counter -= step;
            return false;
        }
        return true;
    }
};

// The canvas a family routine draws on; none when it has no device.
ViewCanvasQt* RenderCanvasOf(const void* port);
// A member's own colour, dimmed while its object is the dimmed object.
DrawColour RenderMemberColour(DrawColour member);

// Puts back what drawing a family changed: the device's state, the dim level, the dimmed
// object and the sample-colour flag.
void RenderFamilyEnd(DrawDevice* dc, int saved, int dimLevel);

// Drawing one family: takes the dim level and the device's state before it draws, and puts back
// what drawing it changed when it ends (RenderFamilyEnd).
class RenderFamilyScope {
public:
    explicit RenderFamilyScope(DrawDevice* dc)
        : level_(PortGetDimLevel()), dc_(dc), saved_(dc->Save()) {}
    ~RenderFamilyScope() { RenderFamilyEnd(dc_, saved_, level_); }
    RenderFamilyScope(const RenderFamilyScope&) = delete;
    RenderFamilyScope& operator=(const RenderFamilyScope&) = delete;

private:
    int level_;
    DrawDevice* dc_;
    int saved_;
};

// Fills the family rows' draw and highlight routines.
void RenderFamiliesRegister();
