// Drawing sizes of the screen.
#include "engine/core/port.h"

DrawMetricsRecord DrawMetrics = {3, 5, 3.5, 13, 6,  2,   1,  2, 3, 4,         2,      4, 2,
                                 1, 6, 2,   8,  35, 500, 15, 4, 8, {1, 3, 5}, {3, 5}, 5};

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
    // The label sizes come from the small label font (the default style of the label slot).
    int16_t style[11];
    PortDefaultTextStyle(4, style);
    PortFont* font = TextStyleCreateFont(style, nullptr);
    if (!font) return 0;
    PortDevice* device = PortDesktopDeviceGet();
    int ok = 0;
    if (device) {
        PortFont* old = PortDeviceSelectFont(device, font);
        int a = 0, d = 0, l = 0, w = 0;
        static const char sample[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        if (PortDeviceTextMetrics(device, &a, &d, &l) &&
            PortDeviceTextWidth(device, sample, 52, &w)) {
            m.labelTextHeight = a + d;
            m.labelTextWidth = (w + 26) / 52;
            ok = 1;
        }
        PortDeviceSelectFont(device, old);
        PortDesktopDeviceRelease(device);
    }
    PortFontDelete(font);
    return ok;
}
