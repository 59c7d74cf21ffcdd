// The kind table and the routines shared by several kinds.
#include "engine/core/kind_table.h"

#include "engine/core/byte_order.h"
#include "engine/core/geometry.h"
#include "engine/core/object.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>

namespace {

// Routines shared by several kinds.
void KindDrawNothing(DrawPort*, ObjectRecord*) {}
// The rows give this to the text-like kinds, KindPoint and KindPicture. Neither argument is read,
// so the answer is yes wherever the point lies; being an ordinary slot value, it can be replaced
// through KindRegister.
bool KindHitTrue(const ShortPoint*, const ObjectRecord*) { return true; }
// Only the KindIterRule row uses this; together with KindDrawNothing it keeps such objects from
// being drawn or hit.
bool KindHitFalse(const ShortPoint*, const ObjectRecord*) { return false; }
bool KindInRectTrue(const ShortRect*, const ObjectRecord*) { return true; }
bool KindOwnLabelYes(const ObjectRecord*) { return true; }
bool KindOwnLabelNo(const ObjectRecord*) { return false; }

// The four 16-bit values of a bounds rectangle, stored little-endian.
int BoundsConvert(void* destination, const void* source, int direction, const StreamFieldSide*) {
    // Works on bytes and goes through a local int16_t with memcpy, so neither buffer has to be
    // aligned for 16-bit access.
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    for (int i = 0; i < 4; ++i) {
        int16_t v;
        // Direction 1 reads the stored form into memory order; any other value writes memory
        // values out in stored form. For example, the stored bytes 2C 01 become 300, and 300 is
        // written back as 2C 01 whatever the machine's byte order.
        if (direction == 1) {
            v = int16_t(LeGetU16(from + 2 * i));
            std::memcpy(to + 2 * i, &v, 2);
        } else {
            std::memcpy(&v, from + 2 * i, 2);
            LePutU16(to + 2 * i, uint16_t(v));
        }
    }
    return 0;
}

// The routine columns of a row, one letter per slot in KindSlot order, '.' for none:
// D draw, H highlight, P print draw, A text after print, T hit test, R in rectangle, I init,
// X destroy, S state, C copy state, M transform, K kind record, L own label, V text provider,
// F formatted-text interface, E re-encode.
constexpr char kSlotLetters[] = "DHPATRIXSCMKLVFE";

// Turns a row's letter string into KindSlot bits, where position i gives bit 1 << i.
// "DHPATR..S.M.LV.E" sets bits 0 to 5, 8, 10, 12, 13 and 15, which is 0xB53F. The parameter type
// accepts exactly 16 characters plus the terminator, so a row that is too short or too long does
// not compile either. KindSlotIntersectable is bit 16 and has no letter here.
constexpr uint32_t Slots(const char (&columns)[17]) {
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        if (columns[i] == '.') continue;
        // A letter out of place is a mistyped row: refuse to compile.
        if (columns[i] != kSlotLetters[i]) throw "routine column out of place";
        bits |= 1u << i;
    }
    return bits;
}

// Short name that keeps the layer column of the rows narrow.
constexpr int PerObj = KindLayerPerObject;

