// The data records of older sketch files, one layout per present kind, and the conversions that
// turn old constructions into present ones: labels, caption texts, measurement and calculation
// texts (old calculation codes to expression tokens), grids and axes, axis-parallel lines,
// transformation parameters, loci and buttons.
#include "engine/core/byte_order.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/object_chunks.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/type_table.h"
#include "engine/core/units.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/legacy_file.h"
#include "engine/interaction/motion/motion_spec.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_style.h"
#include "engine/mfs/mfs_tree.h"
#include "engine/objects/button.h"
#include "engine/objects/calc.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/expr.h"
#include "engine/objects/locus.h"
#include "engine/objects/measure.h"
#include "engine/objects/table.h"
#include "engine/objects/text_kinds.h"
#include "engine/objects/transform.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.1415926535898;
constexpr double kTwoPi = 6.2831853071796;

// True when the current file needs its bytes swapped. With no current reader the answer is false,
// so the little-endian layout is assumed.
bool BigEndian() {
    LegacyReader* r = LegacyCurrentReader();
    return r && r->swap;
}

// Reads n bytes and brings them into the native layout.
bool ReadSwapped(uint8_t* out, uint32_t n, SwapFormat format) {
    // The swap formats used below are pairs of count and size ended by 0: {1, 4, 5, 2, 0} covers
    // one 4-byte and five 2-byte values, 14 bytes. After a successful read the fields can be taken
    // with the Le getters whatever the file's byte order.
    if (!LegacyRead(out, n)) return false;
    LegacySwapIfNeeded(format, out);
    return true;
}

bool ReadU16(uint16_t* v) {
    uint8_t b[2];
    if (!LegacyRead(b, 2)) return false;
    *v = BigEndian() ? uint16_t(b[0] << 8 | b[1]) : LeGetU16(b);
    return true;
}

bool ReadU32(uint32_t* v) {
    uint8_t b[4];
    if (!LegacyRead(b, 4)) return false;
    *v = BigEndian() ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
                     : LeGetU32(b);
    return true;
}

