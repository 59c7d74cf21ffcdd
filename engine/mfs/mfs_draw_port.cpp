// The formatted-text drawing port. Fonts and pens made while drawing are kept on one stack
// with the state level they were made at, and deleted when that level is restored, so that the
// element kinds can select the style of every node they draw without leaking or re-creating.
#include "engine/mfs/mfs_draw_port.h"

#include "engine/core/memory.h"
#include "engine/core/paged_array.h"
#include "engine/core/print_mapping.h"
#include "engine/mfs/mfs_style.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

enum ObjectType : int32_t { ObjectFont = 1, ObjectPen = 2 };

// One object on the created stack. Entries are appended in the order of making, so their levels
// never fall from bottom to top, and MfsRestoreDevice can close a state by cutting off the top of
// the stack.
struct CreatedEntry {
    void* object;
    int32_t type;
    int32_t level;
    int32_t owned;  // 0 for the device's base font
    int16_t key[8]; // the style key a font was made from
    // Set by Append for a font whose style key is known. Pens and the base font keep 0, so
    // StackedFont passes them over.
    int32_t keyValid;
};

// A pen pushed by MfsPushOutlinePen, with what its pop needs: the device it was selected on, the
// saved state to go back to and the outline colour it replaced.
struct OutlineEntry {
    PortPen* pen;
    PortDevice* device;
    int32_t savedState;
    uint32_t previousColor;
};

// The drawing state shared by all ports.
struct DrawingState {
    // The number of saved states now open. At 0 no entry could own a new font or pen, so
    // MfsSelectStyle and MfsSelectPen make none.
    int level = 0;
    PagedArray* created = nullptr;
    // Counts the base font at index 0 too, so a value above 1 means that something made here is on
    // the stack.
    int createdCount = 0;
    // Borrowed from a stack entry, never deleted through this pointer. DeleteEntryObject clears it
    // when its font goes.
    PortFont* currentFont = nullptr;
    int16_t key[8] = {};
    bool keyValid = false;
    // Borrowed from the stack like currentFont; the colour, width and device beside it say when it
    // can serve again.
    PortPen* cachedPen = nullptr;
    uint32_t cachedPenColor = 0;
    int cachedPenWidth = 0;
    PortDevice* cachedPenDevice = nullptr;
    // The pen that was selected before the outermost MfsPushState, put back by the pop that closes
    // that state.
    PortPen* rememberedPen = nullptr;
    PagedArray* outline = nullptr;
    int outlineCount = 0;
    // The colour of the innermost outline pen, or 0 with none pushed. MfsFillRect fills with it.
    uint32_t outlineColor = 0;
    PortDevice* caretDevice = nullptr;
    ViewCanvas desktopRecord{};
    bool desktopLent = false;
    MfsPortCounts counts{};
};

DrawingState g;

CreatedEntry* Entry(int i) { return static_cast<CreatedEntry*>(PagedArrayAt(g.created, i)); }

// The style fields a font depends on: everything but the colour.
void StyleKey(const MfsStyle* style, int16_t key[8]) {
    for (int i = 0; i < 7; ++i)
        key[i] = style->attr[i];
    // The level is fetched by its own index into the last slot, so two styles that differ in
    // nothing but level get separate fonts.
    key[7] = style->attr[MfsStyleLevel];
}

// The caller owns the result: it either hands it to the stack with Append or ends it with
// DeleteFont. A failed creation returns null and is not counted.
PortFont* NewFont(const MfsStyle* style, bool symbol) {
    PortFont* f = symbol ? TextStyleCreateSymbolFont(style->attr, nullptr)
                         : TextStyleCreateFont(style->attr, nullptr);
    if (f) ++g.counts.fontsCreated;
    return f;
}

// Takes null, so a caller can pass on the result of a failed NewFont without a test, and the count
// of deletions still matches the count of creations.
void DeleteFont(PortFont* font) {
    if (!font) return;
    ++g.counts.fontsDeleted;
    PortFontDelete(font);
}

PortPen* NewPen(uint32_t color, int width) {
    PortPen* p = PortPenCreate(color, width);
    if (p) ++g.counts.pensCreated;
    return p;
}

void DeletePen(PortPen* pen) {
    if (!pen) return;
    ++g.counts.pensDeleted;
    PortPenDelete(pen);
}