// clang-format off
constexpr std::array<KindDef, KindCount> kKindRows = {{
//   kind name  size  family  image kind  layer  traceable  line style  text-like  ext. bounds  text class  intersectable  placement  colour  text interface  routines  shared routines
    {0, "KindText", 248, FamilyNone, 0, 8, 0, 0, 1, 0, 1, IntersectableNo, PlacementText, 9, TextIfaceTextKinds, Slots("DHPATRIXS.MKLVFE"), {.hit = KindHitTrue, .inRect = KindInRectTrue, .state = KindTextStateTransfer, .transform = KindTextTransform, .ownLabel = KindOwnLabelNo}},
    {1, "KindPoint", 224, FamilyPoints, 1, 11, 1, 0, 0, 0, 0, IntersectableNo, PlacementNone, 0, TextIfaceNone, Slots("DHPATR..SCM.LV.E"), {.hit = KindHitTrue, .inRect = KindInRectTrue, .ownLabel = KindOwnLabelYes}},
    {2, "KindStraight", 280, FamilyStraight, 2, 6, 1, 1, 0, 1, 0, IntersectableAlways, PlacementNone, 1, TextIfaceNone, Slots("DHPATR..S.M.LV.E"), {.ownLabel = KindOwnLabelYes}},
    {3, "KindCircle", 240, FamilyCircles, 3, 6, 1, 1, 0, 0, 0, IntersectableAlways, PlacementNone, 2, TextIfaceNone, Slots("DHPATR..S.M.LV.E"), {.ownLabel = KindOwnLabelYes}},
    {4, "KindPolygon", 240, FamilyPolygons, 4, 2, 1, 0, 0, 0, 0, IntersectableNo, PlacementNone, 3, TextIfaceNone, Slots("DHPATRIXS.M.LV.E"), {.ownLabel = KindOwnLabelYes}},
    {5, "KindCircleInterior", 240, FamilyCircles, 5, 2, 1, 0, 0, 0, 0, IntersectableNo, PlacementNone, 3, TextIfaceNone, Slots("DHPATR..S.M.LV.E"), {.ownLabel = KindOwnLabelYes}},
    {6, "KindSampledCurve", 296, FamilyNone, 6, PerObj, 1, 1, 0, 1, 0, IntersectableNo, PlacementNone, 5, TextIfaceNone, Slots("DHPATRIX...KLV.E"), {}},
    {7, "KindMeasure", 288, FamilyNone, 7, 8, 0, 0, 1, 0, 2, IntersectableNo, PlacementText, 9, TextIfaceTextKinds, Slots("DHPATRIXS.MKLVFE"), {.hit = KindHitTrue, .inRect = KindInRectTrue, .state = KindTextStateTransfer, .transform = KindTextTransform, .ownLabel = KindOwnLabelNo}},
    {8, "KindCoordSystem", 272, FamilyNone, 8, 4, 0, 1, 0, 1, 0, IntersectableNo, PlacementNone, 8, TextIfaceNone, Slots("DHP.T.I....KL..E"), {.ownLabel = KindOwnLabelNo}},
    {9, "KindAxis", 328, FamilyNone, 2, 5, 1, 1, 0, 1, 0, IntersectableAlways, PlacementNone, 1, TextIfaceNone, Slots("DHPATRI...MKLV.E"), {.ownLabel = KindOwnLabelYes}},
    {10, "KindButton", 264, FamilyNone, 10, 9, 0, 0, 1, 0, 3, IntersectableNo, PlacementButton, 10, TextIfaceNone, Slots("DHPATRIXS.MKLV.E"), {.hit = KindHitTrue, .inRect = KindInRectTrue, .state = KindTextStateTransfer, .transform = KindTextTransform, .ownLabel = KindOwnLabelNo}},
    {11, "KindCalc", 400, FamilyNone, 11, 8, 0, 0, 1, 0, 2, IntersectableNo, PlacementText, 9, TextIfaceTextKinds, Slots("DHPATRIXSCMKLVFE"), {.hit = KindHitTrue, .inRect = KindInRectTrue, .state = KindTextStateTransfer, .transform = KindTextTransform, .ownLabel = KindOwnLabelNo}},
    {12, "KindArc", 376, FamilyArcs, 12, 6, 1, 1, 0, 0, 0, IntersectableAlways, PlacementNone, 2, TextIfaceNone, Slots("DHPATR..S.M.LV.E"), {.ownLabel = KindOwnLabelYes}},
    {13, "KindArcInterior", 376, FamilyArcs, 13, 2, 1, 0, 0, 0, 0, IntersectableNo, PlacementNone, 3, TextIfaceNone, Slots("DHPATR..S.M.LV.E"), {.ownLabel = KindOwnLabelYes}},
    {14, "KindIterRule", 240, FamilyNone, 14, 0, 0, 0, 0, 0, 7, IntersectableNo, PlacementNone, 9, TextIfaceNone, Slots("D...T.IX...KL..E"), {.draw = KindDrawNothing, .hit = KindHitFalse, .ownLabel = KindOwnLabelNo}},
    {15, "KindIterImage", 272, FamilyNone, 15, PerObj, 1, 1, 0, 1, 7, IntersectableNo, PlacementNone, 9, TextIfaceNone, Slots("DHP.TRIX....L..E"), {.ownLabel = KindOwnLabelNo}},
    {16, "KindPicture", 224, FamilyNone, 16, 1, 0, 0, 0, 0, 7, IntersectableNo, PlacementButton, 9, TextIfaceNone, Slots("DHP.TRIXS.MKL..E"), {.hit = KindHitTrue, .inRect = KindInRectTrue, .state = KindTextStateTransfer, .transform = KindTextTransform, .ownLabel = KindOwnLabelNo}},
    {17, "KindDataTable", 256, FamilyNone, 17, 7, 0, 0, 1, 0, 4, IntersectableNo, PlacementText, 9, TextIfaceTables, Slots("DHPATRIXS.MKL.FE"), {.hit = KindHitTrue, .inRect = KindInRectTrue, .state = KindTextStateTransfer, .transform = KindTextTransform, .ownLabel = KindOwnLabelNo}},
}};
// clang-format on