// NaN fails the comparison with itself and gives 0. The clamp comes before the cast because
// converting an out-of-range double to an integer is undefined; 40000.7 gives 32767 and -3.9 gives
// -3.
int16_t ClampShort(double v) {
    if (!(v == v)) return 0;
    return int16_t(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

// Index 0 gives the style flags, 1 the font and 2 the size; it is not checked. The getter is
// little-endian for every file, so o.raw must already be in that layout when it gets here.
uint16_t Fields(const OldObject& o, int i) {
    static constexpr int kOffsets[3] = {OldRecStyleFlags, OldRecFont, OldRecSize};
    return LeGetU16(o.raw + kOffsets[i]);
}

void StyleOf(const OldObject& o, MfsStyle* style) {
    const uint16_t fields[3] = {Fields(o, 0), Fields(o, 1), Fields(o, 2)};
    LegacyStyleFromFlags(fields, style);
}

// Reads ahead count parent positions without arrangement and returns to where they start.
int ReadAheadParents(const OldObject& o, std::vector<ObjectRecord*>* parents) {
    LegacyReader* r = LegacyCurrentReader();
    const uint32_t at = r->pos;
    const int st = LegacyReadParents(parents, false, o.parentCount, 0);
    // The position goes back even after a failed read, so whoever reads the object's parents in
    // file order finds them where they were.
    r->pos = at;
    return st;
}

// ---- captions ---------------------------------------------------------------------------------

int ReadCaption(const OldObject& o, LegacyData* data) {
    uint32_t textLength = 0;
    uint32_t remainder = 0;
    // The two byte orders differ in the layout of the record too, not just in their bytes: swapped
    // files have a longer head, a run of words before the text and a remainder behind it.
    if (BigEndian()) {
        static constexpr uint8_t kHead[] = {1, 4, 5, 2, 0};
        uint8_t head[14];
        if (!ReadSwapped(head, 14, kHead)) return StatusDamaged;
        const uint32_t recordLength = LeGetU32(head);
        const uint32_t n = LeGetU16(head + 12);
        uint16_t word = 0;
        // Reads n + 1 words and keeps the last, which is the text length. With n = 2 three words
        // are read and the third counts.
        for (uint32_t i = 0; i <= n; ++i)
            if (!ReadU16(&word)) return StatusDamaged;
        textLength = word;
        // What follows the text must be skipped to reach the next record. A record length of 60
        // with n = 2 and 20 text bytes leaves 60 - 4 - 12 - 20 = 24. The 64-bit sum lets a length
        // that is too small show up as a negative number instead of wrapping.
        const int64_t left = int64_t(recordLength) - 2 * int64_t(n) - 12 - int64_t(textLength);
        if (left < 0) return StatusDamaged;
        remainder = uint32_t(left);
    } else {
        static constexpr uint8_t kHead[] = {3, 2, 0};
        uint8_t head[6];
        if (!ReadSwapped(head, 6, kHead)) return StatusDamaged;
        textLength = LeGetU16(head + 4);
    }
    LegacyReader* r = LegacyCurrentReader();
    // The length is compared with what is left instead of being added to the position, so a huge
    // stored length cannot wrap round the test.
    if (textLength > r->size - r->pos) return StatusDamaged;
    // Room for three output bytes per stored character and a terminator.
    std::vector<char> text(size_t(textLength) * 3 + 1);
    const int n = LegacyTranslateText(reinterpret_cast<const char*>(r->data + r->pos),
                                      int(textLength), text.data(), int(text.size()));
    r->pos += textLength;
    if (!LegacySkip(remainder)) return StatusDamaged;

    auto* record = static_cast<TextCreationRecord*>(MemAlloc(sizeof(TextCreationRecord), MemZero));
    if (!record) return StatusNoMemory;
    data->kind = KindText;
    // The record belongs to data from here on, so the failure returns below free nothing
    // themselves: LegacyDataFree releases it. The kind has to be set with it, because
    // LegacyDataFree picks the release by kind.
    data->init = record;
    StyleOf(o, &record->style);
    record->x = LeGetS16(o.raw + OldRecCorner1);
    record->y = LeGetS16(o.raw + OldRecCorner1 + 2);
    record->tree = MfsFromPlainText(text.data(), n, 1);
    if (!record->tree) return StatusNoMemory;
    const int width = LeGetS16(o.raw + OldRecCorner2) - record->x;
    // LegacyCaptionTree: a box wider than 10 pixels wraps the text at its width.
    if (width > 10 && !MfsParagraphSetWrap(&record->tree, width, 0)) return StatusNoMemory;
    return StatusOk;
}

// ---- geometric kinds ------------------------------------------------------------------------

int ReadPoint(const OldObject& o, const ObjectSpec& spec, LegacyData* data) {
    static constexpr uint8_t kFormat[] = {2, 4, 1, 4, 0};
    uint8_t b[12];
    if (!ReadSwapped(b, 12, kFormat)) return StatusDamaged;
    // A label that was not shown keeps the offsets data already has.
    if (o.raw[OldRecLabelShown]) {
        data->labelDx = LeGetS16(b + 8);
        data->labelDy = LeGetS16(b + 10);
    }
    // The stored coordinates are taken only for the productions named here. Others, and positions
    // that are not finite, leave havePosition as it was.
    if (spec.production == ProdIndependent || spec.production == ProdPointOnPath ||
        spec.production == ProdUnitPointX) {
        const double x = LegacyF32(b), y = LegacyF32(b + 4);
        if (std::isfinite(x) && std::isfinite(y)) {
            data->havePosition = true;
            data->x = x;
            data->y = y;
        }
    }
    return StatusOk;
}

int ReadStraightRecord(double* labelPosition, int16_t* dx, int16_t* dy, int* form) {
    static constexpr uint8_t kFormat[] = {2, 8, 1, 8, 1, 4, 0};
    uint8_t b[30];
    if (!ReadSwapped(b, 30, kFormat)) return StatusDamaged;
    double t;
    // The first 16 bytes are read past and not used. memcpy takes the double from the byte buffer
    // without an alignment or aliasing problem, and a value that is not finite becomes 0.
    std::memcpy(&t, b + 16, 8);
    *labelPosition = std::isfinite(t) ? t : 0;
    *dx = LeGetS16(b + 24);
    *dy = LeGetS16(b + 26);
    *form = b[29];
    return StatusOk;
}

// LegacyReadStraightRecord: the stored form byte says which straight object a segment was.
int LegacyReadStraightRecord(ObjectSpec* spec, LegacyData* data) {
    int form = 0;
    int st = ReadStraightRecord(&data->labelPosition, &data->labelDx, &data->labelDy, &form);
    if (st) return st;
    // Form 0 makes a line, 1 a ray and 2 a segment; a larger form skips the object, which also
    // keeps the table index in range. Productions other than ProdSegment ignore the form byte.
    if (spec->production == ProdSegment) {
        static constexpr int kRows[3] = {ProdLine, ProdRay, ProdSegment};
        if (form > 2) return StatusObjectsSkipped;
        spec->production = kRows[form];
    }
    return StatusOk;
}

int ReadCircle(LegacyData* data) {
    static constexpr uint8_t kFormat[] = {5, 4, 0};
    uint8_t b[20];
    if (!ReadSwapped(b, 20, kFormat)) return StatusDamaged;
    // The first three of the five floats are not used. The last two are the vector from which the
    // label's angle and offsets are worked out.
    LegacyLabelFromFloats(data, LegacyF32(b + 12), LegacyF32(b + 16));
    return StatusOk;
}

int ReadInterior(ObjectSpec* spec, LegacyData* data) {
    static constexpr uint8_t kFormat[] = {1, 2, 2, 4, 0};
    LegacyReader* r = LegacyCurrentReader();
    // Version 10 files hold just the 2-byte count, while the swap format covers ten bytes. Zeroing
    // the buffer keeps the other eight defined.
    uint8_t b[10] = {};
    const uint32_t n = r->version == 10 ? 2 : 10;
    if (!ReadSwapped(b, n, kFormat)) return StatusDamaged;
    const int count = LeGetU16(b);
    // The count is 16 bits wide, so the product is at most 65535 * 8 = 524280 and cannot overflow.
    if (!LegacySkip(uint32_t(count) * 8)) return StatusDamaged;
    // The kind is corrected before the label is read because circles use both floats as a vector
    // and polygons use only the first. LegacyReadDataRecord also chooses the colour rule by this
    // changed kind.
    if (spec->type == TypeCircleInterior) spec->kind = KindCircleInterior;
    if (n == 2) return StatusOk; // no label floats
    const double f0 = LegacyF32(b + 2), f1 = LegacyF32(b + 6);
    if (spec->kind == KindCircleInterior) {
        LegacyLabelFromFloats(data, f0, f1);
    } else if (count > 0 && std::isfinite(f0)) {
        // The stored position runs over the polygon's count and is scaled down to one turn: 3 of 4
        // becomes 0.75. The count test above also prevents a division by zero.
        data->labelPosition = f0 / count;
    }
    return StatusOk;
}

int ReadArcs() {
    static constexpr uint8_t kFormat[] = {9, 4, 0};
    uint8_t b[36];
    if (!ReadSwapped(b, 36, kFormat)) return StatusDamaged;
    const bool big = BigEndian();
    // Nothing of an arc's record is kept, but its exact length must be passed or the next read
    // starts in the wrong place: 22 more bytes in swapped files (16 + 4 + 1 + 1) and 5 in native
    // ones (4 + 1).
    return LegacySkip((big ? 16 : 0) + 4 + 1 + (big ? 1 : 0)) ? StatusOk : StatusDamaged;
}

// ---- loci, buttons and tables -----------------------------------------------------------------

// The locus's parents form its driver chain; its sampling record comes from its path.
int LegacyConvertLocus(const std::vector<ObjectRecord*>& stored, int samples, LegacyData* data) {
    // The order is fixed: the path first, the driver second and the traced object last. ReadLocus
    // makes sure of at least three parents before it calls.
    ObjectRecord* path = stored[0];
    ObjectRecord* driver = stored[1];
    ObjectRecord* traced = stored.back();
    int failure = 0;
    PtrList chain = LocusDriverChain(traced, driver, path, &failure);
    // Failure 1 from the chain search means out of memory; another failure gives up this locus
    // alone.
    if (!chain) return failure == 1 ? StatusNoMemory : StatusObjectsSkipped;
    int n = 0;
    void** items = PtrListItemsCount(chain, &n);
    data->parents.clear();
    for (int i = 0; i < n; ++i)
        data->parents.push_back(static_cast<ObjectRecord*>(items[i]));
    PtrListFree(&chain);
    // The chain has replaced the stored parents in data, and this flag says so to whoever builds
    // the object.
    data->parentsSupplied = true;
    auto* record = static_cast<SampledCurveRecord*>(MemAlloc(sizeof(SampledCurveRecord), MemZero));
    if (!record) return StatusNoMemory;
    data->kind = KindSampledCurve;
    data->init = record;
    double range[2] = {0, 1};
    LegacyReader* r = LegacyCurrentReader();
    PathOpParamRange(path, r && r->sketch ? &r->sketch->visibleRect : nullptr, range);
    record->start = range[0];
    record->end = range[1];
    record->form = PlotFormLocus;
    // A stored count below kLocusMinSamples is raised to it, so a count of 0 still gives a usable
    // curve.
    record->count = uint32_t(std::max(samples, kLocusMinSamples));
    record->endKind = uint32_t(PathOpEndKind(path));
    return StatusOk;
}

int ReadLocus(const OldObject& o, LegacyData* data) {
    static constexpr uint8_t kFormat[] = {2, 2, 0};
    uint8_t b[6];
    if (!ReadSwapped(b, 6, kFormat)) return StatusDamaged;
    if (o.parentCount < 3) return StatusDamaged;
    std::vector<ObjectRecord*> parents;
    // The driver chain needs the parents now, although the file stores them after this record.
    // Their number is tested twice: as the object states it, and as it was really read.
    int st = ReadAheadParents(o, &parents);
    if (st) return st;
    if (parents.size() < 3) return StatusDamaged;
    int samples = LeGetU16(b + 2);
    // With the byte at 5 set, a count from 40 to 99 becomes 300. A count of 39 or 100 goes on as
    // it is, and so does every count when the byte is 0.
    if (b[5] && samples >= 40 && samples <= 99) samples = 300;
    return LegacyConvertLocus(parents, samples, data);
}

// A button record as read, with its codes already mapped to present ones. The targets are filled
// only for old action 3, and they hold file positions, not objects, until LegacyButtonsFromTargets
// looks them up.
struct OldButton {
    int action; // present action, 8 for none
    int firstValue, secondValue;
    struct Target {
        uint32_t target, path; // file positions
        int direction;
        int speed; // index into the speeds
    };
    std::vector<Target> targets;
};

ObjectRecord* ObjectAt(uint32_t position) {
    LegacyReader* r = LegacyCurrentReader();
    // File positions count from 1, so position 1 is table[0]. Position 0 and positions past the
    // table give null, which callers must test for.
    return position >= 1 && position <= r->table.size() ? r->table[position - 1] : nullptr;
}

void HideMade(ObjectRecord* o) {
    o->hidden = ObjHiddenSuperseded;
    ObjUpdate(o, nullptr, 0);
}

// A button over the objects with its option words; hidden when asked.
ObjectRecord* MakeButton(int action, std::initializer_list<ObjectRecord*> parents,
                         const MotionSpec* spec, int setting, int secondSetting,
                         std::vector<ObjectRecord*>* made) {
    std::vector<ObjectRecord*> list(parents);
    ObjectRecord* b = ButtonCreate(action, list.data(), int(list.size()), spec, 0, 0);
    if (!b) return nullptr;
    // Listed in made as soon as it exists, so the caller can destroy it if a later step fails.
    made->push_back(b);
    ButtonDataOf(b)->setting = int16_t(setting);
    ButtonDataOf(b)->secondSetting = int16_t(secondSetting);
    HideMade(b);
    return b;
}

} // namespace

// The eight hidden objects through which a presentation moves a target that is no point on its
// path along that path: the last one made is the target's motion object (none on failure, when
// everything made so far is gone again).
ObjectRecord* LegacyMotionTarget(ObjectRecord* target, ObjectRecord* path,
                                 const MotionSpec& motion) {
    std::vector<ObjectRecord*> made;
    auto fail = [&]() -> ObjectRecord* {
        // Destroyed from the newest back, because later objects were built on earlier ones.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            ObjDestroy(*it, 1, 1);
        return nullptr;
    };
    const PathOpsDef* ops = PathOpsOf(path);
    if (!ops) return nullptr;
    // (0) a point at a random place of the path, (1) its copy moved by a hair.
    const int words = std::max(ops->words, 1);
    // The parameter words are 4 bytes and the list is counted in slots of kPtrSlot bytes, so the
    // division rounds up. With 3 words and 8-byte slots, 12 bytes need (12 + 7) / 8 = 2 slots.
    const int slots = int((size_t(words) * 4 + kPtrSlot - 1) / kPtrSlot);
    PtrList params = 0;
    if (PtrListNew(slots, slots, &params) != 1) return nullptr;
    // A path without a randomPoint routine leaves the list as it is, so it must start as zeros and
    // not as old memory.
    std::memset(PtrListItems(params), 0, size_t(slots) * kPtrSlot);
    GeomPoint at{};
    if (ops->randomPoint) ops->randomPoint(path, 0, nullptr, PtrListItems(params), &at);
    PtrList on = 0;
    if (PtrListNew(1, 1, &on) != 1) {
        // No object has been given the list yet, so it is freed by hand. Once ObjCreateFull has
        // been called this routine frees neither list, whether or not an object came back.
        PtrListFree(&params);
        return nullptr;
    }
    PtrListItems(on)[0] = path;
    int16_t result = 0;
    ObjectSpec spec{ProdPointOnPath, 0, ObjHiddenSuperseded, KindPoint, 1, TypePoint, 0};
    ObjectRecord* p0 = ObjCreateFull(spec, nullptr, on, params, nullptr, &result, 0);
    if (!p0) return fail();
    made.push_back(p0);
    HideMade(p0);
    // 0.001 pixels both ways keeps the copy apart from the first point without a visible distance
    // between them.
    XformDistanceRecord hair[2] = {{0.001, 0.001, UnitPixels, 0}, {0.001, 0.001, UnitPixels, 0}};
    const int hairSlots = int((sizeof hair + kPtrSlot - 1) / kPtrSlot);
    PtrList hairParams = 0, of = 0;
    if (PtrListNew(hairSlots, hairSlots, &hairParams) != 1) return fail();
    std::memset(PtrListItems(hairParams), 0, size_t(hairSlots) * kPtrSlot);
    std::memcpy(PtrListItems(hairParams), hair, sizeof hair);
    if (PtrListNew(1, 1, &of) != 1) {
        PtrListFree(&hairParams);
        return fail();
    }
    PtrListItems(of)[0] = p0;
    spec.production = ProdTranslateXYFixed;
    ObjectRecord* p1 = ObjCreateFull(spec, nullptr, of, hairParams, nullptr, &result, 0);
    if (!p1) return fail();
    made.push_back(p1);
    HideMade(p1);
    MotionSpec m = motion;
    // A non-zero end kind replaces the requested mode by back and forth. The mode bits are cleared
    // first, and other flags, such as MotionSpecOnce, stay.
    if (PathOpEndKind(path) != 0)
        m.flags = (m.flags & ~MotionSpecModeMask) |
                  (uint32_t(MotionSpecBackAndForth) << MotionSpecModeShift);
    // Buttons b2 to b7 form a chain in which each is made only if the one before exists, so a
    // single test of b7 at the end catches a failure anywhere. b7 presents the moves b2 and b3 and
    // then b6, which itself presents the animation b4 and the move b5. b7 also takes over b6's
    // setting, 1.
    ObjectRecord* b2 = MakeButton(ButtonActionMove, {p0, target}, nullptr, 3, 0, &made);
    ObjectRecord* b3 =
        b2 ? MakeButton(ButtonActionMove, {target, p1}, nullptr, 3, 0, &made) : nullptr;
    ObjectRecord* b4 = b3 ? MakeButton(ButtonActionAnimate, {p0}, &m, 2, 0, &made) : nullptr;
    ObjectRecord* b5 =
        b4 ? MakeButton(ButtonActionMove, {target, p0}, nullptr, 0, 0, &made) : nullptr;
    ObjectRecord* b6 =
        b5 ? MakeButton(ButtonActionPresent, {b4, b5}, nullptr, 1, 0, &made) : nullptr;
    ObjectRecord* b7 = b6 ? MakeButton(ButtonActionPresent, {b2, b3, b6}, nullptr,
                                       ButtonDataOf(b6)->setting, 0, &made)
                          : nullptr;
    if (!b7) return fail();
    return b7;
}

namespace {

bool OnItsPath(ObjectRecord* target, ObjectRecord* path) {
    // Both tests are needed: a point that lies on a different path has the right production but
    // still needs a motion object for this one.
    return target->production == ProdPointOnPath && ObjParent(target, 0) == path;
}

void PlaceButton(ObjectRecord* button, const OldObject& o, const LegacyData& data) {
    ActionButton* b = ButtonDataOf(button);
    b->x = LeGetS16(o.raw + OldRecCorner1);
    b->y = LeGetS16(o.raw + OldRecCorner1 + 2);
    // The bounds start as a single point at the stored corner and ObjRelayoutText below works from
    // there, so the position has to be set before that call.
    button->bounds.left = button->bounds.right = b->x;
    button->bounds.top = button->bounds.bottom = b->y;
    LabelRecord label{};
    if (LegacyLabelFromText(o, data, reinterpret_cast<const char*>(o.raw + OldRecLabelText),
                            &label) == 0) {
        // The label the button was created with is freed and replaced only when the stored one
        // could be read. The plain structure copy hands the new label's contents to the button, so
        // the local one must not be freed.
        LabelFree(&button->label);
        button->label = label;
    }
    button->hidden = o.raw[OldRecHidden] ? ObjHiddenByUser : ObjShown;
    ObjRelayoutText(button, 0);
    ObjUpdate(button, nullptr, 0);
}

// LegacyButtonsFromTargets: one animate button when every target runs on its own path,
// otherwise a motion object per target under one presentation button.
int LegacyButtonsFromTargets(const OldObject& o, const OldButton& button, LegacyData* data) {
    std::vector<ObjectRecord*> targets;
    std::vector<MotionSpec> specs;
    bool allOnPaths = true;
    for (const OldButton::Target& t : button.targets) {
        ObjectRecord* target = ObjectAt(t.target);
        ObjectRecord* path = ObjectAt(t.path);
        // One bad target drops the whole button. This first loop creates nothing, so leaving it
        // needs no undoing.
        if (!target || !path || !PathOpsOf(path)) return StatusObjectsSkipped;
        MotionSpec m{};
        MotionSpecInit(&m);
        static constexpr uint32_t kModes[3] = {MotionSpecForward, MotionSpecBackAndForth,
                                               MotionSpecForward};
        // Direction 0 runs forward, 1 back and forth, and 2 forward once, with the flag set on the
        // next line. The value indexes a table of three; LegacyReadButtonRecord returns before the
        // conversion when it read a larger one.
        m.flags = (m.flags & ~MotionSpecModeMask) | (kModes[t.direction] << MotionSpecModeShift);
        if (t.direction == 2) m.flags |= MotionSpecOnce;
        m.speed = UnitsPackedRealEncode(kMotionSpecSpeeds[std::min(t.speed, 2)]);
        targets.push_back(target);
        specs.push_back(m);
        allOnPaths = allOnPaths && OnItsPath(target, path);
    }
    if (targets.empty()) return StatusObjectsSkipped;
    ObjectRecord* made = nullptr;
    if (allOnPaths) {
        made = ButtonCreate(ButtonActionAnimate, targets.data(), int(targets.size()), specs.data(),
                            0, 0);
        if (!made) return StatusNoMemory;
    } else {
        std::vector<ObjectRecord*> motions;
        for (size_t i = 0; i < targets.size(); ++i) {
            ObjectRecord* path = ObjectAt(button.targets[i].path);
            ObjectRecord* m =
                OnItsPath(targets[i], path)
                    ? ButtonCreate(ButtonActionAnimate, &targets[i], 1, &specs[i], 0, 0)
                    : LegacyMotionTarget(targets[i], path, specs[i]);
            if (!m) return StatusNoMemory;
            // A single animate button made in this loop is still visible and is hidden here, since
            // only the presentation button should show. What LegacyMotionTarget returns is a
            // presentation button that MakeButton has already hidden.
            if (m->kind == KindButton && ButtonDataOf(m)->action == ButtonActionAnimate)
                HideMade(m);
            motions.push_back(m);
        }
        made =
            ButtonCreate(ButtonActionPresent, motions.data(), int(motions.size()), nullptr, 0, 0);
        if (!made) return StatusNoMemory;
    }
    PlaceButton(made, o, *data);
    // The button already exists as an object, so it is handed over in made and no creation record
    // is filled.
    data->made = made;
    return StatusOk;
}

int LegacyConvertButton(const OldObject& o, const OldButton& button, LegacyData* data) {
    // An animation needs its finished target objects and is built at once. Other actions only fill
    // a creation record with their two settings and the corner.
    if (button.action == ButtonActionAnimate) return LegacyButtonsFromTargets(o, button, data);
    auto* init = static_cast<ButtonInitData*>(MemAlloc(sizeof(ButtonInitData), MemZero));
    if (!init) return StatusNoMemory;
    init->action = button.action;
    init->setting = int16_t(button.firstValue);
    init->secondSetting = int16_t(button.secondValue);
    init->x = LeGetS16(o.raw + OldRecCorner1);
    init->y = LeGetS16(o.raw + OldRecCorner1 + 2);
    data->kind = KindButton;
    data->init = init;
    return StatusOk;
}

int LegacyReadButtonRecord(const OldObject& o, LegacyData* data) {
    uint32_t length = 0;
    if (!ReadU32(&length)) return StatusDamaged;
    static constexpr uint8_t kFormat[] = {2, 1, 1, 2, 0};
    uint8_t b[10];
    if (!ReadSwapped(b, 10, kFormat)) return StatusDamaged;
    OldButton button{};
    // Indexed by the old action code, with 8 for codes that have no present action: 5, 6 and, by
    // the test below, everything above 6. Old code 3, the one followed by target entries, becomes
    // 2.
    static constexpr int kActions[7] = {3, 1, 0, 2, 7, 8, 8};
    const int old = b[0];
    const int count = LeGetU16(b + 2);
    // The 10 head bytes and 16 bytes per target come out of the stated length. A length of 58 with
    // 3 targets leaves 58 - 10 - 48 = 0. The 64-bit sum makes a length that is too short negative,
    // which is reported as damage.
    const int64_t rest = int64_t(length) - 10 - (old == 3 ? 16 * int64_t(count) : 0);
    if (rest < 0) return StatusDamaged;
    int status = StatusOk;
    button.action = old <= 6 ? kActions[old] : 8;
    // The status is kept and not returned yet. The rest of the record must still be read past, so
    // that the objects after a skipped button can be found.
    if (button.action == 8) status = StatusObjectsSkipped;
    if (button.action == 1 || button.action == 7) button.firstValue = 1;
    if (button.action == 3) {
        button.firstValue = b[3];
        button.secondValue = 1;
    }
    if (old == 3) {
        static constexpr uint8_t kEntry[] = {2, 4, 3, 2, 0};
        for (int i = 0; i < count; ++i) {
            uint8_t e[16];
            if (!ReadSwapped(e, 16, kEntry)) return StatusDamaged;
            // {u32 target, u32 path, u16 speed, two u16 not used, u8 direction, u8}
            const int direction = e[14];
            // The odd entry is stored all the same; the kept status stops the conversion before
            // its direction is used.
            if (direction > 2) status = StatusObjectsSkipped;
            button.targets.push_back(
                {LeGetU32(e), LeGetU32(e + 4), direction, std::min<int>(LeGetU16(e + 8), 2)});
        }
    }
    if (!LegacySkip(uint32_t(rest))) return StatusDamaged;
    if (status) return status;
    return LegacyConvertButton(o, button, data);
}

// Tables: the old sources become the columns and the value sets the rows.
int ReadTableRecord(const OldObject& o, LegacyData* data) {
    uint32_t length = 0;
    if (!ReadU32(&length)) return StatusDamaged;
    LegacyReader* r = LegacyCurrentReader();
    if (length > r->size - r->pos) return StatusDamaged;
    const uint8_t* body = r->data + r->pos;
    // The position moves past the body before the parsing, which works on the pointer taken above.
    r->pos += length;
    const bool big = BigEndian();
    const int16_t left = LeGetS16(o.raw + OldRecCorner1), top = LeGetS16(o.raw + OldRecCorner1 + 2);
    auto* file = static_cast<TableFileData*>(MemAlloc(sizeof(TableFileData), MemZero));
    if (!file) return StatusNoMemory;
    data->kind = KindDataTable;
    data->init = file;
    uint32_t wanted = 0;
    // The first pass gets no values and reports in wanted how many bytes of them the table needs.
    // Swapped records are finished after this pass.
    int st = LegacyParseTable(body, length, nullptr, 0, file, left, top, big, &wanted);
    if (st || big) return st;
    // Native records are followed by their values.
    if (wanted > r->size - r->pos) return StatusDamaged;
    const uint8_t* values = r->data + r->pos;
    r->pos += wanted;
    // The second pass goes over the same body and fills the same record, now with the values at
    // hand.
    return LegacyParseTable(body, length, values, wanted, file, left, top, false, nullptr);
}

// ---- records of no present kind ---------------------------------------------------------------

int SkipUnknown(const OldObject& o, LegacyData* data) {
    LegacyReader* r = LegacyCurrentReader();
    // Native objects may state their total length, and it includes the kOldRecordBytes already
    // read. A total that leaves nothing beyond these is damage.
    if (!BigEndian() && o.totalLength) {
        if (o.totalLength <= kOldRecordBytes) return StatusDamaged;
        if (!LegacySkip(o.totalLength - kOldRecordBytes)) return StatusDamaged;
        // Tells the caller that the object's bytes are used up to its stated end, with whatever
        // follows the data record inside it.
        data->restSkipped = true;
        return StatusObjectsSkipped;
    }
    // Without a total length the record must begin with its own 16-bit length and a word of 0.
    // Another second word means the layout is not understood, and guessing a length would lose the
    // rest of the file.
    static constexpr uint8_t kFormat[] = {2, 2, 0};
    uint8_t b[4];
    if (!ReadSwapped(b, 4, kFormat)) return StatusDamaged;
    if (LeGetU16(b + 2) != 0) return StatusDamaged;
    (void)r;
    return LegacySkip(LeGetU16(b)) ? StatusObjectsSkipped : StatusDamaged;
}

// ---- measurements and calculations -------------------------------------------------------------

struct MeasurePair {
    uint8_t row, value;
};
// Indexed by the selector byte of an old measurement: first the production row, then the
// arrangement. Selector 10 gives row 42 with arrangement 1. Rows can repeat: selectors 6, 14 and
// 19 lead to row 47, with arrangement 4 for the first and 0 for the other two.
constexpr MeasurePair kMeasurePairs[21] = {{40, 0}, {41, 1}, {43, 0}, {44, 0}, {45, 0}, {46, 0},
                                           {47, 4}, {48, 4}, {49, 0}, {50, 0}, {42, 1}, {51, 0},
                                           {52, 0}, {51, 0}, {47, 0}, {48, 0}, {53, 0}, {54, 0},
                                           {55, 0}, {47, 0}, {48, 0}};

// A counted string: the length byte, then `field` bytes of which the first `length` count.
bool ReadCounted(uint32_t field, char* out, int* length) {
    uint8_t n = 0;
    if (!LegacyRead(&n, 1)) return false;
    LegacyReader* r = LegacyCurrentReader();
    // A field of 0 means the string takes just its own length. A field of 255 with a length of 5
    // copies 5 bytes and moves on by 255; a length above the field is cut to it. The output gets
    // no terminator, and the caller must give it room for 255 bytes.
    const uint32_t stored = field ? field : n;
    if (stored > r->size - r->pos) return false;
    const uint32_t used = std::min<uint32_t>(n, stored);
    if (out) std::memcpy(out, r->data + r->pos, used);
    if (length) *length = int(used);
    r->pos += stored;
    return true;
}

int LegacyReadTextRecord(const OldObject& o, ObjectSpec* spec, LegacyData* data) {
    LegacyReader* r = LegacyCurrentReader();
    const bool big = BigEndian();
    uint8_t head[8];
    if (!LegacyRead(head, big ? 8 : 7)) return StatusDamaged;
    char name[256] = {};
    int nameLength = 0;
    uint8_t firstLength = 0;
    // Looked at without moving on, because ReadCounted takes the byte. In native files the second
    // string's field is as wide as this first length; an empty first string gives 0, and then the
    // second string goes by its own length byte.
    if (r->pos < r->size) firstLength = r->data[r->pos];
    if (!ReadCounted(big ? 255 : 0, name, &nameLength)) return StatusDamaged;
    if (!ReadCounted(big ? 251 : firstLength, nullptr, nullptr)) return StatusDamaged;
    int third = 0;
    if (!ReadCounted(0, nullptr, &third)) return StatusDamaged;
    // A third string that is not empty is reported but does not stop the conversion: the record
    // below is still filled, and the caller gets StatusDataLonger at the end.
    int status = third ? StatusDataLonger : StatusOk;

    const int selector = head[4];
    // Tested before the table is indexed, since the selector comes straight from the file.
    if (selector >= 21) return StatusObjectsSkipped;
    bool calculation;
    // An object without parents can only be a calculation, selector 12. For the others the table
    // supplies the production, and its measure class decides whether this is a calculation.
    if (spec->production == ProdIndependent) {
        if (selector != 12) return StatusObjectsSkipped;
        calculation = true;
    } else {
        spec->production = kMeasurePairs[selector].row;
        data->arrangement = kMeasurePairs[selector].value;
        calculation = ProductionTable[spec->production].measure == MeasureClassCalculation;
    }
    const int measureClass =
        calculation ? int(MeasureClassCalculation) : int(ProductionTable[spec->production].measure);
    // Trailing blanks and "=" go, unless the name is made only of them.
    int end = nameLength;
    while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == '='))
        --end;
    // "AB = " becomes "AB", while a name that is just "=" stays as it is. The length is at most
    // 255, so the terminator below fits into the 256 bytes.
    if (end > 0) nameLength = end;
    name[nameLength] = 0;
    LegacyTranslateText(name, nameLength, data->name, int(sizeof data->name));

    std::vector<uint16_t> tokens;
    if (calculation) {
        uint8_t skip[6];
        if (!LegacyRead(skip, big ? 6 : 5)) return StatusDamaged;
        uint16_t count = 0;
        if (!ReadU16(&count)) return StatusDamaged;
        if (count > 40) return StatusDamaged;
        std::vector<uint16_t> codes(count);
        for (uint16_t& c : codes)
            if (!ReadU16(&c)) return StatusDamaged;
        if (o.parentCount > 0) {
            // The old text names its parents by number, so they must be known before
            // LegacyConvertText checks and renumbers the references. It may also add or drop
            // parents, which is why the list in data counts as supplied from here on, even when it
            // is empty.
            int st = ReadAheadParents(o, &data->parents);
            if (st) return st;
        }
        data->parentsSupplied = true;
        int st = LegacyConvertText(codes.data(), int(codes.size()), &data->parents, &tokens);
        if (st) return st;
        spec->kind = KindCalc;
    } else {
        // Coordinates and equations are value texts of kind 0 today; their creation record
        // begins like a measurement's.
        const int made = ProductionTable[spec->production].kind;
        spec->kind = made == KindText ? KindText : KindMeasure;
    }

    // Measurements and value texts use the larger calculation record too. Its expression part
    // stays zero for them.
    auto* record = static_cast<CalcCreationRecord*>(MemAlloc(sizeof(CalcCreationRecord), MemZero));
    if (!record) return StatusNoMemory;
    data->kind = spec->kind;
    data->init = record;
    MfsStyle style;
    StyleOf(o, &style);
    if (!TextObjCreateDefault(&record->text, &style, LeGetS16(o.raw + OldRecCorner1),
                              LeGetS16(o.raw + OldRecCorner1 + 2)))
        return StatusNoMemory;
    // The template is the default. With a name, and without the old no-label flag, the value shows
    // its object's label, and nameAsLabel makes LegacyLabelFromText take the name instead of the
    // label field of the record.
    record->text.labelMode = MeasureLabelTemplate;
    if (data->name[0] && !o.raw[OldRecNoLabel]) {
        record->text.labelMode = MeasureLabelObject;
        data->nameAsLabel = true;
    }
    int d = 0, a = 0;
    // The measure class indexes a table, so one outside it keeps both powers at 0 and gets the
    // third precision below. A distance power of 1 picks the first precision and an angle power of
    // 1 the second; a distance power of 2 with an angle power of 0 falls to the third.
    if (measureClass >= 0 && measureClass < MeasureClassCount) {
        d = MeasureComputeTable[measureClass].distancePower;
        a = MeasureComputeTable[measureClass].anglePower;
    }
    const SketchRecord* sketch = r->sketch;
    record->text.precision = d == 1   ? sketch->precisions[0]
                             : a == 1 ? sketch->precisions[1]
                                      : sketch->precisions[2];
    if (calculation) {
        // At least one element is asked for, so that an empty calculation does not request 0 bytes
        // and a null result can be read as out of memory.
        auto* t = static_cast<uint16_t*>(
            MemAlloc(sizeof(uint16_t) * std::max<size_t>(1, tokens.size()), 0));
        if (!t) return StatusNoMemory;
        std::copy(tokens.begin(), tokens.end(), t);
        record->expression.kind = ExprKindCalculation;
        record->expression.count = int32_t(tokens.size());
        record->expression.tokens = t;
    }
    return status;
}

