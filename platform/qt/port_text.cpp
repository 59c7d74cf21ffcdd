// Fonts of text styles, the math symbol font, text colours and dimming, on Qt.
#include "engine/core/port.h"
#include "engine/interaction/print_layout.h"
#include "engine/mfs/mfs_style.h"
#include "platform/qt/glyph_draw.h"
#include "platform/qt/port_print.h"
#include "platform/qt/port_text_device.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/render/pens.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// What every font of one description shares: the Qt font (its engine looked up once), its
// rounded metrics, and the texts already shaped in it. Formatted text makes and deletes its
// fonts at each drawing, so they are kept here by description; labels draw the same texts at
// every repaint, so their glyphs are kept too.
struct SharedFont {
    QFont font;
    uint64_t serial = 0; // never the same for two fonts: keys what other threads keep of it
    bool metricsKnown = false;
    int ascent = 0, descent = 0, leading = 0;
    int widest = 0; // the widest character's advance, whole pixels
    // The texts drawn in the font, each with the pass that last drew it: what the last few
    // passes drew is kept, so that every label drawn at each frame is shaped once.
    struct Kept {
        std::unique_ptr<PortShapedText> shaped; // made when the text is first drawn
        uint32_t pass = 0;
        int advance = -1; // whole pixels, once measured
    };
    std::unordered_map<std::string, Kept, TextHash, std::equal_to<>> shaped;
    size_t shapedLimit = 256; // swept when it holds this many
};
} // namespace

struct PortFont {
    PortFontSpec spec;
    std::shared_ptr<SharedFont> shared;
};

namespace {

// The classic symbol character set, 0x20 .. 0xFE, as Unicode; 0 where the set has nothing.
const char16_t kSymbolToUnicode[0xFF - 0x20] = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A,
    0x039B, 0x039C, 0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA,
    0x03BB, 0x03BC, 0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B,
    0x007C, 0x007D, 0x223C, 0,
    // 0x80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
    0x2190, 0x2191, 0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284,
    0x2282, 0x2286, 0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4,
    0x21D0, 0x21D1, 0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x27E8, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3,
    0x23A7, 0x23A8, 0x23A9, 0x23AA,
    // 0xF0
    0, 0x27E9, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6,
    0x23AB, 0x23AC, 0x23AD};

struct SymbolFontChoice {
    bool chosen = false;
    std::string face; // engine code page
    QString family;
    int index = 0;
};

SymbolFontChoice& SymbolFont() {
    static SymbolFontChoice choice;
    return choice;
}

const PortTextMeasurer* g_measurer = nullptr;

// The one dimming level of texts and renderers alike.
int DimLevel = 0;
const void* g_dimmedObject = nullptr;

void CopyFace(char* out, size_t size, const char* face) {
    size_t n = face ? std::strlen(face) : 0;
    if (n >= size) n = size - 1;
    if (n) std::memcpy(out, face, n);
    out[n] = 0;
}

} // namespace

// ---- the math symbol font ----------------------------------------------------------------

char16_t PortSymbolToUnicode(unsigned char code) {
    return code >= 0x20 && code < 0xFF ? kSymbolToUnicode[code - 0x20] : 0;
}

void FontListChooseDefaults() {
    SymbolFontChoice& c = SymbolFont();
    // The symbol set's characters are drawn from Unicode, so the face must cover Greek and
    // the mathematical operators; the bracket pieces come from the same face.
    const char* preferred[] = {"DejaVu Sans", "Noto Sans", "Liberation Sans", "FreeSans"};
    QString family;
    const QStringList families = QFontDatabase::families();
    for (const char* p : preferred) {
        for (const QString& f : families) {
            if (f.compare(QLatin1String(p), Qt::CaseInsensitive) == 0) {
                family = f;
                break;
            }
        }
        if (!family.isEmpty()) break;
    }
    if (family.isEmpty()) family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    c.family = family;
    c.face = KrvFromQString(family);
    c.index = FontIndexByName(c.face.c_str());
    c.chosen = true;
}

const char* PortSymbolFontFace() {
    if (!SymbolFont().chosen) FontListChooseDefaults();
    return SymbolFont().face.c_str();
}

// ---- fonts -----------------------------------------------------------------------------