bool Has(int kind, KindSlot slot) { return KindIsValid(kind) && (KindTable[kind].routines & slot); }

// The slot's routine, or null. Asserts when the kind has the routine but it was never filled.
template <typename Fn> Fn Slot(int kind, KindSlot slot, Fn KindRoutines::*member) {
    // A null result covers an invalid kind, a kind without the slot and, in release builds, a slot
    // nobody filled. Callers that must tell these apart test Has first.
    if (!Has(kind, slot)) return nullptr;
    Fn fn = KindTable[kind].fn.*member;
    assert(fn && "kind routine slot not registered");
    return fn;
}

// Drawing routines come from the platform's renderers; a kind whose renderer this build lacks
// draws nothing rather than stopping the program.
template <typename Fn> Fn DrawSlot(int kind, KindSlot slot, Fn KindRoutines::*member) {
    // Same lookup as Slot but without the assert, so an empty drawing slot is a normal state and
    // the three drawing helpers simply skip the call.
    return Has(kind, slot) ? KindTable[kind].fn.*member : nullptr;
}

// Moves one routine from a registration into a row. The result is false only when a routine was
// offered for a slot the kind lacks; a slot that is already filled, even with a shared routine, is
// overwritten.
template <typename Fn>
bool Fill(KindDef& row, KindSlot slot, Fn KindRoutines::*member, const KindRoutines& from) {
    // Null means "not offered" and counts as success. A module can therefore register just the
    // routines it owns, and several modules can fill one kind in turn, but a slot cannot be
    // emptied this way.
    if (!(from.*member)) return true;
    if (!(row.routines & slot)) return false;
    row.fn.*member = from.*member;
    return true;
}

} // namespace

// The working copy that registration changes; kKindRows stays untouched as the source for
// KindResetRoutines. Because the rows are constexpr, the table is initialised before any dynamic
// initialiser runs, so even a static constructor elsewhere finds it complete.
std::array<KindDef, KindCount> KindTable = kKindRows;

// KindCount itself (18) is no kind: codes 18, 500 and -1 all give KindUnknown, which is 19 and
// therefore fails KindIsValid.
int KindFromCode(int code) { return code >= 0 && code < KindCount ? code : KindUnknown; }

// KindUnknown and KindOfFirstParent both give -1, so an unrecognised stored code cannot be
// recovered by converting it back.
int KindToCode(int kind) { return KindIsValid(kind) ? kind : -1; }

