/*
 * Gives text objects their working routines: creating and releasing a tree of formatted text,
 * measuring and printing it, restyling and re-encoding it, and converting it to and from a binary
 * record. TextKindsRegister puts these routines into the kind table and the core hooks. A stored
 * text is parsed into a TextCreationRecord, whose tree TextObjInit then moves into the object's
 * TextPart; on the way out TextKindTransfer writes the tree back as record bytes. Style changes
 * mark the tree dirty, and the next measuring lays it out again before the object's bounds are
 * set. TextMakeRoomBelow pushes lower objects down when one has grown.
 */
#include "engine/objects/text_kinds.h"

#include "engine/core/byte_order.h"
#include "engine/core/core_hooks.h"
#include "engine/core/draw_port.h"
#include "engine/core/font_file.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/print_mapping.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/mfs/mfs_caret.h"
#include "engine/mfs/mfs_draw_port.h"
#include "engine/mfs/mfs_layout.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_reencode.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/caption.h"
#include "engine/objects/measure.h"
#include "engine/objects/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// The entries are matched by position, so their order must follow the member order of
// TextKindInterface.
const TextKindInterface TextKindInterfaceTable = {
    TextObjStyleAddress, TextObjWrite, TextObjSetStyle, TextObjDependsOnLabels, TextObjRefresh,
};

namespace {

constexpr int kValueSlotsPerValue = 6;

// While this holds, TextObjAllocRefs makes no reference list and TextObjRefresh recomputes
// nothing.
bool ReadingSketch() {
    return CurrentSketch &&
           (CurrentSketch->constructionContext == 2 || CurrentSketch->constructionContext == 3);
}
bool InstantiatingTool() { return CurrentSketch && CurrentSketch->constructionContext == 5; }

// Rounds a non-negative size up to a multiple of 4: 13 gives 16, while 12 stays 12.
int RoundUp4(int n) { return (n + 3) & ~3; }

// The text of a tree as stored: mark-up, or plain text for old documents.
char* StoredText(MfsNode* tree, int docVersion, int* length) {
    MfsWriteOptions options{};
    // TextRecordWrite passes version 2 for handheld records, so they take this plain branch
    // whatever the document's version.
    if (docVersion < 3) options.flags = MfsWritePlain;
    if (TextFontsTranslated()) options.fontNumber = TextFontToFile;
    *length = 0;
    // A missing tree still yields an allocated empty string, so a null result means only that
    // memory ran out.
    if (!tree) {
        char* empty = static_cast<char*>(MemAlloc(1, 0));
        if (empty) empty[0] = 0;
        return empty;
    }
    return MfsWriteAlloc(tree, &options, length);
}

} // namespace

// ---- fonts in stored texts ---------------------------------------------------------------

bool TextFontsTranslated() {
    // Without a current sketch the context counts as 0, so fonts are translated. StoredText and
    // TextRecordRead both ask here, which keeps writing and reading under the same rule.
    const int context = CurrentSketch ? CurrentSketch->constructionContext : 0;
    return context != 3 && context != 5;
}
int TextFontToFile(int font, MfsWriteOptions*) { return FontMapIdToIndex(int16_t(font)); }
int TextFontFromFile(int font, MfsParseContext*) { return FontMapIndexToId(int16_t(font)); }

namespace {
// Travels through the writer in options->callerData; status keeps the first non-zero result of
// report.
struct FontWalk {
    int (*report)(int16_t fontId);
    int status;
};
// Returns the font unchanged, as this walk only listens. After a failure the writer still runs to
// its end, but report is not called again.
int ReportFont(int font, MfsWriteOptions* options) {
    auto* walk = static_cast<FontWalk*>(options->callerData);
    if (!walk->status) walk->status = walk->report(int16_t(font));
    return font;
}
} // namespace

// Finds the fonts by running the kind's own write routine with ReportFont in the place of the font
// translator. A kind without a text interface or write slot reports nothing and succeeds.
int TextFontsReport(const void* object, int (*report)(int16_t fontId)) {
    auto* o = static_cast<ObjectRecord*>(const_cast<void*>(object));
    const TextKindInterface* iface = KindTextInterfaceOf(o->kind);
    if (!iface || !iface->write) return StatusOk;
    // The text is written nowhere: the walk only hears the fonts its style runs name.
    FontWalk walk{report, StatusOk};
    MfsWriteOptions options{};
    options.fontNumber = ReportFont;
    options.callerData = &walk;
    iface->write(o, &options);
    return walk.status;
}