namespace {
constexpr size_t kSharedFontsKept = 256;

std::unordered_map<std::string, std::shared_ptr<SharedFont>>& SharedFonts() {
    static std::unordered_map<std::string, std::shared_ptr<SharedFont>> fonts;
    static bool released = [] {
        // Qt's fonts go with the application, before static objects do.
        qAddPostRoutine([] { SharedFonts().clear(); });
        return true;
    }();
    (void)released;
    return fonts;
}

std::shared_ptr<SharedFont> MakeSharedFont(const PortFontSpec& spec, const QString& family) {
    static uint64_t serials = 0;
    auto shared = std::make_shared<SharedFont>();
    shared->serial = ++serials;
    QFont font(family);
    int pixels = spec.height < 0 ? -spec.height : spec.height;
    font.setPixelSize(pixels > 0 ? pixels : 1);
    font.setWeight(spec.weight >= 600 ? QFont::Bold : QFont::Normal);
    font.setItalic(spec.italic != 0);
    font.setUnderline(spec.underline != 0);
    if (spec.widthPercent > 0 && spec.widthPercent != 100) font.setStretch(spec.widthPercent);
    // Metrics must not depend on the screen's hinting, so that layout matches drawing.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    shared->font = font;
    return shared;
}
} // namespace

namespace {
// The font the description asks for, its Qt font shared with every font of the same face,
// size and style.
void InitFont(PortFont* f, const PortFontSpec& spec) {
    f->spec = spec;
    f->spec.face[sizeof f->spec.face - 1] = 0;
    const char* face =
        spec.charset == PortCharsetSymbol && !spec.face[0] ? PortSymbolFontFace() : f->spec.face;
    const PortFontSpec& d = f->spec;
    const int32_t fields[] = {d.height, d.widthPercent, d.weight, d.italic != 0, d.underline != 0};
    // Every label of a pass looks its font up: the key's buffer is kept.
    static std::string key;
    key.assign(reinterpret_cast<const char*>(fields), sizeof fields);
    key += face;
    auto& fonts = SharedFonts();
    auto found = fonts.find(key);
    if (found != fonts.end()) {
        f->shared = found->second;
        return;
    }
    f->shared = MakeSharedFont(d, KrvToQString(face));
    if (fonts.size() >= kSharedFontsKept) fonts.clear(); // fonts in use keep theirs
    fonts.emplace(key, f->shared);
}
} // namespace

PortFont* PortFontCreate(const PortFontSpec* spec) {
    if (!spec) return nullptr;
    auto* f = new (std::nothrow) PortFont;
    if (!f) return nullptr;
    InitFont(f, *spec);
    return f;
}

void PortFontDelete(PortFont* font) { delete font; }

void PortFontGetSpec(const PortFont* font, PortFontSpec* spec) {
    if (font && spec) *spec = font->spec;
}

const QFont& PortFontQFont(const PortFont* font) { return font->shared->font; }

void PortFontRoundedMetrics(const PortFont* font, int* ascent, int* descent, int* leading) {
    SharedFont& s = *font->shared;
    if (!s.metricsKnown) {
        // Rounded so that text sits on whole pixels.
        QFontMetricsF fm(s.font);
        int a = int(std::ceil(fm.ascent() - 0.01));
        int d = int(std::ceil(fm.descent() - 0.01));
        int em = -font->spec.height;
        if (em <= 0) em = a + d;
        s.ascent = a;
        s.descent = d;
        s.leading = a + d > em ? a + d - em : 0;
        s.widest = int(std::ceil(fm.maxWidth()));
        s.metricsKnown = true;
    }
    *ascent = s.ascent;
    *descent = s.descent;
    *leading = s.leading;
}

const PortFontSpec& PortFontDescription(const PortFont* font) { return font->spec; }

int PortFontWidest(const PortFont* font) {
    int a, d, l;
    PortFontRoundedMetrics(font, &a, &d, &l);
    return font->shared->widest;
}

const std::shared_ptr<const PortFont>&
PortFontKeep(const PortFont* font, std::shared_ptr<const PortFont>* recent, size_t count) {
    // Moved, never copied: a copy's count is shared with the threads that draw the font.
    size_t i = 0;
    while (i < count && !(recent[i] && recent[i]->shared == font->shared &&
                          std::memcmp(&recent[i]->spec, &font->spec, sizeof font->spec) == 0))
        ++i;
    std::shared_ptr<const PortFont> kept =
        i < count ? std::move(recent[i]) : std::make_shared<const PortFont>(*font);
    for (i = std::min(i, count - 1); i > 0; --i)
        recent[i] = std::move(recent[i - 1]);
    recent[0] = std::move(kept);
    return recent[0];
}

