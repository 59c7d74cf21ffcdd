/*
 * Builds, edits, applies and describes the motion settings kept for the targets of a button. A
 * spec starts from the default controller of a target, or from a parameter's own range, can be
 * edited through the page's property items, and is later laid over a chain of default controllers.
 * Numbers are stored packed; those of angle and distance parameters are in radians or internal
 * length and are converted on their way to the page, the description or the controller. The page
 * relies on a mask computed from target and spec: an edit is written back just through controls
 * that the previous mask offered.
 */
#include "engine/interaction/motion/motion_spec.h"

#include "engine/core/byte_order.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/path_ops.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/stream_field.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/core/units.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/motion/motion.h"
#include "engine/objects/calc.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kOn = PropItemEnabled | PropItemVisible;

double Dec(PackedReal w) { return UnitsPackedRealDecode(w); }
PackedReal Enc(double v) { return UnitsPackedRealEncode(v); }

bool IsAngle(const ObjectRecord* o) { return TypeIsA(o->type, TypeAngleParameter); }
bool IsDistance(const ObjectRecord* o) { return TypeIsA(o->type, TypeDistanceParameter); }
bool IsParam(const ObjectRecord* o) { return o && o->kind == KindCalc && ParamIsParameterType(o); }
// The unit tag of a target within a spec's flags: 2 for an angle, 1 for a distance, 0 for the
// rest, shifted into place. MotionSpecRefreshUnits compares it to notice that a parameter has
// changed its sort of unit.
uint32_t UnitBits(const ObjectRecord* o) {
    return (IsAngle(o) ? 2u : IsDistance(o) ? 1u : 0u) << MotionSpecUnitShift;
}

int AngleUnit() { return CurrentSketch ? CurrentSketch->angleUnit : 0; }
int DistanceUnit() { return CurrentSketch ? CurrentSketch->distanceUnit : 0; }

// Stored (radians, internal length) to the sketch's units and back.
double ToSketch(const ObjectRecord* o, double v) {
    if (IsAngle(o)) return UnitsFromAngle(v, false);
    if (IsDistance(o)) return UnitsToDistance(v);
    return v;
}
// The inverse of ToSketch. A value that is neither an angle nor a distance passes through
// unchanged in both directions.
double FromSketch(const ObjectRecord* o, double v) {
    if (IsAngle(o)) return UnitsToRadians(v, AngleUnit());
    if (IsDistance(o)) return UnitsFromDistanceIndex(v, DistanceUnit());
    return v;
}

bool IsUnitPoint(const ObjectRecord* o) {
    return o->production == ProdUnitPointX || o->production == ProdUnitPointY ||
           o->production == ProdUnitPointYRect;
}
bool OnCircle(const ObjectRecord* path) {
    return path && (TypeIsA(path->type, TypeCircle) || TypeIsA(path->type, TypeCircleInterior));
}

std::string ListText(int list, int item) {
    char buffer[512] = "";
    PortLoadListStringN(list, item, buffer, sizeof buffer);
    return buffer;
}

} // namespace

// Resets the spec and refills it from the parameter's range, so earlier edits are lost. For a
// parameter the speed field holds the size of one change, not a travel speed.
void MotionSpecFromParam(MotionSpec* s, ObjectRecord* p) {
    MotionSpecInit(s);
    ParamRange r{};
    ParamGetRange(p, true, &r);
    s->low = Enc(r.minimum);
    s->high = Enc(r.maximum);
    s->speed = Enc(r.step);
    s->seconds = Enc(r.rate);
    // Three bits of the direction are kept before the shift, so that a larger value cannot spill
    // into neighbouring flags.
    s->flags = (r.continuous ? 0u : uint32_t(MotionSpecDiscrete)) | UnitBits(p) |
               (uint32_t(r.direction & 7) << MotionSpecModeShift);
}