// Pushes an object at the present level. On true the stack owns it; on false, when no stack exists
// yet or no slot is to be had, the caller still does and has to delete it.
bool Append(void* object, int type) {
    CreatedEntry* e = g.created ? Entry(g.createdCount) : nullptr;
    if (!e) return false;
    *e = {object, type, g.level, 1, {}, 0};
    // The key copied is the one in the shared state, not one passed in, so MfsSelectStyle must
    // store the new key before it calls Append.
    if (type == ObjectFont && g.keyValid) {
        std::memcpy(e->key, g.key, sizeof g.key);
        e->keyValid = 1;
    }
    ++g.createdCount;
    return true;
}

// Deletes the object but leaves the entry where it is; the caller lowers or resets createdCount
// afterwards.
void DeleteEntryObject(CreatedEntry* e) {
    if (!e->owned) return;
    if (e->type == ObjectPen) {
        // A pointer left here would be compared with the device's pen in MfsSelectPen after its
        // pen was gone.
        if (e->object == g.cachedPen) g.cachedPen = nullptr;
        DeletePen(static_cast<PortPen*>(e->object));
    } else {
        if (e->object == g.currentFont) g.currentFont = nullptr;
        DeleteFont(static_cast<PortFont*>(e->object));
    }
}

// A font made for the style key that is still on the stack, or null.
PortFont* StackedFont(const int16_t key[8]) {
    // Searches from the newest entry down and stops before index 0, which holds the device's base
    // font.
    for (int i = g.createdCount - 1; i >= 1; --i) {
        const CreatedEntry* e = Entry(i);
        if (e->type == ObjectFont && e->keyValid && std::memcmp(e->key, key, sizeof e->key) == 0)
            return static_cast<PortFont*>(e->object);
    }
    return nullptr;
}

// The device a port draws on (null for none).
PortDevice* Device(MfsPort* port) { return MfsPortDevice(port); }

} // namespace

// ---- set-up and devices --------------------------------------------------------------------

int MfsPortInit(MfsPort* port, ViewCanvas* record, PortDevice* device, int bold) {
    std::memset(port, 0, sizeof *port);
    std::memset(record, 0, sizeof *record);
    record->device = device;
    // The port keeps a pointer to the caller's record and reaches the device through it, so the
    // record has to live as long as the port is used.
    port->device = record;
    MfsStyleInit(&port->style, 1);
    port->style.attr[MfsStyleLevel] = 0;
    PortFont* font = PortDeviceCurrentFont(device);
    if (font) {
        PortFontSpec spec;
        PortFontGetSpec(font, &spec);
        port->style.attr[MfsStyleFont] = static_cast<int16_t>(FontIndexByName(spec.face) + 1);
    }
    // The size leaves out the internal leading: ascent 13, descent 3 and leading 3 give 13, which
    // the bold case below raises to 15.
    int a = 0, d = 0, l = 0;
    if (PortDeviceTextMetrics(device, &a, &d, &l))
        port->style.attr[MfsStyleSize] = static_cast<int16_t>(a + d - l);
    if (bold) {
        port->style.attr[MfsStyleWeight] = 2;
        port->style.attr[MfsStyleSize] = static_cast<int16_t>(port->style.attr[MfsStyleSize] + 2);
    }
    // Highlight colours are chosen by the view canvases once a front sketch has them.
    return 0;
}

// A given record is returned as it is and nothing is marked as lent. The desktop record is the
// module's own, so its device is good until MfsReleaseDC takes it back.
ViewCanvas* MfsGetDC(SketchRecord*, ViewCanvas* record) {
    if (record) return record;
    std::memset(&g.desktopRecord, 0, sizeof g.desktopRecord);
    g.desktopRecord.device = PortDesktopDeviceGet();
    g.desktopLent = true;
    return &g.desktopRecord;
}

void MfsReleaseDC() {
    // Makes the call harmless after an MfsGetDC that returned the caller's own record.
    if (!g.desktopLent) return;
    PortDesktopDeviceRelease(g.desktopRecord.device);
    g.desktopRecord.device = nullptr;
    g.desktopLent = false;
}

// ---- state nesting -------------------------------------------------------------------------