// ---- grids and axes -------------------------------------------------------------------------

int ReadGrid(const OldObject& o, LegacyData* data) {
    LegacyReader* r = LegacyCurrentReader();
    if (!LegacySkip(16)) return StatusDamaged;
    std::vector<ObjectRecord*> parents;
    int st = ReadAheadParents(o, &parents);
    if (st) return st;
    // GraphCreateCoordSystem takes no parents as arguments; they reach it through the selection.
    // What was selected before is lost, and the selection is cleared again afterwards even when
    // the creation fails.
    SelClear();
    for (auto it = parents.rbegin(); it != parents.rend(); ++it)
        SelAdd(*it);
    int flags;
    switch (o.oldProduction) {
    case 50:
        flags = GraphDefOrigin | GraphDefUnitPoint;
        break;
    case 51:
        flags = GraphDefUnitCircle;
        break;
    case 55:
    case 56:
        flags = GraphDefOrigin | GraphDefUnitLength;
        break;
    // Other grids keep what their selection gives: an origin when there is a point.
    default:
        // A grid with no parents asks for no origin; one with parents of another old production
        // asks for nothing beyond it.
        flags = parents.empty() ? 0 : GraphDefOrigin;
        break;
    }
    ObjectRecord* system =
        GraphCreateCoordSystem(flags, 0, 0, GridFormSquare, kGraphNoExtent, kGraphNoExtent);
    SelClear();
    if (!system) return StatusNoMemory;
    // Either source is enough to hide the grid: the reader's gridHidden or the object's own hidden
    // byte.
    system->hidden = r->gridHidden ? ObjHiddenByUser : ObjShown;
    if (o.raw[OldRecHidden]) system->hidden = ObjHiddenByUser;
    system->lineStyle = 0;
    // Remembered for objects that come later: ReadAxis takes its axes from gridParents, and
    // CoordinateHelper measures in this grid.
    r->grid = system;
    r->marked = system;
    r->gridParents[0] = ObjParent(system, 0);
    r->gridParents[1] = ObjParent(system, 1);
    data->made = system;
    data->colourIndex = 2;
    return StatusOk;
}