// Makes the default controllers just to read which targets and modes they choose, copies that into
// the two arrays and frees the controllers again.
int MotionSpecsForSelection(ObjectRecord* chain, ObjectRecord*** targets, MotionSpec** specs) {
    *targets = nullptr;
    *specs = nullptr;
    MotionController* head = MotionDefaultForSelection(chain);
    int n = 0;
    // A chain may end in null or in the no-link marker, so both are tested.
    for (MotionController* c = head; c && c != MotionNoLink(); c = c->chain)
        ++n;
    if (n) {
        *targets =
            static_cast<ObjectRecord**>(MemAlloc(sizeof(ObjectRecord*) * size_t(n), MemZero));
        *specs = static_cast<MotionSpec*>(MemAlloc(sizeof(MotionSpec) * size_t(n), MemZero));
    }
    // Controllers come newest first: the records follow the selection's order.
    std::vector<MotionController*> order;
    // Inserting at the front turns a chain C, B, A into the order A, B, C.
    for (MotionController* c = head; c && c != MotionNoLink(); c = c->chain)
        order.insert(order.begin(), c);
    // An empty selection allocates nothing and takes the same exit as a failed allocation: null
    // arrays and a count of 0.
    if (*targets && *specs) {
        for (int i = 0; i < n; ++i) {
            MotionController* c = order[size_t(i)];
            (*targets)[i] = c->target;
            MotionSpec& s = (*specs)[i];
            MotionSpecInit(&s);
            // Path mode 0 is the continuous wrap and keeps the initial direction of the spec;
            // another mode is recorded as back and forth.
            if (c->kind == MotionKindAlongPath && c->k.mode != 0)
                s.flags |= uint32_t(MotionSpecBackAndForth) << MotionSpecModeShift;
            if (c->kind == MotionKindParameter) MotionSpecFromParam(&s, c->target);
        }
    } else {
        MemFree(*targets);
        MemFree(*specs);
        *targets = nullptr;
        *specs = nullptr;
        n = 0;
    }
    // The controllers are freed after their targets and modes have been read, and on the failure
    // path too. Going through the vector avoids reading a chain link out of a freed record.
    for (MotionController* c : order)
        MotionControllerFree(c);
    return n;
}

// Relies on the button's parents being its targets in the same order as the specs: parent i
// belongs to specs[i].
void MotionSpecRefreshUnits(ObjectRecord* button) {
    int n = 0;
    MotionSpec* specs = MotionSpecsOf(button, &n);
    for (int i = 0; i < n; ++i) {
        ObjectRecord* t = ObjParent(button, i);
        if (!IsParam(t)) continue;
        MotionSpec& s = specs[i];
        // When a plain number (tag 0) has become an angle (tag 2), the stored limits are in the
        // wrong unit, so the settings are rebuilt from the range. With equal tags the user's edits
        // stay.
        if ((s.flags & MotionSpecUnitMask) != UnitBits(t)) MotionSpecFromParam(&s, t);
        if ((s.flags & MotionSpecOnce) && MotionSpecMode(&s) == MotionSpecBackAndForth)
            s.flags &= ~uint32_t(MotionSpecOnce);
    }
}

// For moving points the spec's speed is a factor on the base speed; the parameter case ignores the
// scaled value and reads the field as a size of change. Kinds without a case of their own keep
// their defaults.
void MotionSpecApply(const MotionSpec* s, MotionController* c) {
    double speed = Dec(s->speed) * MotionBaseSpeed();
    const int mode = MotionSpecMode(s);
    const bool once = (s->flags & MotionSpecOnce) != 0;
    switch (c->kind) {
    case MotionKindAlongPath: {
        if (s->flags & (1u << 30)) break; // an unknown mode leaves the default
        ObjectRecord* path = c->k.path;
        if (mode == MotionSpecRandom) {
            // The kind must change first, because the next line uses it to pick the init routine
            // from the table.
            c->kind = MotionKindRandomPath;
            MotionKindTable[c->kind].init(c, path, c->kind, once ? 2 : 0, 0, &speed);
        } else if (mode == MotionSpecBackAndForth) {
            // Back and forth ignores the once flag and passes 1 as its last number, the value a
            // forward run passes below.
            MotionKindTable[c->kind].init(c, path, c->kind, 1, 1, &speed);
        } else {
            MotionKindTable[c->kind].init(c, path, c->kind, once ? 2 : 0, mode == MotionSpecForward,
                                          &speed);
        }
        break;
    }
    case MotionKindRandomPlane:
        c->k.stepLength = speed;
        break;
    case MotionKindBounce:
        // The sign of the step is the direction the point already has, so just its size is
        // replaced: a step of -2 with a speed of 5 becomes -5.
        c->k.step = c->k.step < 0 ? -speed : speed;
        break;
    case MotionKindParameter: {
        ObjectRecord* p = c->target;
        if (!IsParam(p)) break;
        // Low, high and change are handed over in the sketch's units, as MotionParamSetup expects;
        // the seconds need no conversion.
        MotionParamSetup(c, ToSketch(p, Dec(s->low)), ToSketch(p, Dec(s->high)),
                         ToSketch(p, Dec(s->speed)), Dec(s->seconds),
                         (s->flags & MotionSpecDiscrete) ? 0 : 1, mode, once ? 1 : 0);
        break;
    }
    default:
        break;
    }
}

