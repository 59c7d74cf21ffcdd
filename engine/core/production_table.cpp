// The production table, stored codes, distinctness rules and parent-type signatures.
#include "engine/core/production_table.h"

#include "engine/core/kind_table.h"
#include "engine/core/type_table.h"

#include <cassert>

namespace {

// The two markers below keep the table rows short. None16 fills the source and text-slot columns
// of rows that have no value there, while Computed appears in the text-slot column of
// ProdIndependent and ProdMergedText alone.
constexpr uint16_t None16 = ProdNone16;
constexpr uint16_t Computed = ProdComputed16;

// Compute routine of the action-button row: it leaves the object alone and returns 0. With it in
// place ProductionFirstUnfilledSlot does not report that row, though ProductionRegister can still
// replace it.
int ComputeNothing(ObjectRecord*, ObjectRecord* const*) { return 0; }

// clang-format off
constexpr std::array<ProductionDef, ProdCount> kProductionRows = {{
//   code  kind  type  reuse  distinct  signature  xform  measure  desc  take parent  flags  source  text slots  reason  drag roles (mode 0 / 1 / 2)  parameter block  name
    {0, KindByRequest, TypeByRequest, 0, 0, 0, 21, 19, 111, 0, 0x2, None16, Computed, 0, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdIndependent"}, // 0
    {1, 1, 11, 1, 0, 1, 21, 18, 1, 0, 0x1009, None16, None16, 1, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdMidpoint"}, // 1
    {2, 2, 14, 4, 255, 2, 21, 18, 2, 0, 0x4c11, None16, None16, 6, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdSegment"}, // 2
    {3, 3, 22, 1, 255, 2, 21, 18, 5, 0, 0x4001, None16, None16, 6, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdCircleByPoint"}, // 3
    {4, 3, 22, 1, 0, 4, 21, 18, 6, 0, 0x41, None16, None16, 1, {{0,2,0,0,0}, {0,2,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdCircleByRadius"}, // 4
    {5, 2, 42, 1, 0, 6, 21, 18, 7, 0, 0x401, 1, None16, 1, {{0,2,0,0,0}, {0,0,0,0,0}, {0,2,0,0,0}}, ParamNone, "ProdPerpendicular"}, // 5
    {6, 2, 41, 1, 0, 6, 21, 18, 8, 0, 0x401, 1, None16, 1, {{0,2,0,0,0}, {0,0,0,0,0}, {0,2,0,0,0}}, ParamNone, "ProdParallel"}, // 6
    {7, 2, 39, 1, 0x060C, 2, 21, 18, 9, 0, 0x801, None16, None16, 11, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdAngleBisector"}, // 7
    {8, 4, 15, 1, 1, 2, 21, 18, 10, 0, 0x1, None16, None16, 1, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdPolygon"}, // 8
    {9, 1, 40, 5, 255, 8, 21, 18, 11, 0, 0x1009, None16, None16, 5, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdIntersectStraights"}, // 9
    {10, 5, 16, 1, 0, 10, 21, 18, 12, 0, 0x4001, None16, None16, 1, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdCircleInterior"}, // 10
    {11, 1, 40, 1, 0, 11, 21, 18, 11, 0, 0x1009, None16, None16, 5, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdIntersectStraightCurve1"}, // 11
    {12, 1, 40, 1, 0, 11, 21, 18, 11, 0, 0x1009, None16, None16, 5, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdIntersectStraightCurve2"}, // 12
    {13, 1, 40, 1, 255, 13, 21, 18, 11, 0, 0x9, None16, None16, 5, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdIntersectCurves1"}, // 13
    {14, 1, 40, 1, 255, 13, 21, 18, 11, 0, 0x9, None16, None16, 5, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdIntersectCurves2"}, // 14
    {15, 1, 10, 0, 0, 15, 21, 18, 13, 0, 0x100d, None16, None16, 7, {{2,0,0,0,0}, {2,0,0,0,0}, {2,0,0,0,0}}, ParamPathRecord, "ProdPointOnPath"}, // 15
    {76, 14, 51, 0, 0, 108, 21, 18, 114, 0, 0x40020, None16, None16, 1, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdIterRule"}, // 16
    {89, 14, 51, 0, 0, 108, 21, 18, 114, 0, 0x40020, None16, None16, 1, {{4,0,0,0,0}, {4,0,0,0,0}, {4,0,0,0,0}}, ParamNone, "ProdIterRuleValueDepth"}, // 17
    {77, 15, 52, 1, 0, 48, 21, 18, 18, 0, 0x18100, None16, None16, 1, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdIterImage"}, // 18
    {88, 1, 4, 1, 0, 48, 21, 18, 19, 0, 0x108, None16, None16, 1, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdIterTerminalPoint"}, // 19
    {16, 20, 76, 1, 0x0006, 16, 0, 18, 20, 0, 0x101, 0, None16, 1, {{1,2,2,0,0}, {1,3,3,0,0}, {1,3,3,0,0}}, ParamNone, "ProdTranslateByVector"}, // 20
    {17, 20, 76, 3, 0, 19, 1, 18, 21, 0, 0x101, 0, None16, 1, {{1,0,0,0,0}, {1,0,0,0,0}, {1,0,0,0,0}}, ParamXformRecord, "ProdTranslateXYFixed"}, // 21
    {18, 20, 76, 2, 0, 20, 2, 18, 22, 0, 0x141, 0, None16, 4, {{1,4,0,0,0}, {1,4,0,0,0}, {1,4,0,0,0}}, ParamXformRecord, "ProdTranslateXFixedYValue"}, // 22
    {19, 20, 76, 2, 0, 20, 3, 18, 23, 0, 0x141, 0, None16, 4, {{1,4,0,0,0}, {1,4,0,0,0}, {1,4,0,0,0}}, ParamXformRecord, "ProdTranslateXValueYFixed"}, // 23
    {20, 20, 76, 1, 0, 20, 4, 18, 24, 0, 0x141, 0, None16, 4, {{1,4,4,0,0}, {1,4,4,0,0}, {1,4,4,0,0}}, ParamNone, "ProdTranslateXYValues"}, // 24
    {21, 20, 76, 3, 0, 19, 5, 18, 25, 0, 0x101, 0, None16, 1, {{1,0,0,0,0}, {1,0,0,0,0}, {1,0,0,0,0}}, ParamXformRecord, "ProdTranslatePolarFixed"}, // 25
    {22, 20, 76, 2, 0x000E, 16, 6, 18, 26, 0, 0x101, 0, None16, 14, {{1,2,2,2,0}, {1,2,2,2,0}, {1,2,2,2,0}}, ParamXformRecord, "ProdTranslateFixedAngle3Pts"}, // 26
    {23, 20, 76, 2, 0, 23, 7, 18, 27, 0, 0x141, 0, None16, 4, {{1,4,0,0,0}, {1,4,0,0,0}, {1,4,0,0,0}}, ParamXformRecord, "ProdTranslateFixedAngleValue"}, // 27
    {24, 20, 76, 2, 0, 20, 8, 18, 28, 0, 0x141, 0, None16, 4, {{1,4,0,0,0}, {1,4,0,0,0}, {1,4,0,0,0}}, ParamXformRecord, "ProdTranslateValueAngleFixed"}, // 28
    {25, 20, 76, 1, 0x001C, 25, 9, 18, 29, 0, 0x141, 0, None16, 13, {{1,2,2,2,4}, {1,2,2,2,4}, {1,2,2,2,4}}, ParamNone, "ProdTranslateValueAngle3Pts"}, // 29
    {26, 20, 76, 1, 0, 30, 10, 18, 30, 0, 0x141, 0, None16, 4, {{1,4,4,0,0}, {1,4,4,0,0}, {1,4,4,0,0}}, ParamNone, "ProdTranslateValueAngleValue"}, // 30
    {27, 20, 76, 6, 0, 16, 11, 18, 31, 0, 0x101, 0, None16, 1, {{1,3,0,0,0}, {1,3,0,0,0}, {1,3,0,0,0}}, ParamXformRecord, "ProdRotateFixed"}, // 31
    {28, 20, 76, 1, 0x0038, 16, 12, 18, 32, 0, 0x101, 0, None16, 14, {{1,3,2,2,2}, {1,3,2,2,2}, {1,3,2,2,2}}, ParamNone, "ProdRotateAngle3Pts"}, // 32
    {29, 20, 76, 1, 0, 33, 13, 18, 33, 0, 0x141, 0, None16, 4, {{1,3,4,0,0}, {1,3,4,0,0}, {1,3,4,0,0}}, ParamNone, "ProdRotateAngleValue"}, // 33
    {30, 20, 76, 2, 0, 16, 14, 18, 34, 0, 0x101, 0, None16, 1, {{1,3,0,0,0}, {1,3,0,0,0}, {1,3,0,0,0}}, ParamXformRecord, "ProdDilateFixed"}, // 34
    {31, 20, 76, 1, 0x0018, 36, 15, 18, 35, 0, 0x101, 0, None16, 1, {{1,3,4,4,0}, {1,3,4,4,0}, {1,3,4,4,0}}, ParamNone, "ProdDilateSegmentRatio"}, // 35
    {32, 20, 76, 1, 0x0038, 16, 16, 18, 36, 0, 0x101, 0, None16, 15, {{1,3,2,2,2}, {1,3,2,2,2}, {1,3,2,2,2}}, ParamNone, "ProdDilatePointRatio"}, // 36
    {33, 20, 76, 1, 0, 40, 17, 18, 37, 0, 0x141, 0, None16, 4, {{1,3,4,0,0}, {1,3,4,0,0}, {1,3,4,0,0}}, ParamNone, "ProdDilateValue"}, // 37
    {34, 20, 76, 7, 0, 43, 18, 18, 38, 0, 0x101, 0, None16, 1, {{1,3,0,0,0}, {1,3,0,0,0}, {1,3,0,0,0}}, ParamNone, "ProdReflect"}, // 38
    {35, 6, 77, 1, 0, 45, 21, 18, 39, 0, 0x0, None16, None16, 1, {{0,2,2,2,2}, {0,2,2,2,2}, {0,2,2,2,2}}, ParamNone, "ProdLocus"}, // 39
    {36, 7, 43, 10, 0, 1, 21, 0, 40, 0, 0x0, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMeasureLength"}, // 40
    {37, 7, 43, 10, 0, 2, 21, 1, 41, 0, 0x1, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMeasureDistance"}, // 41
    {38, 7, 43, 10, 0, 6, 21, 2, 73, 0, 0x1, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMeasurePerpDistance"}, // 42
    {39, 7, 43, 10, 0, 99, 21, 3, 42, 0, 0x1, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMeasurePerimeter"}, // 43
    {40, 7, 43, 10, 0, 80, 21, 4, 43, 0, 0x1, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMeasureCircumference"}, // 44
    {41, 7, 44, 10, 0x060C, 2, 21, 5, 44, 0, 0x1, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMeasureAngle"}, // 45
    {42, 7, 45, 10, 0, 81, 21, 6, 45, 0, 0x1, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMeasureArea"}, // 46
    {43, 7, 44, 10, 0, 53, 21, 7, 109, 0, 0x1, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMeasureArcAngle"}, // 47
    {44, 7, 43, 10, 0, 53, 21, 8, 108, 0, 0x1, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMeasureArcLength"}, // 48
    {45, 7, 46, 10, 0, 60, 21, 9, 50, 0, 0x1, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMeasureSlope"}, // 49
    {46, 7, 43, 10, 0, 98, 21, 10, 51, 0, 0x1, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMeasureRadius"}, // 50
    {47, 7, 46, 10, 0, 73, 21, 11, 107, 0, 0x1, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMeasureRatio"}, // 51
    {48, 11, 28, 11, 0, 61, 21, 12, 112, 0, 0x41, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdCalculation"}, // 52
    {49, 0, 29, 0, 0, 65, 21, 18, 55, 2, 0x1, None16, 7, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdCoordinates"}, // 53
    {50, 0, 31, 0, 0, 67, 21, 18, 56, 2, 0x1, None16, 13, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdLineEquation"}, // 54
    {51, 0, 32, 0, 0, 69, 21, 18, 56, 2, 0x1, None16, 37, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdCircleEquation"}, // 55
    {52, 1, 35, 1, 0, 2, 21, 18, 57, 0, 0x10005, None16, None16, 1, {{2,4,4,4,4}, {2,4,4,4,4}, {2,4,4,4,4}}, ParamOneReal, "ProdUnitPointX"}, // 56
    {53, 1, 35, 1, 0, 2, 21, 18, 58, 0, 0x10005, None16, None16, 1, {{2,4,4,4,4}, {2,4,4,4,4}, {2,4,4,4,4}}, ParamOneReal, "ProdUnitPointY"}, // 57
    {54, 1, 35, 1, 0, 2, 19, 18, 58, 0, 0x8001, None16, None16, 1, {{1,4,4,4,4}, {1,4,4,4,4}, {1,4,4,4,4}}, ParamOneReal, "ProdUnitPointYSquare"}, // 58
    {55, 1, 35, 1, 0, 2, 21, 18, 58, 0, 0x8005, None16, None16, 1, {{2,4,4,4,4}, {2,4,4,4,4}, {2,4,4,4,4}}, ParamOneReal, "ProdUnitPointYRect"}, // 59
    {56, 1, 35, 1, 0, 71, 21, 18, 58, 0, 0x8001, None16, None16, 1, {{0,4,4,4,4}, {0,4,4,4,4}, {0,4,4,4,4}}, ParamOneReal, "ProdUnitPointYSquareByAxis"}, // 60
    {57, 1, 35, 1, 0, 71, 21, 18, 58, 0, 0x8005, None16, None16, 1, {{2,4,4,4,4}, {2,4,4,4,4}, {2,4,4,4,4}}, ParamOneReal, "ProdUnitPointYRectByAxis"}, // 61
    {58, 9, 33, 0, 0, 2, 21, 18, 59, 0, 0x20421, None16, None16, 1, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdAxisByUnitPoint"}, // 62
    {59, 9, 33, 0, 0, 4, 21, 18, 59, 0, 0x461, None16, None16, 9, {{0,4,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdAxisByUnitLength"}, // 63
    {60, 9, 33, 0, 0, 10, 21, 18, 60, 0, 0x21, None16, None16, 10, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdAxisOfUnitCircle"}, // 64
    {61, 8, 34, 1, 0, 71, 21, 18, 61, 0, 0x8020, None16, None16, 1, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdCoordSystem"}, // 65
    {62, 10, 20, 0, 255, 108, 21, 18, 110, 0, 0x0, None16, None16, 0, {{7,7,7,7,7}, {7,7,7,7,7}, {7,7,7,7,7}}, ParamButton, "ProdActionButton"}, // 66
    {63, 2, 12, 4, 255, 2, 21, 18, 4, 0, 0x4c11, None16, None16, 6, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdLine"}, // 67
    {64, 2, 13, 1, 255, 2, 21, 18, 3, 0, 0x4c01, None16, None16, 6, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdRay"}, // 68
    {65, 7, 46, 10, 0, 65, 21, 13, 62, 2, 0x1, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMeasureAbscissa"}, // 69
    {66, 7, 46, 10, 0, 65, 21, 14, 63, 2, 0x1, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMeasureOrdinate"}, // 70
    {67, 1, 53, 3, 0, 82, 21, 18, 64, 0, 0x1, None16, None16, 1, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamTwoReals, "ProdPlotPointXY"}, // 71
    {68, 1, 53, 3, 0, 82, 21, 18, 65, 0, 0x1, None16, None16, 1, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamTwoReals, "ProdPlotPointPolar"}, // 72
    {69, 1, 53, 3, 0, 83, 21, 18, 66, 3, 0x1, None16, None16, 4, {{4,4,0,0,0}, {4,4,0,0,0}, {4,4,0,0,0}}, ParamNone, "ProdPlotValuesXY"}, // 73
    {70, 1, 53, 3, 0, 83, 21, 18, 67, 3, 0x41, None16, None16, 4, {{4,4,0,0,0}, {4,4,0,0,0}, {4,4,0,0,0}}, ParamNone, "ProdPlotValuesPolar"}, // 74
    {71, 11, 54, 11, 0, 61, 21, 15, 68, 0, 0x201, None16, 1, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdFunction"}, // 75
    {72, 6, 55, 1, 0, 86, 21, 18, 113, 2, 0x1, None16, None16, 1, {{4,0,0,0,0}, {4,0,0,0,0}, {4,0,0,0,0}}, ParamNone, "ProdFunctionPlot"}, // 76
    {73, 0, 56, 0, 0, 88, 21, 18, 70, 0, 0x81, None16, Computed, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMergedText"}, // 77
    {74, 0, 29, 0, 0, 65, 21, 18, 72, 0, 0x1, None16, 8, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdPolarCoordinates"}, // 78
    {75, 20, 76, 1, 0, 90, 20, 18, 115, 0, 0x101, 0, None16, 4, {{0,6,6,6,6}, {0,6,6,6,6}, {0,6,6,6,6}}, ParamColour, "ProdParamColor"}, // 79
    {78, 11, 59, 9, 0, 61, 21, 15, 95, 0, 0x201, None16, 1, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdDerivative"}, // 80
    {79, 12, 24, 1, 0x0006, 95, 21, 18, 87, 0, 0x6001, None16, None16, 10, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdArcOnCircle"}, // 81
    {80, 12, 24, 1, 0x000E, 2, 21, 18, 88, 0, 0x6001, None16, None16, 1, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdArcByCenter"}, // 82
    {81, 12, 24, 1, 0x000E, 2, 21, 18, 89, 0, 0x4001, None16, None16, 12, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdArcThroughPoints"}, // 83
    {82, 13, 26, 1, 0, 101, 21, 18, 90, 0, 0x4001, None16, None16, 8, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdArcSector"}, // 84
    {83, 13, 27, 1, 0, 101, 21, 18, 91, 0, 0x4001, None16, None16, 8, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdArcSegment"}, // 85
    {84, 16, 61, 0, 0, 2, 21, 18, 96, 0, 0x3, None16, None16, 1, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdPictureAtPoint"}, // 86
    {85, 16, 61, 0, 0x0006, 2, 21, 18, 97, 0, 0x3, None16, None16, 6, {{0,0,0,0,0}, {0,0,0,0,0}, {0,0,0,0,0}}, ParamNone, "ProdPictureBetween"}, // 87
    {86, 7, 46, 10, 0, 102, 21, 16, 102, 3, 0x1, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMeasureCoordDistance"}, // 88
    {87, 7, 46, 10, 0, 105, 21, 17, 103, 2, 0x1, None16, 6, 1, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdMeasureCoordSlope"}, // 89
    {90, 0, 56, 0, 0, 107, 21, 18, 71, 0, 0x81, None16, 4, 1, {{0,2,5,5,5}, {0,2,5,5,5}, {0,2,5,5,5}}, ParamNone, "ProdCaptionAtPoint"}, // 90
    {91, 17, 66, 1, 0, 48, 21, 18, 104, 0, 0x80, None16, None16, 0, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdDataTable"}, // 91
    {92, 17, 67, 1, 0, 48, 21, 18, 105, 0, 0x80, None16, None16, 0, {{5,5,5,5,5}, {5,5,5,5,5}, {5,5,5,5,5}}, ParamNone, "ProdIterDataTable"}, // 92
}};
// clang-format on

// The parent-type signature list. Entries are types (1..75) or markers: 79 X applies X to
// this and every further parent; 80 the parent's own shape type; 81 n skip continues after
// the three entries when the parent count is n, else skip entries further on; 83 A B is A
// when the parent is an A, else B.
constexpr int kSigRepeat = 79;
constexpr int kSigOwnShape = 80;
// Takes up three list entries but stands for no parent. Position 53 holds 81 1 1 23 22 79 4: with
// one parent the walk goes on at 53 + 3 = 56 and wants type 23; with three parents it goes on at
// 57 and wants 22, then 4 and 4.
constexpr int kSigByCount = 81;
// Takes up three entries for a single parent, so a walk has to step over all of them. Position 61
// holds 79 83 28 54, which lets each parent be a 28 or else a 54.
constexpr int kSigEither = 83;

// clang-format off
constexpr int32_t kSignatures[] = {
    0, 14, 79, 4, 4, 68, 4, 7, 7, 7,               //   0
    22, 7, 8, 8, 8, 5, 71, 79, 4, 71,              //  10
    71, 79, 43, 71, 44, 71, 4, 4, 4, 43,           //  20
    71, 44, 43, 71, 4, 44, 71, 4, 14, 14,          //  30
    71, 4, 46, 71, 7, 80, 5, 4, 79, 80,            //  40
    79, 80, 15, 81, 1, 1, 23, 22, 79, 4,           //  50
    7, 79, 83, 28, 54, 4, 34, 12, 34, 22,          //  60
    34, 79, 33, 81, 2, 2, 14, 14, 79, 4,           //  70
    69, 73, 34, 28, 28, 34, 54, 34, 79, 1,         //  80
    71, 79, 28, 54, 84, 22, 4, 4, 72, 74,          //  90
    73, 24, 4, 4, 34, 7, 34, 4, 17, 0,             // 100
};
// clang-format on
constexpr int kSignatureCount = sizeof(kSignatures) / sizeof(kSignatures[0]);
// The signature column of the table stores raw positions in this list, so an entry inserted or
// removed in the middle would shift the meaning of every later signature. The check catches a
// changed length, but not swapped entries or an altered value.
static_assert(kSignatureCount == 110);

// Codes run from 0 to 92 and do not follow the row order: row 16 has code 76, and row 20 has code
// 16. Rows can therefore be addressed by position only inside the program; a code has to pass
// through the map below.
constexpr int kProdCodeCount = 93;

struct ProdCodeMap {
    // Indexed by code, holding the row. The highest row is 92, so int8_t is wide enough and leaves
    // -1 free as the empty mark.
    int8_t row[kProdCodeCount];
};

// The inverse of the code column.
constexpr ProdCodeMap MakeProdCodeMap() {
    ProdCodeMap m{};
    // Row 0 is a real row, so zero-filled places would look taken. The duplicate test in the next
    // loop relies on -1 meaning that no row has claimed the code yet.
    for (int c = 0; c < kProdCodeCount; ++c)
        m.row[c] = -1;
    for (int r = 0; r < ProdCount; ++r) {
        // The map initialises a constexpr variable, so reaching the throw stops the build instead
        // of raising anything at run time. With 93 rows, each code in range and none used twice,
        // every code ends up with exactly one row.
        if (kProductionRows[r].code >= kProdCodeCount || m.row[kProductionRows[r].code] != -1)
            throw "production codes must be a permutation of 0..92";
        m.row[kProductionRows[r].code] = static_cast<int8_t>(r);
    }
    return m;
}
constexpr ProdCodeMap kProdCodes = MakeProdCodeMap();

// Decodes the entry at pos into the rule for one parent. Repeat and by-count markers are dealt
// with by ProductionParentRule before it calls here. A position outside the list gives
// ParentRuleNone, which later becomes -1 and so a mismatch.
ParentRule RuleAt(int pos) {
    if (pos < 0 || pos >= kSignatureCount) return {ParentRuleNone, 0, 0};
    int e = kSignatures[pos];
    if (e == kSigOwnShape) return {ParentRuleOwnShape, 0, 0};
    if (e == kSigEither) {
        // The two alternatives follow the marker, so both must lie inside the list before they are
        // read.
        if (pos + 2 >= kSignatureCount) return {ParentRuleNone, 0, 0};
        return {ParentRuleEither, kSignatures[pos + 1], kSignatures[pos + 2]};
    }
    // Entry 0 is not a type. ProdIndependent starts at position 0, so any parent offered to it
    // ends in ParentRuleNone and is turned down.
    if (e >= 1 && e <= TypeCount) return {ParentRuleType, e, 0};
    return {ParentRuleNone, 0, 0};
}

} // namespace

// This copy is writable because ProductionRegister stores routines in it at run time. The
// constexpr rows stay unchanged and give ProductionResetRoutines its starting state.
std::array<ProductionDef, ProdCount> ProductionTable = [] {
    std::array<ProductionDef, ProdCount> t = kProductionRows;
    t[ProdActionButton].fn.compute = ComputeNothing;
    return t;
}();

int ProductionFromCode(int code) {
    // The code is used as an array index, so it is checked first: 16 gives row 20, while 93 or a
    // negative number gives ProdUnknown.
    if (code < 0 || code >= kProdCodeCount) return ProdUnknown;
    return kProdCodes.row[code];
}

// The way back from row to code, so row 20 gives 16. An invalid row gives -1, which no row has as
// its code.
int ProductionToCode(int row) { return ProductionIsValid(row) ? ProductionTable[row].code : -1; }

// Looks up how one parent behaves in one of the three drag modes. The mode can change the answer:
// parent 1 of ProdPerpendicular has role 2 in modes 0 and 2 but role 0 in mode 1. A bad row or
// mode or a negative index is answered as unaffected instead of reading outside the table.
int ProductionDragRole(int row, int mode, int index) {
    if (!ProductionIsValid(row) || mode < 0 || mode > 2 || index < 0) return ProdDragUnaffected;
    // The first four parents have a column each, and the fifth column serves index 4 and
    // everything beyond. Index 9 of ProdLocus thus reads column 4 and gets role 2.
    return ProductionTable[row].drag[mode][index < 4 ? index : 4];
}

// The kind column can hold a marker instead of a kind. KindByRequest hands the caller's kind back
// unchecked; KindOfFirstParent takes the image kind listed for the parent's kind, which is
// validated first because it indexes KindTable.
int ProductionResultKind(int row, int requestKind, int firstParentKind) {
    if (!ProductionIsValid(row)) return KindUnknown;
    int kind = ProductionTable[row].kind;
    if (kind == KindByRequest) return requestKind;
    if (kind == KindOfFirstParent)
        return KindIsValid(firstParentKind) ? KindTable[firstParentKind].imageKind : KindUnknown;
    return kind;
}

// Resolves the type column, where markers stand for rules that depend on the request or on the
// first parent. An invalid row gives TypeOfFirstParent, itself a marker and not a type, so a
// caller that needs a real type has to check the row beforehand.
int ProductionResultType(int row, int requestType, int firstParentKind, int firstParentType) {
    if (!ProductionIsValid(row)) return TypeOfFirstParent;
    int type = ProductionTable[row].type;
    if (type == TypeByRequest) return requestType;
    // The type in the derivative's row is only a default: a request of 0 or more replaces it, and
    // a negative request keeps it. The row test is needed because this row's type column holds no
    // marker.
    if (row == ProdDerivative && requestType >= 0) return requestType;
    // The first parent acts as the driver here. A point gives TypeLocus, and any other kind, an
    // unknown one included, gives TypeLocusOfPaths.
    if (type == TypeLocusByDriver)
        return firstParentKind == KindPoint ? TypeLocus : TypeLocusOfPaths;
    if (type == TypeOfFirstParent) return TypeRaiseSpecialised(firstParentType);
    return type;
}

// ---- parents ---------------------------------------------------------------------------------

bool ProductionRuleDistinct(int rule, ObjectRecord* const* parents, int count) {
    // The values 0, 255 and 1 must be caught before the general case, which reads the rule as bit
    // sets: there 255 would cover only the first seven parents and 1 would cover none. Parents are
    // compared by pointer throughout, so two separate objects at the same place count as
    // different.
    if (rule == 0) return true;
    if (rule == 255) {
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j)
                if (parents[i] == parents[j]) return false;
        return true;
    }
    // Asks for at least three different objects while allowing repeats, by counting first
    // appearances. Parents A B A C give three and pass; A B A B give two and fail.
    if (rule == 1) {
        int distinct = 0;
        for (int i = 0; i < count; ++i) {
            bool seen = false;
            for (int j = 0; j < i && !seen; ++j)
                seen = parents[j] == parents[i];
            if (!seen) ++distinct;
        }
        return distinct >= 3;
    }
    // Each byte is a set of parents that must differ among themselves, with bit 2 << i standing
    // for parent i. In 0x060C the low byte 0x0C names parents 1 and 2 and the high byte 0x06 names
    // parents 0 and 1. Parents 0 and 2 share no set, so they may be the same object.
    for (int byte = 0; byte < 2; ++byte) {
        int set = (rule >> (8 * byte)) & 0xFF;
        for (int i = 0; i < 7; ++i) {
            // Positions at or beyond count are passed over, so a rule that names more parents than
            // were given neither fails for that reason nor reads past the array.
            if (!(set & (2 << i)) || i >= count) continue;
            for (int j = i + 1; j < 7; ++j)
                if ((set & (2 << j)) && j < count && parents[i] == parents[j]) return false;
        }
    }
    return true;
}

bool ProductionParentsDistinct(int row, ObjectRecord* const* parents, int count) {
    // An unknown row counts as a failed check, unlike a valid row with rule 0, which accepts any
    // parents.
    if (!ProductionIsValid(row)) return false;
    return ProductionRuleDistinct(ProductionTable[row].distinct, parents, count);
}

// Walks the signature with two counters, pos for list entries and i for parents, because markers
// make them run apart. Signatures carry no end mark, so index has to stay below the number of
// parents the production takes: ProdCircleByRadius starts at 4, and index 2 would run on into the
// signature at 6.
ParentRule ProductionParentRule(int row, int count, int index) {
    if (!ProductionIsValid(row) || index < 0) return {ParentRuleNone, 0, 0};
    int pos = ProductionTable[row].signature;
    // This value marks a row whose types come from a registered routine. It must be caught before
    // the walk would treat it as a list position.
    if (pos == ProdSignatureByRoutine) return {ParentRuleRoutine, 0, 0};
    for (int i = 0; pos < kSignatureCount;) {
        int e = kSignatures[pos];
        if (e == kSigByCount) {
            if (pos + 2 >= kSignatureCount) break;
            // Moves on without counting a parent. ProdMeasureRatio starts at 73 with 81 2 2: two
            // parents continue at 76 and want 14 and 14, while any other count continues at 73 + 3
            // + 2 = 78, where every parent must be a 4.
            pos += 3 + (count == kSignatures[pos + 1] ? 0 : kSignatures[pos + 2]);
            continue;
        }
        // The repeated rule covers this parent and all later ones, so the index no longer matters.
        // ProdTranslateByVector starts at 16: index 0 gives 71, and index 1 and up reach the
        // repeat and give 4.
        if (e == kSigRepeat) return RuleAt(pos + 1);
        if (i == index) return RuleAt(pos);
        pos += e == kSigEither ? 3 : 1;
        ++i;
    }
    return {ParentRuleNone, 0, 0};
}

// Null has two meanings here: the row takes its types from the signature list, or its routine has
// not been registered. Only the second trips the assert, and only in builds that keep asserts.
ProductionParentTypeRoutine ProductionParentTypeFn(int row) {
    if (!ProductionIsValid(row) || ProductionTable[row].signature != ProdSignatureByRoutine)
        return nullptr;
    ProductionParentTypeRoutine fn = ProductionTable[row].fn.parentType;
    assert(fn && "parent-type routine not registered");
    return fn;
}

int ProductionExpectedParentType(int row, const ObjectRecord* object, int count, int index,
                                 int parentType) {
    // The rule is reduced to one concrete type that the parent can be tested against, or -1 when
    // nothing can fit. The parent's own type is an input because two of the rule forms depend on
    // it.
    ParentRule rule = ProductionParentRule(row, count, index);
    switch (rule.form) {
    case ParentRuleType:
        return rule.type;
    case ParentRuleOwnShape:
        // The parent is to be compared with its own shape type, so the result varies with the
        // parent. The type is validated first because it indexes TypeTable.
        return TypeIsValid(parentType) ? TypeTable[parentType].shape : -1;
    case ParentRuleEither:
        // A parent that is neither alternative gets elseType here and is rejected afterwards, when
        // ProductionParentTypesMatch compares the two.
        return TypeIsA(parentType, rule.type) ? rule.type : rule.elseType;
    case ParentRuleRoutine: {
        ProductionParentTypeRoutine fn = ProductionParentTypeFn(row);
        // Where asserts are compiled out an unregistered routine arrives as null, and -1 then
        // makes the match fail instead of calling through it.
        return fn ? fn(object, index) : -1;
    }
    }
    return -1;
}

// True means that each given parent has a fitting type; it says nothing about their number. A
// repeat signature matches at any count, and zero parents pass without a test. The count matters
// only where a by-count marker chooses the branch.
bool ProductionParentTypesMatch(int row, const ObjectRecord* object, const int* parentTypes,
                                int count) {
    if (!ProductionIsValid(row) || count < 0) return false;
    for (int i = 0; i < count; ++i) {
        int expected = ProductionExpectedParentType(row, object, count, i, parentTypes[i]);
        // The negative result is tested first, so -1 is never handed to TypeIsA as a type.
        if (expected < 0 || !TypeIsA(parentTypes[i], expected)) return false;
    }
    return true;
}

const int32_t* ProductionSignatureList(int* count) {
    // The count is optional and may be null. The returned pointer leads to the static list itself,
    // so the caller must not free it.
    if (count) *count = kSignatureCount;
    return kSignatures;
}

// ---- routine slots ---------------------------------------------------------------------------

bool ProductionRegister(int row, const ProductionRoutines& r) {
    if (!ProductionIsValid(row)) {
        assert(!"ProductionRegister: no such row");
        return false;
    }
    ProductionDef& p = ProductionTable[row];
    bool ok = true;
    // A null member leaves its slot as it was, so a row can be filled over several calls. The
    // compute slot is open on every row, and a later routine replaces an earlier one.
    if (r.compute) p.fn.compute = r.compute;
    if (r.paramTransfer) {
        // The slot counts only when the row has a parameter block, since ProductionParamTransfer
        // otherwise returns before looking at it. A refused routine makes the result false, but
        // the others passed in the same call are still stored.
        if (p.paramForm != ParamNone)
            p.fn.paramTransfer = r.paramTransfer;
        else
            ok = false;
    }
    if (r.parentType) {
        // Only rows marked for a routine ever ask for one; the rest read their parent types from
        // the signature list.
        if (p.signature == ProdSignatureByRoutine)
            p.fn.parentType = r.parentType;
        else
            ok = false;
    }
    assert(ok && "ProductionRegister: routine for a slot the row does not have");
    return ok;
}

// Puts back the routine slots alone; the other columns of the table are left as they are. After
// this call the routines have to be registered again before productions can be computed.
void ProductionResetRoutines() {
    for (int r = 0; r < ProdCount; ++r)
        ProductionTable[r].fn = kProductionRows[r].fn;
    // The constant rows do not hold this routine, so the loop has just removed it. It must be set
    // after the loop, or the action-button row would lose its compute routine.
    ProductionTable[ProdActionButton].fn.compute = ComputeNothing;
}

// Scans in row order and stops at the first gap, so calling it again after each registration steps
// through the gaps one at a time. Either output pointer may be null, and both targets stay
// untouched when the result is false.
bool ProductionFirstUnfilledSlot(int* row, int* slot) {
    for (int r = 0; r < ProdCount; ++r) {
        const ProductionDef& p = ProductionTable[r];
        // Slot 0 is compute, 1 the parameter transfer and 2 the parent type. They are tested in
        // that order, so a row lacking several reports the lowest. Slots 1 and 2 count as missing
        // only when the row's parameter form or signature calls for them.
        int missing = !p.fn.compute                                               ? 0
                      : p.paramForm != ParamNone && !p.fn.paramTransfer           ? 1
                      : p.signature == ProdSignatureByRoutine && !p.fn.parentType ? 2
                                                                                  : -1;
        if (missing >= 0) {
            if (row) *row = r;
            if (slot) *slot = missing;
            return true;
        }
    }
    return false;
}

// Hands the call to the row's routine and returns its status unchanged. The parents are neither
// compared nor type-checked on the way; ProductionParentsDistinct and ProductionParentTypesMatch
// do that separately.
int ProductionCompute(int row, ObjectRecord* object, ObjectRecord* const* parents) {
    if (!ProductionIsValid(row)) return ProdNoRoutineStatus;
    ProductionComputeFn fn = ProductionTable[row].fn.compute;
    // A build with asserts stops here on an unregistered row; without them the caller gets
    // ProdNoRoutineStatus, the same answer as for an invalid row.
    assert(fn && "production compute routine not registered");
    return fn ? fn(object, parents) : ProdNoRoutineStatus;
}

int ProductionParamTransfer(int row, StreamField* field, ObjectRecord* object) {
    if (!ProductionIsValid(row)) return ProdNoRoutineStatus;
    const ProductionDef& p = ProductionTable[row];
    // Having no parameter block is not an error, so this returns 0 before the routine is looked
    // at. Callers can therefore use the function on any valid row without checking the form first.
    if (p.paramForm == ParamNone) return 0;
    assert(p.fn.paramTransfer && "parameter-block routine not registered");
    return p.fn.paramTransfer ? p.fn.paramTransfer(field, object) : ProdNoRoutineStatus;
}