void MfsSaveDevice(PortDevice* device) {
    // The stack is made at the first save. If that fails, the device is not saved and the level is
    // not raised, and as MfsRestoreDevice also returns without a stack, the pair stays balanced.
    if (!g.created) {
        g.created = PagedArrayCreate(sizeof(CreatedEntry), 64, 0, 0);
        if (!g.created) return;
    }
    PortDeviceSave(device);
    // Opening the outermost state starts the stack afresh with the base font as entry 0. Nested
    // saves skip this and go on with the entries already there.
    if (g.level <= 0) {
        for (int i = g.createdCount - 1; i >= 1; --i)
            DeleteEntryObject(Entry(i));
        // A metafile being recorded cannot tell its font: the stock GUI font stands for it.
        PortFont* baseFont = PortOldMetafileRendering()
                                 ? PortDeviceCurrentFont(PortDesktopDeviceGet())
                                 : PortDeviceCurrentFont(device);
        // Level 0 lies below every open state, so a restore always finds this entry to keep, and
        // owned 0 stops DeleteEntryObject from deleting a font that belongs to the device.
        CreatedEntry* base = Entry(0);
        if (base) *base = {baseFont, ObjectFont, 0, 0, {}, 0};
        g.createdCount = base ? 1 : 0;
        g.currentFont = nullptr;
        g.keyValid = false;
    }
    // Objects made from here on carry the raised level, which marks them for deletion by the
    // matching restore.
    ++g.level;
}

void MfsRestoreDevice(PortDevice* device) {
    // A restore without an open state is ignored.
    if (!g.created || g.level <= 0) return;
    // The device goes back first, so that the fonts and pens selected in this state are out of use
    // before they are deleted below.
    PortDeviceRestore(device, -1);
    // Finds the newest entry older than the state being closed. With levels 0, 1, 1, 2, 2 and
    // level 2 open, kept is 2, entries 4 and 3 are deleted, and the count becomes 3.
    int kept = 0;
    for (int i = g.createdCount - 1; i >= 0; --i) {
        if (Entry(i)->level < g.level) {
            kept = i;
            break;
        }
    }
    bool lostFont = false;
    for (int i = g.createdCount - 1; i > kept; --i) {
        CreatedEntry* e = Entry(i);
        // Noted before the deletion, because DeleteEntryObject clears g.currentFont.
        if (e->type == ObjectFont && e->object == g.currentFont) lostFont = true;
        DeleteEntryObject(e);
    }
    if (lostFont) {
        // The cached key must describe the font that is current again, or a later selection
        // of the inner style would take the outer font for it.
        g.currentFont = nullptr;
        g.keyValid = false;
        // Takes the newest font entry that survives, passing over pens. If it is the base font,
        // keyValid becomes false, so the next MfsSelectStyle does not take it for a styled font.
        for (int i = kept; i >= 0; --i) {
            CreatedEntry* e = Entry(i);
            if (e->type == ObjectFont && e->object) {
                g.currentFont = static_cast<PortFont*>(e->object);
                g.keyValid = e->keyValid != 0;
                std::memcpy(g.key, e->key, sizeof g.key);
                break;
            }
        }
    }
    // Closing the outermost state empties the stack altogether, base font included; an inner one
    // keeps the entries up to kept.
    int was = g.level--;
    g.createdCount = was == 1 ? 0 : kept + 1;
    g.counts.stackEntries = g.createdCount;
}

void MfsPortSave(MfsPort* port) { MfsSaveDevice(Device(port)); }
void MfsPortRestore(MfsPort* port) { MfsRestoreDevice(Device(port)); }

// Like MfsPortSave, but the outermost call also notes the device's pen. It is read before the save
// and not overwritten by nested pushes.
void MfsPushState(MfsPort* port) {
    PortDevice* device = Device(port);
    if (g.level == 0) g.rememberedPen = PortDeviceCurrentPen(device);
    MfsSaveDevice(device);
}

void MfsPopState(MfsPort* port) {
    PortDevice* device = Device(port);
    MfsRestoreDevice(device);
    // Inner pops leave the pen to the device's own restore; the remembered one matters once the
    // last state is closed, and is then forgotten.
    if (g.level == 0 && g.rememberedPen) {
        // The pens made while drawing are the stack's and are gone by now; only the
        // remembered one is put back.
        if (PortDeviceCurrentPen(device) != g.rememberedPen)
            PortDeviceSelectPen(device, g.rememberedPen);
        g.rememberedPen = nullptr;
    }
}

int MfsStateLevel() { return g.level; }

// ---- styles, pens and colours --------------------------------------------------------------

uint32_t MfsStyleColor(const MfsStyle* style) {
    uint32_t color;
    PortRecordToColor(style->attr, &color);
    // Dimming happens here, so the text, pens, outlines and symbols that take their colour from
    // this function dim together.
    if (PortDimmedObject()) DimTowardBackground(&color);
    return color;
}