void MotionApplyButtonSpecs(MotionController* controllers, ObjectRecord* const* targets,
                            const MotionSpec* specs, int count) {
    int i = 0;
    for (MotionController* c = controllers; c && c != MotionNoLink(); c = c->chain, ++i) {
        // The same position is tried first, then a search by target. If a target is listed twice,
        // the position gives each entry its own settings, where the search would take the first. A
        // controller whose target is not listed keeps its defaults.
        int at = i < count && targets[i] == c->target ? i : -1;
        for (int j = 0; at < 0 && j < count; ++j)
            if (targets[j] == c->target) at = j;
        if (at >= 0) MotionSpecApply(&specs[at], c);
    }
}

// ---- the Animate page ---------------------------------------------------------------------

namespace {
// The top bit is in use, so a mask that has been through the signed value of item 3 must be cast
// back to uint32_t before it is compared.
enum : uint32_t {
    MaskSpeed = 0x00010000,
    MaskPathDirection = 0x00020000,
    MaskOnce = 0x00040000,
    MaskContinuous = 0x00400000,
    MaskDiscrete = 0x00800000,
    MaskRandomPace = 0x01000000,
    MaskFreeText = 0x02000000,
    MaskCircleDirection = 0x04000000,
    MaskParamDirection = 0x08000000,
    MaskDomain = 0x10000000,
    MaskRandomOnce = 0x20000000,
    MaskUnitText = 0x40000000,
    MaskDependentText = 0x80000000,
    MaskCustomSpeed = 0x00000001, // the custom speed field (not a control of its own)
    // Goes along with MaskOnce: the box stays visible but cannot be changed.
    MaskOnceDisabled = 0x00000002,
};

// The list's storage is read as an array of records, so an edit through the returned pointer
// changes the list in place.
MotionSpec* PageSpecs(PropertyItem* items) {
    const PtrList list = PtrList(items[0].value.integer);
    return list ? reinterpret_cast<MotionSpec*>(PtrListItems(list)) : nullptr;
}
// Takes the page's 1-based index; 0, a negative index or one past the end gives null, which
// callers treat as no target.
ObjectRecord* PageTarget(PropertyItem* items, int index) {
    const PtrList list = PtrList(items[2].value.integer);
    int n = 0;
    void** p = list ? PtrListItemsCount(list, &n) : nullptr;
    return p && index >= 1 && index <= n ? static_cast<ObjectRecord*>(p[index - 1]) : nullptr;
}

// Values of a spec field in the sketch's units, for a parameter target.
double Shown(const ObjectRecord* t, uint32_t w) {
    return t && IsParam(t) ? ToSketch(t, Dec(w)) : Dec(w);
}
// The inverse of Shown: an angle typed in the sketch's unit goes back to radians before it is
// packed.
uint32_t Stored(const ObjectRecord* t, double v) {
    return Enc(t && IsParam(t) ? FromSketch(t, v) : v);
}
} // namespace