// Glyphs of a text shaped by the first thread that drew it, kept as plain glyph numbers and
// places: every thread draws them with its own copy of the font.
struct PortShapedText {
    enum : int { Unshaped, Shaping, Ready, Own };
    std::atomic<int> state{Unshaped}; // Own: each thread shapes it (another font takes part)
    int dpi = 0;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    struct Run {
        QList<quint32> glyphs;
        QList<QPointF> positions;
        QGlyphRun::GlyphRunFlags flags;
    };
    std::vector<Run> runs;
};

namespace {
// The pass drawing now; texts kept with a font carry the last pass that drew them.
uint32_t gTextPass = 1;
constexpr size_t kShapedTextsLeast = 256;

// The glyphs of a text as one line lays them out in the Qt font, placed from the start of the
// baseline, where the text is drawn; false when no line could be made.
bool ShapeLine(const PortFont* font, const char* text, int count, const QFont& qfont,
               QPaintDevice* device, Qt::LayoutDirection direction, QList<QGlyphRun>* runs) {
    QTextLayout layout(PortFontText(font, text, count), qfont, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return false;
    *runs = layout.glyphRuns();
    const QPointF toBaseline(0, -line.ascent());
    for (QGlyphRun& run : *runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions)
            p += toBaseline;
        run.setPositions(positions);
    }
    return true;
}

bool HasControls(const char* text, int count) {
    for (int i = 0; i < count; ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20) return true;
    return false;
}
} // namespace

void PortTextNewPass() { ++gTextPass; }

namespace {
// What the font keeps of the text (none for texts with control characters, which break lines
// or move the pen in a layout: drawn text takes them as they come).
SharedFont::Kept* KeptText(const PortFont* font, const char* text, int count) {
    if (!font || count <= 0 || HasControls(text, count)) return nullptr;
    SharedFont& s = *font->shared;
    const std::string_view bytes(text, static_cast<size_t>(count));
    auto found = s.shaped.find(bytes);
    if (found != s.shaped.end()) {
        found->second.pass = gTextPass;
        return &found->second;
    }
    if (s.shaped.size() >= s.shapedLimit) {
        // What the last few passes drew stays (a frame may take more than one, and calls
        // recorded in them hold their texts by pointer); values that changed at every frame of
        // a drag go.
        std::erase_if(s.shaped, [](const auto& kept) { return kept.second.pass + 3 < gTextPass; });
        s.shapedLimit = std::max(kShapedTextsLeast, 2 * s.shaped.size());
    }
    SharedFont::Kept kept;
    kept.pass = gTextPass;
    return &s.shaped.emplace(std::string(bytes), std::move(kept)).first->second;
}
} // namespace

namespace {
// The text's advance, measured once for the font's kept text.
int Advance(const PortFont* font, const char* text, int count, SharedFont::Kept* kept) {
    if (kept && kept->advance >= 0) return kept->advance;
    QFontMetricsF fm(font->shared->font);
    const int advance = int(std::lround(fm.horizontalAdvance(PortFontText(font, text, count))));
    if (kept) kept->advance = advance;
    return advance;
}
} // namespace

PortShapedText* PortFontShapedSlot(const PortFont* font, const char* text, int count,
                                   int* advance) {
    SharedFont::Kept* kept = KeptText(font, text, count);
    if (!kept) return nullptr;
    if (!kept->shaped) kept->shaped = std::make_unique<PortShapedText>();
    if (advance) *advance = Advance(font, text, count, kept);
    return kept->shaped.get();
}

size_t PortFontTextsKept(const PortFont* font) { return font ? font->shared->shaped.size() : 0; }

int PortFontTextAdvance(const PortFont* font, const char* text, int count) {
    return Advance(font, text, count, KeptText(font, text, count));
}

