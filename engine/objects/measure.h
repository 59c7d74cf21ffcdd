#pragma once
// Measurements (kind 7): a value computed from the parents by the production's measure class,
// shown as a formatted text of a name, " = ", the value and its unit.
#include "engine/objects/text_kinds.h"

#include <cstdint>

struct ObjectRecord;
struct MfsNode;
struct StreamField;
struct TextProvider;

enum MeasureClass : int {
    MeasureClassLength = 0,
    MeasureClassDistance = 1,
    MeasureClassPerpDistance = 2,
    MeasureClassPerimeter = 3,
    MeasureClassCircumference = 4,
    MeasureClassAngle = 5,
    MeasureClassArea = 6,
    MeasureClassArcAngle = 7,
    MeasureClassArcLength = 8,
    MeasureClassSlope = 9,
    MeasureClassRadius = 10,
    MeasureClassRatio = 11,
    MeasureClassCalculation = 12,
    MeasureClassAbscissa = 13,
    MeasureClassOrdinate = 14,
    MeasureClassFunction = 15,
    MeasureClassCoordDistance = 16,
    MeasureClassCoordSlope = 17,
    MeasureClassCount = 18,
    MeasureClassNone = 18,
    MeasureClassByObject = 19,
};

enum MeasureLabelMode : int32_t {
    MeasureLabelTemplate = 0,
    MeasureLabelValueOnly = 1,
    MeasureLabelCustom = 2,
    MeasureLabelObject = 3,
};

constexpr int kMeasureNoTemplate = 30;

// Sets defined and the value of the measurement (or clears its exists flag); returns a status.
using MeasureComputeFn = int (*)(ObjectRecord* object, ObjectRecord* const* parents);

struct MeasureClassDef {
    int16_t distancePower;
    int16_t anglePower;
    int16_t nameTemplate; // item of string list 6; 30: chosen by production
    MeasureComputeFn routine;
    const char* name;
};
extern const MeasureClassDef MeasureComputeTable[MeasureClassCount];

struct MeasureTemplateRow {
    int32_t production;
    int32_t parents;
    int32_t nameTemplate;
};
extern const MeasureTemplateRow MeasureTemplateByProduction[8];

// Kind data of measurements; calculations (kind 11) begin with it too.
struct MeasureData {
    TextPart text;
    int32_t defined;
    int32_t precision;
    int32_t labelMode;
    MfsNode* customName;
    int32_t distanceUnitAtBuild;
    int32_t angleUnitAtBuild;
    int32_t radiansAsPi;
    int16_t nameTemplate;
    double value; // in the sketch's units
};
inline MeasureData* MeasureDataOf(ObjectRecord* object) {
    return static_cast<MeasureData*>(ObjKindData(object));
}

// Slots of a measurement's value-reference list.
enum MeasureSlot : int {
    MeasureSlotName = 0,
    MeasureSlotUnitChoice = 1,
    MeasureSlotValueChoice = 2,
    MeasureSlotValue = 3,
    MeasureSlotCount = 6,
};

// The measure class of the object's production, class 19 resolved (12 or 15).
int MeasureClassOf(const ObjectRecord* object, const void* creationRecord);

// Kind routines.
int MeasureInit(ObjectRecord* object, void* creationRecord);
void MeasureFree(ObjectRecord* object);
void MeasureTextBounds(ObjectRecord* object);
// Fills the routine slots of kind 7, the measurement productions and the text layout.
void MeasureRegister();

int MeasureCompute(ObjectRecord* object, ObjectRecord* const* parents);
int MeasureUpdateText(ObjectRecord* object);
void MeasureBuildText(ObjectRecord* object);
void MeasureUnitPowers(ObjectRecord* object, int* distancePower, int* anglePower, int* error);
void MeasureSetLabelMode(ObjectRecord* object, int mode, MfsNode* customName);
void MeasureUseTemplateName(ObjectRecord* object);
void MeasureUseValueOnly(ObjectRecord* object);
void MeasureUseLabelName(ObjectRecord* object);
int MeasureDefaultTextPos(TextCreationRecord* out, int measureClass);
int MeasureDefaultPrecision(bool distance, bool angle, bool other);
// The name of a value object inside other texts, appended to parent.
MfsNode* MeasureLabelText(ObjectRecord* object, MfsNode* parent);
// Label mode of a value object (measurement, calculation, parameter): 0 template name.
int MeasureValueLabelMode(ObjectRecord* object);
// The text-provider table of measurements (calculations share it): 4 formats, the value
// (a new tree, with its unit), the whole text (the object's own), the name template, the label.
const TextProvider* MeasureLabelFormats();
int MeasureProviderAlways(ObjectRecord* object);
int MeasureProviderFormatCount(ObjectRecord* object);
void MeasureProviderFormatInfo(ObjectRecord* object, int format, int* followsValue,
                               int* followsNames);
