#pragma once
// Shape families: the compact sample form in which loci and iterated images keep many copies
// of one object, with the routines that write, hit-test and rectangle-test buffers of them.
#include "engine/core/geometry.h"

#include <array>
#include <cstdint>

struct ObjectRecord;
struct DrawPort;

// Writes one sample of the object's present state at dest; returns the address after it.
// driverParam: the 8-byte parameter of the locus driver (only full point samples keep it).
using ShapeSampleWriter = uint8_t* (*)(ObjectRecord* object, int compact, uint8_t* dest,
                                       const void* driverParam);
// Returns 0 to stop the iteration.
using ShapeSampleCallback = int (*)(void* context, const uint8_t* sample, int index);
// Calls callback for each sample in order until it returns 0; a closed chain visits sample 0
// again at the end with index 0.
using ShapeIterator = void (*)(void* context, ShapeSampleCallback callback, void* callbackContext);
// first: the port for drawing, the pixel point for hit tests, the rectangle for rectangle tests.
using ShapeBufferFn = int (*)(const void* first, ObjectRecord* owner, const void* familyParam,
                              ShapeIterator iterator, void* iteratorContext);

struct ShapeFamilyDef {
    int (*layout)(const ObjectRecord* object, int compact, uint16_t* paramSize,
                  uint16_t* sampleSize) = nullptr;
    ShapeSampleWriter (*getWriter)(const ObjectRecord* object, int compact,
                                   void* familyParam) = nullptr;
    void* finish = nullptr; // never used
    ShapeBufferFn draw = nullptr;
    ShapeBufferFn highlight = nullptr;
    ShapeBufferFn printDraw = nullptr;
    ShapeBufferFn hitTest = nullptr;
    ShapeBufferFn rectTest = nullptr; // null: the owner's bounds are used
    uint16_t factor = 0;              // default sample factor in sixteenths
    int32_t quarteredType = 0;
};

constexpr int kShapeFamilyCount = 5;
extern std::array<ShapeFamilyDef, kShapeFamilyCount> ShapeFamilyTable;
bool ShapeFamilyRegister(int family, const ShapeFamilyDef& def);
// The factors and quartered types of the rows.
void ShapeFamiliesRegisterShared();

// Default sample count of a locus tracing an object of the family and type.
int ShapeFamilyDefaultSampleCount(int family, int tracedType, int locusCount, int plotCount);

// Families 0 to 2 and 4 (registered by their kinds).
int PointFamilySampleLayout(const ObjectRecord* point, int compact, uint16_t* paramSize,
                            uint16_t* sampleSize);
uint8_t* PointFamilyWriteCompact(ObjectRecord* point, int compact, uint8_t* dest,
                                 const void* driverParam);
uint8_t* PointFamilyWriteSample(ObjectRecord* point, int compact, uint8_t* dest,
                                const void* driverParam);
int PointFamilyHitTest(const void* pixel, ObjectRecord* owner, const void* familyParam,
                       ShapeIterator iterator, void* iteratorContext);
int PointFamilyRectTest(const void* rect, ObjectRecord* owner, const void* familyParam,
                        ShapeIterator iterator, void* iteratorContext);

uint8_t* StraightFamilyWriteSample(ObjectRecord* object, int compact, uint8_t* dest,
                                   const void* driverParam);
int StraightFamilyHitTest(const void* pixel, ObjectRecord* owner, const void* familyParam,
                          ShapeIterator iterator, void* iteratorContext);
int StraightFamilyRectTest(const void* rect, ObjectRecord* owner, const void* familyParam,
                           ShapeIterator iterator, void* iteratorContext);

uint8_t* CircleFamilyWriteSample(ObjectRecord* object, int compact, uint8_t* dest,
                                 const void* driverParam);
int CircleFamilyHitTest(const void* pixel, ObjectRecord* owner, const void* familyParam,
                        ShapeIterator iterator, void* iteratorContext);

uint8_t* ArcFamilyWriteSample(ObjectRecord* object, int compact, uint8_t* dest,
                              const void* driverParam);
int ArcFamilyHitTest(const void* pixel, ObjectRecord* owner, const void* familyParam,
                     ShapeIterator iterator, void* iteratorContext);

constexpr int kPointCompactSampleSize = 12;
constexpr int kPointFullSampleSize = 24;
constexpr int kStraightSampleSize = 28;
constexpr int kCircleSampleSize = 24;
constexpr int kArcSampleSize = 80;
