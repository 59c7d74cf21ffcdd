#include "platform/qt/draw_metrics.h"

#include "engine/core/prefs.h"
#include "engine/interaction/print_layout.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <optional>

// The screen values, so that drawing works before the label font is measured.
DrawMetrics gDrawMetrics = {1,
                            2,
                            3,
                            5,
                            3,
                            {1, 3, 5},
                            4,
                            8,
                            {3, 5},
                            5,
                            2,
                            3.5,
                            {35, 500, 15},
                            0,
                            0,
                            0,
                            0,
                            2,
                            5,
                            5,
                            {5, 1, 1, 1, 3, 0, 1},
                            {4, 2},
                            {4, 2},
                            {1, 6, 2}};

namespace {
struct FontPair {
    QFont label;
    QFont small;
    bool made = false;
};
FontPair gFonts;
std::optional<FontPair> gSaved;

int ScreenDpi() {
    QScreen* screen = QGuiApplication::primaryScreen();
    int dpi = screen ? int(std::lround(screen->logicalDotsPerInchX())) : 96;
    return dpi > 0 ? dpi : 96;
}

QFont UiFont(int pixels) {
    QFont f;
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels > 0 ? pixels : 1);
    f.setWeight(QFont::Normal);
    return f;
}
} // namespace

bool PortCreateUIFonts(int dpi) {
    gFonts.label = UiFont(dpi * 10 / 96);
    gFonts.small = UiFont(dpi / 12);
    gFonts.made = true;
    return true;
}

void PortPushFonts(int dpi) {
    gSaved = gFonts;
    PortCreateUIFonts(dpi);
}

void PortPopFonts() {
    if (!gSaved) return;
    gFonts = *gSaved;
    gSaved.reset();
}

const QFont& PortLabelFont() {
    if (!gFonts.made) PortCreateUIFonts(ScreenDpi());
    return gFonts.label;
}

const QFont& PortSmallFont() {
    if (!gFonts.made) PortCreateUIFonts(ScreenDpi());
    return gFonts.small;
}

bool PortMeasureLabelFont() {
    if (!PortCreateUIFonts(ScreenDpi())) return false;
    QFontMetrics m(gFonts.label);
    QRect r = m.boundingRect(QRect(0, 0, 10000, 10000), Qt::TextSingleLine, "-0.123456");
    if (r.isEmpty()) return false;
    gDrawMetrics.labelHeight = r.height();
    gDrawMetrics.labelWidth = r.width();
    return true;
}

bool PortInitDrawMetrics() {
    DrawMetrics& m = gDrawMetrics;
    m.fractionRule = 1;
    m.fractionSpacing = 2;
    m.fractionGap = 3;
    m.spareUnit = 5;
    m.pointRadius = 3;
    if (PrintTransform.active) {
        // Paper: from the screen resolution recorded in the preferences.
        int ppi = PrefsGlobal().savedResolution;
        m.pointRadius = std::max(1, int(std::floor(ppi / 32.0 + 0.5)));
    }
    m.curveDot[0] = 1;
    m.curveDot[1] = 3;
    m.curveDot[2] = 5;
    m.thickPrintWidth = 4;
    m.arrowhead = 8;
    m.curveEndDot[0] = 3;
    m.curveEndDot[1] = 5;
    m.axisTick = 5;
    m.spareWidth = 2;
    m.minTickSpacing = 3.5;
    m.gridSpacing[0] = 35;
    m.gridSpacing[1] = 500;
    m.gridSpacing[2] = 15;
    if (!PortMeasureLabelFont()) return false;
    m.axisLabelGap = 2;
    m.spareMargin = 5;
    m.gridMark = 5;
    const int button[7] = {5, 1, 1, 1, 3, 0, 1};
    for (int i = 0; i < 7; ++i)
        m.button[i] = button[i];
    m.textMargin[0] = 4;
    m.textMargin[1] = 2;
    m.textBoxMargin[0] = 4;
    m.textBoxMargin[1] = 2;
    m.tableCell[0] = 1;
    m.tableCell[1] = 6;
    m.tableCell[2] = 2;
    return true;
}
