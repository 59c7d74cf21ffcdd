/*
 * Holds one row of routines and sample settings per shape family. ShapeFamilyRegister merges
 * routines into a row, and ShapeFamiliesRegisterShared writes the factor and quartered type into
 * the same rows. The default sample count outside family 0 comes from those two settings, so they
 * must be set first: a factor of 0 gives a count of 0.
 */
#include "engine/objects/shape_family.h"

#include "engine/core/type_table.h"

std::array<ShapeFamilyDef, kShapeFamilyCount> ShapeFamilyTable;

bool ShapeFamilyRegister(int family, const ShapeFamilyDef& def) {
    if (family < 0 || family >= kShapeFamilyCount) return false;
    ShapeFamilyDef& row = ShapeFamilyTable[family];
// A null or zero slot leaves the row's entry alone, so several calls can fill one row.
#define KRV_TAKE(slot)                                                                             \
    if (def.slot) row.slot = def.slot;
    KRV_TAKE(layout)
    KRV_TAKE(getWriter)
    KRV_TAKE(draw)
    KRV_TAKE(highlight)
    KRV_TAKE(printDraw)
    KRV_TAKE(hitTest)
    KRV_TAKE(rectTest)
    KRV_TAKE(factor)
    KRV_TAKE(quarteredType)
#undef KRV_TAKE
    return true;
}

void ShapeFamiliesRegisterShared() {
    static const struct {
        uint16_t factor;
        int32_t quartered;
    } rows[kShapeFamilyCount] = {
        {16, TypeApproxDerivative}, // points
        {8, TypeApproxDerivative},  // straight objects
        {8, TypeCircleInterior},    // circles
        {4, TypeApproxDerivative},  // polygons
        {8, TypeArcInterior},       // arcs
    };
    for (int f = 0; f < kShapeFamilyCount; ++f) {
        ShapeFamilyTable[f].factor = rows[f].factor;
        ShapeFamilyTable[f].quarteredType = rows[f].quartered;
    }
}

int ShapeFamilyDefaultSampleCount(int family, int tracedType, int locusCount, int plotCount) {
    if (family == 0) return TypeIsA(tracedType, TypeFunctionPlot) ? plotCount : locusCount;
    if (family < 0 || family >= kShapeFamilyCount) return locusCount;
    const ShapeFamilyDef& row = ShapeFamilyTable[family];
    // With factor 8 and a locus count of 100, a circle gets 8 * 100 / 16 = 50 samples and its
    // interior 8 * 100 / 64 = 12, rounded down.
    const int divisor = TypeIsA(tracedType, row.quarteredType) ? 64 : 16;
    return row.factor * locusCount / divisor;
}
