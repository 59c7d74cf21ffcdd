// Installed fonts as the engine numbers them, and the screen and colour defaults of the
// preferences.
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "platform/qt/qt_text.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QScreen>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Style flags word as the font records of files carry it: the pitch and family byte low, the
// character set high.
constexpr uint16_t kFixedPitch = 0x01;
constexpr uint16_t kVariablePitch = 0x02;
constexpr uint16_t kFamilyModern = 0x30;
constexpr uint16_t kSymbolCharset = 0x0200;

struct InstalledFont {
    QString family;
    std::string name; // in the engine's code page
    uint16_t flags;
};

uint16_t FlagsOf(const QString& family) {
    uint16_t flags =
        QFontDatabase::isFixedPitch(family) ? (kFixedPitch | kFamilyModern) : kVariablePitch;
    if (QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol))
        flags |= kSymbolCharset;
    return flags;
}

// Entry 0 is the default dialog face; the installed families follow in the database's order.
const std::vector<InstalledFont>& Fonts() {
    static std::vector<InstalledFont> fonts;
    if (fonts.empty()) {
        QString dialog = QApplication::font().family();
        fonts.push_back({dialog, KrvFromQString(dialog), FlagsOf(dialog)});
        for (const QString& family : QFontDatabase::families())
            fonts.push_back({family, KrvFromQString(family), FlagsOf(family)});
    }
    return fonts;
}

// A family without the foundry that some platforms append ("C059 [urw]").
QString WithoutFoundry(const QString& family) {
    const int at = family.lastIndexOf(QLatin1String(" ["));
    return at > 0 && family.endsWith(QLatin1Char(']')) ? family.left(at) : family;
}

int Find(const QString& face) {
    const auto& fonts = Fonts();
    for (size_t i = 1; i < fonts.size(); ++i)
        if (fonts[i].family.compare(face, Qt::CaseInsensitive) == 0) return int(i);
    // Files move between platforms that name the same family with or without its foundry.
    const QString plain = WithoutFoundry(face);
    for (size_t i = 1; i < fonts.size(); ++i)
        if (WithoutFoundry(fonts[i].family).compare(plain, Qt::CaseInsensitive) == 0) return int(i);
    return 0;
}

} // namespace

int PortFontCount() { return int(Fonts().size()); }

// Font ids are installed-font entries + 1: id 1 is the default dialog face (entry 0).
void FontFindBest(int* fontId, const void* record) {
    *fontId = 1;
    if (!record) return;
    const uint8_t* p = static_cast<const uint8_t*>(record);
    uint16_t flags = uint16_t(p[0] | p[1] << 8);
    const QString face = KrvToQString(reinterpret_cast<const char*>(p + 2));
    const auto& fonts = Fonts();
    if (fonts[0].family.compare(face, Qt::CaseInsensitive) == 0) return;
    int found = Find(face);
    if (found) {
        *fontId = found + 1;
        return;
    }
    for (size_t i = 1; i < fonts.size(); ++i) {
        if (fonts[i].flags == flags) {
            *fontId = int(i) + 1;
            return;
        }
    }
}

int FontGetInfo(void* buffer, int fontId) {
    const auto& fonts = Fonts();
    const int entry = fontId - 1;
    const InstalledFont& f = fonts[entry >= 0 && size_t(entry) < fonts.size() ? entry : 0];
    if (buffer) {
        uint8_t* p = static_cast<uint8_t*>(buffer);
        p[0] = uint8_t(f.flags);
        p[1] = uint8_t(f.flags >> 8);
        std::memcpy(p + 2, f.name.c_str(), f.name.size() + 1);
    }
    return int(f.name.size()) + 5;
}

int FontIndexByName(const char* face) { return face ? Find(KrvToQString(face)) : 0; }

void PortDefaultTextStyle(int slot, int16_t style[11]) {
    for (int i = 0; i < 11; ++i)
        style[i] = 0;
    style[0] = 1;
    style[1] = slot == 4 ? 10 : 12;
}

void PortDefaultPalette(uint32_t colors[12]) {
    QColor window = QApplication::palette().color(QPalette::Base);
    uint32_t windowRef = PortWindowColor();
    uint32_t contrast = window.red() + window.green() + window.blue() >= 288 ? 0 : 0xFFFFFF;
    const uint32_t defaults[12] = {0x0000FF, 0x800000,  0x008000, 0x00FFFF, 0x800080, 0x000080,
                                   0xFF00FF, windowRef, 0xC0C0C0, contrast, contrast, contrast};
    std::memcpy(colors, defaults, sizeof defaults);
}

void PortScreenDpi(PrefsRecord* prefs) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    int dpi = int(screen->logicalDotsPerInchX() + 0.5);
    if (dpi > 0) prefs->activeResolution = dpi;
}
