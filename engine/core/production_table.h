#pragma once
// The production table: one row per way of building an object from its parents. A row says
// what kind and type result, which parents it takes, how the result is computed, when an
// existing object is reused, how it is described, why it may fail to exist and how its
// parents behave when it is dragged. Files store a separate code per row.
//
// The numbers are constant. The routine slots (compute, parameter-block transfer, parent-type
// routine) are filled at engine start-up by the modules that own them (`ProductionRegister`).
#include <array>
#include <cstdint>

struct ObjectRecord;
struct StreamField;

enum ProductionNumber : int {
    ProdIndependent = 0,
    ProdMidpoint = 1,
    ProdSegment = 2,
    ProdCircleByPoint = 3,
    ProdCircleByRadius = 4,
    ProdPerpendicular = 5,
    ProdParallel = 6,
    ProdAngleBisector = 7,
    ProdPolygon = 8,
    ProdIntersectStraights = 9,
    ProdCircleInterior = 10,
    ProdIntersectStraightCurve1 = 11,
    ProdIntersectStraightCurve2 = 12,
    ProdIntersectCurves1 = 13,
    ProdIntersectCurves2 = 14,
    ProdPointOnPath = 15,
    ProdIterRule = 16,
    ProdIterRuleValueDepth = 17,
    ProdIterImage = 18,
    ProdIterTerminalPoint = 19,
    ProdTranslateByVector = 20,
    ProdTranslateXYFixed = 21,
    ProdTranslateXFixedYValue = 22,
    ProdTranslateXValueYFixed = 23,
    ProdTranslateXYValues = 24,
    ProdTranslatePolarFixed = 25,
    ProdTranslateFixedAngle3Pts = 26,
    ProdTranslateFixedAngleValue = 27,
    ProdTranslateValueAngleFixed = 28,
    ProdTranslateValueAngle3Pts = 29,
    ProdTranslateValueAngleValue = 30,
    ProdRotateFixed = 31,
    ProdRotateAngle3Pts = 32,
    ProdRotateAngleValue = 33,
    ProdDilateFixed = 34,
    ProdDilateSegmentRatio = 35,
    ProdDilatePointRatio = 36,
    ProdDilateValue = 37,
    ProdReflect = 38,
    ProdLocus = 39,
    ProdMeasureLength = 40,
    ProdMeasureDistance = 41,
    ProdMeasurePerpDistance = 42,
    ProdMeasurePerimeter = 43,
    ProdMeasureCircumference = 44,
    ProdMeasureAngle = 45,
    ProdMeasureArea = 46,
    ProdMeasureArcAngle = 47,
    ProdMeasureArcLength = 48,
    ProdMeasureSlope = 49,
    ProdMeasureRadius = 50,
    ProdMeasureRatio = 51,
    ProdCalculation = 52,
    ProdCoordinates = 53,
    ProdLineEquation = 54,
    ProdCircleEquation = 55,
    ProdUnitPointX = 56,
    ProdUnitPointY = 57,
    ProdUnitPointYSquare = 58,
    ProdUnitPointYRect = 59,
    ProdUnitPointYSquareByAxis = 60,
    ProdUnitPointYRectByAxis = 61,
    ProdAxisByUnitPoint = 62,
    ProdAxisByUnitLength = 63,
    ProdAxisOfUnitCircle = 64,
    ProdCoordSystem = 65,
    ProdActionButton = 66,
    ProdLine = 67,
    ProdRay = 68,
    ProdMeasureAbscissa = 69,
    ProdMeasureOrdinate = 70,
    ProdPlotPointXY = 71,
    ProdPlotPointPolar = 72,
    ProdPlotValuesXY = 73,
    ProdPlotValuesPolar = 74,
    ProdFunction = 75,
    ProdFunctionPlot = 76,
    ProdMergedText = 77,
    ProdPolarCoordinates = 78,
    ProdParamColor = 79,
    ProdDerivative = 80,
    ProdArcOnCircle = 81,
    ProdArcByCenter = 82,
    ProdArcThroughPoints = 83,
    ProdArcSector = 84,
    ProdArcSegment = 85,
    ProdPictureAtPoint = 86,
    ProdPictureBetween = 87,
    ProdMeasureCoordDistance = 88,
    ProdMeasureCoordSlope = 89,
    ProdCaptionAtPoint = 90,
    ProdDataTable = 91,
    ProdIterDataTable = 92,
    ProdCount = 93,
    ProdUnknown = 94, // what an unrecognised stored production code gives
};

