// The type table, stored codes and the tree tests.
#include "engine/core/type_table.h"

namespace {
// Short names for the columns of the table below. The lookups index that table by type number, so
// a row's position must equal its enumerator.
constexpr int NoPath = TypeNoPath;
constexpr int NoTool = TypeNoTool;
} // namespace

// clang-format off
constexpr std::array<TypeDef, TypeCount> TypeTable = {{
//   code  parent  shape / second member  path class  tool class  flags  name
    {0, 0, 0, NoPath, NoTool, 0, "TypeNone"}, // 0
    {1, 0, 1, NoPath, NoTool, 0, "TypeObject"}, // 1
    {2, 1, 2, NoPath, NoTool, 0, "TypeGeometric"}, // 2
    {3, 2, 3, NoPath, NoTool, 0, "TypeAnyPoint"}, // 3
    {4, 3, 4, NoPath, NoTool, 0, "TypePoint"}, // 4
    {5, 2, 5, NoPath, 0, 0, "TypeAnyPath"}, // 5
    {6, 5, 6, NoPath, 0, 0, "TypePath"}, // 6
    {7, 6, 7, NoPath, 0, 0, "TypeStraight"}, // 7
    {8, 6, 8, NoPath, 3, 0, "TypeCurve"}, // 8
    {9, 6, 9, NoPath, NoTool, 0, "TypeInterior"}, // 9
    {10, 4, 10, NoPath, NoTool, 1, "TypePointOnPath"}, // 10
    {11, 4, 4, NoPath, NoTool, 1, "TypeMidpoint"}, // 11
    {12, 7, 12, 2, 2, 0, "TypeLine"}, // 12
    {13, 7, 13, 1, 1, 0, "TypeRay"}, // 13
    {14, 7, 14, 0, 0, 0, "TypeSegment"}, // 14
    {15, 9, 15, 3, NoTool, 0, "TypePolygon"}, // 15
    {16, 9, 16, 4, NoTool, 0, "TypeCircleInterior"}, // 16
    {17, 1, 17, NoPath, NoTool, 0, "TypeText"}, // 17
    {18, 17, 18, NoPath, NoTool, 0, "TypeAnyMeasure"}, // 18
    {19, 17, 19, NoPath, NoTool, 0, "TypeCaption"}, // 19
    {23, 1, 20, NoPath, NoTool, 0, "TypeButton"}, // 20
    {27, 17, 21, NoPath, NoTool, 0, "TypeAnalyticMeasure"}, // 21
    {28, 8, 22, 4, 3, 0, "TypeCircle"}, // 22
    {66, 8, 23, NoPath, NoTool, 0, "TypeAnyArc"}, // 23
    {67, 23, 24, 6, NoTool, 0, "TypeArc"}, // 24
    {71, 23, 25, 6, NoTool, 0, "TypeArcInterior"}, // 25
    {68, 25, 26, 6, NoTool, 0, "TypeArcSector"}, // 26
    {69, 25, 27, 6, NoTool, 0, "TypeArcSegment"}, // 27
    {33, 18, 28, NoPath, NoTool, 0, "TypeMeasure"}, // 28
    {34, 21, 29, NoPath, NoTool, 0, "TypeCoordinates"}, // 29
    {35, 21, 30, NoPath, NoTool, 0, "TypeEquation"}, // 30
    {36, 30, 31, NoPath, NoTool, 0, "TypeLinearEquation"}, // 31
    {37, 30, 32, NoPath, NoTool, 0, "TypeQuadraticEquation"}, // 32
    {38, 12, 33, 2, NoTool, 1, "TypeAxis"}, // 33
    {39, 2, 34, NoPath, NoTool, 0, "TypeCoordSystem"}, // 34
    {40, 4, 35, NoPath, NoTool, 1, "TypeUnitPoint"}, // 35
    {41, 4, 4, NoPath, NoTool, 1, "TypeOriginPoint"}, // 36
    {42, 5, 37, 5, NoTool, 0, "TypeLocus"}, // 37
    {43, 2, 38, NoPath, NoTool, 0, "TypeLocusOfPaths"}, // 38
    {44, 13, 13, 1, NoTool, 1, "TypeBisector"}, // 39
    {45, 4, 4, NoPath, NoTool, 1, "TypeIntersection"}, // 40
    {46, 12, 12, 2, NoTool, 1, "TypeParallelLine"}, // 41
    {47, 12, 12, 2, NoTool, 1, "TypePerpendicularLine"}, // 42
    {48, 28, 43, NoPath, NoTool, 0, "TypeDistanceMeasure"}, // 43
    {49, 28, 44, NoPath, NoTool, 0, "TypeAngleMeasure"}, // 44
    {50, 28, 45, NoPath, NoTool, 0, "TypeAreaMeasure"}, // 45
    {51, 28, 46, NoPath, NoTool, 0, "TypeScalarMeasure"}, // 46
    {52, 15, 15, 3, NoTool, 0, "TypeTriangle"}, // 47
    {53, 15, 15, 3, NoTool, 0, "TypeQuadrilateral"}, // 48
    {54, 15, 15, 3, NoTool, 0, "TypePentagon"}, // 49
    {55, 15, 15, 3, NoTool, 0, "TypeHexagon"}, // 50
    {64, 1, 51, NoPath, NoTool, 0, "TypeIterRule"}, // 51
    {65, 2, 52, NoPath, NoTool, 0, "TypeIterImage"}, // 52
    {56, 4, 4, NoPath, NoTool, 1, "TypePlottedPoint"}, // 53
    {57, 30, 54, NoPath, NoTool, 0, "TypeFunction"}, // 54
    {58, 5, 55, 5, NoTool, 0, "TypeFunctionPlot"}, // 55
    {59, 19, 56, NoPath, NoTool, 0, "TypeMergedText"}, // 56
    {70, 54, 54, NoPath, NoTool, 0, "TypeAnyDerivative"}, // 57
    {75, 57, 54, NoPath, NoTool, 0, "TypeDerivative"}, // 58
    {76, 57, 54, NoPath, NoTool, 0, "TypeApproxDerivative"}, // 59
    {77, 1, 60, NoPath, NoTool, 0, "TypeImported"}, // 60
    {78, 60, 61, NoPath, NoTool, 0, "TypePicture"}, // 61
    {79, 46, 62, NoPath, NoTool, 0, "TypeParameter"}, // 62
    {80, 43, 63, NoPath, NoTool, 0, "TypeDistanceParameter"}, // 63
    {81, 44, 64, NoPath, NoTool, 0, "TypeAngleParameter"}, // 64
    {82, 1, 65, NoPath, NoTool, 1, "TypeAnyDataTable"}, // 65
    {83, 65, 66, NoPath, NoTool, 1, "TypeDataTable"}, // 66
    {84, 65, 67, NoPath, NoTool, 1, "TypeIterDataTable"}, // 67
    {60, 14, 43, NoPath, 0, 0, "TypeSegmentOrDistance"}, // 68
    {61, 22, 16, NoPath, 3, 0, "TypeCircleOrInterior"}, // 69
    {62, 22, 9, NoPath, 3, 0, "TypeCircleOrAnyInterior"}, // 70
    {63, 6, 3, NoPath, NoTool, 0, "TypePathOrPoint"}, // 71
    {72, 69, 23, NoPath, 3, 0, "TypeCircleOrArcFamily"}, // 72
    {73, 70, 25, NoPath, 3, 0, "TypeAreaOrArcInterior"}, // 73
    {74, 15, 25, NoPath, NoTool, 0, "TypePolygonOrArcInterior"}, // 74
}};
// clang-format on