int ReadAxis(const OldObject& o, LegacyData* data) {
    LegacyReader* r = LegacyCurrentReader();
    double t = 0;
    int16_t dx, dy;
    int form;
    int st = ReadStraightRecord(&t, &dx, &dy, &form);
    if (st) return st;
    const bool first = o.oldProduction == 52;
    // No axis is created here: it came with the coordinate system, as its first or second parent.
    // If no grid has been read before, the pointer is null and the axis is skipped.
    ObjectRecord* axis = r->gridParents[first ? 0 : 1];
    if (!axis) return StatusObjectsSkipped;
    axis->hidden = o.raw[OldRecHidden] ? ObjHiddenByUser : ObjShown;
    // Stretches the position to twice its distance from the middle, and turns it round for the
    // second axis. A stored 0.75 becomes 0.25 * 2 + 0.5 = 1 on the first axis and 0.25 * -2 + 0.5
    // = 0 on the second; 0.5 stays 0.5 on both.
    axis->label.pathPosition = (t - 0.5) * (first ? 2 : -2) + 0.5;
    data->made = axis;
    data->colourIndex = 2;
    return StatusOk;
}

void CoarsenColour(int kind, LegacyData* data) {
    switch (kind) {
    case KindText:
    case KindMeasure:
    case KindCalc:
        data->colourIndex = 0;
        break;
    case KindPolygon:
    case KindCircleInterior:
    case KindArcInterior:
        // Interiors keep the colour index exactly as it was read.
        break;
    case KindCoordSystem:
    case KindAxis:
        data->colourIndex = 2;
        break;
    default:
        // Only bits 2 to 4 survive: 23 becomes 20, and 0 to 3 become 0.
        data->colourIndex &= 0x1C;
        break;
    }
}

