#pragma once
// Transformed images: the transformation classes of the image productions, the parameters
// evaluated from an image's parents and parameter block, the point-array maps through which
// every kind moves its geometry, the inverse used while images are dragged, and the parameter
// block in its stored forms.
#include "engine/core/kind_table.h"

#include <cstdint>

struct ObjectRecord;
struct StreamField;

// The evaluated parameters of a transformation (88 bytes, the drag plan's workspace).
struct TransformParams {
    double dx, dy;   // translation
    double sine;     // sin of the rotation, measured like the sketch's angles (clockwise)
    double cos;      // cos of the rotation
    double ratio;    // dilation
    double cx, cy;   // centre
    double m0x, m0y; // mirror: first defining point
    double m1x, m1y; // mirror: second defining point
};

enum XformKind : uint32_t {
    XformKindTranslate = 0,
    XformKindRotate = 1,
    XformKindDilate = 2,
    XformKindReflect = 3,
    XformKindCopy = 4,
};

// Parameter flags, in the order in which they consume parents and block items.
enum XformFlag : uint32_t {
    XformCentre = 0x1,
    XformMirror = 0x2,
    XformAngleValue = 0x4,
    XformAngle3Pts = 0x8,
    XformRatioValue = 0x10,
    XformRatio3Pts = 0x20,
    XformRatioSegments = 0x40,
    XformDistanceValue = 0x80,
    XformVerticalValue = 0x100,
    XformVector = 0x400,
    XformFixedAngle = 0x800,
    XformFixedRatio = 0x1000,
    XformFixedDistance = 0x2000,
    XformFixedVertical = 0x4000,
    XformPolar = 0x8000,
    XformQuarterTurn = 0x10000,
};

struct XformClassDef {
    uint32_t kind;       // XformKind
    uint32_t flags;      // XformFlag bits
    uint16_t parents;    // parent count, the pre-image included
    uint16_t blockWords; // 32-bit words of the parameter block (current form)
    uint32_t v1Words;    // words of the block in the version-1 form
};

constexpr int kXformClassCount = 21;
extern const XformClassDef XformClassTable[kXformClassCount];

// The class row of a production; null for productions that are no transformation.
const XformClassDef* XformClassOf(int production);
// True when the production's transformation is a reflection.
bool XformIsReflection(int production);

// Parameter block items (the current form, the same in memory and in files).
struct XformAngleRecord {
    double sine;    // -sin of the user's angle
    double cos;     // cos of the user's angle
    double value;   // the angle in the record's unit
    uint32_t unit;  // AngleUnit
    uint32_t spare; // written as 0, ignored when read
};
struct XformDistanceRecord {
    double pixels;
    double value;   // in the record's unit
    uint32_t unit;  // DistanceUnit
    uint32_t spare; // written as 0, ignored when read
};
static_assert(sizeof(XformAngleRecord) == 32 && sizeof(XformDistanceRecord) == 24);

// ---- the point-array maps -------------------------------------------------------------------
// count n > 0 maps n points {x, y}; 0 one length; -1 one direction (radians). Source and target
// may be the same.
void XformTranslate(const double* source, double* target, int count, const TransformParams* p);
void XformRotate(const double* source, double* target, int count, const TransformParams* p);
void XformDilate(const double* source, double* target, int count, const TransformParams* p);
void XformReflect(const double* source, double* target, int count, const TransformParams* p);
void XformCopy(const double* source, double* target, int count, const TransformParams* p);
// By transformation kind (XformKind).
extern const KindMapFn PointTransforms[5];

// A value parent that can be used: defined and finite.
bool XformUsableValue(const ObjectRecord* object, double* value);
// The current sketch's units (radians and pixels without one).
int XformSketchAngleUnit();
int XformSketchDistanceUnit();
// Two points too close to give a ratio.
bool XformPointsCoincide(double ax, double ay, double bx, double by);

// ---- the engine -----------------------------------------------------------------------------

// 1 when every parameter of the image's transformation is defined.
int XformEvaluate(const ObjectRecord* image, ObjectRecord* const* parents, TransformParams* out);
// The compute routine of the transformation productions.
int XformApply(ObjectRecord* image, ObjectRecord* const* parents);
// Maps a drag given in the image's frame into its pre-image's frame. Arrow mode 0 translates
// (the drag's dx, dy), 1 rotates and 2 dilates (about the drag's centre).
void XformApplyInverse(int mode, ObjectRecord* image, ObjectRecord* const* parents,
                       TransformParams* drag);

// ---- the parameter block in streams ---------------------------------------------------------

// The parameter-block transfer of the transformation rows with a block.
int XformRecordIO(StreamField* field, ObjectRecord* object);
// The version-1 forms of an angle {sine, cos} and of a distance (in 1/unitFactor inch):
// reading fills the record from the stored values in the current sketch's units, writing
// stores the record's values. negate: the vertical distance of the rectangular classes.
void XformAngleRecordIO(XformAngleRecord* record, double stored[2], int reading);
void XformDistanceRecordIO(XformDistanceRecord* record, double* stored, int reading,
                           double unitFactor, bool negate);

// ---- parametric colour ----------------------------------------------------------------------

int ParamColorCompute(ObjectRecord* image, ObjectRecord* const* parents);
int ParamColorParamTransfer(StreamField* field, ObjectRecord* object);

// Registers the compute and block routines of the transformation rows. Run at start-up.
void XformRegister();
