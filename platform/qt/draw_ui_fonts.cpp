/*
 * Keeps one process-wide pair of interface fonts, sized in pixels from a resolution. The getters
 * build it for the primary screen on first use; a push sets a copy aside and a pop puts it back.
 * There is a single saved slot, so pushes must not nest.
 */
#include "platform/qt/draw_ui_fonts.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <optional>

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
    // Integer division drops the fraction: 120 dpi gives 12 and 10 pixels.
    gFonts.label = UiFont(dpi * 10 / 96);
    gFonts.small = UiFont(dpi / 12);
    gFonts.made = true;
    return true;
}

void PortPushFonts(int dpi) {
    // A pair not yet made is saved as such, so after the pop the getters build it for the screen.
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

bool PortMeasureLabelFont(int* width, int* height) {
    if (!PortCreateUIFonts(ScreenDpi())) return false;
    QFontMetrics m(gFonts.label);
    QRect r = m.boundingRect(QRect(0, 0, 10000, 10000), Qt::TextSingleLine, "-0.123456");
    if (r.isEmpty()) return false;
    *width = r.width();
    *height = r.height();
    return true;
}