// ---- numbers in calculation texts -----------------------------------------------------------

struct TokenWriter {
    std::vector<uint16_t>* out;
    bool Append(uint16_t token) { // LegacyTokenAppend
        // Once 0x8000 tokens are stored, nothing is added and the result is false.
        if (out->size() >= 0x8000) return false;
        out->push_back(token);
        return true;
    }
};

void AppendWhole(TokenWriter& w, unsigned value) {
    char digits[8];
    // The digits 0 to 9 are their own tokens, so 120 is written as 1, 2, 0. The caller passes
    // values below 0x8000, at most five digits, which fit the buffer.
    auto res = std::to_chars(digits, digits + sizeof digits, value);
    for (char* p = digits; p < res.ptr; ++p)
        w.Append(uint16_t(*p - '0'));
}

// unitToken: 0 for a plain number.
int AppendNumber(TokenWriter& w, double value, uint16_t unitToken) {
    if (!std::isfinite(value)) return StatusObjectsSkipped;
    char text[24];
    // Seven significant digits suit values that were stored as 32-bit floats; more would bring out
    // their rounding noise. The format turns to an exponent for very large and very small values.
    auto res = std::to_chars(text, text + 20, value, std::chars_format::general, 7);
    if (res.ec != std::errc()) return StatusObjectsSkipped;
    const char* end = res.ptr;
    const bool exponent = std::find(static_cast<const char*>(text), end, 'e') != end;
    bool unitGiven = false;
    // Tokens have no exponent form, so the number is written as a product in parentheses. 0.000015
    // with a unit prints as 1.5e-05 and becomes: open, 1, point, 5, unit, times, 1, 0, power,
    // negate, 5, close. The parentheses keep a neighbouring operator from splitting it.
    if (exponent) w.Append(TokOpen);
    bool inExponent = false, leading = true;
    for (const char* p = text; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            // Drops the padding zero of an exponent such as 05. The last digit is kept even when
            // it is 0, so the power always has an operand.
            if (inExponent && leading && c == '0' && p + 1 < end) continue;
            leading = false;
            w.Append(uint16_t(c - '0'));
        } else if (c == '.') {
            w.Append(TokPoint);
        } else if (c == '-') {
            w.Append(OpNegate);
        } else if (c == '+') {
            continue;
        } else if (c == 'e') {
            // The unit belongs to the mantissa and must come before the power of ten. unitGiven
            // stops the end of the routine from adding it again.
            if (unitToken) {
                w.Append(unitToken);
                unitGiven = true;
            }
            for (uint16_t t : {uint16_t(OpTimes), uint16_t(1), uint16_t(0), uint16_t(OpPower)})
                w.Append(t);
            inExponent = true;
            leading = true;
        } else {
            return StatusObjectsSkipped;
        }
    }
    if (exponent) w.Append(TokClose);
    if (unitToken && !unitGiven) w.Append(unitToken);
    return StatusOk;
}

