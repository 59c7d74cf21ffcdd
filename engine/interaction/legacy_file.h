#pragma once
// Older sketch files: one-page sketches of earlier versions, little-endian ("KRVk") or
// big-endian (no magic), read only and converted object by object into the present model.
#include "engine/core/stream.h"

#include <cstdint>
#include <vector>

struct SketchRecord;
struct DocumentRecord;
struct BusyTracker;
struct ObjectRecord;
struct LabelRecord;
struct MfsStyle;

constexpr uint32_t kOldHeaderBytes = 322;    // the native header after the magic
constexpr uint32_t kOldHeaderBigBytes = 356; // the big-endian header after the count
constexpr uint32_t kOldRecordBytes = 116;    // the native object record
constexpr uint32_t kOldRecordBigBytes = 136; // the big-endian object record
constexpr uint32_t kOldMaxObjects = 0x4000;

// Offsets of the native object record.
enum OldRecordOffset : int {
    OldRecType = 0,
    OldRecLength = 2,
    OldRecCorner1 = 8,
    OldRecCorner2 = 12,
    OldRecParents = 16,
    OldRecValue1 = 18,
    OldRecStyleFlags = 22,
    OldRecFont = 24,
    OldRecSize = 26,
    OldRecClass = 28,
    OldRecColour = 29,
    OldRecProduction = 30,
    OldRecLabelShown = 31,
    OldRecTrace = 32,
    OldRecHidden = 33,
    OldRecLineStyle = 34,
    OldRecValue2 = 36,
    OldRecLabelFlag = 40,
    OldRecLabelText = 41,
    OldRecName = 74,
    OldRecNoLabel = 115,
};

// Offsets of the native header (after the magic).
enum OldHeaderOffset : int {
    OldHdrCount = 0,
    OldHdrVersion = 4,
    OldHdrSize = 8,
    OldHdrWindow = 10,
    OldHdrNarrow = 304,
    OldHdrAnglePrecision = 312,
    OldHdrDistancePrecision = 314,
    OldHdrOtherPrecision = 316,
    OldHdrAngleUnit = 318,
    OldHdrDistanceUnit = 319,
    OldHdrSnap = 320,
    OldHdrGridHidden = 321,
};

// The class byte that ends the object list.
constexpr uint8_t kOldEndClass = 255;

// A swap format: (count, size) byte pairs ended by a count of 0.
using SwapFormat = const uint8_t*;
// A conversion template entry; a negative length -n is a length-prefixed string of at most
// n - 1 characters, a negative target the 4-byte scratch value.
struct OldTemplateEntry {
    int16_t source, target, length;
};

extern const uint8_t kOldHeaderSwap[];
extern const uint8_t kOldRecordSwap[];
extern const OldTemplateEntry kOldHeaderTemplate[];
extern const OldTemplateEntry kOldRecordTemplate[];

// Parsed values of the object record.
struct OldObject {
    uint8_t raw[kOldRecordBytes];
    int oldType, oldClass, oldProduction, colourIndex, traceCode, lineCode;
    int parentCount;
    float f0, f1;
    uint32_t totalLength;
};

// The state of one read; every reader below works on the current one.
struct LegacyReader {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t pos = 0;
    bool swap = false;
    int version = 0;
    int charset = 0;     // of the file
    int destCharset = 0; // of this build
    int fileAngleUnit = 0, fileDistanceUnit = 0;
    uint8_t gridHidden = 0, snap = 0;
    ObjectRecord* grid = nullptr;
    ObjectRecord* gridParents[2] = {};
    ObjectRecord* zeroParam = nullptr;
    ObjectRecord* marked = nullptr;   // the grid whose intersections were stored the other way
    std::vector<ObjectRecord*> table; // by file position - 1; null for skipped objects
    SketchRecord* sketch = nullptr;
};

// ---- the interface of the document reader ----------------------------------------------------

// Reads a whole older file into the current sketch; the highest status raised.
int LegacyReadDocument(StreamHandle stream, SketchRecord* sketch, DocumentRecord* document,
                       BusyTracker* progress);
// Installs the reader into the sketch-stream hooks. Run at start-up.
void LegacyInstall();

// ---- parts, for the data records and for tests -----------------------------------------------

void SwapByFormat(SwapFormat format, uint8_t* record);
void LegacySwapIfNeeded(SwapFormat format, uint8_t* record);
// Reads sourceLength bytes and maps them into the cleared target; 0, 35 (bad template or past
// the data) or 22 (past the end).
int LegacyReadConverted(uint32_t sourceLength, uint8_t* target, const OldTemplateEntry* entries,
                        uint32_t targetLength);