// ---- set-up and release --------------------------------------------------------------------

int TextObjCreateDefault(TextCreationRecord* out, const MfsStyle* style, int x, int y) {
    std::memset(out, 0, sizeof *out);
    out->tree = MfsNodeNew(MfsKindEmpty, nullptr, 0);
    if (!out->tree) return 0;
    if (style) out->style = *style;
    out->x = x;
    out->y = y;
    return 1;
}

// Moves the creation record's tree into the object. A null object means the record is being
// discarded: its tree is freed and the call succeeds.
int TextObjInit(ObjectRecord* object, void* creationRecord) {
    auto* record = static_cast<TextCreationRecord*>(creationRecord);
    if (!object) {
        if (record) {
            MfsNodeFree(record->tree);
            record->tree = nullptr;
        }
        return 1;
    }
    // The reference field must be zeroed before TextObjAllocRefs runs, because that starts by
    // freeing the list the field names.
    TextPart* part = TextPartOf(object);
    // Kind data arrives uninitialised.
    part->refs = 0;
    part->tree = nullptr;
    part->rebuilding = 0;
    TextCreationRecord local{};
    // With no record, an empty text is made at a free spot. When a tool creates a KindText object,
    // the record keeps its tree but takes a free spot and the object's text style instead of its
    // own.
    if (!record || (InstantiatingTool() && object->kind == KindText)) {
        ShortPoint spot{0, 0};
        ObjPlaceClear(&spot, KindText);
        if (record) {
            record->x = spot.x;
            record->y = spot.y;
            std::memcpy(record->style.attr, ObjTextStyle(object), sizeof record->style.attr);
        } else {
            MfsStyle style;
            std::memcpy(style.attr, ObjTextStyle(object), sizeof style.attr);
            if (!TextObjCreateDefault(&local, &style, spot.x, spot.y)) return 0;
            record = &local;
        }
    }
    // The tree must be in place before TextObjAllocRefs, which counts a merged text's references
    // from it. If that call fails, the object already owns the tree, so it has to be released
    // through the object.
    part->tree = record->tree;
    record->tree = nullptr; // the object owns it now
    part->style = record->style;
    object->bounds.left = static_cast<int16_t>(record->x);
    object->bounds.top = static_cast<int16_t>(record->y);
    if (!TextObjAllocRefs(object)) return 0;
    return 1;
}

void TextObjFree(ObjectRecord* object) {
    TextPart* part = TextPartOf(object);
    PtrListFree(&part->refs);
    MfsNodeFree(part->tree);
    part->tree = nullptr;
}

// Replaces the reference list with one sized for the object's production. Success with no list is
// normal: while a sketch is read, for an invalid production, or when no slots are needed.
int TextObjAllocRefs(ObjectRecord* object) {
    TextPart* part = TextPartOf(object);
    PtrListFree(&part->refs);
    if (ReadingSketch() || !ProductionIsValid(object->production)) return 1;
    const uint16_t slots = ProductionTable[object->production].textSlots;
    int count = 0;
    // Here the table gives no fixed number, so the object decides. A merged text with 3 references
    // gets 12 slots, an independent function 1 and another independent measure 6; the rest get
    // none.
    if (slots == ProdComputed16) {
        if (object->production == ProdMergedText) {
            count = 4 * MergedTextCountRefs(part->tree);
        } else if (object->production == ProdIndependent) {
            if (object->type == TypeFunction)
                count = 1;
            else if (TypeIsA(object->type, TypeMeasure))
                count = kValueSlotsPerValue;
        }
    } else if (slots != ProdNone16) {
        count = slots;
    }
    if (count > 0) {
        if (!PtrListNew(count, count, &part->refs)) return 0;
        for (int i = 0; i < count; ++i)
            PtrListItems(part->refs)[i] = nullptr;
    }
    // Merged texts and captions at a point gather their references at once; other objects start
    // with empty slots.
    if (object->production == ProdMergedText || object->production == ProdCaptionAtPoint)
        MergedTextCollectRefs(object);
    else
        TextObjClearRefs(object);
    return 1;
}

