// The transformation dialogs' request: defaults, units, the marked choices, the choice of the
// production and the order a new image is built from.
#include "engine/objects/transform_request.h"

#include "engine/core/alert.h"
#include "engine/core/geometry.h"
#include "engine/core/marks.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/units.h"
#include "engine/objects/objects_register.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"
#include "engine/objects/transform.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {
// In radians, equal to 90 degrees.
constexpr double kQuarterTurn = 1.5707963267948966;

double Real(const PropertyItem* r, int i) { return r[i].value.real; }
int Int(const PropertyItem* r, int i) { return r[i].value.integer; }
void SetInt(PropertyItem* r, int i, int v) { r[i].value.integer = v; }

// Null unless the slot is in state MarkSet3. CurrentSketch is not checked, so callers need a
// current sketch.
ObjectRecord* SlotObject(int slot) {
    const MarkSlot& s = CurrentSketch->marks.slots[slot];
    return s.state == MarkSet3 ? s.object : nullptr;
}
} // namespace

// Null without a current sketch, which the callers below test for.
PropertyItem* TransformCurrentRequest() {
    return CurrentSketch ? CurrentSketch->transformRequest : nullptr;
}

// Fills all kTransformRequestItems items of the caller's array. Angles are left in radians and
// lengths in pixels; TransformUnits turns them into the sketch's units.
void TransformDefaults(PropertyItem* r) {
    std::memset(r, 0, sizeof(PropertyItem) * kTransformRequestItems);
    for (int i = 0; i < kTransformRequestItems; ++i) {
        r[i].flags = PropItemEnabled | PropItemVisible;
        switch (i) {
        case TransformItemDialog:
            // The item is assigned as a whole, which also replaces the flags given above; the live
            // item below is treated alike.
            r[i] = {PropItemInteger, 0, {}, 3, 0};
            break;
        case TransformItemMode:
            r[i].type = PropItemRadioGroup;
            // Choice 2, the vector, is out of range until TransformSetMarkState raises the maximum
            // for a marked vector.
            r[i].maximum = 1;
            break;
        case TransformItemAngleMarked:
        case TransformItemDistanceMarked:
        case TransformItemVerticalMarked:
        case TransformItemRotateMarked:
        case TransformItemRatioMarked:
            r[i].type = PropItemCheckBox;
            r[i].maximum = 1;
            break;
        case TransformItemLive:
            r[i] = {PropItemCheckBox, 0, {}, 1, 0};
            break;
        default:
            r[i].type = PropItemReal;
            r[i].maximum = INT32_MAX;
            r[i].minimum = INT32_MIN;
            r[i].value.real = 0;
            break;
        }
    }
    const int unit = PrefsGlobal().doc.distanceUnit;
    // The starting length is 100 pixels when the unit is pixels, otherwise the pixels of one unit,
    // which is a length of 1 in that unit.
    const double length = unit == UnitPixels ? 100.0 : UnitsPixelsPerUnit(unit);
    r[TransformItemDistance].value.real = length;
    r[TransformItemVertical].value.real = length;
    r[TransformItemAngle].value.real = kQuarterTurn;
    r[TransformItemRotateAngle].value.real = kQuarterTurn;
    // The default ratio is 1 / 2, a reduction to half size.
    r[TransformItemNumerator].value.real = 1.0;
    r[TransformItemDenominator].value.real = 2.0;
}

int TransformGetMode() {
    PropertyItem* r = TransformCurrentRequest();
    return r ? Int(r, TransformItemMode) : 0;
}

void TransformSetMode(int mode) {
    // The mode is stored as given, without a check against the item's maximum.
    if (PropertyItem* r = TransformCurrentRequest()) SetInt(r, TransformItemMode, mode);
}