// Brings the port's style onto its device. The font comes from the first source that fits: the one
// already selected, one still on the stack, or a new one pushed at the present level.
void MfsSelectStyle(MfsPort* port) {
    PortDevice* device = Device(port);
    if (!device) return;
    // Set before the early return below, because the style key leaves the colour out: a change
    // from black to red with the same font must still take effect.
    PortDeviceSetTextColor(device, MfsStyleColor(&port->style));
    int16_t key[8];
    StyleKey(&port->style, key);
    // The device is asked as well as the cache. An inner state may have selected a font from an
    // outer level, and after its restore the device can hold another font than g.currentFont.
    if (g.createdCount > 1 && g.currentFont && PortDeviceCurrentFont(device) == g.currentFont &&
        g.keyValid && std::memcmp(key, g.key, sizeof key) == 0)
        return;
    // Fonts live on the stack of the state they were made in; outside every saved state
    // nothing would delete them.
    std::memcpy(g.key, key, sizeof key);
    // Stored before the font is made, since Append copies g.key into the new entry.
    g.keyValid = true;
    if (g.level > 0) {
        // Styles alternate (a script and its base): a font of the style still on the stack
        // serves again, as it lives at least as long as this state.
        if (PortFont* stacked = StackedFont(key)) {
            // The font is selected but not pushed again; a second entry for it would delete it
            // twice.
            PortDeviceSelectFont(device, stacked);
            g.currentFont = stacked;
            return;
        }
        PortFont* font = NewFont(&port->style, false);
        if (font && Append(font, ObjectFont)) {
            PortDeviceSelectFont(device, font);
            g.currentFont = font;
        } else {
            // Reached when no font was made, where this does nothing, and when the stack refused
            // it, where it is still ours to delete.
            DeleteFont(font);
        }
        g.counts.stackEntries = g.createdCount;
    }
}

// Selects a pen of the port's colour, at least minimumWidth wide. Returns the pen it replaced, or
// the cached pen if that already fits, so the caller can select the result again later. Null means
// that nothing was selected.
PortPen* MfsSelectPen(MfsPort* port, int width, int minimumWidth) {
    PortDevice* device = Device(port);
    if (!device) return nullptr;
    int w = width > minimumWidth ? width : minimumWidth;
    uint32_t color = MfsStyleColor(&port->style);
    PortPen* previous = PortDeviceCurrentPen(device);
    // Colour, width and device must all match, and the pen must still be the selected one, or the
    // cached pen would draw something else.
    if (g.cachedPen && previous == g.cachedPen && g.cachedPenColor == color &&
        g.cachedPenWidth == w && g.cachedPenDevice == device)
        return g.cachedPen;
    // Without an open state no restore would delete a new pen.
    if (g.level <= 0) return nullptr;
    PortPen* pen = NewPen(color, w);
    if (!pen || !Append(pen, ObjectPen)) {
        DeletePen(pen);
        return nullptr;
    }
    PortDeviceSelectPen(device, pen);
    g.cachedPen = pen;
    g.cachedPenColor = color;
    g.cachedPenWidth = w;
    g.cachedPenDevice = device;
    g.counts.stackEntries = g.createdCount;
    return previous;
}

// Outline pens have a stack of their own, apart from the state levels, so they also work outside
// MfsSaveDevice. Each push saves the device itself and has to be undone by MfsPopOutlinePen in
// reverse order.
void MfsPushOutlinePen(MfsPort* port) {
    PortDevice* device = Device(port);
    if (!device) return;
    if (!g.outline) {
        g.outline = PagedArrayCreate(sizeof(OutlineEntry), 16, 0, 0);
        if (!g.outline) return;
    }
    auto* e = static_cast<OutlineEntry*>(PagedArrayAt(g.outline, g.outlineCount));
    if (!e) return;
    uint32_t color = MfsStyleColor(&port->style);
    PortPen* pen = NewPen(color, 1);
    // The pen is made before the device is saved, so a failure leaves device, colour and stack as
    // they were.
    if (!pen) return;
    *e = {pen, device, PortDeviceSave(device), g.outlineColor};
    ++g.outlineCount;
    g.outlineColor = color;
    PortDeviceSelectPen(device, pen);
    // With no brush, figures drawn from now on show their outline and leave the inside alone.
    PortDeviceSetBrush(device, kPortNoColor);
}