// Empties the slots but keeps the list and its length. Merged texts go through
// MergedTextInvalidate instead.
void TextObjClearRefs(ObjectRecord* object) {
    TextPart* part = TextPartOf(object);
    if (object->kind == KindText && object->type == TypeMergedText) {
        MergedTextInvalidate(object);
        return;
    }
    int count = 0;
    void** items = part->refs ? PtrListItemsCount(part->refs, &count) : nullptr;
    for (int i = 0; i < count; ++i)
        items[i] = nullptr;
}

// The slots are emptied before ObjRecompute, so it doesn't start from old references. Nothing
// happens while the object's rebuilding flag is set, nor for objects whose toolGiven is not -1.
void TextObjRefresh(ObjectRecord* object) {
    if (object->toolGiven != -1 || ReadingSketch() || TextPartOf(object)->rebuilding) return;
    TextObjClearRefs(object);
    ObjRecompute(object);
}

// Answers no under the same conditions that make TextObjRefresh do nothing. Otherwise objects that
// are not measures always depend on labels, analytic measures other than functions only for flag
// 1, and the remaining measures for flag 0 or, with any other flag, when labelMode is 0.
int TextObjDependsOnLabels(ObjectRecord* object, int flag) {
    if (object->toolGiven != -1 || ReadingSketch() || TextPartOf(object)->rebuilding) return 0;
    if (TypeIsA(object->type, TypeAnalyticMeasure) && object->type != TypeFunction)
        return flag == 1;
    if (!TypeIsA(object->type, TypeMeasure)) return 1;
    if (flag) return MeasureDataOf(object)->labelMode == 0;
    return 1;
}

// ---- interface slots ---------------------------------------------------------------------

int16_t* TextObjStyleAddress(ObjectRecord* object) { return TextPartOf(object)->style.attr; }

int TextObjWrite(ObjectRecord* object, MfsWriteOptions* options) {
    return MfsWrite(TextPartOf(object)->tree, nullptr, options);
}

// The style is held twice, in the text part and in the object's own text style, and both must
// change together. Marking the tree dirty makes the next measuring discard sizes worked out with
// the old style.
void TextObjSetStyle(ObjectRecord* object, const int16_t* style) {
    TextPart* part = TextPartOf(object);
    std::memcpy(part->style.attr, style, sizeof part->style.attr);
    ObjSetTextStyle(object, style);
    if (part->tree) MfsMarkSubtreeDirty(part->tree);
}

// ---- layout and encoding -------------------------------------------------------------------

void TextMeasureTree(MfsNode* tree, const MfsStyle* style, bool afresh, int* width, int* overhang,
                     int* ascent, int* descent) {
    *width = *overhang = *ascent = *descent = 0;
    if (!tree) return;
    // Without afresh, the result relies on whoever changed the text or style having marked the
    // tree dirty, as TextObjSetStyle does.
    if (afresh) MfsMarkSubtreeDirty(tree);
    // Must be paired with the MfsReleaseDC below. If no canvas is returned, the port is set up
    // with a null device.
    ViewCanvas* record = MfsGetDC(CurrentSketch, nullptr);
    MfsPort port;
    ViewCanvas own;
    MfsPortInit(&port, &own, record ? record->device : nullptr, 0);
    port.style = *style;
    MfsMeasure(tree, &port);
    MfsReleaseDC();
    *width = tree->box.width;
    *overhang = tree->box.overhang;
    *ascent = tree->box.fullAscent;
    *descent = tree->box.descent;
}

// Keeps the top left corner and moves the other two edges. With left 10, width 50, overhang 2 and
// a horizontal margin of 3, right becomes 10 + 50 + 2 + 6 = 68.
void TextObjBounds(ObjectRecord* object) {
    TextPart* part = TextPartOf(object);
    int width = 0, overhang = 0, ascent = 0, descent = 0;
    TextMeasureTree(part->tree, &part->style, false, &width, &overhang, &ascent, &descent);
    object->bounds.right = static_cast<int16_t>(object->bounds.left + width + overhang +
                                                2 * DrawMetrics.captionMarginH);
    object->bounds.bottom = static_cast<int16_t>(object->bounds.top + ascent + descent +
                                                 2 * DrawMetrics.captionMarginV);
}

int16_t PrintMap(int v, int offset, double scale) {
    double mapped = std::floor((v + offset) * scale + 0.5);
    if (mapped > 30000) mapped = 30000;
    if (mapped < -30000) mapped = -30000;
    return static_cast<int16_t>(mapped);
}

