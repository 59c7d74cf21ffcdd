#pragma once
// The type table: every object's place in the classification tree, which decides which
// objects may be parents of a production, what an object is called, which path operations
// apply and which construction tool builds it; and the type names of string list 0.
#include <array>
#include <cstdint>

enum TypeNumber : int {
    TypeNone = 0,
    TypeObject = 1,
    TypeGeometric = 2,
    TypeAnyPoint = 3,
    TypePoint = 4,
    TypeAnyPath = 5,
    TypePath = 6,
    TypeStraight = 7,
    TypeCurve = 8,
    TypeInterior = 9,
    TypePointOnPath = 10,
    TypeMidpoint = 11,
    TypeLine = 12,
    TypeRay = 13,
    TypeSegment = 14,
    TypePolygon = 15,
    TypeCircleInterior = 16,
    TypeText = 17,
    TypeAnyMeasure = 18,
    TypeCaption = 19,
    TypeButton = 20,
    TypeAnalyticMeasure = 21,
    TypeCircle = 22,
    TypeAnyArc = 23,
    TypeArc = 24,
    TypeArcInterior = 25,
    TypeArcSector = 26,
    TypeArcSegment = 27,
    TypeMeasure = 28,
    TypeCoordinates = 29,
    TypeEquation = 30,
    TypeLinearEquation = 31,
    TypeQuadraticEquation = 32,
    TypeAxis = 33,
    TypeCoordSystem = 34,
    TypeUnitPoint = 35,
    TypeOriginPoint = 36,
    TypeLocus = 37,
    TypeLocusOfPaths = 38,
    TypeBisector = 39,
    TypeIntersection = 40,
    TypeParallelLine = 41,
    TypePerpendicularLine = 42,
    TypeDistanceMeasure = 43,
    TypeAngleMeasure = 44,
    TypeAreaMeasure = 45,
    TypeScalarMeasure = 46,
    TypeTriangle = 47,
    TypeQuadrilateral = 48,
    TypePentagon = 49,
    TypeHexagon = 50,
    TypeIterRule = 51,
    TypeIterImage = 52,
    TypePlottedPoint = 53,
    TypeFunction = 54,
    TypeFunctionPlot = 55,
    TypeMergedText = 56,
    TypeAnyDerivative = 57,
    TypeDerivative = 58,
    TypeApproxDerivative = 59,
    TypeImported = 60,
    TypePicture = 61,
    TypeParameter = 62,
    TypeDistanceParameter = 63,
    TypeAngleParameter = 64,
    TypeAnyDataTable = 65,
    TypeDataTable = 66,
    TypeIterDataTable = 67,
    TypeSegmentOrDistance = 68,
    TypeCircleOrInterior = 69,
    TypeCircleOrAnyInterior = 70,
    TypePathOrPoint = 71,
    TypeCircleOrArcFamily = 72,
    TypeAreaOrArcInterior = 73,
    TypePolygonOrArcInterior = 74,
    TypeCount = 75,
    TypeFirstUnion = 68,    // 68..74 are unions of two types, only in signatures and type tests
    TypeOfFirstParent = 76, // production placeholder; also what an unknown stored code gives
    TypeLocusByDriver = 77, // production placeholder: 37 or 38 by the first parent
};

constexpr int TypeNoPath = 8; // path class of a type that is not a path
constexpr int TypeNoTool = 5; // construction-tool class of a type without a tool

// Set on specialised types that an image does not keep (raised to their parent type).
constexpr uint32_t TypeFlagSpecialised = 0x1;

struct TypeDef {
    int32_t code;      // the stored code
    int32_t parent;    // next type up the tree; for a union its first member
    int32_t shape;     // the type whose shape the object has; for a union its second member
    int32_t pathClass; // row of the path operations table, or TypeNoPath
    int32_t toolClass; // row of the construction-tool table, or TypeNoTool
    uint32_t flags;
    const char* name; // the enumerator's name, for messages and tests
};

extern const std::array<TypeDef, TypeCount> TypeTable;

inline bool TypeIsValid(int type) { return type >= 0 && type < TypeCount; }
inline bool TypeIsUnion(int type) { return type >= TypeFirstUnion && type < TypeCount; }

// Stored code to type; a code that names no type gives TypeOfFirstParent.
int TypeFromCode(int code);
// Type to stored code; -1 for a type outside the table.
int TypeToCode(int type);

// True when type t is c or lies below c; a union c holds whatever is-a either member. A union
// t is-a only itself and the unions that contain it.
bool TypeIsA(int t, int c);
// The nearest type that both lie under (1 when either is a union and they differ).
int TypeCommonAncestor(int a, int b);
// The type an image of an object of this type gets: raised to the parent while the type is
// specialised (a midpoint gives a point, an axis a line, a table the root type).
int TypeRaiseSpecialised(int type);

// ---- type names ----------------------------------------------------------------------------

// Reads the form separator and splits every type's two name items. Run once at start-up
// (the name routines load on first use otherwise).
void TypeNamesLoad();
// Copies form `form` of the type's singular (plural == 0) or plural name into buffer, cut to
// size - 1 characters and terminated; returns the length. Form 0 is the bare name, form 1 the
// name with its article; a form the item lacks gives form 0; a type outside 1..74 gives "".
int TypeNameGet(int type, int plural, int form, char* buffer, int size);
// The same into a 256-byte buffer.
int TypeNameGet256(int type, int plural, int form, char* buffer);