void MfsPopOutlinePen(MfsPort*) {
    if (!g.outline || g.outlineCount <= 0) return;
    auto* e = static_cast<OutlineEntry*>(PagedArrayAt(g.outline, g.outlineCount - 1));
    // Uses the device noted at the push, whatever port is passed, and restores it before the pen
    // is deleted so that the pen is no longer selected.
    PortDeviceRestore(e->device, e->savedState);
    DeletePen(e->pen);
    g.outlineColor = e->previousColor;
    --g.outlineCount;
}

void MfsSelectionColor(uint32_t* color) {
    uint32_t w = PortWindowColor(), out = 0;
    // Darkens the window colour by 25 in each of its three channels, with 1 as the floor: 255
    // becomes 230, and 20 becomes 1.
    for (int shift = 0; shift < 24; shift += 8) {
        int c = static_cast<int>((w >> shift) & 0xFF);
        c = c <= 25 ? 1 : c - 25;
        out |= static_cast<uint32_t>(c) << shift;
    }
    *color = out;
}

// ---- text ----------------------------------------------------------------------------------

namespace {

// Runs a measuring query on the port's device, or, when it cannot answer, on the desktop
// device with the current font (or a font made for this query).
template <typename Query> bool Measure(MfsPort* port, Query query) {
    // Old metafile rendering skips the port's device and measures on the desktop. A query may
    // therefore run twice, once failing, and has to overwrite its results.
    PortDevice* device = PortOldMetafileRendering() ? nullptr : Device(port);
    if (device && query(device)) return true;
    PortDevice* desktop = PortDesktopDeviceGet();
    if (!desktop) return false;
    // The current font is preferred, so that the measure fits what is drawn; a font is made for
    // this one query when there is none.
    PortFont* made = g.currentFont ? nullptr : NewFont(&port->style, false);
    PortFont* old = PortDeviceSelectFont(desktop, g.currentFont ? g.currentFont : made);
    bool ok = query(desktop);
    // The desktop gets its old font back before the made one is deleted.
    PortDeviceSelectFont(desktop, old);
    DeleteFont(made);
    PortDesktopDeviceRelease(desktop);
    return ok;
}

} // namespace

MfsMetrics MfsTextMetrics(MfsPort* port) {
    MfsMetrics m{};
    // The metrics start at zero and stay so if no device can answer.
    Measure(port, [&](PortDevice* d) {
        return PortDeviceTextMetrics(d, &m.ascent, &m.descent, &m.leading);
    });
    return m;
}

int MfsTextWidth(MfsPort* port, const char* characters, int count) {
    if (count <= 0) return 0;
    int w = 0;
    Measure(port, [&](PortDevice* d) { return PortDeviceTextWidth(d, characters, count, &w); });
    return w;
}

void MfsTextFit(const char* characters, int count, MfsPort* port, int distance, int* fitCount,
                int* side) {
    int local[256];
    int* ends = local;
    // Runs of up to 255 characters use the local buffer. If memory for a longer one fails, neither
    // output is written.
    if (count >= 256) {
        ends = static_cast<int*>(MemAlloc(sizeof(int) * static_cast<size_t>(count), 0));
        if (!ends) return;
    }
    int n = 0;
    bool ok = count > 0 && Measure(port, [&](PortDevice* d) {
                  return PortDeviceTextFit(d, characters, count, distance, &n, ends);
              });
    if (!ok) {
        *fitCount = 0;
    } else if (n >= count) {
        *fitCount = count;
        *side = 1;
    } else {
        // The array holds running widths. With ends 8, 16, 24 and distance 13, one character fits,
        // 5 pixels remain of an 8 pixel character, and 5 > 4 gives count 2, side 0. Distance 12
        // leaves 4, which gives count 1, side 1.
        int before = n > 0 ? ends[n - 1] : 0;
        int charWidth = ends[n] - before;
        int r = distance - before;
        if (r > charWidth / 2) {
            *fitCount = n + 1;
            *side = 0;
        } else {
            *fitCount = n;
            *side = 1;
        }
    }
    if (ends != local) MemFree(ends);
}

void MfsTextOut(MfsPort* port, const char* characters, int count, int ascent, int) {
    PortDevice* device = Device(port);
    if (!device || count <= 0) return;
    // The port's pen lies on the baseline, while the text is placed by its top, hence the ascent
    // taken off.
    PortDeviceTextOut(device, port->penX, port->penY - ascent, characters, count);
}