// Lays the tree out for the printing port before drawing. The tree keeps that layout afterwards,
// so TextObjRelayoutAfterPrint has to mark it dirty again before it is used on screen.
void TextObjPrintDraw(DrawPort* port, ObjectRecord* object, double scale) {
    TextPart* part = TextPartOf(object);
    if (part->tree && port) {
        MfsMarkSubtreeDirty(part->tree);
        // Wrapping is off only for this measuring; the former setting is put back straight after
        // it.
        const int wrap = MfsSetWrapEnabled(0);
        MfsPort mfs;
        std::memset(&mfs, 0, sizeof mfs);
        mfs.device = port;
        mfs.style = part->style;
        MfsMeasure(part->tree, &mfs);
        MfsSetWrapEnabled(wrap);
    }
    PrintDrawMapped(port, object, scale);
}

// Drawing goes by the object's bounds, so they are replaced with the mapped ones for the length of
// KindDraw and then restored; leaving them mapped would move the object in the sketch.
void PrintDrawMapped(DrawPort* port, ObjectRecord* object, double scale) {
    const ShortRect saved = object->bounds;
    const PrintTransformState& t = PrintTransform;
    // An active print transform overrides the scale passed in, while its offset is applied in
    // either case.
    const double s = t.active ? t.scale : scale;
    object->bounds.left = PrintMap(saved.left, t.offset.x, s);
    object->bounds.right = PrintMap(saved.right, t.offset.x, s);
    object->bounds.top = PrintMap(saved.top, t.offset.y, s);
    object->bounds.bottom = PrintMap(saved.bottom, t.offset.y, s);
    KindDraw(port, object, object->kind);
    object->bounds = saved;
}

void TextObjRelayoutAfterPrint(ObjectRecord* object) {
    TextPart* part = TextPartOf(object);
    if (part->tree) MfsMarkSubtreeDirty(part->tree);
    ObjRelayoutText(object, 0);
}

// Returns 1 if the text, the custom name or the label changed. Objects of kinds other than
// KindText are taken to carry MeasureData.
int TextObjReencode(ObjectRecord* object, int fromCode, int toCode) {
    TextPart* part = TextPartOf(object);
    bool changed = part->tree && TextReencodeRuns(part->tree, fromCode, toCode);
    // A measurement or calculation rebuilds its text from its custom name at every update:
    // the name must be converted too, or the next update brings the old letters back.
    if (object->kind != KindText) {
        MeasureData* m = MeasureDataOf(object);
        if (m->customName) changed |= TextReencodeRuns(m->customName, fromCode, toCode);
    }
    // The compound assignment evaluates its right side even when changed is already true, so the
    // label is converted in every case; a short-circuit || would skip it.
    changed |= LabelReencode(object, fromCode, toCode) != 0;
    return changed ? 1 : 0;
}

// Bits 1, 2 and 4 stand for weight, slant and underline; in the style 2 means on and 1 means off.
// Bits 5 thus gives weight 2, slant 1, underline 2. The font isn't stored, so the caller must have
// set it in style beforehand.
void TextStyleFromFlags(const TextStoredStyle* stored, MfsStyle* style) {
    const int16_t font = style->attr[MfsStyleFont];
    for (int i = 0; i < MfsStyleCount; ++i)
        style->attr[i] = 1;
    style->attr[MfsStyleFont] = font;
    style->attr[MfsStyleLevel] = 0;
    style->attr[MfsStyleSize] = static_cast<int16_t>(stored->size);
    style->attr[MfsStyleWeight] = (stored->bits & 1) ? 2 : 1;
    style->attr[MfsStyleSlant] = (stored->bits & 2) ? 2 : 1;
    style->attr[MfsStyleUnderline] = (stored->bits & 4) ? 2 : 1;
}

// Reverses TextStyleFromFlags for the three bits and the size; font, level and the other
// attributes are dropped.
void TextStyleToFlags(const MfsStyle* style, TextStoredStyle* stored) {
    stored->bits = static_cast<uint16_t>((style->attr[MfsStyleWeight] == 2 ? 1 : 0) |
                                         (style->attr[MfsStyleSlant] == 2 ? 2 : 0) |
                                         (style->attr[MfsStyleUnderline] == 2 ? 4 : 0));
    stored->size = static_cast<uint16_t>(style->attr[MfsStyleSize]);
}