// Keeps the request's choices in line with the marks; TransformRequestRegister installs it as a
// core hook. Only MarkSet3 counts as set, and without a current sketch nothing happens.
void TransformSetMarkState(int slot, int state) {
    PropertyItem* r = TransformCurrentRequest();
    if (!r) return;
    const int set = state == MarkSet3 ? 1 : 0;
    // A family's choice follows the family, not the last slot told: marking one alternative
    // empties the others, and that must not clear the choice it just made.
    const int angle = MarkIsSet(MarkSlotAngle) || MarkIsSet(MarkSlotAngleValue);
    // One of the three ways to mark a ratio is enough to keep the choice on.
    const int ratio = MarkIsSet(MarkSlotScaleFactor) || MarkIsSet(MarkSlotSegmentRatio) ||
                      MarkIsSet(MarkSlotPointRatio);
    switch (slot) {
    case MarkSlotVector:
        // Marking a vector both allows and selects mode 2. Losing it returns the mode to 0, even
        // from mode 1, so the value cannot stay above the lowered maximum.
        r[TransformItemMode].maximum = set ? 2 : 1;
        SetInt(r, TransformItemMode, set ? 2 : 0);
        break;
    case MarkSlotAngle:
    case MarkSlotAngleValue:
        SetInt(r, TransformItemRotateMarked, angle);
        SetInt(r, TransformItemAngleMarked, angle);
        break;
    case MarkSlotScaleFactor:
    case MarkSlotSegmentRatio:
    case MarkSlotPointRatio:
        SetInt(r, TransformItemRatioMarked, ratio);
        break;
    case MarkSlotDistance1:
        // A distance slot has no alternatives, so its own state decides.
        SetInt(r, TransformItemDistanceMarked, set);
        break;
    case MarkSlotDistance2:
        SetInt(r, TransformItemVerticalMarked, set);
        break;
    default:
        break;
    }
}

// With into set, values go from radians and pixels to display units; otherwise they go back.
// Nothing records which form a request is in, so the same direction must not be applied twice.
// Dilation has only a plain ratio and is left as it is.
void TransformUnits(int type, PropertyItem* r, int into) {
    auto angle = [&](int i) {
        r[i].value.real = into ? UnitsFromAngle(Real(r, i), true)
                               : UnitsToRadians(Real(r, i), XformSketchAngleUnit());
    };
    auto distance = [&](int i) {
        r[i].value.real = into ? UnitsToDistance(Real(r, i))
                               : UnitsFromDistanceIndex(Real(r, i), XformSketchDistanceUnit());
    };
    if (type == TransformTranslate) {
        angle(TransformItemAngle);
        distance(TransformItemDistance);
        distance(TransformItemVertical);
    } else if (type == TransformRotate) {
        angle(TransformItemRotateAngle);
    }
}

// Combines the dialog's choices with the marks present. The result is -1 when no production fits,
// and callers must test for it before building an order.
int TransformChooseProduction(const PropertyItem* r) {
    switch (Int(r, TransformItemDialog)) {
    case TransformTranslate: {
        const bool distance = Int(r, TransformItemDistanceMarked) != 0;
        const bool vertical = Int(r, TransformItemVerticalMarked) != 0;
        switch (Int(r, TransformItemMode)) {
        case 2:
            return ProdTranslateByVector;
        case 1:
            // Each direction is decided by itself: with only the horizontal distance marked, X
            // comes from the measure and Y from the number typed in.
            if (distance && vertical) return ProdTranslateXYValues;
            if (distance) return ProdTranslateXValueYFixed;
            if (vertical) return ProdTranslateXFixedYValue;
            return ProdTranslateXYFixed;
        default:
            // In this mode the distance and the angle are chosen separately. A marked distance
            // with a measured angle gives ProdTranslateValueAngleValue; without the measure, the
            // three points are assumed.
            if (!Int(r, TransformItemAngleMarked))
                return distance ? ProdTranslateValueAngleFixed : ProdTranslatePolarFixed;
            if (MarkIsSet(MarkSlotAngleValue))
                return distance ? ProdTranslateValueAngleValue : ProdTranslateFixedAngleValue;
            // Whether the three points are really marked is not tested here. TransformBuildRequest
            // finds an empty slot and refuses the order.
            return distance ? ProdTranslateValueAngle3Pts : ProdTranslateFixedAngle3Pts;
        }
    }
    case TransformRotate:
        if (!Int(r, TransformItemRotateMarked)) return ProdRotateFixed;
        // A measured angle wins over three points when both are marked.
        if (MarkIsSet(MarkSlotAngleValue)) return ProdRotateAngleValue;
        if (MarkIsSet(MarkSlotAnglePoint1)) return ProdRotateAngle3Pts;
        return -1; // marked, but nothing is: no images
    case TransformDilate:
        if (!Int(r, TransformItemRatioMarked)) return ProdDilateFixed;
        // The first alternative found wins: factor, then segments, then points.
        if (MarkIsSet(MarkSlotScaleFactor)) return ProdDilateValue;
        if (MarkIsSet(MarkSlotSegmentRatio)) return ProdDilateSegmentRatio;
        if (MarkIsSet(MarkSlotPointRatio)) return ProdDilatePointRatio;
        return -1;
    default:
        return -1;
    }
}