// Offers every slot in turn and collects the refusals. A false result does not undo anything:
// registering draw and textInterface for KindPoint, which has no F column, fills draw, refuses
// textInterface and returns false in a release build.
bool KindRegister(int kind, const KindRoutines& r) {
    if (!KindIsValid(kind)) {
        assert(!"KindRegister: no such kind");
        return false;
    }
    KindDef& row = KindTable[kind];
    bool ok = true;
    // The non-short-circuiting &= matters: each Fill must run even after an earlier one was
    // refused.
    ok &= Fill(row, KindSlotDraw, &KindRoutines::draw, r);
    ok &= Fill(row, KindSlotHighlight, &KindRoutines::highlight, r);
    ok &= Fill(row, KindSlotPrintDraw, &KindRoutines::printDraw, r);
    ok &= Fill(row, KindSlotTextAfterPrint, &KindRoutines::textAfterPrint, r);
    ok &= Fill(row, KindSlotHit, &KindRoutines::hit, r);
    ok &= Fill(row, KindSlotInRect, &KindRoutines::inRect, r);
    ok &= Fill(row, KindSlotInit, &KindRoutines::init, r);
    ok &= Fill(row, KindSlotDestroy, &KindRoutines::destroy, r);
    ok &= Fill(row, KindSlotState, &KindRoutines::state, r);
    ok &= Fill(row, KindSlotCopyState, &KindRoutines::copyState, r);
    ok &= Fill(row, KindSlotTransform, &KindRoutines::transform, r);
    ok &= Fill(row, KindSlotRecord, &KindRoutines::record, r);
    ok &= Fill(row, KindSlotOwnLabel, &KindRoutines::ownLabel, r);
    ok &= Fill(row, KindSlotTextProvider, &KindRoutines::textProvider, r);
    ok &= Fill(row, KindSlotTextInterface, &KindRoutines::textInterface, r);
    ok &= Fill(row, KindSlotReencode, &KindRoutines::reencode, r);
    // No row sets bit 16, so with the present rows any non-null intersectable routine is refused
    // here.
    ok &= Fill(row, KindSlotIntersectable, &KindRoutines::intersectable, r);
    assert(ok && "KindRegister: routine for a slot the kind does not have");
    return ok;
}

// Copies the whole routine block back from kKindRows, which also restores shared routines that a
// registration had replaced. The numbers and the slot bits never change, so they need no reset.
void KindResetRoutines() {
    for (int k = 0; k < KindCount; ++k)
        KindTable[k].fn = kKindRows[k].fn;
    // Text layouts have no built-in entries, so all of them go back to null and must be registered
    // again before the next layout.
    TextLayoutTable.fill(nullptr);
}

// Reports what the slot holds without looking at the kind's routine bits, so null can mean either
// "has none" or "not filled". Pass exactly one bit: a combination matches no case and gives null.
const void* KindSlotRoutine(int kind, KindSlot slot) {
    if (!KindIsValid(kind)) return nullptr;
    const KindRoutines& f = KindTable[kind].fn;
    switch (slot) {
    case KindSlotDraw:
        return reinterpret_cast<const void*>(f.draw);
    case KindSlotHighlight:
        return reinterpret_cast<const void*>(f.highlight);
    case KindSlotPrintDraw:
        return reinterpret_cast<const void*>(f.printDraw);
    case KindSlotTextAfterPrint:
        return reinterpret_cast<const void*>(f.textAfterPrint);
    case KindSlotHit:
        return reinterpret_cast<const void*>(f.hit);
    case KindSlotInRect:
        return reinterpret_cast<const void*>(f.inRect);
    case KindSlotInit:
        return reinterpret_cast<const void*>(f.init);
    case KindSlotDestroy:
        return reinterpret_cast<const void*>(f.destroy);
    case KindSlotState:
        return reinterpret_cast<const void*>(f.state);
    case KindSlotCopyState:
        return reinterpret_cast<const void*>(f.copyState);
    case KindSlotTransform:
        return reinterpret_cast<const void*>(f.transform);
    case KindSlotRecord:
        return reinterpret_cast<const void*>(f.record);
    case KindSlotOwnLabel:
        return reinterpret_cast<const void*>(f.ownLabel);
    case KindSlotTextProvider:
        return reinterpret_cast<const void*>(f.textProvider);
    case KindSlotTextInterface:
        // This slot points to a structure, not to a function, so it converts to const void*
        // without a cast.
        return f.textInterface;
    case KindSlotReencode:
        return reinterpret_cast<const void*>(f.reencode);
    case KindSlotIntersectable:
        return reinterpret_cast<const void*>(f.intersectable);
    }
    return nullptr;
}