// The type of the target picks one family of wording and controls, and the settings then refine
// it. Direction and once only are offered just for parameters and points on paths. Without a
// target the mask is 0, which makes MotionSpecSync hide the controls.
uint32_t MotionSpecMask(ObjectRecord* t, const MotionSpec* s) {
    if (!t) return 0;
    uint32_t m = 0;
    const int mode = MotionSpecMode(s);
    const bool once = (s->flags & MotionSpecOnce) != 0;
    bool direction = false;
    if (IsParam(t)) {
        direction = true;
        m |= MaskParamDirection | MaskDomain;
        // A single random pick needs no pace, a repeated one needs just the interval, and the
        // other modes need both the size of a change and the interval.
        if (mode == MotionSpecRandom)
            m |= once ? MaskRandomOnce | MaskOnce : MaskRandomPace;
        else
            m |= (s->flags & MotionSpecDiscrete) ? MaskDiscrete : MaskContinuous;
    } else if (t->kind == KindPoint && t->production == ProdIndependent) {
        m |= MaskFreeText | MaskSpeed;
    } else if (t->kind == KindPoint && t->production == ProdPointOnPath) {
        direction = true;
        ObjectRecord* path = ObjParent(t, 0);
        // In a tool whose path given may be any path, the wording stays that of paths.
        const bool circular =
            OnCircle(path) && !(PropsInToolSketch() && path && ObjGivenType(path) > 67);
        m |= (circular ? MaskCircleDirection : MaskPathDirection) | MaskSpeed;
        if (s->flags & MotionSpecCustom) m |= MaskCustomSpeed;
    } else if (t->kind == KindPoint && IsUnitPoint(t)) {
        m |= MaskUnitText | MaskSpeed;
    } else {
        m |= MaskDependentText;
    }
    if (direction) {
        m |= MaskOnce;
        if (mode == MotionSpecBackAndForth) m |= MaskOnceDisabled;
        // A single random pick has no use for a speed, so the bits set by the path case are taken
        // out again; this has to follow the target cases.
        if (mode == MotionSpecRandom && once) m &= ~uint32_t(MaskSpeed | MaskCustomSpeed);
    }
    return m;
}

