#pragma once
// Coordinate measures: text objects that show a point's coordinates or polar coordinates, or
// the equation of a straight object or a circle, in a coordinate system. The text is a choice
// between the forms of one group (coordinates, polar, line, circle); a change of form only
// switches the alternative shown and writes the numbers into its value slots.
#include "engine/core/geometry.h"

#include <cstdint>

struct ObjectRecord;
struct MfsNode;

// Formats 0..9 of the analytic format table.
enum AnalyticFormat : int {
    AnalyticCoordinates = 0,
    AnalyticPolar = 1,
    AnalyticLineSlope = 2,
    AnalyticLineVertical = 3,
    AnalyticLineHorizontal = 4,
    AnalyticCircle = 5,
    AnalyticCircleOnY = 6,
    AnalyticCircleOnX = 7,
    AnalyticCircleAtOrigin = 8,
    AnalyticEllipse = 9,
    AnalyticFormatCount = 10,
};

// Sign forms of the values (0 plain, 1 signed term, 2 coefficient, 4 not shown).
constexpr int kAnalyticNotShown = 4;

struct AnalyticFormatRow {
    int16_t templateItem; // of string list 6
    int8_t slot[4];       // value letter a = 0 .. l = 11, -1 not shown
    int8_t sign[4];
    int8_t alternative; // 1-based inside its group
};
extern const AnalyticFormatRow AnalyticFormatTable[AnalyticFormatCount];

// The working record of a computation.
struct AnalyticValues {
    double value[4];
    int precision[4];
    int format;
    ObjectRecord* text;
    ObjectRecord* measured;
    ObjectRecord* system;
};

int AnalyticMeasureCompute(ObjectRecord* text, ObjectRecord* const* parents);
GeomPoint AnalyticToCoords(const GeomPoint& point, const ObjectRecord* system);
// 0, or a parse status above 1 (the text keeps its old tree and references then).
int AnalyticBuildText(AnalyticValues* values);
void AnalyticFillText(AnalyticValues* values);
MfsNode* AnalyticParseTemplate(AnalyticValues* values, int templateItem);

void CoordMeasureRegister();