int LegacyReadHeader(DocumentRecord* document, SketchRecord* sketch, uint8_t* header);
int LegacyReadObject(SketchRecord* sketch, int position, int* endFlag);
// Reads count positions; with a list given only checks them, else arranges them into a new one.
int LegacyReadParents(std::vector<ObjectRecord*>* parents, bool supplied, int count,
                      int arrangement);
int LegacyReadFontTable(SketchRecord* sketch);

void LegacyColor(int index, uint32_t* colour);
void LegacyTextStyleBits(const uint16_t styleFields[3], ObjectRecord* object);
void LegacyStyleFromFlags(const uint16_t styleFields[3], MfsStyle* style);
void LegacyObjectShowCentered(ObjectRecord* object);
bool LegacyLeadsToMarked(ObjectRecord* object);
// The stored text size as a point size: native sizes are scaled by 4/3; out of 8..127 gives 12.
int LegacyTextSize(int stored, bool bigEndian);

// Class, type and production tables.
int LegacyKindOfClass(int oldClass);  // -1 for none
int LegacyTypeOfOldType(int oldType); // 75 for none
void LegacyProductionOf(int oldProduction, int* row, int* arrangement);

// ---- the data records -------------------------------------------------------------------------

// What a data record gives the object reader.
struct LegacyData {
    int kind = -1;            // the kind whose init data `init` is (none: -1)
    void* init = nullptr;     // the kind's creation record (owned until creation)
    bool nameAsLabel = false; // the label text is `name` instead of the record's
    char name[256] = {};
    bool restSkipped = false; // the reader skipped the whole rest of the object
    bool havePosition = false;
    double x = 0, y = 0;
    uint32_t paramWords = 0; // a parameter block made by the data record
    std::vector<uint8_t> params;
    bool parentsSupplied = false;
    std::vector<ObjectRecord*> parents;
    ObjectRecord* made = nullptr; // an object the data record made itself (grids, axes)
    int arrangement = -1;         // replaces the production's arrangement when >= 0
    int colourIndex = 0;
    double labelPosition = 0;
    int16_t labelDx = 0, labelDy = 0;
};

// Reads the data record of the object's kind; spec (production, kind, type) may change.
struct ObjectSpec;
int LegacyReadDataRecord(const OldObject& record, ObjectSpec* spec, LegacyData* data);
void LegacyDataFree(LegacyData* data);
// Builds the label records from the label text record.
int LegacyLabelFromText(const OldObject& record, const LegacyData& data, const char* text,
                        LabelRecord* label);
void LegacyLabelFromFloats(LegacyData* data, double f0, double f1);
// Old calculation codes to expression tokens, appending coordinate helpers to the parents.
int LegacyConvertText(const uint16_t* codes, int count, std::vector<ObjectRecord*>* parents,
                      std::vector<uint16_t>* tokens);
// The two helper points and the parents of an axis-parallel line (arrangements 7 and 8).
int LegacyAxisLineHelpers(ObjectRecord* p0, ObjectRecord* p1, int arrangement,
                          std::vector<ObjectRecord*>* parents);
int LegacyReadTransformParams(const OldObject& record, int production, LegacyData* data);
double LegacyDefaultParam();
// The eight hidden objects that move a target along a path for a presentation; the last one
// (a presentation button) is the target's motion object. None when one cannot be made.
struct MotionSpec;
ObjectRecord* LegacyMotionTarget(ObjectRecord* target, ObjectRecord* path,
                                 const MotionSpec& motion);
// Forgets what a previous file left behind (grid, its parents, the zero parameter).
void LegacyForgetRemembered();

// The reader in progress (for the data records); none outside a read.
LegacyReader* LegacyCurrentReader();

// Makes a reader over bytes current for a scope: the readers above can then run outside a
// whole-file read (checks and tools).
struct LegacyReaderScope {
    LegacyReaderScope(const uint8_t* data, uint32_t size, SketchRecord* sketch, bool bigEndian);
    ~LegacyReaderScope();
    LegacyReaderScope(const LegacyReaderScope&) = delete;
    LegacyReaderScope& operator=(const LegacyReaderScope&) = delete;
    LegacyReader reader;
    LegacyReader* outer;
};

// Byte access at the read position; false past the end (nothing read then).
bool LegacyRead(void* out, uint32_t n);
bool LegacySkip(uint32_t n);
// A float of a record in its native layout.
float LegacyF32(const uint8_t* p);
// Translates a zero-terminated or counted file text into out (at most size - 1 characters).
int LegacyTranslateText(const char* text, int length, char* out, int size);