// Meant to be called after start-up registration. Empty drawing slots are reported too, although
// the drawing helpers tolerate them. Either output pointer may be null, and neither output is
// written when the result is false.
bool KindFirstUnfilledSlot(int* kind, KindSlot* slot) {
    for (int k = 0; k < KindCount; ++k) {
        // Runs to 17, one more than the letter columns, so that the intersectable bit is covered
        // if a row ever sets it.
        for (int i = 0; i < 17; ++i) {
            KindSlot s = static_cast<KindSlot>(1u << i);
            if ((KindTable[k].routines & s) && !KindSlotRoutine(k, s)) {
                if (kind) *kind = k;
                if (slot) *slot = s;
                return true;
            }
        }
    }
    return false;
}

// ---- dispatch ------------------------------------------------------------------------------

void KindDraw(DrawPort* port, ObjectRecord* object, int kind) {
    if (auto fn = DrawSlot(kind, KindSlotDraw, &KindRoutines::draw)) fn(port, object);
}

void KindDrawHighlight(DrawPort* port, ObjectRecord* object, int kind) {
    if (auto fn = DrawSlot(kind, KindSlotHighlight, &KindRoutines::highlight)) fn(port, object);
}

void KindPrintDraw(DrawPort* port, ObjectRecord* object, int kind, double scale) {
    if (auto fn = DrawSlot(kind, KindSlotPrintDraw, &KindRoutines::printDraw))
        fn(port, object, scale);
}

void KindTextAfterPrint(ObjectRecord* object, int kind) {
    if (auto fn = Slot(kind, KindSlotTextAfterPrint, &KindRoutines::textAfterPrint)) fn(object);
}

// False stands both for a miss and for a kind without a hit routine; the caller cannot tell them
// apart.
bool KindHitTest(const ShortPoint* point, const ObjectRecord* object, int kind) {
    auto fn = Slot(kind, KindSlotHit, &KindRoutines::hit);
    return fn && fn(point, object);
}

bool KindInRect(const ShortRect* rect, const ObjectRecord* object, int kind) {
    auto fn = Slot(kind, KindSlotInRect, &KindRoutines::inRect);
    return fn && fn(rect, object);
}

int KindInit(ObjectRecord* object, int kind, void* initData) {
    // A kind without init data has nothing to set up: success.
    if (!Has(kind, KindSlotInit)) return KindIsValid(kind) ? 1 : 0;
    auto fn = Slot(kind, KindSlotInit, &KindRoutines::init);
    return fn ? fn(object, initData) : 0;
}

void KindDestroy(ObjectRecord* object, int kind) {
    if (auto fn = Slot(kind, KindSlotDestroy, &KindRoutines::destroy)) fn(object);
}

// Has is tested before Slot because both "no state" and "never filled" come back from Slot as
// null. The first is a successful 0, the second must be reported as KindNoRoutineStatus so that
// data is not silently skipped.
int KindStateTransfer(StreamField* field, int kind) {
    if (!Has(kind, KindSlotState)) return 0;
    auto fn = Slot(kind, KindSlotState, &KindRoutines::state);
    return fn ? fn(field) : KindNoRoutineStatus;
}

// Takes the target first, whereas KindTransform takes the source first; swapping them is easy
// because a non-const record converts to either parameter type.
void KindCopyState(ObjectRecord* target, const ObjectRecord* source, int kind) {
    if (auto fn = Slot(kind, KindSlotCopyState, &KindRoutines::copyState)) fn(target, source);
}

void KindTransform(const ObjectRecord* source, ObjectRecord* target, int kind,
                   const TransformParams* params, KindMapFn map) {
    if (auto fn = Slot(kind, KindSlotTransform, &KindRoutines::transform))
        fn(source, target, params, map);
}

// Follows the same three-way result as KindStateTransfer, for the kind record slot.
int KindRecordTransfer(StreamField* field, int kind) {
    if (!Has(kind, KindSlotRecord)) return 0;
    auto fn = Slot(kind, KindSlotRecord, &KindRoutines::record);
    return fn ? fn(field) : KindNoRoutineStatus;
}

