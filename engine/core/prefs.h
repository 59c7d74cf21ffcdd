#pragma once
// Preferences: the document part that every new sketch copies, and the application settings,
// kept in a chunked preferences file.
#include "engine/core/stream.h"

#include <cstdint>

// The part of the preferences that every sketch copies and stores with its page. In files it
// is written chunk by chunk (PrefsWriteDocGroup); PrefsDocToBytes gives its 88-byte image.
struct PrefsDocGroup {
    int32_t labelMeasurements; // show labels of new measurements (10002)
    int32_t labelPoints;       // show labels of all new points (10003)
    int32_t showTextPalette;   // when editing captions (10004)
    uint32_t colors[12];       // 0x00BBGGRR (10020)
    int32_t traceFading;       // 0 off, 1..16 the fading speed (10021)
    int32_t updateColors;      // update colours automatically (10022)
    int32_t precisions[3];     // distance, angle, other: 0..5 (10040)
    int32_t distanceUnit;      // 0 pixels, 1 centimetres, 2 inches (10041)
    int32_t angleUnit;         // 0 radians, 1 degrees, 2 directed degrees (10042)
};
constexpr int kPrefsDocBytes = 88;
static_assert(sizeof(PrefsDocGroup) == kPrefsDocBytes);

constexpr int kPrefsTextStyles = 5;
constexpr int kPrefsStyleFields = 11; // the formatted-text style: font, size, weight, ...
constexpr int kPrefsSymbolFontSize = 256;

struct PrefsRecord {
    PrefsDocGroup doc;
    int32_t pauseBackgroundClocks;                           // 20002
    double baseMotionSpeed;                                  // 20003
    int32_t savedResolution;                                 // 20004: pixels per inch
    int16_t textStyles[kPrefsTextStyles][kPrefsStyleFields]; // 20013
    int32_t locusSamples;                                    // 20006
    int32_t plotSamples;                                     // 20007
    int32_t maxSamples;                                      // 20008
    int32_t maxIterationSamples;                             // 20018
    int32_t exportQuality;                                   // 20015: 1, 5 or 10
    int32_t clipboardScale;                                  // 20016: 1, 2, 4 or 8
    char symbolFontName[kPrefsSymbolFontSize];               // 20017
    int32_t exportArrowheads;                                // 20014
    int32_t antiAliasing;     // 20020: 0 never, 1 when speed permits, 2 always
    int32_t activeResolution; // pixels per inch in effect
    double pixelsPerUnit[3];  // derived: pixels, centimetres, inches
    int32_t defaultLineStyle; // of new objects: 0..2
};

// Chunk tags of the preferences file.
enum PrefsTag : uint32_t {
    PrefsTagFirst = 20001,
    PrefsTagLabelMeasurements = 10002,
    PrefsTagLabelPoints = 10003,
    PrefsTagTextPalette = 10004,
    PrefsTagColor = 10020,
    PrefsTagTraceFading = 10021,
    PrefsTagUpdateColors = 10022,
    PrefsTagPrecision = 10040,
    PrefsTagDistanceUnit = 10041,
    PrefsTagAngleUnit = 10042,
    PrefsTagPauseClocks = 20002,
    PrefsTagMotionSpeed = 20003,
    PrefsTagResolution = 20004,
    PrefsTagLocusSamples = 20006,
    PrefsTagPlotSamples = 20007,
    PrefsTagMaxSamples = 20008,
    PrefsTagCustomColors = 20012,
    PrefsTagTextStyle = 20013,
    PrefsTagExportArrowheads = 20014,
    PrefsTagExportQuality = 20015,
    PrefsTagClipboardScale = 20016,
    PrefsTagSymbolFont = 20017,
    PrefsTagMaxIterationSamples = 20018,
    PrefsTagAntiAliasing = 20020,
};

// The global preferences.
PrefsRecord& PrefsGlobal();

// Fills the defaults, asks the platform for the screen resolution and normalises.
void PrefsDefaults(PrefsRecord* prefs);
// Derives the pixels-per-unit table from the active resolution, bounds the sample counts and
// resets the default line style.
void PrefsNormalize(PrefsRecord* prefs);

// Reads the preferences file into the global record; the defaults stand when it is missing.
// Returns the number of settings read.
int PrefsLoad();
// Writes the file safely (a temporary file renamed over the old one); 1 when written.
int PrefsSave();
int PrefsLoadFrom(const char* path, PrefsRecord* prefs);
int PrefsSaveTo(const char* path, const PrefsRecord* prefs);

int PrefsWriteDocGroup(StreamHandle stream, const PrefsDocGroup* doc);
int PrefsWriteAppGroup(StreamHandle stream, const PrefsRecord* prefs);
// Read one chunk of their group; a chunk of the wrong length is ignored (0), a tag outside the
// group's range gives 27.
int PrefsReadDocChunk(StreamHandle stream, PrefsDocGroup* doc);
int PrefsReadAppChunk(StreamHandle stream, PrefsRecord* prefs);

// The 88-byte image of the document part, little-endian, field by field.
void PrefsDocToBytes(const PrefsDocGroup* doc, uint8_t bytes[kPrefsDocBytes]);
void PrefsDocFromBytes(PrefsDocGroup* doc, const uint8_t bytes[kPrefsDocBytes]);