// ---- the text record ---------------------------------------------------------------------

int TextRecordWrite(MfsNode* tree, int x, int y, int docVersion, bool handheld, uint8_t* out) {
    int n = 0;
    char* text = StoredText(tree, handheld ? 2 : docVersion, &n);
    if (!text) return -1;
    // The length field has 16 bits, so longer texts lose their tail.
    if (n > 0xFFFF) n = 0xFFFF;
    // Leaves room for the terminating zero in either case. With the 16 bytes added below, 5
    // characters make 24 bytes: text from offset 18 to 22, zero at 23. Six make 26, padded to 28,
    // while the length field keeps 26.
    const int textPart = n - n % 2 + 4;
    const int header = handheld ? 0 : 12 + 4;
    const int size = handheld ? RoundUp4(4 + 2 + n + 1) : RoundUp4(header + textPart);
    if (out) {
        // The cleared buffer supplies the text's terminating zero and the padding, neither of
        // which is written later.
        std::memset(out, 0, static_cast<size_t>(size));
        uint8_t* at = out;
        if (!handheld) {
            LePutU32(at, kTextRecordTag);
            LePutU32(at + 4, static_cast<uint32_t>(12 + 4 + textPart));
            LePutU32(at + 8, 4);
            at += 12;
        }
        LePutU16(at, static_cast<uint16_t>(x));
        LePutU16(at + 2, static_cast<uint16_t>(y));
        LePutU16(at + 4, static_cast<unsigned>(n));
        std::memcpy(at + 6, text, static_cast<size_t>(n));
    }
    MemFree(text);
    return size;
}

// Checks the lengths and sets end to where the next record starts, without looking at the text.
// Any mismatch returns 35 and leaves end at 0.
int TextRecordSize(const uint8_t* in, int available, bool handheld, int* end) {
    *end = 0;
    if (handheld) {
        if (available < 6) return 35;
        const int size = RoundUp4(static_cast<int>(LeGetU16(in + 4)) + 1 + 6);
        // The text and its zero must be present, but the last record may lack its padding: with 4
        // characters, 11 bytes are enough although end becomes 12.
        if (size > available + 3 || static_cast<int>(LeGetU16(in + 4)) + 7 > available) return 35;
        *end = size;
        return 0;
    }
    if (available < 18 || LeGetU32(in) != kTextRecordTag) return 35;
    const uint32_t total = LeGetU32(in + 4);
    if (total < 18 || total > static_cast<uint32_t>(available)) return 35;
    *end = RoundUp4(static_cast<int>(total));
    return 0;
}

// Fills only the tree and position of out, and only on success; the caller then owns the tree.
// Returns 35 for bad lengths, 100 when memory runs out and 9 when the mark-up can't be parsed.
int TextRecordRead(const uint8_t* in, int available, int docVersion, bool handheld,
                   TextCreationRecord* out, int* end) {
    int size = 0;
    if (const int status = TextRecordSize(in, available, handheld, &size)) return status;
    const uint8_t* at = handheld ? in : in + 12;
    if (!handheld && LeGetU32(in + 8) != 4) return 35;
    const int n = static_cast<int>(LeGetU16(at + 4));
    // The text's length is a field separate from the record's total, so passing TextRecordSize
    // doesn't prove that the text and its zero fit.
    if ((at - in) + 6 + n + 1 > available) return 35;
    const char* text = reinterpret_cast<const char*>(at + 6);
    MfsNode* tree = nullptr;
    // Must stay the counterpart of StoredText, which writes plain text below version 3 and for
    // handhelds.
    if (docVersion > 2 && !handheld) {
        MfsParseContext context{};
        if (TextFontsTranslated()) context.fontNumber = TextFontFromFile;
        const int r = MfsParseN(&tree, text, static_cast<size_t>(n), &context);
        if (r == MfsParseNoMemory) return 100;
        // A partly parsed text is accepted as long as it produced a tree; anything worse is freed.
        if (r > MfsParsePartial || !tree) {
            MfsNodeFree(tree);
            return 9;
        }
    } else {
        tree = MfsFromPlainText(text, n, 1); // line ends make lines
        if (!tree) return 100;
    }
    out->tree = tree;
    // The cast through int16_t brings negative positions back: -5 is stored as 65531 and read as
    // -5.
    out->x = static_cast<int16_t>(LeGetU16(at));
    out->y = static_cast<int16_t>(LeGetU16(at + 2));
    if (end) *end = size;
    return 0;
}