bool KindOwnLabel(const ObjectRecord* object, int kind) {
    auto fn = Slot(kind, KindSlotOwnLabel, &KindRoutines::ownLabel);
    return fn && fn(object);
}

const TextProvider* KindTextProviderOf(const ObjectRecord* object, int kind) {
    auto fn = Slot(kind, KindSlotTextProvider, &KindRoutines::textProvider);
    return fn ? fn(object) : nullptr;
}

const TextKindInterface* KindTextInterfaceOf(int kind) {
    return Slot(kind, KindSlotTextInterface, &KindRoutines::textInterface);
}

// Gives 0 for kinds without the routine, meaning nothing changed; an unfilled slot in a release
// build gives 101 instead of the routine's own 0 or 1.
int KindReencode(ObjectRecord* object, int kind, int fromCode, int toCode) {
    if (!Has(kind, KindSlotReencode)) return 0;
    auto fn = Slot(kind, KindSlotReencode, &KindRoutines::reencode);
    return fn ? fn(object, fromCode, toCode) : KindNoRoutineStatus;
}

// The number in the row decides first, and No or Always never reach a routine. A row with any
// other value also needs bit 16 in its routines, otherwise Slot returns null and the answer is
// false.
bool KindIntersectableTest(const ObjectRecord* object, int kind) {
    if (!KindIsValid(kind)) return false;
    int v = KindTable[kind].intersectable;
    if (v == IntersectableNo) return false;
    if (v == IntersectableAlways) return true;
    auto fn = Slot(kind, KindSlotIntersectable, &KindRoutines::intersectable);
    return fn && fn(object);
}

// Depends on the slot bit, not on whether a routine was registered, so the answer is the same
// before and after start-up. KindIterRule is the one row without the H column.
bool KindSelectable(int kind) { return Has(kind, KindSlotHighlight); }

// ---- text layout by text class --------------------------------------------------------------

std::array<KindTextLayoutFn, KindTextLayoutCount> TextLayoutTable = {};

// Replaces whatever the class had before; passing null empties the entry.
bool KindRegisterTextLayout(int textClass, KindTextLayoutFn layout) {
    if (textClass < 0 || textClass >= KindTextLayoutCount) {
        assert(!"KindRegisterTextLayout: no such text class");
        return false;
    }
    TextLayoutTable[textClass] = layout;
    return true;
}

void KindTextLayout(ObjectRecord* object, int kind) {
    if (!KindIsValid(kind)) return;
    int textClass = KindTable[kind].textClass;
    // TextClassNone is 7 and lies outside the five entries, so kinds such as KindPicture stop
    // here. KindMeasure and KindCalc both have class 2 and share one layout routine.
    if (textClass < 0 || textClass >= KindTextLayoutCount) return;
    KindTextLayoutFn fn = TextLayoutTable[textClass];
    assert(fn && "text layout routine not registered");
    if (fn) fn(object);
}

// ---- field routines of kind data -------------------------------------------------------------

int KindSerializeItemList(StreamField* f, void* item, uint32_t writeLength, uint32_t readLength,
                          StreamFieldConverter copy) {
    StreamFieldSide& src = f->source;
    StreamFieldSide& dst = f->destination;
    // Measuring only reports a size and moves no data, so it comes before the length check and the
    // address lookup. The destination's form picks the stored or the in-memory length.
    if (f->mode == FieldMeasure) {
        dst.length = int32_t(dst.form == FieldFormFile ? writeLength : readLength);
        return 0;
    }
    // The list has no swap operation, so this mode is rejected before either side is touched.
    if (f->mode == FieldSwap) return StatusBadStream;
    int status = 0;
    // Passing writeLength twice asks for an exact match; any other stored length ends the transfer
    // with the status set here.
    if (StreamFieldCheckLength(f, &status, int32_t(writeLength), int32_t(writeLength)))
        return status;
    // Finds where the list lies on one side. A side that is not a record uses its cursor and
    // ignores item; a record side uses item when given, otherwise its own item at offset 0.
    auto at = [item](StreamFieldSide& side) -> void* {
        if (side.form != FieldFormRecord) return side.cursor;
        return item ? item : StreamFieldItemAddress(&side, 0);
    };
    void* to = at(dst);
    const void* from = at(src);
    // Both addresses must be known before anything is copied, so a missing one leaves the
    // destination unchanged.
    if (!to || !from) return StatusPlatformFailure;
    // With a stored side involved, copy gets direction 1 when reading from the stored form and 0
    // when writing to it, the same convention as BoundsConvert. Between two in-memory sides the
    // layouts match and plain bytes suffice.
    if (src.form == FieldFormFile || dst.form == FieldFormFile)
        StatusRaise(status,
                    copy(to, from, src.form == FieldFormFile ? 1 : 0, StreamFieldFileSide(f)));
    else
        std::memcpy(to, from, readLength);
    return status;
}

