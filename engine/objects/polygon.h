#pragma once
// Polygon interiors: the filled region inside a closed chain of vertices, its perimeter as a
// closed path (a point on it keeps {fraction along an edge, edge index}) and shape family 3,
// the compact form in which loci and iterated images keep copies of a polygon.
#include "engine/core/geometry.h"
#include "engine/core/path_ops.h"
#include "engine/objects/shape_family.h"

#include <cstdint>

struct ObjectRecord;
struct StreamField;
struct TransformParams;
struct DrawPort;

struct PolyEdgeLength {
    double length;     // of edge k, from vertex k to vertex k + 1 (the last back to vertex 0)
    double cumulative; // (lengths of edges 0..k) / perimeter
};

// Kind data of kind 4. The count is fixed at creation; the three arrays hold exactly that many.
struct PolygonData {
    uint16_t count;
    GeomPoint* vertices;     // sketch coordinates, owned
    ShortPoint* pixels;      // by the pixel rule, owned
    int32_t lengthStamp;     // recompute count at which the length table was built
    PolyEdgeLength* lengths; // owned
    double perimeter;
};

// The parameter record of a point on a perimeter: 16 bytes, 4 words.
struct PolyPathParam {
    double fraction; // along the edge, 0 at its first vertex
    uint32_t edge;
    uint32_t reserved;
};
static_assert(sizeof(PolyPathParam) == 16);

PolygonData* PolygonDataOf(ObjectRecord* object);
const PolygonData* PolygonDataOf(const ObjectRecord* object);

// Even-odd rule on 16-bit pixels, half-open in y, in 64 bits.
int PointInPolygon(const ShortPoint& point, const ShortPoint* vertices, int count);

// Kind routines.
int PolygonInit(ObjectRecord* object, void* count);
void PolygonFree(ObjectRecord* object);
bool PolygonHitTest(const ShortPoint* point, const ObjectRecord* object);
bool PolygonInRect(const ShortRect* rect, const ObjectRecord* object);
void PolygonTransform(const ObjectRecord* source, ObjectRecord* target,
                      const TransformParams* params,
                      void (*map)(const double*, double*, int, const TransformParams*));
void PolygonPrintDraw(DrawPort* port, ObjectRecord* object, double scale);
// Memory form {u16 count, count x {double x, double y}}; stream form (chunk 2204) {u32 count,
// vertices}, little-endian. A stated count other than the polygon's is damage (35).
int PolygonStateTransfer(StreamField* field);

int PolygonCompute(ObjectRecord* object, ObjectRecord* const* parents);
void PolygonUpdatePixels(ObjectRecord* object);
// Within 4 pixels of an edge.
bool PolyHitOnEdge(const ShortPoint* point, const ObjectRecord* object);
void PolygonUpdateType(ObjectRecord* object);
void PolygonRetypeChildren(ObjectRecord* object);
// The type a vertex count gives (3..6 the named polygons, else TypePolygon).
int PolygonTypeForCount(int count);
const PolyEdgeLength* PolyPerimeterLengths(ObjectRecord* object);

// Path operations of class 3.
void PolyPathPointAt(ObjectRecord* path, double* t, GeomPoint* out, int* exists);
void PolyPathPlacePoint(ObjectRecord* path, ObjectRecord* point);
void PolyPathRandomPoint(ObjectRecord* path, int inside, const ShortRect* rect, void* record,
                         GeomPoint* out);
void PolyPathNearestParam(ObjectRecord* path, const GeomPoint* p, GeomPoint* nearest, double* t,
                          void* record);
void PolyPathParamRange(ObjectRecord* path, const ShortRect* rect, double range[2]);
int PolyPathSample(ObjectRecord* path, int n, const double range[2], PathSampleCallback callback,
                   void* context);
void PolyPathIntervalLength(ObjectRecord* path, const double interval[2], double* length);
void PolyPathParamToRecord(ObjectRecord* path, double* t, void* record);
int PolyPathTransferParam(StreamField* field);

// Shape family 3: a sample is {u32 exists, n x {s16 x, s16 y}}.
int PolyFamilySampleLayout(const ObjectRecord* polygon, int compact, uint16_t* paramSize,
                           uint16_t* sampleSize);
ShapeSampleWriter PolyFamilyGetWriter(const ObjectRecord* polygon, int compact, void* familyParam);
uint8_t* PolyFamilyWriteSample(ObjectRecord* polygon, int compact, uint8_t* dest, const void*);
int PolyFamilyHitTest(const void* pixel, ObjectRecord* owner, const void* familyParam,
                      ShapeIterator iterator, void* iteratorContext);
int PolyFamilyPrintDraw(const void* port, ObjectRecord* owner, const void* familyParam,
                        ShapeIterator iterator, void* iteratorContext);

void PolygonKindRegister();