constexpr uint16_t Fn(ExprFn f) { return uint16_t(TokFunction) + uint16_t(f); }

int TokenOfTable(uint16_t code, uint16_t* token) {
    static constexpr uint16_t kTable[][2] = {
        {65535, OpPlus},       {65534, OpMinus},   {65533, OpTimes},      {65532, OpDivide},
        {65531, OpNegate},     {65530, OpPower},   {65529, TokClose},     {65526, TokClose},
        {65527, TokOpen},      {65528, TokPi},     {65509, TokE},         {65336, Fn(FnSin)},
        {65335, Fn(FnCos)},    {65329, Fn(FnTan)}, {65328, Fn(FnArcsin)}, {65327, Fn(FnArccos)},
        {65326, Fn(FnArctan)}, {65334, Fn(FnAbs)}, {65333, Fn(FnSqrt)},   {65332, Fn(FnLn)},
        {65325, Fn(FnLog)},    {65324, Fn(FnSgn)}, {65331, Fn(FnRound)},  {65330, Fn(FnTrunc)}};
    // Two old codes, 65529 and 65526, both become the closing parenthesis. A code that is not
    // listed leaves the token unset and gives StatusObjectsSkipped.
    for (const auto& e : kTable)
        if (e[0] == code) {
            *token = e[1];
            return StatusOk;
        }
    return StatusObjectsSkipped;
}

// The coordinate helper of a parent: found among equal objects or made hidden.
int CoordinateHelper(uint16_t code, ObjectRecord* of, ObjectRecord** out) {
    LegacyReader* r = LegacyCurrentReader();
    if (!r->grid) return StatusDamaged;
    int count = 0;
    ObjParents(of, &count);
    // The object must have exactly two parents. The first is measured again in the remembered
    // grid; the second is not used.
    if (count != 2) return StatusDamaged;
    PtrList list = 0;
    if (PtrListNew(2, 2, &list) != 1) return StatusNoMemory;
    PtrListItems(list)[0] = ObjParent(of, 0);
    PtrListItems(list)[1] = r->grid;
    // 65234 asks for the ordinate. The other code LegacyConvertText sends here, 65235, asks for
    // the abscissa.
    const int row = code == 65234 ? ProdMeasureOrdinate : ProdMeasureAbscissa;
    // Tests whether the production accepts these parents before anything is created. The list has
    // not been handed over at this point, so it is freed here.
    if (!ObjConstructionReadable(row, KindMeasure, list)) {
        PtrListFree(&list);
        return StatusObjectsSkipped;
    }
    ObjectSpec spec{row, 0, ObjHiddenSuperseded, KindMeasure, 1, TypeMeasure, 0};
    int16_t result = 0;
    ObjectRecord* o = ObjCreateFull(spec, nullptr, list, 0, nullptr, &result, 1);
    if (!o) return StatusNoMemory;
    ObjUpdate(o, nullptr, 0);
    *out = o;
    return StatusOk;
}

} // namespace