void MfsSlantCaret(ShortPoint* top, ShortPoint* bottom, const MfsStyle* style) {
    if (style->attr[MfsStyleSlant] == 2) {
        // Leans the caret by a fifth of its height around its place. With height 20 at x 100, d is
        // 4, the bottom goes to 98 and the top to 102. The top is set from the moved bottom, so
        // its own x is ignored.
        int d = (bottom->y - top->y) / 5;
        bottom->x = static_cast<int16_t>(bottom->x - d / 2);
        top->x = static_cast<int16_t>(bottom->x + d);
    } else {
        top->x = static_cast<int16_t>(top->x - 1);
        bottom->x = static_cast<int16_t>(bottom->x - 1);
    }
}

// ---- rectangles and lines ------------------------------------------------------------------

void MfsFillRect(MfsPort* port, const ShortRect* rect) {
    PortDevice* device = Device(port);
    if (!device) return;
    // The saved state takes the brush back off afterwards; the border is drawn with whatever pen
    // is selected.
    int state = PortDeviceSave(device);
    PortDeviceSetBrush(device, g.outlineColor);
    PortDeviceRectangle(device, rect->left, rect->top, rect->right, rect->bottom);
    PortDeviceRestore(device, state);
}

void MfsClearRect(MfsPort* port, const ShortRect* rect) {
    PortDeviceFillColor(Device(port), rect->left, rect->top, rect->right, rect->bottom,
                        PortWindowColor());
}

void MfsInvertRect(MfsPort* port, const ShortRect* rect) {
    PortDeviceInvertRect(Device(port), rect->left, rect->top, rect->right, rect->bottom);
}

void MfsSetCaretDevice(PortDevice* device) { g.caretDevice = device; }
PortDevice* MfsCaretDevice() { return g.caretDevice; }

// Inverts a line, so drawing it twice removes it. With onPort the line goes to the port's device
// if its canvas shows the caret's window, which keeps the caret off other outputs; otherwise it
// goes straight to the caret's device.
void MfsXorLine(MfsPort* port, ShortPoint from, ShortPoint to, int onPort) {
    PortDevice* target = nullptr;
    if (onPort) {
        if (port && port->device && port->device->window && port->device->window == g.caretDevice)
            target = Device(port);
    } else {
        target = g.caretDevice;
    }
    if (target) PortDeviceXorLine(target, from.x, from.y, to.x, to.y);
}

// ---- symbols and brackets ------------------------------------------------------------------

int MfsSymbolChar(int code) { return code <= 254 ? code : 0; }

int MfsOutputPixelSize(const MfsPort* port) {
    return MfsFontPixelSize(&port->style, PrintTransform.active, PrintTransform.scale);
}

int MfsOutputStroke(int screenPixels) {
    const double s = PrintTransform.active ? PrintTransform.scale : 1.0;
    // Screen strokes 3 pixels wide at scale 1.5 give 4.5, rounded to 5; 1 pixel at scale 0.25
    // rounds to 0 and is raised to 1.
    return std::max(1, static_cast<int>(std::lround(screenPixels * s)));
}

int MfsSymbolPenWidth(MfsPort* port) {
    // A ninth of the screen's size, as many pixels of the output as the screen's stroke covers
    // there: the truncated ninth of the printed size would weigh more than the screen's.
    int w = MfsFontPixelSize(&port->style) / 9;
    // A screen size of 40 gives 40 / 9 = 4, so at scale 4 the stroke is 16, where a ninth of 160
    // would be 17.
    return MfsOutputStroke(w < 1 ? 1 : w);
}

namespace {

// Codes 1 to 254 are characters of the symbol font and 0x100 to 0x102 are drawn from lines. Both
// width and drawing use these two tests, and show "?" for the rest.
bool IsFontSymbol(int code) { return code >= 1 && code <= 254; }
bool IsDrawnSymbol(int code) { return code >= 0x100 && code <= 0x102; }

} // namespace

int MfsSymbolWidth(MfsPort* port, int code, int size) {
    // Has to agree with the figures in MfsDrawSymbol: 0x101 takes seven eighths of the size, 28
    // for a size of 32, the other two all of it.
    if (IsDrawnSymbol(code)) return code == 0x101 ? 7 * size / 8 : size;
    if (!IsFontSymbol(code)) return MfsTextWidth(port, "?", 1);
    PortFont* font = NewFont(&port->style, true);
    if (!font) return 0;
    char c = static_cast<char>(code);
    int w = 0;
    PortDevice* device = PortOldMetafileRendering() ? nullptr : Device(port);
    PortDevice* d = device ? device : PortDesktopDeviceGet();
    if (d) {
        // Saving around the selection lets the font be deleted once the device has dropped it.
        int state = PortDeviceSave(d);
        PortDeviceSelectFont(d, font);
        if (!PortDeviceTextWidth(d, &c, 1, &w)) w = 0;
        PortDeviceRestore(d, state);
        // Gives back the desktop device borrowed here, never the port's own.
        if (!device) PortDesktopDeviceRelease(d);
    }
    DeleteFont(font);
    return w;
}