// Frees the two lists the order owns. The selection list belongs to TransformCreateImages and is
// not touched.
void TransformOrderFree(TransformOrder* order) {
    PtrListFree(&order->parents);
    PtrListFree(&order->block);
}

namespace {
// Declared ahead because Builder::Three calls a function that itself takes a Builder.
struct Builder;
ObjectRecord* TransformMarkedObject(Builder& b, int slot, int code);

// The building of one order: the parents taken so far, the first problem met.
struct Builder {
    TransformOrder* order;
    // Index of the next free place in order->parents. Each parent taken moves it by one, so the
    // calls must follow the parent order and not exceed the list's length.
    int next = 0;
    int error = 0;        // alert code of the first parent missing, absent or undefined
    // Kept apart from error because the outcome differs: an undefined parent can be accepted by
    // the user, an empty slot cannot.
    bool missing = false; // a slot holds no object at all

    // The three points of an angle or a ratio; false when they make no angle or no ratio.
    bool Three(const int slots[3], int code, bool angle) {
        ObjectRecord* p[3];
        // All three are taken before any is examined, so the parent list stays aligned even when
        // one is missing.
        for (int i = 0; i < 3; ++i)
            p[i] = TransformMarkedObject(*this, slots[i], code);
        for (ObjectRecord* o : p)
            if (!o || !o->exists || o->kind != KindPoint) return true; // told already
        const GeomPoint a = PointPosition(p[0]), b = PointPosition(p[1]), c = PointPosition(p[2]);
        bool defined;
        if (angle) {
            double cs, sn;
            // Only the result counts; the cosine and sine are discarded.
            defined = GeomAngleAtVertex(a, b, c, nullptr, nullptr, &cs, &sn, nullptr) != 0;
        } else {
            // Only the first two points must differ. The third may coincide with the second
            // without making the ratio undefined.
            defined = !XformPointsCoincide(a.x, a.y, b.x, b.y);
        }
        if (!defined && !error) error = code;
        return defined;
    }
};

// The marked object of the slot as the next parent; the code is kept as the first problem when
// the slot holds none or its object does not exist.
ObjectRecord* TransformMarkedObject(Builder& b, int slot, int code) {
    ObjectRecord* o = SlotObject(slot);
    if (!o) b.missing = true;
    // An earlier code is not overwritten, so the user is asked about the first problem in parent
    // order.
    if ((!o || !o->exists) && !b.error) b.error = code;
    // An empty slot is stored as null and still takes its place; the order is refused later
    // through missing.
    PtrListItems(b.order->parents)[b.next++] = o;
    return o;
}

// The same for a value, which must also be usable.
ObjectRecord* TransformMarkedValue(Builder& b, int slot, int code) {
    ObjectRecord* o = TransformMarkedObject(b, slot, code);
    double v;
    // Usability is tested only for a value that exists, since absence has been noted already. The
    // number itself is not needed here.
    if (o && o->exists && !XformUsableValue(o, &v) && !b.error) b.error = code;
    return o;
}

// Used for the centre and the mirror, which are their own images: when one is all that is
// selected, there is nothing to transform.
bool OnlySelected(const ObjectRecord* object) {
    return object && SelCount() == 1 && CurrentSketch->selectionHead == object;
}

// Appends an item and moves the caller's position past it, so the order of calls is the layout of
// the block. Copying bytes lets a record start at an offset that does not suit its type.
void PutBlock(uint8_t*& at, const void* item, size_t bytes) {
    std::memcpy(at, item, bytes);
    at += bytes;
}
} // namespace