// Result kind and type of rows whose result the creation request decides (row 0; row 80's
// type defaults to 59 but a request may say otherwise).
constexpr int KindByRequest = -1;
constexpr int TypeByRequest = -1;

constexpr uint16_t ProdNone16 = 0xFFFF;     // no source parent / no text value slots
constexpr uint16_t ProdComputed16 = 0xFFFE; // text value slots computed from the object
constexpr int ProdXformNone = 21;           // not a transformation
constexpr int ProdMeasureNone = 18;         // not a measurement
constexpr int ProdMeasureByObject = 19;     // calculation or function, decided by the object
constexpr int ProdSignatureByRoutine = 108; // parent types come from ProductionParentTypeFn
constexpr int ProdDragUnaffected = 7;       // drag role: the parent is not affected

enum ProductionFlag : uint32_t {
    ProdFlagAllParentsExist = 0x1, // exists only when every parent exists
    ProdFlagNotIterated = 0x2,     // left out when iteration gathers what it maps
    ProdFlagDraggable = 0x4,       // a point the user may drag directly
    ProdFlagSplittable = 0x8,      // a point that may be split from or merged onto objects
    ProdFlagSegmentOrLine = 0x10,
    ProdFlagAxisLike = 0x20,        // axes, coordinate systems and iteration rules
    ProdFlagFromValues = 0x40,      // built from value parents
    ProdFlagShowsValues = 0x80,     // shows its parents' values
    ProdFlagStyleFromFirst = 0x100, // line style and colour taken from the first parent
    ProdFlagFunction = 0x200,       // functions and derivatives
    ProdFlagThroughFirst = 0x400,   // passes through its first parent (a point)
    ProdFlagThroughSecond = 0x800,  // passes through its second parent (a point)
    ProdFlagOnFirst = 0x1000,       // a point lying on its first parent
    ProdFlagLabelSkipsFirst = 0x2000,
    ProdFlagLabelFromParents = 0x4000,
    ProdFlagDeleteRuleMask = 0x38000, // bits 15..17: the parent-deletion rule 0..7
    ProdFlagToolTakesHidden = 0x40000,
};
constexpr int ProdFlagDeleteRuleShift = 15;

// Form of a row's parameter block, where the row has a transfer routine for it.
enum ProductionParamForm : int {
    ParamNone = 0,
    ParamXformRecord, // the transformation record of the row's transformation class
    ParamPathRecord,  // the path parameter of a point on a path
    ParamColour,      // the parametric colour block
    ParamOneReal,     // one 8-byte real
    ParamTwoReals,    // two 8-byte reals
    ParamButton,      // the action button's block
};

// compute (object, parent array) -> status.
using ProductionComputeFn = int (*)(ObjectRecord* object, ObjectRecord* const* parents);
// Moves the object's parameter block through a file or undo stream -> status.
using ProductionParamFn = int (*)(StreamField* field, ObjectRecord* object);
// Expected type of parent `index` of the object (rows whose signature is a routine).
using ProductionParentTypeRoutine = int (*)(const ObjectRecord* object, int index);

struct ProductionRoutines {
    ProductionComputeFn compute = nullptr;
    ProductionParamFn paramTransfer = nullptr;
    ProductionParentTypeRoutine parentType = nullptr;
};

struct ProductionDef {
    uint16_t code;     // stored code
    int16_t kind;      // result kind; KindOfFirstParent (20) or KindByRequest
    int16_t type;      // result type; TypeOfFirstParent (76), TypeLocusByDriver (77), TypeByRequest
    int16_t reuse;     // reuse class of ObjFindExisting
    uint16_t distinct; // parent distinctness rule
    uint16_t signature;  // start in the parent-type signature list, or ProdSignatureByRoutine
    uint16_t xform;      // transformation class, or ProdXformNone
    uint16_t measure;    // measure class, ProdMeasureNone or ProdMeasureByObject
    uint16_t desc;       // description item of string list 11
    uint16_t takeParent; // 1-based parent a tool may take in from outside the selection; 0 none
    uint32_t flags;      // ProductionFlag bits
    uint16_t source;     // parent whose attributes the object follows, or ProdNone16
    uint16_t textSlots;  // value slots of the object's text, ProdNone16 or ProdComputed16
    uint16_t reason;     // default non-existence reason: item of string list 12
    uint8_t drag[3][5];  // drag roles by arrow mode and parent position (4 and above share)
    int32_t paramForm;   // ProductionParamForm
    const char* name;    // the enumerator's name, for messages and tests
    ProductionRoutines fn{};
};

