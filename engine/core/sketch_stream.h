#pragma once
// Sketch streams: the chunked form of one sketch, a page of a document (1000 ... 1001) or a
// custom tool (1002 ... 1003): header, name, label counters, build tag, resolution, fonts and
// styles, document preferences, the objects, then selection, page id, marked coordinate system,
// tool givens and comment.
#include "engine/core/stream.h"
#include "engine/core/stream_field.h"

#include <cstdint>

struct SketchRecord;
struct DocumentRecord;
struct BusyTracker;
struct ObjectRecord;

enum SketchStreamTag : uint32_t {
    SketchTagPageStart = 1000,
    SketchTagPageEnd = 1001,
    SketchTagToolStart = 1002,
    SketchTagToolEnd = 1003,
    SketchTagName = 1100,
    SketchTagSkipped = 1101,
    SketchTagHandheldCounters = 1200,
    SketchTagToolGivens = 1204,
    SketchTagCounterLast = 2399, // the nineteenth label counter
    SketchTagCounterBase = 2400, // + kind
    SketchTagCounterEnd = 2490,
    SketchTagSelection = 9000,
    SketchTagPageId = 9001,
    SketchTagDefaultColour = 9003,
    SketchTagBuildTag = 9004,
    SketchTagCoordSystem = 9005,
    SketchTagToolComment = 9007,
    SketchTagResolution = 9008,
};

// SketchHeaderRecord: the body of the page and tool stream start chunks.
constexpr uint32_t kSketchHeaderBytes = 36;
constexpr uint32_t kHandheldCounterBytes = 78;
// The build tag every page carries.
extern const char kSketchBuildTag[];

// Versions written: pages and tools of the current form, and handheld pages.
constexpr StreamVersionInfo kSketchPageVersion = {1, 4, 4};
constexpr StreamVersionInfo kSketchToolVersion = {2, 4, 4};
constexpr StreamVersionInfo kSketchHandheldVersion = {1, 1, 1};

// Writes the sketch as a page stream. With markSaved and success the sketch's saved undo
// position becomes its last done record. Objects that this form cannot hold are left out (10).
// The busy indicator (none allowed) is polled once per object, writing and reading.
int DocWriteSketchEx(StreamHandle stream, SketchRecord* sketch, bool handheld, bool markSaved,
                     BusyTracker* busy);
// Writes the sketch as a tool stream of the current form.
int DocWriteSketch(StreamHandle stream, SketchRecord* sketch, BusyTracker* busy);

// Reads one stream into a new sketch of the document (none on a fatal status). textEncoding is
// in and out: the caller's code (0 when unknown) and, when still 0, the build tag's.
int DocReadSketch(StreamHandle stream, SketchRecord** sketch, DocumentRecord* document, void* host,
                  int olderFormat, const StreamVersionInfo* version, BusyTracker* busy,
                  int* textEncoding);

// Readers of neighbouring formats that other modules provide; null until they exist.
struct SketchStreamHooks {
    // Reads an older sketch file's body into the sketch, stepping the busy indicator.
    int (*legacyRead)(StreamHandle stream, SketchRecord* sketch, BusyTracker* busy,
                      int* textEncoding) = nullptr;
    // Orders a tool's givens (assumed givens first).
    void (*sortGivens)(SketchRecord* tool) = nullptr;
    // Takes the Script View's comment back into the tool before it is written.
    void (*storeComment)(SketchRecord* tool) = nullptr;
    // Calculations (kind 11): the init data of a fresh empty expression of an expression kind
    // (0 or 100), and the label mode of a calculation's value.
    int (*calcInitExpression)(int expressionKind, void** initData) = nullptr;
    void (*setValueLabelMode)(ObjectRecord* calculation, int mode) = nullptr;
    // Reports every font the formatted text of an object (kinds with a text interface) uses,
    // so that the stream's font list holds them (0, or the first failure of the report).
    int (*textFonts)(const void* object, int (*report)(int16_t fontId)) = nullptr;
};
extern SketchStreamHooks SketchStreamHooksTable;