namespace {
// What a thread keeps of fonts: its own copy of each Qt font (a font's engines belong to the
// thread that looks them up) with its raw font, the glyph runs it last drew, and the texts it
// shaped itself (those another font takes part in).
struct ThreadFonts {
    struct Own {
        QFont font;
        QRawFont raw;
        bool rawKnown = false;
    };
    std::unordered_map<uint64_t, Own> fonts;
    Own* last = nullptr; // the font last asked for (the map's nodes stay put)
    uint64_t lastSerial = 0;
    std::unordered_map<std::string, QList<QGlyphRun>, TextHash, std::equal_to<>> shaped;
    std::string key;
    QList<QGlyphRun> drawn;
};
ThreadFonts& ThisThreadFonts() {
    thread_local ThreadFonts kept;
    return kept;
}

ThreadFonts::Own& OwnFont(const PortFont* font) {
    ThreadFonts& t = ThisThreadFonts();
    const SharedFont& s = *font->shared;
    // Texts come in runs of one font: the last one found is asked first.
    if (t.last && t.lastSerial == s.serial) return *t.last;
    auto found = t.fonts.find(s.serial);
    if (found == t.fonts.end()) {
        if (t.fonts.size() >= kSharedFontsKept) t.fonts.clear();
        QFont own = s.font;
        own.setPixelSize(
            s.font.pixelSize()); // a private copy: no engine shared with another thread
        found = t.fonts.emplace(s.serial, ThreadFonts::Own{own, {}, false}).first;
    }
    t.last = &found->second;
    t.lastSerial = s.serial;
    return *t.last;
}

const QRawFont& OwnRawFont(const PortFont* font) {
    ThreadFonts::Own& own = OwnFont(font);
    if (!own.rawKnown) {
        own.raw = QRawFont::fromFont(own.font);
        own.rawKnown = true;
    }
    return own.raw;
}

// Shapes the text on this thread, and hands the glyphs to every thread when they are all of
// the font itself.
const QList<QGlyphRun>* ShapeForAll(const PortFont* font, PortShapedText* shaped, const char* text,
                                    int count, QPaintDevice* device, Qt::LayoutDirection direction,
                                    int dpi) {
    ThreadFonts& t = ThisThreadFonts();
    if (!ShapeLine(font, text, count, OwnFont(font).font, device, direction, &t.drawn)) {
        shaped->state.store(PortShapedText::Own, std::memory_order_release);
        return nullptr;
    }
    const QRawFont& raw = OwnRawFont(font);
    bool own = false;
    for (const QGlyphRun& run : t.drawn)
        own = own || !(run.rawFont() == raw);
    if (!own) {
        shaped->dpi = dpi;
        shaped->direction = direction;
        shaped->runs.reserve(size_t(t.drawn.size()));
        for (const QGlyphRun& run : t.drawn)
            shaped->runs.push_back({run.glyphIndexes(), run.positions(), run.flags()});
    }
    shaped->state.store(own ? PortShapedText::Own : PortShapedText::Ready,
                        std::memory_order_release);
    return &t.drawn;
}

// The text shaped on this thread and kept for it.
const QList<QGlyphRun>* ShapedByThisThread(const PortFont* font, const char* text, int count,
                                           QPaintDevice* device, Qt::LayoutDirection direction,
                                           int dpi) {
    ThreadFonts& t = ThisThreadFonts();
    const SharedFont& s = *font->shared;
    std::string& key = t.key;
    key.assign(reinterpret_cast<const char*>(&s.serial), sizeof s.serial);
    key.append(reinterpret_cast<const char*>(&dpi), sizeof dpi);
    key += char(direction);
    key.append(text, size_t(count));
    auto found = t.shaped.find(std::string_view(key));
    if (found != t.shaped.end()) return &found->second;
    QList<QGlyphRun> runs;
    if (!ShapeLine(font, text, count, OwnFont(font).font, device, direction, &runs)) return nullptr;
    if (t.shaped.size() >= 4096) t.shaped.clear();
    return &t.shaped.emplace(key, std::move(runs)).first->second;
}
} // namespace

const QFont& PortFontQFontHere(const PortFont* font) { return OwnFont(font).font; }

