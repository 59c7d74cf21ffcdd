#pragma once
// Sampled curves (kind 6): loci, the positions a traced object takes while a driver point runs
// along a path, and function plots, the graph of a function in a coordinate system. Both are
// drawn from a buffer of samples in the full form of the traced object's shape family; loci of
// points and plots are paths themselves (path class 5, parameter u normalised to the domain).
#include "engine/core/geometry.h"
#include "engine/core/path_ops.h"
#include "engine/objects/shape_family.h"

#include <cstddef>
#include <cstdint>

struct ObjectRecord;
struct DrawPort;
struct StreamField;
struct PtrPool;

enum PlotForm : uint32_t {
    PlotFormYofX = 0,
    PlotFormXofY = 1,
    PlotFormRofTheta = 2,
    PlotFormThetaOfR = 3,
    PlotFormLocus = 4,
};

// End states of a curve of points.
enum CurveEndState : uint32_t { CurveEndSquare = 0, CurveEndNone = 1, CurveEndArrow = 2 };

// The memory form of the stored record (chunk 2306), also what LocusInit takes as its record.
struct SampledCurveRecord {
    double start, end; // the domain t0, t1
    uint32_t form;     // PlotForm
    uint32_t count;    // samples
    uint32_t endKind;  // PathEnd
    uint32_t discrete; // 1: drawn as separate dots
};
static_assert(sizeof(SampledCurveRecord) == 32);

// Kind data of kind 6; the record leads so that a record side can point at it.
struct SampledCurveData {
    SampledCurveRecord r;
    uint8_t* samples; // count x stride bytes, owned; none while a tool's sketch is read
    uint32_t startState, finishState;
    double startDirection, finishDirection; // radians, y downwards
    uint32_t layer;
    uint16_t stride;
    uint32_t tracedKind;
    uint32_t colours; // 1: each sample ends with the traced object's colour
    uint32_t familyParam;
};

// The point sample of a curve of points (24 bytes). Samples that carry a colour are 28 bytes
// apart, so the record is only 4-byte aligned in the buffer.
struct __attribute__((packed, aligned(4))) PointSample {
    float x, y;
    double t;
    uint32_t state; // 0 undefined, 1 defined, 2 defined and joined to the previous sample
    uint32_t pad;
};
static_assert(sizeof(PointSample) == 24);

constexpr int kLocusMinSamples = 10;
constexpr uint32_t kCurveRecordBytes = 32;
constexpr int kUndoPlotDomainBytes = int(sizeof(void*)) + 4 + 16;

SampledCurveData* CurveDataOf(ObjectRecord* curve);
const SampledCurveData* CurveDataOf(const ObjectRecord* curve);
// True when a sampled curve is drawn as separate points rather than joined.
bool CurveDrawnAsPoints(const ObjectRecord* curve);
inline PointSample* CurvePointSample(SampledCurveData* d, int i) {
    return reinterpret_cast<PointSample*>(d->samples + size_t(i) * d->stride);
}

// ---- kind routines --------------------------------------------------------------------------

int LocusInit(ObjectRecord* curve, void* record);
void LocusFree(ObjectRecord* curve);
int PlotCompute(ObjectRecord* plot, ObjectRecord* const* parents);
int LocusCompute(ObjectRecord* locus, ObjectRecord* const* parents);
void LocusDrawSamples(DrawPort* port, ObjectRecord* curve);
void LocusHighlight(DrawPort* port, ObjectRecord* curve);
void LocusPrintDraw(DrawPort* port, ObjectRecord* curve, double scale);
bool LocusHitTest(const ShortPoint* point, const ObjectRecord* curve);
bool LocusInRect(const ShortRect* rect, const ObjectRecord* curve);
int LocusSerialize(StreamField* field);
// True when the traced kind is a point: the samples form a path and the curve has its label.
bool LocusIsSampledPath(const ObjectRecord* curve);
// Calls callback for samples 0..n-1 until one returns 0 (result 0); a closed curve then gives
// sample 0 once more and returns that answer, any other curve returns 1.
int LocusIterate(ObjectRecord* curve, ShapeSampleCallback callback, void* context);

// ---- sample counts --------------------------------------------------------------------------

int LocusDefaultSamples(int family, int tracedType);
void LocusResizeSamples(ObjectRecord* curve, int n);
int LocusSetSampleCount(ObjectRecord* curve, int n);
void LocusScaleSamples(ObjectRecord* curve, bool up);
// + and - on every selected sampled curve; true when there was one.
bool LocusScaleSelected(bool up);

// ---- plots ----------------------------------------------------------------------------------

void PlotSampleAt(ObjectRecord* curve, double t, GeomPoint* out, int* defined);
// P(t - h) into before and P(t + h) into after; h halves on failure and is left at the value
// that succeeded. 1 on success.
int PlotEvaluate(ObjectRecord* curve, const PointSample* sample, double* h, GeomPoint* after,
                 GeomPoint* before, bool normalised);
void PlotDefaultDomain(ObjectRecord* plot, int form);
int PlotChildrenSaveDomains(ObjectRecord* object, uint8_t** cursor, int form, uint32_t* bytes);
int LocusPlotLabel(char* buffer, int size, const ObjectRecord* plot);
void PlotMarkJoins(ObjectRecord* curve, ShortRect* bounds);
bool PlotBendTest(int ax, int ay, int bx, int by);
void PlotRefineEdge(ObjectRecord* curve, PointSample* sample, const PointSample* other,
                    ShortRect* bounds);
void PlotEndCap(ObjectRecord* curve, bool start, double h, ShortRect* bounds);
// Exchanges the item's domain with the curve's and recomputes the curve and its dependants.
void LocusEndpointUndoSwap(uint8_t* item);
// Writes one domain item {curve, 0, start, end} at the cursor (header included).
void PlotPutDomainItem(uint8_t** cursor, ObjectRecord* curve, double start, double end);

// ---- path operations (row 5) ----------------------------------------------------------------

void LocusPointAt(ObjectRecord* curve, double* u, GeomPoint* out, int* exists);
void LocusPlacePoint(ObjectRecord* curve, ObjectRecord* point);
void LocusRandomPoint(ObjectRecord* curve, int inside, const ShortRect* rect, void* record,
                      GeomPoint* out);
void LocusNearestPoint(ObjectRecord* curve, const GeomPoint* p, GeomPoint* nearest, double* u,
                       void* record);
void LocusParamRange(ObjectRecord* curve, const ShortRect* rect, double range[2]);
int LocusSample(ObjectRecord* curve, int n, const double range[2], PathSampleCallback callback,
                void* context);
int LocusEndKind(const ObjectRecord* curve);
void LocusIntervalLength(ObjectRecord* curve, const double interval[2], double* length);
double LocusArcLength(ObjectRecord* curve, double ua, double ub, bool complement);
int LocusParamInterval(ObjectRecord* curve, double* a, double* b, double interval[2],
                       double* length, int* forward);

// ---- creating loci --------------------------------------------------------------------------

// [traced, path, driver, chain..., traced] in a new list, or 0 (failure 1: out of memory).
uint32_t LocusDriverChain(ObjectRecord* traced, ObjectRecord* driver, ObjectRecord* path,
                          int* failure);
// The locus of traced as driver runs on path (an equal one reused), selected alone. None when
// they make no locus, or, with *status 100, when it cannot be made (memory, or a parent that
// holds all the dependants it can).
ObjectRecord* LocusConstruct(ObjectRecord* traced, ObjectRecord* driver, ObjectRecord* path,
                             int* existing, int* status = nullptr);

void LocusKindRegister();
