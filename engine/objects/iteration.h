#pragma once
// Iteration: a rule (kind 14) maps pre-images to first images through one or more maps; every
// drawable object built from the pre-images gets an iterated image (kind 15) holding compact
// samples of that object at every step of the iteration.
#include "engine/core/geometry.h"
#include "engine/objects/shape_family.h"

#include <cstdint>
#include <vector>

struct ObjectRecord;
struct DrawPort;
struct StreamField;

// Kind data of a rule. The first three fields keep their offsets: descriptions read them.
struct IterRuleData {
    uint16_t points; // n, pre-images per map
    uint16_t maps;   // m >= 1
    uint32_t depth;
    uint32_t finalOnly;
    uint32_t random;
    uint32_t seed;
    uint32_t imageCount; // samples per iterated image
    uint32_t* pathPositions;
    uint32_t pathPositionsSize; // bytes
    int32_t failures;           // buffer failures in a row while setting the depth
    int32_t batch;              // inside a batch of parameter changes
    int32_t batchRecompute;
    int32_t batchRedraw;
};

struct IterImageData {
    uint32_t perSampleColour;
    uint32_t anySample;
    ShortRect collected;
    uint32_t pending;
    uint32_t finalExists;
    double finalX, finalY;
    uint32_t capacity; // samples the buffer holds
    uint8_t* buffer;
    uint16_t stride;
    uint32_t familyParam;
    ShapeSampleWriter writer;
    uint8_t* writePos;
    uint32_t written; // samples written by the present computation
};

// What ObjCreate hands to IterRuleInit.
struct IterRuleCreation {
    uint32_t points, maps, depth, finalOnly, random, seed;
};

constexpr uint32_t kIterRuleRecordSize = 24;
constexpr uint32_t kIterMaxTreeDepth = 20; // with two or more maps

IterRuleData* IterRuleDataOf(ObjectRecord* rule);
IterImageData* IterImageDataOf(ObjectRecord* image);

// m + m^2 + ... + m^depth (depth when m = 1), saturating instead of wrapping.
uint64_t IterImageCount(uint64_t depth, uint64_t maps);
// The preference's most samples an image may have.
uint32_t IterMaxSamples();

// ---- kind and production routines --------------------------------------------------------
// The terminal point an iterated image keeps: false when it does not exist.
bool IterTerminalPoint(const ObjectRecord* image, double* x, double* y);
int IterRuleInit(ObjectRecord* rule, void* creation);
void IterRuleFree(ObjectRecord* rule);
int IterRuleCompute(ObjectRecord* rule, ObjectRecord* const* parents);
int IterRuleDepthCompute(ObjectRecord* rule, ObjectRecord* const* parents);
int IterImageCompute(ObjectRecord* image, ObjectRecord* const* parents);
int IterRuleSerialize(StreamField* field);
int IterParentType(const ObjectRecord* rule, int index);
int IterImageInit(ObjectRecord* image, void*);
void IterImageFree(ObjectRecord* image);
void IterImageDraw(DrawPort* port, ObjectRecord* image);
void IterImageHighlight(DrawPort* port, ObjectRecord* image);
void IterImagePrintDraw(DrawPort* port, ObjectRecord* image, double scale);
bool IterImageHitTest(const ShortPoint* point, const ObjectRecord* image);
bool IterImageInRect(const ShortRect* rect, const ObjectRecord* image);
// The iterator of the image's samples in the order its display asks for (ShapeIterator form).
void IterImageIterate(void* image, ShapeSampleCallback callback, void* context);

// Sizes the image's buffer for count samples; false when it cannot be had.
bool IterImageAlloc(ObjectRecord* image, uint32_t count);
// Readies the image to receive the samples of a computation.
void IterImagePrepare(ObjectRecord* image);

// ---- shared routines ---------------------------------------------------------------------
// Index of the first pre-image among the rule's parents (1 with a depth value).
int IterFirstPreImage(const ObjectRecord* rule);
// Index of the first construction object among the rule's parents.
int IterFirstConstruction(const ObjectRecord* rule);
void IterSetDepth(ObjectRecord* rule, uint32_t* depth);
uint32_t IterDepthFromMeasure(ObjectRecord* value, uint32_t maps);
enum IterParam : int {
    IterParamDepth = 0,
    IterParamFinalOnly = 1,
    IterParamSeed = 2,
    IterParamRandom = 3,
    IterParamBatchBegin = 4,
    IterParamBatchEnd = 5,
};
void IterSetParam(ObjectRecord* rule, int which, int32_t value);
bool IterAdjustSelected(int which, int32_t value);
bool IterIsPointImage(const ObjectRecord* object);
// The rule an iterated image or iteration table hangs on, else the object when it is a rule.
ObjectRecord* IterRuleOfObject(ObjectRecord* object);

// The dependants of the pre-images in construction order: their count, or -1 when a pre-image
// depends on another (that one is reported in conflict).
int IterDependants(ObjectRecord* const* preImages, int n, std::vector<ObjectRecord*>* out,
                   ObjectRecord** conflict);

enum IterConstructFlag : int {
    IterHasPointImages = 1,
    IterHasOtherImages = 2,
    IterHasValues = 4,
    IterHasRandomPoints = 8,
    // Alone: the rule or an image could not be made (memory, or a parent that holds all the
    // dependants it can); nothing of the iteration was left.
    IterRefused = 16,
};
// list: (m + 1) x n objects, pre-images first. Returns the rule or none.
ObjectRecord* IterConstruct(ObjectRecord* const* list, ObjectRecord* depthValue, int n, int m,
                            uint32_t depth, int finalOnly, int nonPointOnly, int tabulate,
                            int random, int preview, int* flags);
// Destroys a preview rule with what goes with it, without undo.
void IterDestroyPreview(ObjectRecord* rule);

void IterationRegister();