// Expects order->production to be set. On 1 the order owns its lists, which TransformOrderFree
// must release; on 0 they are already freed. A preview skips the alerts and questions about marks
// and values.
int TransformBuildRequest(const PropertyItem* r, TransformOrder* order, int preview) {
    const XformClassDef* row = XformClassOf(order->production);
    // Both handles are cleared first, so that freeing after a partial failure does not meet stray
    // values.
    order->parents = order->block = 0;
    order->preview = preview;
    if (!row || !CurrentSketch || order->production == ProdParamColor) return 0;
    order->parentCount = row->parents;
    order->blockWords = row->blockWords;
    // The table's parent count includes the object to be transformed, which TransformImageOf adds
    // for each image.
    const int marked = row->parents - 1;
    const int blockBytes = row->blockWords * 4;
    // Rounds up to whole list slots: 5 words are 20 bytes, and with 8-byte slots that takes (20 +
    // 7) / 8 = 3.
    const int slots = int((blockBytes + kPtrSlot - 1) / kPtrSlot);
    if ((marked > 0 && !PtrListNew(marked, marked, &order->parents)) ||
        (slots > 0 && !PtrListNew(slots, slots, &order->block))) {
        TransformOrderFree(order);
        AlertShow(AlertNoMemory, 0);
        return 0;
    }
    // Clears the bytes the rounding added as well, which no record below fills.
    if (slots) std::memset(PtrListItems(order->block), 0, size_t(slots) * kPtrSlot);

    // From here the order of the calls fixes the order of the parents. TransformImageOf relies on
    // the centre or mirror coming first.
    Builder b{order};
    bool ok = true;
    const uint32_t f = row->flags;
    // An alert of 0 fails silently. The caller's block carries on after it, so a record may still
    // be written to a block that is freed at the end.
    auto fail = [&](int alert) {
        if (!preview && alert) AlertShow(alert, 0);
        ok = false;
    };
    if (f & XformCentre) {
        ObjectRecord* centre = TransformMarkedObject(b, MarkSlotCenter, AlertCenterMissing);
        // A preview lets this pass, as TransformImageOf then just answers with the centre itself.
        if (!preview && OnlySelected(centre)) fail(AlertCenterOnly);
    }
    if (ok && (f & XformMirror)) {
        ObjectRecord* mirror = TransformMarkedObject(b, MarkSlotMirror, AlertMirrorMissing);
        if (!preview && OnlySelected(mirror)) fail(AlertMirrorOnly);
    }
    if (ok) {
        if (f & XformAngleValue) TransformMarkedValue(b, MarkSlotAngleValue, AlertAngleUndefined);
        if (f & XformAngle3Pts) {
            const int s[3] = {MarkSlotAnglePoint3, MarkSlotAngleVertex, MarkSlotAnglePoint1};
            b.Three(s, AlertAngleUndefined, true);
        }
        if (f & XformRatioValue) TransformMarkedValue(b, MarkSlotScaleFactor, AlertScaleUndefined);
        if (f & XformRatio3Pts) {
            const int s[3] = {MarkSlotRatioPoint3, MarkSlotRatioPoint2, MarkSlotRatioPoint1};
            b.Three(s, AlertScaleUndefined, false);
        }
        if (f & XformRatioSegments) {
            TransformMarkedObject(b, MarkSlotRatioSegment2, AlertScaleUndefined);
            ObjectRecord* second =
                TransformMarkedObject(b, MarkSlotRatioSegment1, AlertScaleUndefined);
            if (second && second->exists && second->kind == KindStraight) {
                const LineRecord& l = StraightDataOf(second)->line;
                // Only the second segment is checked for zero length; a first segment without
                // length is let through.
                if (l.dx == 0 && l.dy == 0 && !b.error) b.error = AlertScaleUndefined;
            }
        }
        if (f & XformDistanceValue)
            TransformMarkedValue(b, MarkSlotDistance1, AlertDistanceUndefined);
        if (f & XformVerticalValue)
            TransformMarkedValue(b, MarkSlotDistance2, AlertDistanceUndefined);
        if (f & XformVector) {
            // The first of these is the object whose image is the second; TransformImageOf depends
            // on this order.
            TransformMarkedObject(b, MarkSlotVectorTo, AlertVectorUndefined);
            TransformMarkedObject(b, MarkSlotVectorFrom, AlertVectorUndefined);
        }
    }

    // The fixed values, from the request in the sketch's units.
    uint8_t* at = slots ? reinterpret_cast<uint8_t*>(PtrListItems(order->block)) : nullptr;
    if (ok && (f & XformFixedAngle)) {
        // Translation and rotation keep their angles in separate request items, so the
        // production's kind decides which is read.
        const int item =
            row->kind == XformKindTranslate ? TransformItemAngle : TransformItemRotateAngle;
        XformAngleRecord a{};
        a.unit = uint32_t(XformSketchAngleUnit());
        a.value = Real(r, item);
        const double t = UnitsToRadians(a.value, int(a.unit));
        // The sine is stored negated: 90 degrees gives -1, with a cosine of about 0.
        a.sine = -std::sin(t);
        a.cos = std::cos(t);
        // Only an angle of exactly 0 is refused, and only for a rotation. A full turn passes, and
        // a translation may well point along 0.
        if (row->kind == XformKindRotate && t == 0)
            fail(AlertRotateZero);
        else if (!std::isfinite(t))
            fail(0);
        PutBlock(at, &a, sizeof a);
    }
    if (ok && (f & XformFixedRatio)) {
        // The quotient is formed before the tests, which then catch an infinite or undefined
        // result. As the numerator is tested first, 0 / 0 is reported as a zero ratio.
        const double n = Real(r, TransformItemNumerator), d = Real(r, TransformItemDenominator);
        const double ratio = n / d;
        // A denominator of 0 never reaches the block, whatever the dialog let through.
        if (n == 0)
            fail(AlertDilateZero);
        else if (d == 0 || !std::isfinite(ratio))
            fail(AlertDilateInfinite);
        PutBlock(at, &ratio, sizeof ratio);
    }
    // The fixed distance is written before the vertical one, and both after the angle, so this
    // sequence is part of the block's layout.
    for (uint32_t item : {uint32_t(XformFixedDistance), uint32_t(XformFixedVertical)}) {
        if (!ok || !(f & item)) continue;
        XformDistanceRecord d{};
        d.unit = uint32_t(XformSketchDistanceUnit());
        d.value =
            Real(r, item == XformFixedDistance ? TransformItemDistance : TransformItemVertical);
        // The typed value is kept with its unit, and the length in pixels is stored beside it.
        d.pixels = UnitsFromDistanceIndex(d.value, int(d.unit));
        if (!std::isfinite(d.pixels)) fail(0);
        PutBlock(at, &d, sizeof d);
    }

    // A parent that is absent or undefined may still come to exist; one that is not marked at
    // all cannot, and an image with a missing parent cannot be built.
    if (ok && b.missing) ok = false;
    // Declining the question cancels the order. A preview goes on without asking.
    if (ok && b.error && !preview && !AlertAsk(b.error, 0, 0)) ok = false;
    if (!ok) TransformOrderFree(order);
    return ok ? 1 : 0;
}