// Works in two directions. If another target has been picked, its spec is loaded into the items;
// otherwise the items are written into the spec shown. Mask and control flags are then recomputed
// from the spec in both cases. Item 1 must start out different from item 4, or the first target
// would not be loaded.
int MotionSpecSync(PropertyItem* items) {
    MotionSpec* specs = PageSpecs(items);
    const int shown = items[4].value.integer;
    const int count = items[4].maximum;
    if (!specs || shown < 1 || shown > count) return 0;
    ObjectRecord* t = PageTarget(items, shown);
    MotionSpec& s = specs[shown - 1];
    const uint32_t before = uint32_t(items[3].value.integer);
    int redraw = 0;
    if (items[1].value.integer != shown) {
        items[1].value.integer = shown;
        items[5].value.integer = MotionSpecMode(&s);
        items[6].value.integer = (s.flags & MotionSpecCustom) ? 3 : MotionSpecSpeedIndex(&s);
        // The custom speed is shown as a third of the stored factor and multiplied by 3 on the way
        // back: a typed 1 is stored as 3.
        items[7].value.real = Dec(s.speed) / 3;
        items[8].value.integer = (s.flags & MotionSpecOnce) ? 1 : 0;
        items[9].value.integer = (s.flags & MotionSpecDiscrete) ? 1 : 0;
        items[10].value.real = Shown(t, s.speed);
        items[11].value.real = Dec(s.seconds);
        items[12].value.real = Shown(t, s.low);
        items[13].value.real = Shown(t, s.high);
        redraw = 1;
    } else {
        // The mask of the last call tells which controls were on offer, and just those are read.
        const uint32_t m = before;
        if (m & (MaskPathDirection | MaskCircleDirection | MaskParamDirection)) {
            s.flags = (s.flags & ~MotionSpecModeMask) |
                      (uint32_t(items[5].value.integer & 7) << MotionSpecModeShift);
        }
        if (m & MaskSpeed) {
            if (items[6].value.integer == 3) {
                s.flags |= MotionSpecCustom;
                // On the call in which custom is first chosen, the field was not yet on offer, so
                // it is filled from the present speed instead of being read.
                if (m & MaskCustomSpeed)
                    s.speed = Enc(items[7].value.real * 3);
                else
                    items[7].value.real = Dec(s.speed) / 3;
            } else {
                // Brings a choice outside 0 to 2 to the nearest end: -1 gives 0 and 4 gives 2.
                const int i = items[6].value.integer < 0   ? 0
                              : items[6].value.integer > 2 ? 2
                                                           : items[6].value.integer;
                s.flags &= ~uint32_t(MotionSpecCustom);
                s.speed = Enc(kMotionSpecSpeeds[i]);
            }
        }
        if (m & MaskOnce) {
            if (items[8].value.integer)
                s.flags |= MotionSpecOnce;
            else
                s.flags &= ~uint32_t(MotionSpecOnce);
        }
        if (m & (MaskContinuous | MaskDiscrete)) {
            if (items[9].value.integer)
                s.flags |= MotionSpecDiscrete;
            else
                s.flags &= ~uint32_t(MotionSpecDiscrete);
        }
        if (m & MaskDomain) {
            double lo = items[12].value.real, hi = items[13].value.real;
            // Orders the ends and widens an empty domain: 5 to 2 becomes 2 to 5, and 4 to 4
            // becomes 4 to 5. The result also goes back to the items, so they agree with what is
            // stored.
            if (lo > hi) std::swap(lo, hi);
            if (lo == hi) hi = lo + 1;
            items[12].value.real = lo;
            items[13].value.real = hi;
            s.low = Stored(t, lo);
            s.high = Stored(t, hi);
        }
        if (m & (MaskContinuous | MaskDiscrete)) {
            // The sign is dropped because direction has its own control: -0.5 becomes 0.5. Zero
            // and non-finite input become 1, in the sketch's units.
            double change = std::fabs(items[10].value.real);
            if (change == 0 || !std::isfinite(change)) change = 1.0;
            items[10].value.real = change;
            s.speed = Stored(t, change);
        }
        // The test is wider than the one above because a random pace has an interval but no size
        // of change.
        if (m & (MaskContinuous | MaskDiscrete | MaskRandomPace)) {
            double seconds = items[11].value.real;
            if (seconds == 0 || !std::isfinite(seconds)) seconds = 1.0;
            items[11].value.real = seconds;
            s.seconds = Enc(seconds);
        }
    }
    // Recomputed after the write-back, since a new mode can add or remove controls: making a
    // parameter random leaves the interval but takes away the change and the discrete choice.
    const uint32_t m = MotionSpecMask(t, &s);
    items[3].value.integer = int32_t(m);
    if (m != before) redraw = 1;
    const bool anyDirection = m & (MaskPathDirection | MaskCircleDirection | MaskParamDirection);
    items[5].flags = anyDirection ? kOn : 0;
    items[6].flags = (m & MaskSpeed) ? kOn : 0;
    items[7].flags = (m & MaskSpeed) && (m & MaskCustomSpeed) ? kOn : 0;
    // Three states: hidden without MaskOnce, visible but not enabled for back and forth, otherwise
    // visible and enabled.
    items[8].flags =
        (m & MaskOnce) ? ((m & MaskOnceDisabled) ? uint16_t(PropItemVisible) : kOn) : uint16_t(0);
    items[9].flags = (m & (MaskContinuous | MaskDiscrete)) ? kOn : 0;
    items[10].flags = (m & (MaskContinuous | MaskDiscrete)) ? kOn : 0;
    items[11].flags = (m & (MaskContinuous | MaskDiscrete | MaskRandomPace)) ? kOn : 0;
    items[12].flags = items[13].flags = (m & MaskDomain) ? kOn : 0;
    return redraw;
}