bool PortFontDrawShapedHere(QPainter* painter, const QPointF& baseline, const PortFont* font,
                            PortShapedText* shaped, const char* text, int count) {
    if (!font || count <= 0 || HasControls(text, count)) return false;
    QPaintDevice* device = painter->device();
    const Qt::LayoutDirection direction = painter->layoutDirection();
    const int dpi = device ? device->logicalDpiY() : 0;
    int state = shaped ? shaped->state.load(std::memory_order_acquire) : PortShapedText::Own;
    const QList<QGlyphRun>* runs = nullptr;
    if (state == PortShapedText::Unshaped &&
        shaped->state.compare_exchange_strong(state, PortShapedText::Shaping,
                                              std::memory_order_acquire)) {
        runs = ShapeForAll(font, shaped, text, count, device, direction, dpi);
    } else if (state == PortShapedText::Ready && shaped->dpi == dpi &&
               shaped->direction == direction) {
        const QRawFont& raw = OwnRawFont(font);
        for (const PortShapedText::Run& r : shaped->runs)
            DrawGlyphs(painter, baseline, raw, r.glyphs.constData(), r.positions.constData(),
                       int(std::min(r.glyphs.size(), r.positions.size())));
        return true;
    } else {
        // Being shaped by another thread, shaped for another device, or in more than one font.
        runs = ShapedByThisThread(font, text, count, device, direction, dpi);
    }
    if (!runs) return false;
    for (const QGlyphRun& run : *runs)
        DrawGlyphRun(painter, baseline, run);
    return true;
}

QString PortFontText(const PortFont* font, const char* text, int count) {
    if (!font || font->spec.charset != PortCharsetSymbol) return KrvToQString(text, count);
    QString out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        char16_t u = PortSymbolToUnicode(static_cast<unsigned char>(text[i]));
        out += QChar(u ? u : u'?');
    }
    return out;
}

void TextStyleToLogFont(const int16_t style[11], PortFontSpec* out) {
    std::memset(out, 0, sizeof *out);
    MfsStyle s;
    std::memcpy(s.attr, style, sizeof s.attr);
    // On a printed page sizes grow with the print scale.
    int pixels = MfsFontPixelSize(&s, PrintTransform.active, PrintTransform.scale);
    out->height = -pixels;
    out->weight = style[MfsStyleWeight] == 2 ? 700 : 400;
    out->italic = style[MfsStyleSlant] == 2;
    out->underline = style[MfsStyleUnderline] == 2;
    int width = style[MfsStyleWidth];
    out->widthPercent = width == 0 || width == 1 ? 100 : width == 2 ? 80 : 125;
    // Font ids are entries + 1; an id out of range takes entry 0.
    int id = style[MfsStyleFont];
    if (id < 1 || id > PortFontCount()) id = 1;
    char record[300];
    if (FontGetInfo(nullptr, id) <= static_cast<int>(sizeof record)) {
        FontGetInfo(record, id);
        CopyFace(out->face, sizeof out->face, record + 2);
        out->charset = (static_cast<uint8_t>(record[1]) == 0x02) ? PortCharsetSymbol : 0;
    }
}

PortFont* TextStyleCreateFont(const int16_t style[11], PortFontSpec* copy) {
    PortFontSpec spec;
    TextStyleToLogFont(style, &spec);
    if (copy) *copy = spec;
    return PortFontCreate(&spec);
}

PortFont* TextStyleCreateSymbolFont(const int16_t style[11], PortFontSpec* copy) {
    PortFontSpec spec;
    TextStyleToLogFont(style, &spec);
    CopyFace(spec.face, sizeof spec.face, PortSymbolFontFace());
    spec.charset = PortCharsetSymbol;
    if (copy) *copy = spec;
    return PortFontCreate(&spec);
}

// ---- the measuring hook ------------------------------------------------------------------

void PortSetTextMeasurer(const PortTextMeasurer* measurer) { g_measurer = measurer; }
const PortTextMeasurer* PortTextMeasurerInstalled() { return g_measurer; }

// ---- colours -----------------------------------------------------------------------------

void PortColorToRecord(uint32_t color, int16_t* style) {
    style[MfsStyleRed] = static_cast<int16_t>((color & 0xFF) + 1);
    style[MfsStyleGreen] = static_cast<int16_t>(((color >> 8) & 0xFF) + 1);
    style[MfsStyleBlue] = static_cast<int16_t>(((color >> 16) & 0xFF) + 1);
}

void PortRecordToColor(const int16_t* style, uint32_t* color) {
    if (style[MfsStyleRed] <= 0) {
        *color = kPortNoColor;
        return;
    }
    auto component = [](int v) { return static_cast<uint32_t>(v < 1 ? 0 : v > 256 ? 255 : v - 1); };
    *color = component(style[MfsStyleRed]) | component(style[MfsStyleGreen]) << 8 |
             component(style[MfsStyleBlue]) << 16;
}