// Validates the record and can shorten its text in place. A length of 0 only checks; otherwise it
// is the cut position and must lie before the stored end. For "AB = 5" and length 5, the trailing
// blanks and equals sign go too, leaving "AB" and length 2.
bool TextRecordReadHeader(uint8_t* record, int available, int* length) {
    if (available < 19 || LeGetU32(record) != kTextRecordTag) return false;
    uint8_t* at = record + 12;
    const int stored = static_cast<int>(LeGetU16(at + 4));
    if (18 + stored + 1 > available) return false;
    if (*length == 0) return true;
    if (*length >= stored) return false;
    int n = *length;
    char* text = reinterpret_cast<char*>(at + 6);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '='))
        --n;
    LePutU16(at + 4, static_cast<unsigned>(n));
    text[n] = 0;
    *length = n;
    return true;
}

namespace {
constexpr int kNativeDocVersion = 4; // native buffers hold mark-up

void FreeRecord(TextCreationRecord* r) {
    MfsNodeFree(r->tree);
    MfsNodeFree(r->customName);
    r->tree = r->customName = nullptr;
}

// Sizes the record, allocates it, writes it and hands it to TextFieldDeliver. The trees are only
// borrowed and remain the caller's to free.
int WriteParts(StreamField* f, bool measurement, MfsNode* tree, MfsNode* name, int x, int y,
               int labelMode, int precision, int version, bool handheld) {
    const int n = measurement ? MeasureRecordWriteParts(name, x, y, labelMode, precision, version,
                                                        handheld, nullptr)
                              : TextRecordWrite(tree, x, y, version, handheld, nullptr);
    if (n < 0) return StatusNoMemory;
    auto* bytes = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(n) + 1, MemZero));
    if (!bytes) return StatusNoMemory;
    if (measurement)
        MeasureRecordWriteParts(name, x, y, labelMode, precision, version, handheld, bytes);
    else
        TextRecordWrite(tree, x, y, version, handheld, bytes);
    const int status = TextFieldDeliver(f, bytes, n);
    MemFree(bytes);
    return status;
}
} // namespace

// Stores bytes at the destination, or only its length when measuring.
int TextFieldDeliver(StreamField* f, const uint8_t* bytes, int n) {
    StreamFieldSide& dst = f->destination;
    if (f->mode == FieldMeasure) {
        dst.length = n;
        return StatusOk;
    }
    uint8_t* at = dst.form == FieldFormRecord
                      ? static_cast<uint8_t*>(StreamFieldItemAddress(&dst, 0))
                      : dst.cursor;
    if (!at) return StatusPlatformFailure;
    std::memcpy(at, bytes, static_cast<size_t>(n));
    // Only a buffer has a cursor to move on; a record destination is found by its item address.
    if (f->advance && dst.form != FieldFormRecord) dst.cursor += n;
    return StatusOk;
}