namespace {
std::string Name(ObjectRecord* o) {
    char buffer[300] = "";
    ObjNameWithLabelRead(o, 0, buffer, sizeof buffer, true);
    return buffer;
}
std::string Label(ObjectRecord* o) {
    char buffer[300] = "";
    LabelReadText(o, buffer, sizeof buffer);
    return buffer;
}
std::string Number(double v) {
    char buffer[64] = "";
    ValueFormat(buffer, sizeof buffer, v, false);
    return buffer;
}
} // namespace

// Picks a template by the target's type and copies it, replacing a caret and the letter after it
// by a name, a number or another listed text.
int MotionSpecDescribe(PropertyItem* items, int index, char* buffer, int size) {
    if (size <= 0) return 0;
    buffer[0] = 0;
    MotionSpec* specs = PageSpecs(items);
    ObjectRecord* t = PageTarget(items, index);
    if (!specs || !t || index > items[4].maximum) return 0;
    const MotionSpec& s = specs[index - 1];
    const int mode = MotionSpecMode(&s);
    const bool once = (s.flags & MotionSpecOnce) != 0;
    const bool custom = (s.flags & MotionSpecCustom) != 0;
    ObjectRecord* path = nullptr;
    // Stays 63 for a target that none of the branches below recognises.
    int item = 63;
    if (IsParam(t)) {
        item = mode == MotionSpecRandom         ? 64
               : mode == MotionSpecBackAndForth ? 65
               : mode == 1                      ? 67
                                                : 66;
    } else if (t->kind == KindPoint && t->production == ProdIndependent) {
        item = 60;
    } else if (t->kind == KindPoint && t->production == ProdPointOnPath) {
        item = 61;
        path = ObjParent(t, 0);
    } else if (t->kind == KindPoint && IsUnitPoint(t)) {
        item = 62;
    }
    const std::string templ = ListText(17, item);
    std::string out;
    for (size_t i = 0; i < templ.size(); ++i) {
        // A caret at the very end has no letter after it and is copied as it stands.
        if (templ[i] != '^' || i + 1 >= templ.size()) {
            out.push_back(templ[i]);
            continue;
        }
        const char code = templ[++i];
        switch (code) {
        case 'A':
            out += Name(t);
            break;
        case 'a':
            out += Label(t);
            break;
        case 'P':
            if (path) out += Name(path);
            break;
        case 'L':
            out += Number(ToSketch(t, Dec(s.low)));
            break;
        case 'H':
            out += Number(ToSketch(t, Dec(s.high)));
            break;
        case 'd': {
            // Direction texts start at 78 plus the mode, but modes 0 and 1 on a circle use 80 and
            // 81: mode 1 reads text 79 on a segment and 81 on a circle.
            int d = mode == MotionSpecBackAndForth ? 82 : mode == MotionSpecRandom ? 83 : 78 + mode;
            if (mode < 2 && OnCircle(path)) d = 80 + mode;
            out += ListText(17, d);
            break;
        }
        case 'p':
            out += ListText(17, path && PathOpEndKind(path) == PathEndsClosed ? 70 : 71);
            break;
        case 's':
            // A single random pick mentions no speed, matching MotionSpecMask. Item 60, the free
            // point, is exempt because its page offers neither mode nor once only.
            if (!(mode == MotionSpecRandom && once && item != 60))
                out += ListText(17, custom ? 75 : 72 + MotionSpecSpeedIndex(&s));
            break;
        case 'S':
            if (custom && !(mode == MotionSpecRandom && once && item != 60))
                out += Number(Dec(s.speed) / 3);
            break;
        case 'o':
            // The once flag may still be set while back and forth is chosen; it is ignored here,
            // as its box is disabled then.
            out += ListText(17, once && mode != MotionSpecBackAndForth ? 76 : 77);
            break;
        case 'x':
            out += ListText(17, (s.flags & MotionSpecDiscrete) ? 69 : 68);
            break;
        default:
            // An unknown letter is copied together with its caret, so a doubled caret comes out as
            // two.
            out.push_back('^');
            out.push_back(code);
            break;
        }
    }
    const size_t n = std::min(out.size(), size_t(size - 1));
    std::memcpy(buffer, out.data(), n);
    buffer[n] = 0;
    return int(n);
}