// Indexed by row 0..92. Read freely; change routine slots only through ProductionRegister.
extern std::array<ProductionDef, ProdCount> ProductionTable;

inline bool ProductionIsValid(int row) { return row >= 0 && row < ProdCount; }

// Stored code (16-bit) to row; codes that name no row give ProdUnknown.
int ProductionFromCode(int code);
// Row to stored code; -1 for a row outside the table.
int ProductionToCode(int row);

inline int ProductionDeleteRule(int row) {
    return static_cast<int>((ProductionTable[row].flags & ProdFlagDeleteRuleMask) >>
                            ProdFlagDeleteRuleShift);
}
// Drag role of parent position `index` in arrow mode 0..2.
int ProductionDragRole(int row, int mode, int index);

// Resolves the kind of a new object: the row's kind, the request's for row 0, and the image
// kind of the first parent's kind for KindOfFirstParent.
int ProductionResultKind(int row, int requestKind, int firstParentKind);
// Resolves the type of a new object: the row's type, the request's for rows 0 and 80 (80 takes
// 59 when the request gives none, i.e. a negative type); 77 gives 37 when the first parent is
// a point (kind 1), else 38; 76 gives the first parent's type raised while it is specialised.
int ProductionResultType(int row, int requestType, int firstParentKind, int firstParentType);

// ---- parents ---------------------------------------------------------------------------------

// True when the parent array satisfies the row's distinctness rule.
bool ProductionParentsDistinct(int row, ObjectRecord* const* parents, int count);
// The same test for a distinctness rule given as a number: 0 none; 255 all pairwise
// different; 1 at least three different; otherwise each non-zero byte, low byte first, names
// positions (bit i + 1 for position i) that must be pairwise different.
bool ProductionRuleDistinct(int rule, ObjectRecord* const* parents, int count);

enum ParentRuleForm : int {
    ParentRuleType,     // the parent must be of `type`
    ParentRuleOwnShape, // the parent's own shape type
    ParentRuleEither,   // `type` when the parent is one, else `elseType`
    ParentRuleRoutine,  // ask the row's parent-type routine
    ParentRuleNone,     // the signature says nothing for this position
};

struct ParentRule {
    int form;
    int type;
    int elseType;
};

// What the row's signature expects of parent `index` when the object has `count` parents.
ParentRule ProductionParentRule(int row, int count, int index);
// The type a parent of type parentType must be, by that rule (ParentRuleRoutine asks the
// routine with object; -1 when nothing can be said).
int ProductionExpectedParentType(int row, const ObjectRecord* object, int count, int index,
                                 int parentType);
// True when every parent type satisfies the row's signature (TypeIsA against the expected
// type). object is handed to the parent-type routine of the rows that have one.
bool ProductionParentTypesMatch(int row, const ObjectRecord* object, const int* parentTypes,
                                int count);
// The parent-type routine of a row whose signature is a routine; null for every other row.
ProductionParentTypeRoutine ProductionParentTypeFn(int row);

// The signature list itself (entries and count), for checks.
const int32_t* ProductionSignatureList(int* count);

// ---- routine slots ---------------------------------------------------------------------------

// Fills the non-null routines into the row. A parameter-block routine for a row without a
// parameter block, or a parent-type routine for a row whose signature is not a routine, is
// refused (false; asserts in debug builds).
bool ProductionRegister(int row, const ProductionRoutines& routines);
// Empties every slot that ProductionRegister filled (the table's own routines stay).
void ProductionResetRoutines();
// The first row with a routine slot it needs but nobody filled; false when all are filled.
// slot: 0 compute, 1 parameter-block transfer, 2 parent-type routine.
bool ProductionFirstUnfilledSlot(int* row, int* slot);

// Runs the row's compute routine. Asserts in debug builds when it was never registered;
// returns ProdNoRoutineStatus then in release builds.
int ProductionCompute(int row, ObjectRecord* object, ObjectRecord* const* parents);
// Runs the parameter-block transfer; 0 for a row without a parameter block.
int ProductionParamTransfer(int row, StreamField* field, ObjectRecord* object);
constexpr int ProdNoRoutineStatus = 101;