// ---- data records ---------------------------------------------------------------------------

void LegacyDataFree(LegacyData* data) {
    // KindInit gets the record before MemFree, while its contents can still be reached. With init
    // and kind reset below, a second call does nothing more, and data can be used again.
    if (data->init) {
        if (KindIsValid(data->kind)) KindInit(nullptr, data->kind, data->init);
        MemFree(data->init);
    }
    data->init = nullptr;
    data->kind = -1;
}

void LegacyLabelFromFloats(LegacyData* data, double f0, double f1) {
    if (!std::isfinite(f0) || !std::isfinite(f1)) return;
    // atan2 keeps the angle defined where the quotient is not (0, 0).
    double angle = std::atan2(-f1, std::fabs(f0));
    // The angle was taken with the absolute value of f0, so a vector to the left is mirrored here.
    // (-1, -1) gives atan2(1, 1) = pi/4, then 3pi/4, with offsets -16 and -10. For (1, 1) the
    // angle -pi/4 is negative and becomes 7pi/4. The result lies between 0 and two pi.
    if (f0 < 0) angle = kPi - angle;
    if (angle < 0) angle += kTwoPi;
    data->labelPosition = angle;
    data->labelDx = ClampShort(f0 * 16);
    data->labelDy = ClampShort(f1 * 10);
}

int LegacyLabelFromText(const OldObject& o, const LegacyData& data, const char* text,
                        LabelRecord* label) {
    char translated[256];
    if (data.nameAsLabel) {
        std::snprintf(translated, sizeof translated, "%s", data.name);
    } else {
        // The record's text field is 33 bytes; it need not be terminated.
        LegacyTranslateText(text, int(strnlen(text, 32)), translated, 33 * 3);
    }
    // Cut to what a label can hold. This also bounds the write into the stored buffer below, whose
    // size is built from kLabelMaxText.
    const int n = int(std::min<size_t>(std::strlen(translated), kLabelMaxText));
    translated[n] = 0;
    // Builds the label in its stored byte form and lets LabelRecordRead decode it, so the
    // converted label goes through the same reader as a stored one. The offsets here must match
    // that layout: the text starts at byte 22, after the double at 14.
    uint8_t stored[22 + 2 + kLabelMaxText + 2] = {};
    LePutU16(stored, LabelLevelUser);
    LePutU16(stored + 2, o.raw[OldRecLabelShown] ? 1 : 0);
    LePutU16(stored + 4, o.raw[OldRecLabelFlag]);
    LePutU16(stored + 6, uint16_t(data.labelDx));
    LePutU16(stored + 8, uint16_t(data.labelDy));
    PortDoublesToFile(stored + 14, &data.labelPosition, 1);
    const int size = 22 + PortPutCountedString(stored + 22, translated, n);
    std::memset(label, 0, sizeof *label);
    return LabelRecordRead(label, stored, size);
}

// Chooses the reader by the present kind. Readers may change spec, for example a segment into a
// line or a measurement into a calculation, so callers must use spec as it is after the call. The
// reader's position then stands behind the record, unless it was damaged.
int LegacyReadDataRecord(const OldObject& o, ObjectSpec* spec, LegacyData* data) {
    int st;
    switch (spec->kind) {
    case KindText:
        st = ReadCaption(o, data);
        break;
    case KindPoint:
        st = ReadPoint(o, *spec, data);
        break;
    case KindStraight:
        st = LegacyReadStraightRecord(spec, data);
        break;
    case KindCircle:
        st = ReadCircle(data);
        break;
    case KindPolygon:
        st = ReadInterior(spec, data);
        break;
    case KindSampledCurve:
        st = ReadLocus(o, data);
        break;
    case KindMeasure:
        st = LegacyReadTextRecord(o, spec, data);
        break;
    case KindCoordSystem:
        st = ReadGrid(o, data);
        break;
    case KindAxis:
        st = ReadAxis(o, data);
        break;
    case KindButton:
        st = LegacyReadButtonRecord(o, data);
        break;
    case KindArc:
    case KindArcInterior:
        st = ReadArcs();
        break;
    case KindDataTable:
        st = ReadTableRecord(o, data);
        break;
    default:
        st = SkipUnknown(o, data);
        break;
    }
    // Uses the kind after the reader has run. Skipped and damaged objects keep their colour index.
    if (st == StatusOk || st == StatusDataLonger) CoarsenColour(spec->kind, data);
    return st;
}

int LegacyConvertText(const uint16_t* codes, int count, std::vector<ObjectRecord*>* parents,
                      std::vector<uint16_t>* tokens) {
    LegacyReader* r = LegacyCurrentReader();
    const SketchRecord* sketch = r->sketch;
    TokenWriter w{tokens};
    bool helpers = false;
    // The number of parents that came from the file. Helpers are appended behind them, and the
    // codes may refer only to the first part.
    const size_t stored = parents->size();
    for (int i = 0; i < count; ++i) {
        const uint16_t code = codes[i];
        if (code < 0x8000) {
            AppendWhole(w, code);
        } else if (code >= 65337 && code <= 65436) {
            // References count down from the top: 65436 is parent 0 and 65337 is parent 99.
            const int index = 65436 - code;
            // References must name a stored parent.
            if (size_t(index) >= stored) return StatusDamaged;
            w.Append(uint16_t(TokReference + index));
        } else if (code == 65510 || code == 65511 || code == 65512) {
            if (i + 2 >= count) return StatusDamaged;
            const uint16_t w0 = codes[i + 1], w1 = codes[i + 2];
            i += 2;
            // The float is split over two words that have each been swapped already, so only their
            // order still depends on the file: high word first in swapped files, low word first in
            // native ones.
            const uint32_t bits = r->swap ? uint32_t(w0) << 16 | w1 : uint32_t(w1) << 16 | w0;
            float f;
            std::memcpy(&f, &bits, 4);
            double v = f;
            uint16_t unit = 0;
            if (code == 65510) {
                // Distances are stored in pixels, 72 to the inch in swapped files and 96 in native
                // ones. In a native file 192 becomes 2 with file unit 0 and 192 * 2.54 / 96 = 5.08
                // with file unit 1; with other units it stays 192.
                const double parts = r->swap ? 72 : 96;
                if (r->fileDistanceUnit == 0)
                    v /= parts;
                else if (r->fileDistanceUnit == 1)
                    v = v * 2.54 / parts;
                unit = uint16_t(TokDistanceUnit + sketch->distanceUnit);
            } else if (code == 65511) {
                // The stored angle is in radians and is turned into degrees unless the sketch
                // works in radians: 1 becomes about 57.3.
                if (sketch->angleUnit != UnitRadians) v *= kUnitsDegreesPerRadian;
                unit = uint16_t(TokAngleUnit + sketch->angleUnit);
            }
            int st = AppendNumber(w, v, unit);
            if (st) return st;
        } else if (code == 65508) {
            if (i + 2 >= count) return StatusDamaged;
            const uint16_t constant = codes[++i], unitCode = codes[++i];
            if (constant == 0xFFF8)
                w.Append(TokPi);
            else if (constant == 0xFFF5)
                w.Append(TokE);
            else
                return StatusObjectsSkipped;
            // The old unit codes are numbered differently, so they go through tables: distance
            // code 0 becomes 2 and 2 becomes 0. Angle codes start at 128, so 128 is looked up as
            // entry 0 and becomes 1.
            static constexpr uint16_t kDistanceUnits[3] = {2, 1, 0};
            static constexpr uint16_t kAngleUnits[3] = {1, 2, 0};
            if (unitCode < 3)
                w.Append(uint16_t(TokDistanceUnit + kDistanceUnits[unitCode]));
            else if (unitCode >= 128 && unitCode < 131)
                w.Append(uint16_t(TokAngleUnit + kAngleUnits[unitCode - 128]));
            else
                return StatusObjectsSkipped;
        } else if (code == 65234 || code == 65235) {
            if (i + 1 >= count) return StatusDamaged;
            const int h = int16_t(codes[++i]);
            // The operand is a negative number offset by 100: -100 names parent 0 and -103 parent
            // 3.
            const int index = -h - 100;
            if (index < 0 || size_t(index) >= stored) return StatusDamaged;
            ObjectRecord* helper = nullptr;
            int st = CoordinateHelper(code, (*parents)[size_t(index)], &helper);
            if (st) return st;
            // The helper goes to the end of the list, so references written earlier keep their
            // numbers while the codes are still being read. The clean-up after the loop removes
            // repeats.
            parents->push_back(helper);
            helpers = true;
            w.Append(uint16_t(TokReference + parents->size() - 1));
        } else if (code >= 65237) {
            uint16_t token = 0;
            if (TokenOfTable(code, &token)) return StatusObjectsSkipped;
            w.Append(token);
        } else {
            return StatusObjectsSkipped;
        }
    }
    if (helpers) {
        // A helper that was found again may already be a parent: references to the later copy
        // go to the first, and the copy leaves the list.
        for (size_t j = parents->size(); j-- > 1;) {
            ObjectRecord* o = (*parents)[j];
            const auto first = std::find(parents->begin(), parents->begin() + long(j), o);
            if (first == parents->begin() + long(j)) continue;
            const uint16_t to = uint16_t(first - parents->begin());
            for (uint16_t& t : *tokens) {
                if (ExprClass(t) != ClassReference) continue;
                const unsigned k = ExprOperand(t);
                if (k == j)
                    t = uint16_t(TokReference + to);
                else if (k > j)
                    t = uint16_t(t - 1);
            }
            parents->erase(parents->begin() + long(j));
        }
        // The parent that only gave a coordinate's point stays out, as the compiled
        // calculation would leave it: numbered by the references that remain.
        std::vector<int> number(parents->size(), -1);
        for (uint16_t t : *tokens)
            if (ExprClass(t) == ClassReference && ExprOperand(t) < number.size())
                number[ExprOperand(t)] = 0;
        std::vector<ObjectRecord*> used;
        for (size_t k = 0; k < number.size(); ++k)
            if (number[k] == 0) {
                number[k] = int(used.size());
                used.push_back((*parents)[k]);
            }
        for (uint16_t& t : *tokens)
            if (ExprClass(t) == ClassReference) t = uint16_t(TokReference + number[ExprOperand(t)]);
        *parents = std::move(used);
    }
    return StatusOk;
}