// ---- shared routines of the text-like kinds ------------------------------------------------

int KindTextStateTransfer(StreamField* field) {
    int status = 0;
    // The length is checked first so that bounds are never taken from a state of the wrong size.
    if (StreamFieldCheckLength(field, &status, 8, 8)) return status;
    // Both lengths are 8 because four 16-bit values take the same space in memory and in stored
    // form; only the byte order can differ, and BoundsConvert handles that.
    StatusRaise(status, StreamFieldTransfer(field, nullptr, offsetof(ObjectRecord, bounds), 8, 8,
                                            BoundsConvert));
    return status;
}

void KindTextTransform(const ObjectRecord* source, ObjectRecord* target,
                       const TransformParams* params, KindMapFn map) {
    // Both rectangles are copied to local arrays in left, top, right, bottom order, so source and
    // target may be the same object. Of the target, only bounds is written.
    const int16_t from[4] = {source->bounds.left, source->bounds.top, source->bounds.right,
                             source->bounds.bottom};
    int16_t to[4] = {target->bounds.left, target->bounds.top, target->bounds.right,
                     target->bounds.bottom};
    KindTextMoveBounds(from, to, params, map);
    target->bounds = {to[0], to[1], to[2], to[3]};
}

int KindTextStateLengthStatus(int storedLength) {
    // A stored length of 6 gives 35 and one of 10 gives 4.
    if (storedLength < 8) return 35;
    if (storedLength > 8) return 4;
    return 0;
}

// Moves the box without scaling or turning it. With source {10, 20, 30, 40} the centre is (20,
// 30); a map that adds 100 to x gives (120, 30). A target {0, 0, 40, 10} has its centre at (20,
// 5), so the offsets are 100 and 25 and it becomes {100, 25, 140, 35}.
void KindTextMoveBounds(const int16_t source[4], int16_t target[4], const TransformParams* params,
                        KindMapFn map) {
    // The sums are formed as int, so two sides of 30000 add up to 60000 without wrapping, and the
    // factor 0.5 keeps half pixels.
    double centre[2] = {(source[0] + source[2]) * 0.5, (source[1] + source[3]) * 0.5};
    // Starts as the unmapped centre, so a map that writes nothing leaves a defined position.
    double mapped[2] = {centre[0], centre[1]};
    map(centre, mapped, 1, params);
    // Measured from the target's own centre, so the target may differ in size from the source.
    // Halves round upwards: 2.5 gives 3 and -2.5 gives -2. Both offsets must be computed before
    // the sides below change.
    int dx = GeomPixel(mapped[0] - (target[0] + target[2]) * 0.5);
    int dy = GeomPixel(mapped[1] - (target[1] + target[3]) * 0.5);
    // Opposite sides get the same offset, which keeps the size unless one saturates: left 31000
    // and right 32000 moved by 1000 become 32000 and 32767, so the width drops from 1000 to 767.
    target[0] = GeomSaturate16(target[0] + dx);
    target[2] = GeomSaturate16(target[2] + dx);
    target[1] = GeomSaturate16(target[1] + dy);
    target[3] = GeomSaturate16(target[3] + dy);
}
