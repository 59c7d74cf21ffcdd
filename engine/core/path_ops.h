#pragma once
// The path operations: every object whose type is a path offers the same eleven operations
// through its path class's row, so that points on paths, random points, snapping, label
// placement, loci and motion never look at the path's kind.
#include "engine/core/geometry.h"

#include <array>
#include <cstdint>

struct ObjectRecord;
struct StreamField;

enum PathClass : int {
    PathSegment = 0,
    PathRay = 1,
    PathLine = 2,
    PathPolygon = 3,
    PathCircle = 4,
    PathSampled = 5,
    PathArc = 6,
    PathClassCount = 7,
    PathNone = 8,
};

enum PathEnd : int { PathEndsClosed = 0, PathEndsTwo = 1, PathEndsOne = 2, PathEndsNone = 3 };

using PathSampleCallback = int (*)(void* context, double* t, GeomPoint* point, int exists);

struct PathOpsDef {
    int32_t words; // size of the parameter record in 32-bit words
    void (*pointAt)(ObjectRecord* path, double* t, GeomPoint* out, int* exists) = nullptr;
    void (*placePoint)(ObjectRecord* path, ObjectRecord* point) = nullptr;
    void (*randomPoint)(ObjectRecord* path, int inWindow, const ShortRect* rect, void* record,
                        GeomPoint* out) = nullptr;
    void (*nearestParam)(ObjectRecord* path, const GeomPoint* p, GeomPoint* nearest, double* t,
                         void* record) = nullptr;
    void (*paramRange)(ObjectRecord* path, const ShortRect* rect, double range[2]) = nullptr;
    int (*sample)(ObjectRecord* path, int n, const double range[2], PathSampleCallback callback,
                  void* context) = nullptr;
    int (*transferParam)(StreamField* field) = nullptr;
    int (*endKind)(const ObjectRecord* path) = nullptr;
    void (*intervalLength)(ObjectRecord* path, const double interval[2], double* length) = nullptr;
    void (*paramToRecord)(ObjectRecord* path, double* t, void* record) = nullptr;
    int (*paramInterval)(ObjectRecord* path, double* a, double* b, double interval[2],
                         double* length, int* forward) = nullptr;
};

// Rows 0..6; rows 3 (polygons) and 5 (sampled curves) are filled by their modules.
extern std::array<PathOpsDef, PathClassCount> PathOpsTable;
// Fills the non-null operations of def into the row (and its word count when non-zero).
bool PathOpsRegister(int pathClass, const PathOpsDef& def);
// The routines shared by several rows.
void PathOpsRegisterShared();

// The path class of an object's type; PathNone for anything that is not a path.
int PathClassOf(const ObjectRecord* object);
// The row of the object's class, or null when it is not a path.
const PathOpsDef* PathOpsOf(const ObjectRecord* object);

// ---- dispatch (each does nothing and answers 0 for an object that is not a path) ---------------

void PathOpPointAt(ObjectRecord* path, double* t, GeomPoint* out, int* exists);
void PathOpPlacePoint(ObjectRecord* path, ObjectRecord* point);
void PathOpRandomPoint(ObjectRecord* path, int inWindow, const ShortRect* rect, void* record,
                       GeomPoint* out);
void PathOpNearestParam(ObjectRecord* path, const GeomPoint* p, GeomPoint* nearest, double* t,
                        void* record);
void PathOpParamRange(ObjectRecord* path, const ShortRect* rect, double range[2]);
int PathOpSample(ObjectRecord* path, int n, const double range[2], PathSampleCallback callback,
                 void* context);
int PathOpEndKind(const ObjectRecord* path);
void PathOpIntervalLength(ObjectRecord* path, const double interval[2], double* length);
void PathOpParamToRecord(ObjectRecord* path, double* t, void* record);
int PathOpParamInterval(ObjectRecord* path, double* a, double* b, double interval[2],
                        double* length, int* forward);

// ---- shared routines ---------------------------------------------------------------------

void PathPlaceByPointAt(ObjectRecord* path, ObjectRecord* point);
int PathEndClosed(const ObjectRecord* path);
int PathEndTwo(const ObjectRecord* path);
int PathEndOne(const ObjectRecord* path);
int PathEndNone(const ObjectRecord* path);
void PathParamCopyDouble(ObjectRecord* path, double* t, void* record);
int PathParamIntervalOrdered(ObjectRecord* path, double* a, double* b, double interval[2],
                             double* length, int* forward);
// Motion's signed parameter distance from a to b for an interval and direction.
double PathSignedDistance(double a, double b, const double interval[2], int forward);

// ---- the parameter record of a point on a path ---------------------------------------------

// The point's parameter block as raw bytes, made at least `words` 32-bit words long (its
// contents are kept; new bytes are zero). Null when out of memory.
void* PathParamRecord(ObjectRecord* point, int words);
// The record's first double (the parameter t of most classes); 0 when there is none.
double PathParamFirstDouble(const ObjectRecord* point);