void MfsDrawSymbol(MfsPort* port, int code, int size) {
    PortDevice* device = Device(port);
    if (!device) return;
    int x = port->penX, y = port->penY, s = size;
    if (!IsDrawnSymbol(code)) {
        if (!IsFontSymbol(code)) {
            MfsTextOut(port, "?", 1, size, 0);
            return;
        }
        PortFont* font = NewFont(&port->style, true);
        if (!font) return;
        int state = PortDeviceSave(device);
        PortDeviceSetTextColor(device, MfsStyleColor(&port->style));
        PortDeviceSelectFont(device, font);
        char c = static_cast<char>(code);
        PortDeviceTextOut(device, x, y - size, &c, 1);
        PortDeviceRestore(device, state);
        DeleteFont(font);
        return;
    }
    // This pen lives for the one call and is kept off the created stack, so drawn symbols also
    // work outside a saved state.
    int w = MfsSymbolPenWidth(port);
    uint32_t color = MfsStyleColor(&port->style);
    PortPen* pen = NewPen(color, w);
    if (!pen) return;
    int state = PortDeviceSave(device);
    PortDeviceSelectPen(device, pen);
    PortDeviceSetBrush(device, kPortNoColor);
    if (code == 0x100) {
        // Width and height both come to s - 2w - p, so the figure is a circle, and p makes that an
        // odd number, which leaves a middle pixel for the dot. With s 20 and w 1 it measures 17 by
        // 17.
        int p = s % 2 == 0 ? 1 : 0;
        PortDeviceEllipse(device, x + w, y - s + 2 * w + p, x + s - w - p, y);
        int cx = (s + 2 * x - w - p) / 2, cy = (p + w + 2 * y - s) / 2;
        if (w < 2) {
            PortDeviceMoveTo(device, cx, cy);
            PortDeviceLineTo(device, cx + 1, cy);
        } else {
            PortDeviceSetBrush(device, color);
            PortDeviceEllipse(device, cx, cy, cx + w + 1, cy + w + 1);
        }
    } else if (code == 0x101) {
        // Two upright strokes, lifted by half the pen so that thick ends stay above the baseline.
        // With s 32, w 2 and x 0 they stand at 9 and 19, evenly about the middle of the 28 pixel
        // width.
        int y0 = y - (w + 1) / 2, y1 = y0 + 3 * w - s;
        int x0 = x + w + 7 * s / 32, x1 = x + 7 * s / 8 - w - 7 * s / 32;
        PortDeviceMoveTo(device, x0, y0);
        PortDeviceLineTo(device, x0, y1);
        PortDeviceMoveTo(device, x1, y0);
        PortDeviceLineTo(device, x1, y1);
    } else {
        int y0 = y - (w + 1) / 2, apex = y0 + 3 * w - s;
        int xl = x + 2 * w, xr = x + s - 2 * w;
        // An even sum puts the apex exactly between the corners: 2 and 29 become 2 and 28, with
        // the apex at 15.
        if ((xl + xr) % 2 != 0) --xr;
        int pts[8] = {xl, y0, xr, y0, (xl + xr) / 2, apex, xl, y0};
        PortDevicePolyline(device, pts, 4);
    }
    PortDeviceRestore(device, state);
    DeletePen(pen);
}

void MfsDrawOverArc(MfsPort* port, const ShortRect* rect) {
    // For a rectangle 100 wide c is 14, so the arc runs between the points 14 pixels in from the
    // right and left sides, both 14 below the top.
    int c = static_cast<int>((rect->right - rect->left) * 0.1464461);
    PortDeviceArc(Device(port), rect->left, rect->top, rect->right, rect->bottom, rect->right - c,
                  rect->top + c, rect->left + c, rect->top + c);
}