namespace {

// One more than the highest stored code, 84. A row with a higher code needs this raised, or the
// map's compile-time construction writes out of range and the build fails.
constexpr int kTypeCodeCount = 85;

// The inverse of the code column; codes that name no type give TypeOfFirstParent.
struct TypeCodeMap {
    // The values run up to TypeOfFirstParent, 76, so a signed byte holds them.
    int8_t type[kTypeCodeCount];
};

constexpr TypeCodeMap MakeTypeCodeMap() {
    TypeCodeMap m{};
    for (int c = 0; c < kTypeCodeCount; ++c)
        m.type[c] = TypeOfFirstParent;
    // Codes in the table are distinct; a duplicate would silently map to the later row. Ten codes,
    // 20 to 22, 24 to 26 and 29 to 32, have no row and keep the filler value.
    for (int t = 0; t < TypeCount; ++t)
        m.type[TypeTable[t].code] = static_cast<int8_t>(t);
    return m;
}

} // namespace

int TypeFromCode(int code) {
    static constexpr TypeCodeMap kMap = MakeTypeCodeMap();
    // Codes come in as plain integers, so both ends are checked before indexing, and an
    // out-of-range code gets the same answer as a gap in the table.
    if (code < 0 || code >= kTypeCodeCount) return TypeOfFirstParent;
    return kMap.type[code];
}

int TypeToCode(int type) { return TypeIsValid(type) ? TypeTable[type].code : -1; }

bool TypeIsA(int t, int c) {
    if (!TypeIsValid(t) || !TypeIsValid(c)) return false;
    if (t == c) return true;
    // A member may itself be a union, hence the recursion. For t = 16 and c = 72 the first member
    // is 69, whose second member is 16, so the answer is true.
    if (TypeIsUnion(c)) return TypeIsA(t, TypeTable[c].parent) || TypeIsA(t, TypeTable[c].shape);
    // This has to follow the test on c, or a union inside a larger one, such as 69 in 72, would be
    // refused. A union's parent column is a member and not a step up the tree, so it must not be
    // climbed.
    if (TypeIsUnion(t)) return false;
    // Parents have smaller numbers: climb while above c.
    while (t > c)
        t = TypeTable[t].parent;
    // A midpoint (11) tested against 3 climbs 11, 4, 3 and matches. Against 5 it climbs to 4,
    // passes below 5 and fails.
    return t == c;
}

int TypeCommonAncestor(int a, int b) {
    // Unions have no single place in the tree and invalid types have no row, so neither may enter
    // the climb; differing types of this sort share just the root object type.
    if (TypeIsUnion(a) || TypeIsUnion(b) || !TypeIsValid(a) || !TypeIsValid(b))
        return a == b ? a : TypeObject;
    if (b == TypeNone) return a;
    // The larger number moves up, which cannot overshoot a shared ancestor because parents have
    // smaller numbers. For a segment (14) and an arc (24), b goes 23, 8, a goes 7, b goes 6, a
    // goes 6: the result is TypePath.
    while (a != b) {
        if (a > b)
            a = TypeTable[a].parent;
        else
            b = TypeTable[b].parent;
    }
    return a;
}

int TypeRaiseSpecialised(int type) {
    // Several levels may be flagged: 67 goes to 65 and then to 1. An invalid number, such as the
    // placeholder 76, comes back unchanged.
    while (TypeIsValid(type) && (TypeTable[type].flags & TypeFlagSpecialised))
        type = TypeTable[type].parent;
    return type;
}