MfsNode* MeasureProviderText(ObjectRecord* object, int format, int* recompose, int* flatten,
                             int* ownStyle, MfsStyle* style, int* isCopy);
// The object's label text into a buffer (cut to size - 1); returns its length.
int MeasureObjectLabelText(ObjectRecord* object, char* buffer, int size);

// The stored record body of chunk 2300 + 7: the text record (the custom name in label mode 2
// from document version 3 on, else an empty element), then {u16 6, u16 label mode,
// u16 precision, u16 0}; in the handheld form {0, 0, 1, min(precision, 4)}, a template name.
// Returns the bytes (out null: measures), -1 out of memory.
int MeasureRecordWrite(ObjectRecord* object, int docVersion, bool handheld, uint8_t* out);
// The same from its parts (name: the custom name in label mode 2, else none).
int MeasureRecordWriteParts(MfsNode* name, int x, int y, int labelMode, int precision,
                            int docVersion, bool handheld, uint8_t* out);
// The end of a measurement record at the start of a larger one (a calculation's): the text
// record, then 6 bytes in a native buffer, 8 in the handheld or version-1 file form, else the
// stored block length; rounded up to a multiple of 4. 0, or 35 when the bytes do not hold it.
int MeasureSerializedSize(const uint8_t* in, int available, bool fileForm, int docVersion,
                          bool handheld, int* end);
// The serializer of chunk 2300 + 7 (the field layer's record routine of kind 7).
int MeasureSerialize(StreamField* field);
// Reads one into a creation record (tree, position, precision at most 5, label mode at most 3,
// the custom name in mode 2). Documents of version 1 and 2 store {[u16 block length (version
// 2)], u16 name length, u16, u16 template flag, u16 precision} instead. 0, 35, 9 or 100.
int MeasureRecordRead(const uint8_t* in, int available, int docVersion, bool handheld,
                      TextCreationRecord* out);

// The compute routines of the classes.
int MeasureLength(ObjectRecord* object, ObjectRecord* const* parents);
int MeasureDistance(ObjectRecord* object, ObjectRecord* const* parents);
int MeasurePerimeter(ObjectRecord* object, ObjectRecord* const* parents);
int MeasureCircumference(ObjectRecord* object, ObjectRecord* const* parents);
int MeasureAngle(ObjectRecord* object, ObjectRecord* const* parents);
int MeasureArea(ObjectRecord* object, ObjectRecord* const* parents);
int MeasureArcAngle(ObjectRecord* object, ObjectRecord* const* parents);
int MeasureArcLength(ObjectRecord* object, ObjectRecord* const* parents);
int MeasureSlope(ObjectRecord* object, ObjectRecord* const* parents);
int MeasureRadius(ObjectRecord* object, ObjectRecord* const* parents);
int MeasureRatio(ObjectRecord* object, ObjectRecord* const* parents);
int MeasureAbscissa(ObjectRecord* object, ObjectRecord* const* parents);
int MeasureOrdinate(ObjectRecord* object, ObjectRecord* const* parents);
int MeasureCoordDistance(ObjectRecord* object, ObjectRecord* const* parents);
int MeasureCoordSlope(ObjectRecord* object, ObjectRecord* const* parents);

// b - a, plus 2 pi when negative.
double AngleSweep(double a, double b);
// The signed central angle from A to B on a circle (parents: circle, A, B[, C]); with C, from A
// to C the way that passes B. False when it is undefined.
bool ArcAngleOnCircle(ObjectRecord* const* parents, int count, double* angle);