namespace {

// Sets height, character set and face and nothing else; the caller fills in the other fields
// beforehand.
void PairSpec(PortFontSpec* spec, int pixelSize) {
    spec->height = -(pixelSize < 1 ? 1 : pixelSize);
    spec->charset = PortCharsetSymbol;
    const char* face = PortSymbolFontFace();
    size_t n = std::strlen(face);
    // A longer face name is cut so that the closing zero still fits.
    if (n >= sizeof spec->face) n = sizeof spec->face - 1;
    std::memcpy(spec->face, face, n);
    spec->face[n] = 0;
}

} // namespace

void MfsMeasureSymbolPair(MfsPort* port, int first, int second, int pixelSize, int* firstWidth,
                          int* secondWidth, int* ascent, int* descent) {
    *firstWidth = *secondWidth = *ascent = *descent = 0;
    PortFontSpec spec{};
    spec.widthPercent = 100;
    spec.weight = 400;
    PairSpec(&spec, pixelSize);
    PortFont* font = PortFontCreate(&spec);
    if (!font) return;
    // The font is made without NewFont, so it is counted here to match the deletion counted in
    // DeleteFont.
    ++g.counts.fontsCreated;
    PortDevice* device = PortOldMetafileRendering() ? nullptr : Device(port);
    PortDevice* d = device ? device : PortDesktopDeviceGet();
    if (d) {
        int state = PortDeviceSave(d);
        PortDeviceSelectFont(d, font);
        char c1 = static_cast<char>(first), c2 = static_cast<char>(second);
        PortDeviceTextWidth(d, &c1, 1, firstWidth);
        PortDeviceTextWidth(d, &c2, 1, secondWidth);
        int a = 0, de = 0, l = 0;
        // The ascent is reported without internal leading: 20 with a leading of 4 gives 16.
        if (PortDeviceTextMetrics(d, &a, &de, &l)) {
            *ascent = a - l;
            *descent = de;
        }
        PortDeviceRestore(d, state);
        if (!device) PortDesktopDeviceRelease(d);
    }
    DeleteFont(font);
}

void MfsDrawSymbolPair(MfsPort* port, int first, int second, int pixelSize, int offset) {
    PortDevice* device = Device(port);
    if (!device) return;
    PortFontSpec spec;
    // Starts from the port's style, so that fields PairSpec leaves alone, such as the weight,
    // follow it.
    TextStyleToLogFont(port->style.attr, &spec);
    PairSpec(&spec, pixelSize);
    PortFont* font = PortFontCreate(&spec);
    if (!font) return;
    ++g.counts.fontsCreated;
    int state = PortDeviceSave(device);
    PortDeviceSetTextColor(device, MfsStyleColor(&port->style));
    PortDeviceSelectFont(device, font);
    // Here the full ascent is needed, leading included, because the text is placed by the top of
    // its cell. Both characters share the baseline, the second starting offset pixels after the
    // pen.
    int a = 0, d = 0, l = 0;
    PortDeviceTextMetrics(device, &a, &d, &l);
    char c1 = static_cast<char>(first), c2 = static_cast<char>(second);
    PortDeviceTextOut(device, port->penX, port->penY - a, &c1, 1);
    PortDeviceTextOut(device, port->penX + offset, port->penY - a, &c2, 1);
    PortDeviceRestore(device, state);
    DeleteFont(font);
}

// ---- other ---------------------------------------------------------------------------------

int MouseButtonStillDown() { return PortMouseButtonDown() ? 1 : 0; }

// Deletes what both stacks own and forgets every open state, without restoring a device. Call it
// when no drawing is under way and no saved state is still to be restored.
void MfsFreeDrawingCaches() {
    if (g.created) {
        for (int i = g.createdCount - 1; i >= 0; --i)
            DeleteEntryObject(Entry(i));
        PagedArrayFree(g.created);
        g.created = nullptr;
    }
    g.createdCount = 0;
    g.currentFont = nullptr;
    g.keyValid = false;
    if (g.outline) {
        for (int i = g.outlineCount - 1; i >= 0; --i)
            DeletePen(static_cast<OutlineEntry*>(PagedArrayAt(g.outline, i))->pen);
        PagedArrayFree(g.outline);
        g.outline = nullptr;
    }
    g.outlineCount = 0;
    g.outlineColor = 0;
    g.cachedPen = nullptr;
    g.rememberedPen = nullptr;
    // States still open go with the stacks, so that the next save starts afresh.
    g.level = 0;
    g.counts.stackEntries = 0;
}

MfsPortCounts MfsPortGetCounts() {
    MfsPortCounts c = g.counts;
    // Read from the stack itself, since the stored figure is refreshed at certain steps only.
    c.stackEntries = g.createdCount;
    return c;
}