// Chooses the route by the form of each side: an object is written as a native record, a native
// buffer becomes a creation record, and other buffers are parsed and written again, which changes
// version or handheld form on the way.
int TextKindTransfer(StreamField* f, bool measurement) {
    const StreamFieldSide& src = f->source;
    StreamFieldSide& dst = f->destination;
    if (src.form == FieldFormRecord) {
        // The object into the native form.
        auto* o = static_cast<ObjectRecord*>(StreamFieldItemAddress(&src, 0));
        if (!o) return StatusPlatformFailure;
        if (measurement) {
            MeasureData* m = MeasureDataOf(o);
            return WriteParts(f, true, nullptr, m->customName, o->bounds.left, o->bounds.top,
                              m->labelMode, m->precision, kNativeDocVersion, false);
        }
        return WriteParts(f, false, TextPartOf(o)->tree, nullptr, o->bounds.left, o->bounds.top, 0,
                          0, kNativeDocVersion, false);
    }
    // A buffer: read it in its form.
    const bool fromFile = src.form == FieldFormFile;
    const int version = fromFile ? src.version.docVersion : kNativeDocVersion;
    const bool handheld = fromFile && StreamFieldIsHandheld(f);
    // Zeroed so that FreeRecord finds null pointers for whatever a failed read did not fill in.
    TextCreationRecord r{};
    int end = 0;
    const int status = measurement
                           ? MeasureRecordRead(src.cursor, src.length, version, handheld, &r)
                           : TextRecordRead(src.cursor, src.length, version, handheld, &r, &end);
    if (status) {
        FreeRecord(&r);
        return status;
    }
    if (dst.form == FieldFormRecord && !fromFile) {
        // The native form into a creation record; the object's style chunk comes later.
        if (f->mode == FieldMeasure) {
            // When measuring, nothing takes over the parsed trees, so they are freed here; the
            // length reported is that of the structure, not of the bytes.
            FreeRecord(&r);
            dst.length = sizeof(TextCreationRecord);
            return StatusOk;
        }
        // The stored record holds no style, so the global caption style fills in.
        std::memcpy(r.style.attr, PrefsGlobal().textStyles[TextClassCaption], sizeof r.style.attr);
        auto* out = static_cast<TextCreationRecord*>(StreamFieldItemAddress(&dst, 0));
        if (!out) {
            FreeRecord(&r);
            return StatusPlatformFailure;
        }
        *out = r; // the creation record owns the trees now
        return StatusOk;
    }
    // File to native, or native to file.
    const int outVersion = dst.form == FieldFormFile ? dst.version.docVersion : kNativeDocVersion;
    const bool outHandheld = dst.form == FieldFormFile && StreamFieldIsHandheld(f);
    const int result = WriteParts(f, measurement, r.tree, r.customName, r.x, r.y, r.labelMode,
                                  r.precision, outVersion, outHandheld);
    // The trees served only as an intermediate form and are freed whether or not the writing
    // succeeded.
    FreeRecord(&r);
    return result;
}

int TextRecordIO(StreamField* field) { return TextKindTransfer(field, false); }

bool ToolboxToolKindValid(int toolKind) { return toolKind >= 1 && toolKind <= 11 && toolKind != 9; }

bool ToolboxEntryAvailable(int entryType, const void*) { return entryType != 3; }

int ToolboxDefaultLayoutSize() { return 112; }

namespace {

// A new caption's or value text's default style is the style its text is measured and drawn in.
void SetKindTextStyle(ObjectRecord* object, const int16_t* style) {
    std::memcpy(TextPartOf(object)->style.attr, style, sizeof(MfsStyle::attr));
}

// A style given to the object reaches the style its text is drawn in; a caption's formatted
// text takes it throughout, so that runs styled on their own follow as well. A stepped size is
// carried into the text too, since the step changed nothing in the given fields.
void ApplyKindStyle(ObjectRecord* object, const int16_t* style, int newSize) {
    TextPart* part = TextPartOf(object);
    MfsStyle given;
    std::memcpy(given.attr, style, sizeof given.attr);
    // Read before the overlay, which can replace the size, so that the comparison below still sees
    // the old one.
    const int oldSize = part->style.attr[MfsStyleSize];
    MfsStyleOverlay(&part->style, &given);
    if (newSize > 0) part->style.attr[MfsStyleSize] = static_cast<int16_t>(newSize);
    if (!part->tree) return;
    if (KindTable[object->kind].textClass == TextClassCaption) {
        // The lines keep their breaks and the wrap width follows them: a one-line caption
        // made larger stays one line.
        if (MfsParagraphWrapWidth(part->tree, nullptr) > 0) MfsParagraphSetWrap(&part->tree, -1, 1);
        // Size 0 in the given style means none was given. With an old size of 12 and newSize 14,
        // the runs receive 14 as well; a size given explicitly is left alone.
        if (newSize > 0 && newSize != oldSize && given.attr[MfsStyleSize] == 0)
            given.attr[MfsStyleSize] = static_cast<int16_t>(newSize);
        ViewCanvas* record = MfsGetDC(CurrentSketch, nullptr);
        MfsPort port;
        ViewCanvas own;
        MfsPortInit(&port, &own, record ? record->device : nullptr, 0);
        port.style = part->style;
        // The range from 0 to caretCount covers the whole text. The call takes the address of the
        // tree pointer and may replace the root, so part->tree must be read again afterwards.
        MfsApplyStyleRange(&part->tree, &port, 0, part->tree->box.caretCount, &given);
        MfsReleaseDC();
    }
    MfsMarkSubtreeDirty(part->tree);
}

} // namespace