int LegacyAxisLineHelpers(ObjectRecord* p0, ObjectRecord* p1, int arrangement,
                          std::vector<ObjectRecord*>* parents) {
    LegacyReader* r = LegacyCurrentReader();
    if (!r->zeroParam) {
        r->zeroParam = ParamCreateWithValue(ObjHiddenSuperseded, TypeParameter, 0);
        if (!r->zeroParam) return StatusNoMemory;
        ObjUpdate(r->zeroParam, nullptr, 0);
    }
    ObjectRecord* zero = r->zeroParam;
    auto make = [](int row, std::initializer_list<ObjectRecord*> from, PtrList params,
                   ObjectRecord** out) {
        PtrList list = 0;
        if (PtrListNew(int(from.size()), int(from.size()), &list) != 1) {
            PtrListFree(&params);
            return int(StatusNoMemory);
        }
        int i = 0;
        for (ObjectRecord* o : from)
            PtrListItems(list)[i++] = o;
        if (!ObjConstructionReadable(row, KindPoint, list)) {
            PtrListFree(&list);
            PtrListFree(&params);
            return int(StatusObjectsSkipped);
        }
        ObjectSpec spec{row, 0, ObjHiddenSuperseded, KindPoint, 1, TypePoint, 0};
        int16_t result = 0;
        *out = ObjCreateFull(spec, nullptr, list, params, nullptr, &result, 0);
        if (!*out) return int(StatusNoMemory);
        ObjUpdate(*out, nullptr, 0);
        return int(StatusOk);
    };
    ObjectRecord* a = nullptr;
    int st = arrangement == 7 ? make(ProdPlotValuesXY, {p0, zero, p1}, 0, &a)
                              : make(ProdPlotValuesXY, {zero, p0, p1}, 0, &a);
    if (st) return st;
    XformDistanceRecord amounts[2] = {};
    amounts[arrangement == 7 ? 1 : 0] = {100, 100, UnitPixels, 0};
    const int slots = int((sizeof amounts + kPtrSlot - 1) / kPtrSlot);
    PtrList params = 0;
    if (PtrListNew(slots, slots, &params) != 1) return StatusNoMemory;
    std::memset(PtrListItems(params), 0, size_t(slots) * kPtrSlot);
    std::memcpy(PtrListItems(params), amounts, sizeof amounts);
    ObjectRecord* b = nullptr;
    st = make(ProdTranslateXYFixed, {a}, params, &b);
    if (st) return st;
    *parents = {a, b};
    return StatusOk;
}

double LegacyDefaultParam() {
    LegacyReader* r = LegacyCurrentReader();
    double v = UnitsPixelsPerUnit(r && r->sketch ? r->sketch->distanceUnit : UnitPixels);
    // A factor that is not a positive number would never reach 10.
    if (!(v > 0) || !std::isfinite(v)) v = 1;
    while (v < 10)
        v *= 10;
    return v;
}

int LegacyReadTransformParams(const OldObject& o, int production, LegacyData* data) {
    const XformClassDef* row = XformClassOf(production);
    if (!row || !row->blockWords) return StatusOk;
    const bool big = BigEndian();
    std::vector<uint8_t> block(size_t(row->blockWords) * 4, 0);
    uint8_t* at = block.data();
    const double floats[2] = {o.f0, o.f1};
    int next = 0;
    auto take = [&]() { return next < 2 ? floats[next++] : 0.0; };
    const uint32_t f = row->flags;
    double vectorLength = -1;
    if (f & XformFixedAngle) {
        double theta;
        if (production == ProdTranslatePolarFixed) {
            const double x = take(), y = take();
            vectorLength = std::hypot(x, y);
            // Stored vectors point down the screen for positive y.
            theta = std::atan2(-y, x);
        } else {
            theta = take() * kUnitsRadiansPerDegree;
        }
        if (!std::isfinite(theta)) return StatusObjectsSkipped;
        double stored[2] = {-std::sin(theta), std::cos(theta)};
        XformAngleRecord rec{};
        XformAngleRecordIO(&rec, stored, 1);
        std::memcpy(at, &rec, sizeof rec);
        at += sizeof rec;
    }
    if (f & XformFixedRatio) {
        const double ratio = floats[0];
        std::memcpy(at, &ratio, 8);
        at += 8;
    }
    const double parts = big ? 72 : 96;
    for (uint32_t item : {uint32_t(XformFixedDistance), uint32_t(XformFixedVertical)}) {
        if (!(f & item)) continue;
        double stored = item == XformFixedDistance && vectorLength >= 0 ? vectorLength : take();
        if (!std::isfinite(stored)) return StatusObjectsSkipped;
        const bool negate = item == XformFixedVertical && (production == ProdTranslateXYFixed ||
                                                           production == ProdTranslateXValueYFixed);
        XformDistanceRecord rec{};
        XformDistanceRecordIO(&rec, &stored, 1, parts, negate);
        std::memcpy(at, &rec, sizeof rec);
        at += sizeof rec;
    }
    if (size_t(at - block.data()) > block.size()) return StatusObjectsSkipped;
    data->params = std::move(block);
    return StatusOk;
}

void LegacyForgetRemembered() {
    LegacyReader* r = LegacyCurrentReader();
    if (!r) return;
    r->grid = nullptr;
    r->gridParents[0] = r->gridParents[1] = nullptr;
    r->zeroParam = nullptr;
    r->marked = nullptr;
}