void PortColorToBytes(uint8_t* bytes, uint32_t color) {
    bytes[0] = static_cast<uint8_t>(color);
    bytes[1] = static_cast<uint8_t>(color >> 8);
    bytes[2] = static_cast<uint8_t>(color >> 16);
}

void PortColorFromBytes(uint32_t* color, const uint8_t* bytes) {
    *color = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16;
}

// One dimming level for texts and renderers alike.
void PortSetDimLevel(int level) { DimLevel = level < 0 ? 0 : level > 20 ? 20 : level; }

int PortGetDimLevel() { return DimLevel; }

// Mixes toward the current sketch's background (its colour 7).
void DimTowardBackground(uint32_t* color) {
    if (DimLevel == 0 || *color == kPortNoColor) return;
    *color = DimTowardBackgroundAt(*color & 0xFFFFFF, DimLevel);
}

void PortSetDimmedObject(const void* object) { g_dimmedObject = object; }
const void* PortDimmedObject() { return g_dimmedObject; }

uint32_t PortWindowColor() {
    QColor c = QApplication::palette().color(QPalette::Base);
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

// ---- text in an object's style -----------------------------------------------------------

namespace {

void FullStyle(const int16_t style[10], int16_t out[11]) {
    std::memcpy(out, style, 10 * sizeof(int16_t));
    out[MfsStyleLevel] = 0;
}

} // namespace

void PortMeasureText(const char* text, int length, int, const int16_t style[10], int32_t,
                     int16_t* width, int16_t* height) {
    *width = *height = 0;
    int16_t full[11];
    FullStyle(style, full);
    PortFont* font = TextStyleCreateFont(full, nullptr);
    if (!font) return;
    // While a page prints, text is measured on the page's device.
    PortDevice* printing = PortPrintTextDevice();
    PortDevice* device = printing ? printing : PortDesktopDeviceGet();
    PortFont* old = PortDeviceSelectFont(device, font);
    int a = 0, d = 0, l = 0, w = 0;
    if (PortDeviceTextMetrics(device, &a, &d, &l)) *height = static_cast<int16_t>(a + d);
    if (length > 0 && PortDeviceTextWidth(device, text, length, &w))
        *width = static_cast<int16_t>(w > 32767 ? 32767 : w);
    PortDeviceSelectFont(device, old);
    if (!printing) PortDesktopDeviceRelease(device);
    PortFontDelete(font);
}

namespace {
// The font of a styled text: one of the last few such fonts when it is the same (labels, values
// and captions take turns, and looking a font up and letting it go again cost a label more
// than its drawing on this thread), or own, made for it.
const PortFont* StyledFont(const PortFontSpec& spec, PortFont* own) {
    constexpr size_t kRecent = 4;
    // Never freed: Qt fonts outliving the application are not let go.
    static PortFont* const recent = new PortFont[kRecent];
    static size_t next = 0;
    // The math symbol font's face is a setting, looked up as each font is made.
    if (spec.charset == PortCharsetSymbol && !spec.face[0]) {
        InitFont(own, spec);
        return own;
    }
    for (size_t i = 0; i < kRecent; ++i)
        if (recent[i].shared && std::memcmp(&recent[i].spec, &spec, sizeof spec) == 0)
            return &recent[i];
    PortFont& f = recent[next];
    next = (next + 1) % kRecent;
    InitFont(&f, spec);
    return &f;
}
} // namespace

void PortDrawStyledText(PortDevice* device, const char* text, int length, const int16_t style[10],
                        int32_t, int x, int y, const void* object) {
    if (!device || length <= 0) return;
    int16_t full[11];
    FullStyle(style, full);
    // The device holds the font only until it is restored below.
    PortFontSpec spec;
    TextStyleToLogFont(full, &spec);
    PortFont own;
    const PortFont* font = StyledFont(spec, &own);
    uint32_t color;
    PortRecordToColor(full, &color);
    if (object && object == PortDimmedObject()) DimTowardBackground(&color);
    int state = PortDeviceSave(device);
    PortDeviceSelectFont(device, const_cast<PortFont*>(font));
    PortDeviceSetTextColor(device, color);
    PortDeviceTextOut(device, x, y, text, length);
    PortDeviceRestore(device, state);
}