void TextKindsRegister() {
    CoreHooksTable.applyKindStyle = ApplyKindStyle;
    CoreHooksTable.makeRoomBelow = TextMakeRoomBelow;
    CoreHooksTable.setKindTextStyle = SetKindTextStyle;
    KindRoutines k;
    k.init = TextObjInit;
    k.destroy = TextObjFree;
    k.textInterface = &TextKindInterfaceTable;
    k.record = TextRecordIO;
    k.printDraw = TextObjPrintDraw;
    k.textAfterPrint = TextObjRelayoutAfterPrint;
    KindRegister(KindText, k);
    // Registered by text class, not by kind, so it sets the bounds for the caption class.
    KindRegisterTextLayout(TextClassCaption, TextObjBounds);
    CoreHooksTable.textFonts = TextFontsReport;
}

// ---- positions ---------------------------------------------------------------------------------

bool TextPositionsItself(const ObjectRecord* o) {
    if (o->production == ProdIndependent) return true;
    const int role = ProductionDragRole(o->production, 0, 0);
    return role == 5 || role == ProdDragUnaffected;
}

// Invalidates before and after the move, so that both the place left and the place reached are
// redrawn.
void TextMoveTopLeftBy(ObjectRecord* o, int dx, int dy) {
    if (!dx && !dy) return;
    TransformParams move{};
    move.dx = dx;
    move.dy = dy;
    ObjInvalidate(o);
    KindTransform(o, o, o->kind, &move, XformTranslate);
    ObjInvalidate(o);
}

// Expects grown to have its new bounds already, with oldBottom being its bottom before the change.
// Shrinking or an unchanged bottom moves nothing.
void TextMakeRoomBelow(const ObjectRecord* grown, int16_t oldBottom) {
    SketchRecord* s = CurrentSketch;
    if (!s || grown->hidden != ObjShown || grown->bounds.bottom <= oldBottom) return;
    constexpr int kGap = 1; // the placement gap of texts
    std::vector<ObjectRecord*> below;
    // Collects the candidates before anything moves. Objects whose top lay above the old bottom
    // stay put, even if they overlap the grown one.
    for (ObjectRecord* o = s->firstObject; o; o = o->next)
        if (o != grown && o->exists && o->hidden == ObjShown &&
            KindTable[o->kind].placement != PlacementNone && o->bounds.top >= oldBottom &&
            TextPositionsItself(o))
            below.push_back(o);
    // Going from top to bottom makes each pushed object a wall before lower ones are tested, so
    // one pass carries the push down a stack.
    std::stable_sort(below.begin(), below.end(), [](const ObjectRecord* a, const ObjectRecord* b) {
        return a->bounds.top < b->bounds.top;
    });
    // An object the grown one now reaches moves down as far as that grew, and one that a
    // pushed object reaches moves with it, so the gaps of a stack are kept.
    struct Wall {
        ShortRect rect; // where it stands now
        int shift;      // how far its bottom moved down
    };
    // If the bottom goes from 100 to 120, the shift is 20. A text from 105 to 115 moves to 125 to
    // 135, and one at 118 moves by 20 to 138, keeping its gap of 3.
    std::vector<Wall> walls{{grown->bounds, grown->bounds.bottom - oldBottom}};
    for (ObjectRecord* o : below) {
        int need = 0;
        for (const Wall& w : walls) {
            const ShortRect& r = w.rect;
            // Objects standing side by side don't push each other; edges that merely touch count
            // as apart.
            if (o->bounds.left >= r.right || r.left >= o->bounds.right) continue;
            if (o->bounds.top >= r.bottom + kGap) continue;
            const bool stoodBelow = o->bounds.top >= r.bottom - w.shift;
            // An object that was already level with the wall moves just far enough to clear it:
            // top 110 against a bottom now at 135 needs 26. The largest need over all walls wins.
            need = std::max(need, stoodBelow ? w.shift : r.bottom + kGap - o->bounds.top);
        }
        // Keeps the moved bottom at 30000 or less, within the 16-bit coordinates; an object
        // already there stays where it is.
        need = std::min(need, 30000 - o->bounds.bottom);
        if (need <= 0) continue;
        TextMoveTopLeftBy(o, 0, need);
        // Added after the move, so that the wall records the object's new bounds.
        walls.push_back({o->bounds, need});
    }
}
