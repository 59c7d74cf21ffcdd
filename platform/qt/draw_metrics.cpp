// Drawing sizes of the screen.
#include "engine/core/port.h"
#include "platform/qt/draw_ui_fonts.h"

DrawMetricsRecord DrawMetrics = {3, 5, 3.5, 13,  6,  2, 1, 2,         3,      4, 2, 4, 2, 1, 6,
                                 2, 8, 35,  500, 15, 4, 8, {1, 3, 5}, {3, 5}, 5, 5, 1, 3, 0};

// Writes the fixed sizes first and the label size last, so when measuring fails and 0 is returned,
// the sizes above are already refilled while labelTextHeight and labelTextWidth keep their earlier
// values.
int PortInitDrawMetrics() {
    DrawMetricsRecord& m = DrawMetrics;
    m.pointSize = 3;
    m.axisTickLength = 5;
    m.axisTickMinSpacing = 3.5;
    m.labelMargin = 2;
    m.thinLineWidth = 1;
    m.fractionMargin = 2;
    m.fractionGap = 3;
    m.captionMarginH = m.valueMarginH = 4;
    m.captionMarginV = m.valueMarginV = 2;
    m.tableLineWidth = 1;
    m.cellMarginH = 6;
    m.cellMarginV = 2;
    m.endMarkSize = 8;
    m.gridMinLineSpacing = 35;
    m.gridMinCellArea = 500;
    m.gridMinCellSide = 15;
    m.thickPrintWidth = 4;
    m.arrowheadSize = 8;
    m.curveDotSizes[0] = 1;
    m.curveDotSizes[1] = 3;
    m.curveDotSizes[2] = 5;
    m.curveEndDotSizes[0] = 3;
    m.curveEndDotSizes[1] = 5;
    m.gridMarkSize = 5;
    m.buttonStripWidth = 5;
    m.buttonCaptionTop = 1;
    m.buttonMarginH = 3;
    m.buttonMarginV = 0;
    // The label text size: "-0.123456" in the label font, measured once.
    static int labelWidth = 0, labelHeight = 0;
    // A zero height means not yet measured: a failed try is repeated on the next call, while after
    // a success later calls reuse the statics and no longer rebuild the fonts through
    // PortMeasureLabelFont.
    if (labelHeight == 0 && !PortMeasureLabelFont(&labelWidth, &labelHeight)) return 0;
    m.labelTextHeight = labelHeight;
    m.labelTextWidth = labelWidth;
    return 1;
}
