/*
 * Keeps two separate highlights, both shown through the lowest bit of an object's highlight field:
 * the target a dialog displays, and the candidate under the pointer in pick mode. Pick mode runs
 * from PickModeBegin through PickModeTrack and PickModeClick to PickModeEnd, and the caller's
 * functions decide what is accepted. Both highlights hold plain object pointers in file-wide
 * state, so PickModeForget must be told before such an object is destroyed.
 */
#include "engine/interaction/motion/pick_mode.h"

#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/interaction/motion/pointer.h"

namespace {
// What has to be put back when the target changes: its hidden value, and whether its label and
// highlight bit were turned on here.
struct Target {
    ObjectRecord* object = nullptr;
    int32_t hidden = 0;
    bool labelShown = false;
    bool bitSet = false;
} gTarget;

struct Pick {
    PickFilterFn filter = nullptr;
    PickAcceptFn accept = nullptr;
    PickRejectFn reject = nullptr;
    PickHoverFn hover = nullptr;
    void* context = nullptr;
    ObjectRecord* candidate = nullptr;
    bool bitSet = false;
    ObjectRecord* rejected = nullptr;
} gPick;

bool Filter(ObjectRecord* object) { return gPick.filter && gPick.filter(object, gPick.context); }

void DropCandidate() {
    if (!gPick.candidate) return;
    gPick.candidate->highlight &= ~1;
    ObjInvalidate(gPick.candidate);
    gPick.candidate = nullptr;
    gPick.bitSet = false;
}
} // namespace

// Restores the previous target before the new one is shown, and returns the previous one. Null
// just restores.
ObjectRecord* ObjHighlightTarget(ObjectRecord* object) {
    ObjectRecord* previous = gTarget.object;
    if (object == previous) return previous;
    if (previous) {
        if (gTarget.labelShown) LabelShow(previous, 0, nullptr, 1);
        ObjInvalidate(previous);
        ObjSetHiddenIfChanged(previous, gTarget.hidden, 0);
        if (gTarget.bitSet) previous->highlight &= ~1;
    }
    gTarget = Target{};
    if (!object) return previous;
    gTarget.object = object;
    gTarget.hidden = object->hidden;
    bool separate =
        KindTable[object->kind].fn.ownLabel && KindTable[object->kind].fn.ownLabel(object);
    if (object->label.level >= 3 && !LabelIsShown(object) && separate) {
        LabelShow(object, 1, nullptr, 1);
        gTarget.labelShown = true;
    }
    ObjSetHiddenIfChanged(object, 0, 0);
    ObjInvalidate(object);
    gTarget.bitSet = !(object->highlight & 1);
    object->highlight |= 1;
    return previous;
}

bool PickModeBegin(PickFilterFn filter, PickAcceptFn accept, PickRejectFn reject, void* context,
                   PickHoverFn hover) {
    gPick = Pick{filter, accept, reject, hover, context, nullptr, false, nullptr};
    // The filter is called with a null object to say that there is no candidate, so it must accept
    // null. Without a filter the result is false.
    return Filter(nullptr);
}

bool PickModeTrack(ShortPoint point) {
    uint8_t hitClass = 0;
    // Only what lies under the pointer now counts as refused, never an object seen long ago.
    gPick.rejected = nullptr;
    ObjectRecord* hit = PointerHitTest(point, nullptr, true, &hitClass);
    if (hitClass & (HitLabel | HitAxisTick)) hit = nullptr;
    if (hit && !Filter(hit)) {
        gPick.rejected = hit;
        hit = nullptr;
    }
    // The hover step explains a refusal; the filter's own hint stays for candidates.
    if (!hit && gPick.hover) {
        int out = 0;
        gPick.hover(gPick.rejected, gPick.context, &out);
    }
    if (!hit) {
        if (!gPick.candidate) return false;
        // The filter hears of the loss just once, when a candidate is left; with none before, the
        // line above has returned.
        Filter(nullptr);
    }
    if (hit != gPick.candidate) {
        DropCandidate();
        if (hit) {
            gPick.candidate = hit;
            gPick.bitSet = !(hit->highlight & 1);
            hit->highlight |= 1;
            ObjInvalidate(hit);
        }
    }
    return gPick.candidate != nullptr;
}

int PickModeClick(ShortPoint point, int* out) {
    // Tracking first makes the click judge what lies at this very point, even if no move came
    // before it.
    PickModeTrack(point);
    if (gPick.candidate) {
        if (gPick.accept) {
            gPick.accept(gPick.candidate, gPick.context, out);
            return 1;
        }
        return 0;
    }
    if (gPick.reject) {
        gPick.reject(gPick.rejected, gPick.context, out);
        return 1;
    }
    return 0;
}

void PickModeCancel() {
    if (gPick.candidate) {
        Filter(nullptr);
        DropCandidate();
    }
}

void PickModeEnd() {
    if (gPick.candidate) {
        DropCandidate();
        Filter(nullptr);
    }
    gPick = Pick{};
}

// Clears the pointers without repainting or restoring the object, since it is going away.
void PickModeForget(const ObjectRecord* object) {
    if (gPick.candidate == object) gPick.candidate = nullptr;
    if (gPick.rejected == object) gPick.rejected = nullptr;
    if (gTarget.object == object) gTarget = Target{};
}
