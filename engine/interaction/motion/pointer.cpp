/*
 * Turns mouse reports into selection, drags, marquees, scrolling, button presses and tool input.
 * PointerMouseDown examines what was pressed and sets Mouse.state; PointerMouseMove stores the new
 * point and, unless idle, lets MouseTrackMove act by that state; MouseTrackUp finishes the
 * gesture. They share the Mouse record, and gSnap carries an intersection from the hit test to the
 * press that creates its point. Press, moves and release belong in that order, so a press arriving
 * while the button counts as held first completes the old gesture.
 */
#include "engine/interaction/motion/pointer.h"

#include "engine/core/alert.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_clock.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/caption_edit.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/prompt.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/domain_drag.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/motion/pointer_hints.h"
#include "engine/interaction/tools/tool_engine.h"
#include "engine/interaction/tools/toolbox.h"
#include "engine/objects/arc.h"
#include "engine/objects/button.h"
#include "engine/objects/caption.h"
#include "engine/objects/circle.h"
#include "engine/objects/intersect.h"
#include "engine/objects/picture.h"
#include "engine/objects/point.h"
#include "engine/objects/polygon.h"
#include "engine/objects/straight.h"

#include <cstdlib>

MouseTrack Mouse;
int PressPending = PressPendingNone;
int PressPendingBefore = PressPendingNone;

namespace {
constexpr int kAlertCannotDrag = 136;
constexpr int kAlertAxisUnitFixed = 142;
constexpr int kUndoRescale = 18;
constexpr int kUndoTranslate = 22;
constexpr int kHintList = 16;

IntersectionSnap gSnap;

// Cheap tests come first: flags, then bounds against the small box, and last the exact hit routine
// of the kind.
bool Candidate(const ObjectRecord* o, const ShortRect& box, ShortPoint point,
               bool includeUnselectable) {
    if (!o->exists || o->hidden != ObjShown || o->provisional) return false;
    if (!ShortRectOverlaps(o->bounds, box)) return false;
    if (!o->arrowSelectable && !includeUnselectable) return false;
    return KindHitTest(&point, o, o->kind);
}

// The object a ring walk of a layer starts after.
ObjectRecord* WalkStart(int layer) {
    // Starting at the last selected object lets repeated presses reach the others stacked at the
    // same spot, because walks test the start last: in a ring A, B, C with B last selected, the
    // order is C, A, B. An object whose ring link is the no-link marker has left the ring and
    // cannot serve as a start.
    SketchRecord* s = CurrentSketch;
    ObjectRecord* head = s->layerRing[layer];
    if (!head) return nullptr;
    if (layer != 9 && s->lastSelected[layer] && s->lastSelected[layer]->ringNext != ObjNoLink())
        return s->lastSelected[layer];
    return head;
}

// Line parameters are tried first: an object that yields them is straight and not a curve.
bool IsCurve(const ObjectRecord* o) {
    LineRecord line;
    int shape = 0;
    if (GeomLineParams(o, &line, &shape, nullptr)) return false;
    CurveRef curve;
    return GeomCurveOf(o, &curve);
}

// The axes are compared separately, so the window around the pointer is a square and not a circle.
bool RootNear(const GeomPoint& p, ShortPoint at) {
    return std::abs(int(p.x) - at.x) <= kIntersectionSnap &&
           std::abs(int(p.y) - at.y) <= kIntersectionSnap;
}

// Intersections of the two objects near the pointer; stores the nearer one.
bool SnapPair(ObjectRecord* a, ObjectRecord* b, ShortPoint at) {
    bool curveA = IsCurve(a), curveB = IsCurve(b);
    // In a mixed pair the straight object must come first, because the case of one curve reads its
    // line from a. The order stored in gSnap, and later used for the parents, can therefore differ
    // from the order of the arguments.
    if (curveA && !curveB) std::swap(a, b);
    int curves = int(curveA) + int(curveB);
    GeomPoint roots[2];
    bool found[2] = {false, false};
    int productions[2] = {0, 0};
    if (curves == 0) {
        LineRecord la, lb;
        int sa = 0, sb = 0;
        if (!GeomLineParams(a, &la, &sa, nullptr) || !GeomLineParams(b, &lb, &sb, nullptr))
            return false;
        found[0] = GeomLineLine(la, sa, lb, sb, &roots[0]);
        productions[0] = ProdIntersectStraights;
    } else if (curves == 1) {
        LineRecord la;
        int sa = 0;
        if (!GeomLineParams(a, &la, &sa, nullptr)) return false;
        // The arguments 1 and -1 select the two roots. Each has its own production, so the point
        // is created for the root nearer to the pointer.
        found[0] = GeomLineCircleObj(la, sa, b, 1, &roots[0]);
        found[1] = GeomLineCircleObj(la, sa, b, -1, &roots[1]);
        productions[0] = ProdIntersectStraightCurve1;
        productions[1] = ProdIntersectStraightCurve2;
    } else {
        found[0] = GeomCircleCircleObj(a, b, 1, &roots[0]);
        found[1] = GeomCircleCircleObj(a, b, -1, &roots[1]);
        productions[0] = ProdIntersectCurves1;
        productions[1] = ProdIntersectCurves2;
    }
    // Compares squared distances among the roots near the pointer: offsets of (2, 1) and (1, 1)
    // give 5 and 2, so the second wins. A tie keeps the first.
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < 2; ++i) {
        if (!found[i] || !RootNear(roots[i], at)) continue;
        double dx = roots[i].x - at.x, dy = roots[i].y - at.y;
        double d = dx * dx + dy * dy;
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    if (best < 0) return false;
    gSnap = {a, b, productions[best], roots[best].x, roots[best].y};
    return true;
}

// Takes the first object under the pointer that meets hit nearby. The nearer of two roots is
// chosen within a pair, but pairs are not compared with one another.
bool IntersectionSnapAt(ObjectRecord* hit, const ShortRect& box, ShortPoint at) {
    SketchRecord* s = CurrentSketch;
    // Kinds may share a layer; the marks keep its ring from being walked twice.
    bool seen[kSketchLayerCount] = {};
    const int kinds[] = {KindStraight, KindCircle, KindAxis, KindArc};
    for (int kind : kinds) {
        int layer = KindTable[kind].layer;
        if (layer < 0 || layer >= kSketchLayerCount || seen[layer]) continue;
        seen[layer] = true;
        ObjectRecord* head = s->layerRing[layer];
        if (!head) continue;
        ObjectRecord* o = head;
        do {
            if (o != hit && o->exists && o->hidden == ObjShown && !o->provisional &&
                ObjIsIntersectable(o) && ShortRectOverlaps(o->bounds, box) &&
                KindHitTest(&at, o, o->kind) && SnapPair(hit, o, at))
                return true;
            o = o->ringNext;
        } while (o != head);
    }
    return false;
}

bool SampledTracesPoint(const ObjectRecord* o) {
    return o->kind == KindSampledCurve && TypeIsA(o->type, TypePath);
}

// Tells what a press on the object would act on; 0 is an ordinary press. As a side effect, a
// result with HitIntersection has just refilled gSnap.
uint8_t Classify(ObjectRecord* o, const ShortRect& box, ShortPoint at) {
    uint8_t c = 0;
    switch (o->kind) {
    case KindButton:
        if (ButtonHitRect(o, at)) c = HitButton;
        break;
    case KindStraight:
    case KindCircle:
    case KindAxis:
    case KindArc:
        c = HitPath;
        if (ObjIsIntersectable(o) && IntersectionSnapAt(o, box, at)) c |= HitIntersection;
        break;
    case KindPolygon:
        // The kinds' hit routines accept the whole area; only the outline offers a path.
        if (PolyHitOnEdge(&at, o)) c = HitPath;
        break;
    case KindArcInterior:
        if (ArcInteriorHitOnEdge(&at, o)) c = HitPath;
        break;
    case KindCircleInterior:
        if (CircleHitOnRim(&at, o)) c = HitPath;
        break;
    case KindSampledCurve:
        if (SampledTracesPoint(o)) c = HitPath;
        // Added to the class rather than replacing it, because the end of a curve can also lie on
        // a path.
        if (LocusEndpointHit(o, at)) c |= HitDomainEnd;
        break;
    case KindPicture:
        if (PictureHandleAt(o, at)) c = HitPictureHandle;
        break;
    case KindText:
        if (CaptionWidthHit(o, at)) c = HitCaptionWidth;
        break;
    default:
        break;
    }
    return c;
}

void FlushUpdate() { PortFlushSketchUpdate(false); }

// A drag follows the pointer, and the sketch clock draws the frame at once.
void DragTo(ShortPoint p) {
    MotionDragUpdate({double(p.x), double(p.y)});
    MotionClockTick(0);
}

void MarqueePaint(PaintOverlay*, const ShortRect*, void* port) {
    if (ShortRectIsEmpty(Mouse.box)) return;
    if (Mouse.state == MouseMarquee) PortDrawMarquee(&Mouse.box, static_cast<DrawPort*>(port));
    if (Mouse.state == MouseCaptionBox)
        PortDrawTextBoxFrame(&Mouse.box, static_cast<DrawPort*>(port), false);
}

// The flag keeps the overlay from being added twice and lets OverlayOff be called when none is in
// place.
void OverlayOn() {
    if (Mouse.overlayOn) return;
    PaintOverlayAdd(&Mouse.overlay, MarqueePaint, CurrentSketch);
    Mouse.overlayOn = true;
}
void OverlayOff() {
    if (!Mouse.overlayOn) return;
    PaintOverlayRemove(&Mouse.overlay);
    Mouse.overlayOn = false;
}

// The box spanned by the press and the current point; small boxes count as empty.
ShortRect SpannedBox() {
    ShortRect r{std::min(Mouse.press.x, Mouse.current.x), std::min(Mouse.press.y, Mouse.current.y),
                std::max(Mouse.press.x, Mouse.current.x), std::max(Mouse.press.y, Mouse.current.y)};
    // Both sides must be under 8 for the box to count as empty: 7 by 7 does, 3 by 20 does not.
    if (r.right - r.left < 8 && r.bottom - r.top < 8) return kShortRectEmpty;
    return r;
}

void InvalidateBox(const ShortRect& r) {
    if (ShortRectIsEmpty(r)) return;
    // Grown by one on every side, so that the frame drawn along the edge is repainted too.
    ShortRect wide = r;
    ShortRectInset(wide, -1, -1);
    SketchInvalidateRect(&wide);
}

// Starts again from the selection saved at the press and adds what the box now touches, so objects
// drop out again when the box shrinks.
void MarqueeRebuild() {
    SelClear();
    int n = 0;
    void** saved = Mouse.savedSelection ? PtrListItemsCount(Mouse.savedSelection, &n) : nullptr;
    for (int i = 0; i < n; ++i) {
        ObjectRecord* o = static_cast<ObjectRecord*>(saved[i]);
        if (o->exists && o->hidden == ObjShown && ObjInList(o)) SelAdd(o);
    }
    if (ShortRectIsEmpty(Mouse.box)) return;
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next) {
        if (!o->exists || o->hidden != ObjShown || ObjIsSelected(o) || !o->arrowSelectable ||
            o->provisional)
            continue;
        if (ShortRectOverlaps(o->bounds, Mouse.box) && KindInRect(&Mouse.box, o, o->kind))
            SelAdd(o);
    }
}

// Movement beyond the slop on one axis is enough, and so is time: a press held still becomes a
// drag once its deadline has passed.
bool DragBeyondSlop() {
    return std::abs(Mouse.current.x - Mouse.press.x) > kPointerDragSlop ||
           std::abs(Mouse.current.y - Mouse.press.y) > kPointerDragSlop ||
           PortDeadlinePassed(Mouse.dragDeadline);
}

// With shift, or when a selected object was under the pointer, the whole selection moves;
// otherwise the pressed object moves alone.
void StartDrag() {
    // Idle is set first, so that a refused drag, which returns after its alert, leaves no press
    // behind.
    Mouse.state = MouseIdle;
    ObjectRecord* chain = nullptr;
    if (Mouse.shiftAtPress || Mouse.selectedUnder) {
        chain = SelToChain();
    } else {
        if (!Mouse.rescaledAxis) SelClear();
        chain = Mouse.pressed;
        // A link left over from an earlier chain would pull other objects into the drag.
        if (chain) chain->chain = nullptr;
    }
    // Adding the arrow mode relies on the undo names of the arrow tools being consecutive from 22:
    // mode 1 gives 23.
    int undoName = Mouse.rescaledAxis ? kUndoRescale : kUndoTranslate + ToolArrowMode();
    if (SelCount() == 0 && Mouse.pressed) SelAdd(Mouse.pressed);
    if (!MotionDragFromPress(chain, ToolArrowMode(), Mouse.press, undoName, Mouse.rescaledAxis)) {
        AlertShow(kAlertCannotDrag, 0);
        return;
    }
    if (!Mouse.rescaledAxis) PromptClear(0);
    Mouse.state = MouseDragging;
    // The drag begins at the press point, so the distance covered while waiting is caught up at
    // once.
    DragTo(Mouse.current);
}

// Records a press without deciding what it is: MouseTrackMove makes it a drag once the slop or the
// deadline is passed, and MouseTrackUp otherwise treats it as a click.
void ArrowPressOn(ObjectRecord* hit, ObjectRecord* selectedUnder, uint8_t hitClass) {
    Mouse.state = MousePressed;
    // The sketch and its structure count date the object pointers kept below; MouseTrackMove
    // compares them before it uses those pointers for a drag.
    Mouse.pressSketch = CurrentSketch;
    Mouse.pressStructure = CurrentSketch ? CurrentSketch->structureCount : 0;
    PortSetDeadline(&Mouse.dragDeadline, kPointerDragDelay);
    Mouse.rescaledAxis = Mouse.rescaledSystem = nullptr;
    Mouse.pressed = nullptr;
    Mouse.selectedUnder = nullptr;
    Mouse.shiftAtPress = (Mouse.modifiers & PointerExtend) != 0;
    // A tick presses no object. Pressed and selectedUnder stay null, so a plain release leaves the
    // selection as it is.
    if (hitClass & HitAxisTick) {
        Mouse.rescaledAxis = hit;
        return;
    }
    Mouse.pressed = hit;
    Mouse.selectedUnder = selectedUnder;
    // An unselected object is selected at once. If a selected one lies beneath it, the choice
    // waits for the release, since the user may be about to drag the selection.
    if (!ObjIsSelected(hit) && !selectedUnder) SelAdd(hit);
    if (selectedUnder && selectedUnder != hit)
        PointerStateSave(selectedUnder, hit, false);
    else
        PointerStateSave(hit, nullptr, (hitClass & HitLabel) != 0);
}

// The hit class decides the gesture. HitIntersection and HitDomainEnd can come together with
// HitPath, so these special cases are tested before the ordinary press at the end.
void ArrowPress(ShortPoint point) {
    ObjectRecord* selectedUnder = nullptr;
    uint8_t hitClass = 0;
    ObjectRecord* hit = PointerHitTest(point, &selectedUnder, false, &hitClass);
    bool shift = (Mouse.modifiers & PointerExtend) != 0;
    if (!hit) {
        if (!shift) SelClear();
        Mouse.box = kShortRectEmpty;
        // True means the memory reserve could not be restored.
        if (MemReserveRestore()) return;
        if (!PortAllowsMarquee()) return;
        PtrList saved = 0;
        int count = 0;
        // MarqueeRebuild adds to this saved selection. Without shift the selection was cleared
        // above, so the saved list is empty.
        if (!SelToArray(&count, &saved, 0)) return;
        Mouse.savedSelection = saved;
        Mouse.state = MouseMarquee;
        OverlayOn();
        return;
    }
    if (hitClass & HitIntersection) {
        PtrList parents = 0;
        if (PtrListNew(2, 2, &parents) != 1) return;
        // The hit test above has just filled gSnap; the parents go in the order SnapPair settled
        // on, the straight one first in a mixed pair, to fit the production.
        PtrListItems(parents)[0] = gSnap.first;
        PtrListItems(parents)[1] = gSnap.second;
        int16_t code = 0;
        ObjectRecord* point = ObjCreate(gSnap.production, nullptr, parents, 0, 1, 1, &code);
        if (!point) {
            // One of the two holds all the dependants it can, or memory ran out.
            AlertShow(AlertNoMemory, 0);
            return;
        }
        ObjUpdate(point, nullptr, 1);
        LabelAutoShow(point);
        ObjInvalidate(point);
        // The new point is treated as pressed, so the same gesture can go on to drag it.
        ArrowPressOn(point, nullptr, 0);
        return;
    }
    if (hitClass & HitButton) {
        Mouse.tracked = hit;
        Mouse.state = MouseButtonPress;
        // Bit 2 marks the button as pushed. MouseTrackMove flips it as the pointer leaves and
        // comes back, and the release runs the button just when the bit is still set.
        hit->highlight |= 2;
        ObjInvalidate(hit);
        return;
    }
    if (hitClass & HitDomainEnd) {
        // The state changes only if the drag could begin; otherwise it stays as it was. The next
        // two cases do the same.
        if (LocusEndpointDragBegin(hit, point)) Mouse.state = MouseDomainEndDrag;
        return;
    }
    if (hitClass & HitPictureHandle) {
        if (PictureResizeBegin(hit, point)) Mouse.state = MousePictureResize;
        return;
    }
    if (hitClass & HitCaptionWidth) {
        if (CaptionWidthBegin(hit, point)) Mouse.state = MouseCaptionWidth;
        return;
    }
    if (hitClass & HitLabel) {
        if (Mouse.modifiers & PointerDoubleClick) {
            PropsRunSheet(hit, PropsPageLabel, nullptr);
            return;
        }
        Mouse.tracked = hit;
        Mouse.state = MouseLabelDrag;
        LabelDragBegin(hit, &point);
        PointerStateSave(hit, nullptr, true);
        return;
    }
    if (hitClass & HitAxisTick) {
        ObjectRecord* unit = nullptr;
        if (!AxisOfCoordSystem(hit, &unit)) {
            // The first press on such an axis just leaves a note, and a second press directly
            // after it brings the alert. PointerMouseDown passes the note on for one press, so
            // another press in between forgets it.
            if (PressPendingBefore == PressPendingAxisFixed)
                AlertShow(kAlertAxisUnitFixed, 0);
            else
                PressPending = PressPendingAxisFixed;
            return;
        }
        ArrowPressOn(hit, nullptr, hitClass);
        // Must follow ArrowPressOn, which clears this field.
        Mouse.rescaledSystem = ObjParent(hit, 0);
        return;
    }
    ArrowPressOn(hit, selectedUnder, hitClass);
}

void ContextPress(ShortPoint point) {
    ModeEndAllExcept(kModeKeepForPress);
    bool shift = (Mouse.modifiers & PointerExtend) != 0;
    // Without shift, a press on an object drops the old selection, so that object ends up selected
    // alone. An empty spot leaves the selection as it is.
    if (PointerHitTest(point, nullptr, true, nullptr) && !shift) SelClear();
    uint8_t hitClass = 0;
    ObjectRecord* hit = PointerHitTest(point, nullptr, true, &hitClass);
    if (hitClass & (HitLabel | HitAxisTick)) hit = nullptr;
    if (hit && !ObjIsSelected(hit)) SelAdd(hit);
    // The sketch and the commands are brought up to date before the popup opens, so that they
    // reflect the new selection.
    FlushUpdate();
    CmdFlushRefresh();
    // Ends the press here: with the flag cleared, MouseTrackUp ignores a release that follows,
    // apart from one the caption editor takes.
    Mouse.buttonHeld = false;
    PortShowCommandPopup(point, hit == nullptr, hit != nullptr);
}

void ToolPressReplay(uint8_t modifiers, ShortPoint point) {
    // The value -32767 stands for no anchor. With it set and the hold-off cleared, PointerToolMove
    // skips the tests that would keep an idle tool from starting.
    Mouse.toolAnchor.x = -32767;
    Mouse.toolHoldOff = false;
    PointerToolMove(modifiers, point);
}
} // namespace

// ---- hit test ---------------------------------------------------------------------------------

ObjectRecord* PointerHitTest(ShortPoint point, ObjectRecord** selectedUnder,
                             bool includeUnselectable, uint8_t* hitClass) {
    // Three passes: objects from the top layer down, then labels, then axis ticks, so an object
    // under the pointer wins over a label or tick. The last two are tried only for a caller that
    // takes the class, because without it a label could not be told from its object.
    if (hitClass) *hitClass = 0;
    if (selectedUnder) *selectedUnder = nullptr;
    SketchRecord* s = CurrentSketch;
    if (!s) return nullptr;
    // Reaches from one before the pointer to two after it: for x = 10 the box runs from 9 to 12.
    // It serves to sort out objects by their bounds.
    const ShortRect box{int16_t(point.x - 1), int16_t(point.y - 1), int16_t(point.x + 2),
                        int16_t(point.y + 2)};
    for (int layer = kSketchLayerCount - 1; layer >= 1; --layer) {
        ObjectRecord* start = WalkStart(layer);
        if (!start) continue;
        ObjectRecord* first = nullptr;
        ObjectRecord* o = start;
        do {
            // Advancing first makes start the last object tested, so the loop covers the whole
            // ring once.
            o = o->ringNext;
            if (!Candidate(o, box, point, includeUnselectable)) continue;
            if (!first) {
                first = o;
                if (hitClass) *hitClass = Classify(o, box, point);
                if (!selectedUnder) return first;
                // With nothing selected there is no selected object to look for, so the walk can
                // stop at the first hit.
                if (!s->selectionHead) return first;
            }
            // The first hit is tested as well, so selectedUnder equals the returned object when
            // that one is itself selected. The search does not go on into lower layers.
            if (ObjIsSelected(o)) {
                *selectedUnder = o;
                return first;
            }
        } while (o != start);
        if (first) return first;
    }
    if (!hitClass) return nullptr;
    for (int layer = kSketchLayerCount - 1; layer >= 1; --layer) {
        ObjectRecord* start = WalkStart(layer);
        if (!start) continue;
        ObjectRecord* o = start;
        do {
            o = o->ringNext;
            if (!o->exists || o->hidden != ObjShown || o->provisional) continue;
            if (!o->arrowSelectable && !includeUnselectable) continue;
            if (!LabelIsShown(o) || !KindTable[o->kind].fn.ownLabel ||
                !KindTable[o->kind].fn.ownLabel(o))
                continue;
            if (LabelHitTest(&point, o)) {
                *hitClass = HitLabel;
                return o;
            }
        } while (o != start);
    }
    // The layer's ring may hold other kinds too, hence the test of the kind inside the loop.
    ObjectRecord* head = s->layerRing[KindTable[KindAxis].layer];
    if (head) {
        ObjectRecord* o = head;
        do {
            double value = 0, offset = 0;
            if (o->kind == KindAxis && o->exists && o->hidden == ObjShown &&
                ShortRectContainsPoint(point, o->bounds) &&
                AxisTickHit(o, point, &value, &offset)) {
                *hitClass = HitAxisTick;
                return o;
            }
            o = o->ringNext;
        } while (o != head);
    }
    return nullptr;
}

// Meaningful right after a hit test whose class includes HitIntersection; at other times it hands
// out an older pair.
IntersectionSnap PointerSnapState(ObjectRecord** first, ObjectRecord** second, int* production,
                                  GeomPoint* point) {
    if (first) *first = gSnap.first;
    if (second) *second = gSnap.second;
    if (production) *production = gSnap.production;
    if (point) *point = {gSnap.x, gSnap.y};
    return gSnap;
}

// ---- entry points -----------------------------------------------------------------------------

int MouseGetState(bool* buttonHeld) {
    if (buttonHeld) *buttonHeld = Mouse.buttonHeld;
    return Mouse.state;
}

void MouseSetState(int state) { Mouse.state = state; }

// Applying a tool does not count as tracking, because it can go on with the button up.
bool MouseTracking() { return Mouse.state != MouseIdle && Mouse.state != MouseToolApplying; }

// Makes the next report count as new even at the same point, as is needed after a scroll has moved
// the sketch under a still pointer.
void MouseResetAnchor() {
    Mouse.current = kPointerNoPoint;
    Mouse.reported = false;
}

void PointerMouseMove(uint8_t modifiers, ShortPoint point) {
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    if (s->captionEditor && CaptionEditTrack(point, false)) return;
    uint32_t frames = static_cast<uint32_t>(s->motion.frameCounter);
    int tool = ToolCurrentKind();
    // A press waiting for its drag deadline must see the idle reports of a pointer held still.
    bool waiting = Mouse.state == MousePressed || Mouse.state == MouseTextPressed;
    // Repeated reports are dropped, but a new animation frame or tool counts as a change: a moving
    // object may have come under a still pointer, and another tool needs its own hint.
    if (!waiting && Mouse.reported && modifiers == Mouse.modifiers && point == Mouse.current &&
        frames == Mouse.frameCount && tool == Mouse.toolKind)
        return;
    Mouse.reported = true;
    Mouse.modifiers = modifiers;
    Mouse.current = point;
    Mouse.frameCount = frames;
    Mouse.toolKind = tool;
    if (Mouse.state != MouseIdle)
        MouseTrackMove();
    else
        PointerUpdateHint(modifiers);
}

void PointerMouseDown(uint8_t modifiers, ShortPoint point) {
    // The release of the earlier press has not been handled, so that gesture is finished at its
    // last known point.
    if (Mouse.buttonHeld) MouseTrackUp(Mouse.modifiers, Mouse.current);
    Mouse.buttonHeld = true;
    PointerMemoClear();
    if (MemWarnIfLow()) return;
    PressPendingBefore = PressPending;
    PressPending = PressPendingNone;
    Mouse.current = point;
    Mouse.modifiers = modifiers;
    Mouse.press = point;
    SketchRecord* s = CurrentSketch;
    if (modifiers & PointerAlt) {
        // Scrolling can interrupt a tool that is being applied; the release puts this state back.
        Mouse.stateBeforeScroll = Mouse.state;
        Mouse.state = MouseScrolling;
        PointerCursor = CursorScrolling;
        StatusHintSet(kHintList, 15);
    } else if (modifiers & PointerContext) {
        ContextPress(point);
    } else if (s && s->captionEditor) {
        // A press outside the caption just ends the editing. Inside, the width handle is tried
        // first and the rest goes to the editor.
        if (!ShortRectContainsPoint(point, s->captionEditRect)) {
            ModeEnd(ModeTextEditing);
        } else {
            uint8_t hitClass = 0;
            ObjectRecord* hit = PointerHitTest(point, nullptr, true, &hitClass);
            if (hit && (hitClass & HitCaptionWidth) && CaptionWidthBegin(hit, point))
                Mouse.state = MouseCaptionWidth;
            else
                CaptionEditPress(point, (modifiers & PointerExtend) != 0);
        }
    } else {
        int tool = ToolCurrentKind();
        // The tools are tested as ranges, so this depends on the order of their values.
        if (tool >= ToolTranslateArrow && tool <= ToolDilateArrow) {
            if (Mouse.state == MouseIdle) ArrowPress(point);
        } else if ((tool >= ToolPoint && tool <= ToolLine) || tool == ToolCustomInUse) {
            // The double click that may follow needs the object under this press, and the
            // structure as the press left it.
            // A cancelled application may have destroyed the clicked point with it.
            ObjectRecord* under = PointerHitTest(point, nullptr, false, nullptr);
            ToolState.cancelled = false;
            PointerToolPress(modifiers, point);
            if (under && !ToolState.cancelled) PointerStateSave(under, nullptr, false);
        } else if (tool == ToolText) {
            PointerClickObject(point, (modifiers & PointerDoubleClick) != 0);
            // The double click that may follow is the text tool's too (a new caption).
            PointerStateSave(nullptr, nullptr, false);
        }
    }
    FlushUpdate();
}

// Works on Mouse.current and Mouse.modifiers, which the caller must have stored. The release also
// calls it, to apply the last point of a drag or a scroll.
void MouseTrackMove() {
    ShortPoint p = Mouse.current;
    switch (Mouse.state) {
    case MousePressed:
        if (!DragBeyondSlop()) return;
        if (!CurrentSketch || CurrentSketch != Mouse.pressSketch ||
            CurrentSketch->structureCount != Mouse.pressStructure) {
            // What was pressed may be gone: the press is let go rather than dragged.
            Mouse.state = MouseIdle;
            Mouse.pressed = Mouse.selectedUnder = Mouse.rescaledAxis = nullptr;
            return;
        }
        StartDrag();
        break;
    case MouseDragging:
        DragTo(p);
        break;
    case MouseButtonPress: {
        ObjectRecord* b = Mouse.tracked;
        bool inside = ButtonHitRect(b, p);
        bool drawn = (b->highlight & 2) != 0;
        // Repaints just when the pointer crosses the edge of the button, not on each move.
        if (inside != drawn) {
            b->highlight ^= 2;
            ObjInvalidate(b);
        }
        break;
    }
    case MouseLabelDrag:
        LabelDragMove(&p);
        break;
    case MouseDomainEndDrag:
        LocusEndpointDragMove(p);
        break;
    case MousePictureResize:
        PictureResizeMove(p, (Mouse.modifiers & PointerShiftTool) != 0);
        break;
    case MouseCaptionWidth:
        CaptionWidthTrack(p);
        break;
    case MouseToolApplying:
        PointerToolMove(Mouse.modifiers, p);
        break;
    case MouseMarquee: {
        ShortRect r = SpannedBox();
        if (!(r == Mouse.box)) {
            InvalidateBox(Mouse.box);
            InvalidateBox(r);
            Mouse.box = r;
            MarqueeRebuild();
        } else if (InteractionState() & ModeMotionRunning) {
            // While a motion runs, objects can enter or leave a box that has not changed, so the
            // selection is rebuilt all the same.
            MarqueeRebuild();
        }
        break;
    }
    case MouseScrolling: {
        SketchRecord* front = FrontSketch ? FrontSketch : CurrentSketch;
        // The view moves against the pointer, so the sketch follows the hand: with left at 50, a
        // press at 100 and the pointer now at 130, the new left is 20.
        int x = front->visibleRect.left + (Mouse.press.x - p.x);
        int y = front->visibleRect.top + (Mouse.press.y - p.y);
        PortScrollSketchTo(GeomSaturate16(x), GeomSaturate16(y));
        break;
    }
    case MouseTextPressed:
        if (!DragBeyondSlop()) return;
        // Beyond the slop a press with the text tool becomes the box of a new caption. It starts
        // empty and is measured from the next move on.
        Mouse.state = MouseCaptionBox;
        Mouse.box = kShortRectEmpty;
        OverlayOn();
        break;
    case MouseCaptionBox: {
        ShortRect r = SpannedBox();
        if (!(r == Mouse.box)) {
            InvalidateBox(Mouse.box);
            InvalidateBox(r);
            Mouse.box = r;
        }
        break;
    }
    default:
        break;
    }
}

void PointerCaptionFromBox(const ShortRect& box, ShortPoint* at, int* width, int* height) {
    at->x = GeomSaturate16(box.left + DrawMetrics.captionMarginH - 3);
    at->y = GeomSaturate16(box.top + DrawMetrics.captionMarginV - 1);
    // An inner width under 10 counts as no width: a box 20 wide gives 9 and so 0, while one 21
    // wide gives 10.
    int w = box.right - box.left - 11;
    *width = w >= 10 ? w : 0;
    // A box wide enough to count but less than 6 high makes a caption of no height.
    *height = std::max(0, box.bottom - box.top - 6);
}

void MouseTrackUp(uint8_t modifiers, ShortPoint point) {
    if (CurrentSketch && CurrentSketch->captionEditor && CaptionEditTrack(point, true)) {
        Mouse.buttonHeld = false;
        return;
    }
    if (!Mouse.buttonHeld) return;
    Mouse.buttonHeld = false;
    Mouse.current = point;
    Mouse.modifiers = modifiers;
    switch (Mouse.state) {
    case MouseIdle:
        Mouse.toolHoldOff = false;
        break;
    case MousePressed:
        // A click that did not become a drag. A selected object that was clicked directly is
        // deselected. If it lay beneath another, the selection passes to the upper one, and with
        // shift both stay selected.
        if (Mouse.selectedUnder) {
            if (Mouse.doubleClickUndid || Mouse.selectedUnder == Mouse.pressed) {
                SelRemove(Mouse.selectedUnder);
            } else {
                if (Mouse.pressed) SelAdd(Mouse.pressed);
                if (!(modifiers & PointerExtend)) SelRemove(Mouse.selectedUnder);
            }
        }
        break;
    case MouseDragging:
        // Applies the release point before the drag is closed, as it may not have arrived as a
        // move.
        MouseTrackMove();
        MotionDragEnd();
        break;
    case MouseButtonPress: {
        ObjectRecord* b = Mouse.tracked;
        if (b && (b->highlight & 2)) {
            int alert = ButtonRun(b);
            b->highlight &= ~2;
            ObjInvalidate(b);
            // Shown after the button's bit is cleared, so that the button is no longer marked as
            // pushed when the alert appears.
            if (alert) AlertShow(alert, 0);
        }
        break;
    }
    case MouseLabelDrag:
        LabelDragEnd(&point);
        break;
    case MouseDomainEndDrag:
        LocusEndpointDragEnd();
        break;
    case MousePictureResize:
        PictureResizeEnd();
        break;
    case MouseCaptionWidth:
        CaptionWidthEnd();
        break;
    case MouseMarquee:
        InvalidateBox(Mouse.box);
        // The selection stays as MarqueeRebuild last made it; just the saved copy is given up.
        PtrListFree(&Mouse.savedSelection);
        OverlayOff();
        break;
    case MouseScrolling:
        MouseTrackMove();
        // Returns to what the scroll interrupted, which is why this case leaves before the common
        // reset to idle below.
        Mouse.state = Mouse.stateBeforeScroll;
        PromptClear(0);
        PointerUpdateHint(modifiers);
        MouseResetAnchor();
        Mouse.doubleClickUndid = false;
        FlushUpdate();
        PointerUpdateHint(modifiers);
        return;
    case MouseToolApplying:
        // The release goes through the same routine as a press, so dragging from one spot to
        // another can give a tool two inputs. The state is left to the tool, which may still want
        // more.
        PointerToolPress(modifiers, point);
        Mouse.toolHoldOff = false;
        Mouse.doubleClickUndid = false;
        FlushUpdate();
        PointerUpdateHint(modifiers);
        return;
    case MouseCaptionBox: {
        InvalidateBox(Mouse.box);
        OverlayOff();
        // A box too small to count, or one that was not measured, makes no caption.
        if (!ShortRectIsEmpty(Mouse.box)) {
            ShortPoint at{};
            int width = 0, height = 0;
            PointerCaptionFromBox(Mouse.box, &at, &width, &height);
            CaptionCreateAt(at, width, height);
        }
        break;
    }
    default:
        break;
    }
    Mouse.state = MouseIdle;
    Mouse.doubleClickUndid = false;
    FlushUpdate();
    PointerUpdateHint(modifiers);
}

// ---- construction tools -----------------------------------------------------------------------

void PointerToolPress(uint8_t modifiers, ShortPoint point) {
    if (Mouse.state != MouseToolApplying) {
        // Read before the replay, which clears it. With the hold-off set, the press starts the
        // tool again but is not passed on as a click.
        bool holdOff = Mouse.toolHoldOff;
        // The replayed move starts the tool and lets it see what lies under the pointer before the
        // click arrives.
        ToolPressReplay(modifiers, point);
        if (holdOff || Mouse.state != MouseToolApplying) return;
    }
    ToolTrackClick(point, (modifiers & PointerExtend) != 0, (modifiers & PointerShiftTool) != 0);
    // If the click ended the tool while the button is down, moves must not start it again until
    // the release.
    if (Mouse.state != MouseToolApplying) Mouse.toolHoldOff = Mouse.buttonHeld;
}

void PointerToolMove(uint8_t modifiers, ShortPoint point) {
    if (Mouse.state != MouseToolApplying) {
        if (Mouse.toolHoldOff) return;
        // A finished tool starts again once the pointer has moved by the slop on at least one
        // axis, so a slight tremor after the last click has no effect.
        if (Mouse.toolAnchor.x != -32767 &&
            std::abs(point.x - Mouse.toolAnchor.x) < kToolMoveSlop &&
            std::abs(point.y - Mouse.toolAnchor.y) < kToolMoveSlop)
            return;
        if (!ToolActivate() || Mouse.state != MouseToolApplying) return;
    }
    // A press with this modifier scrolls, so while it is held with the button up the tool stops
    // following the pointer and shows the cursor and hint for scrolling.
    if ((modifiers & PointerAlt) && !Mouse.buttonHeld) {
        ToolTrackRestart();
        PointerCursor = CursorAltHeld;
        StatusHintSet(kHintList, 14);
    } else {
        ToolTrackMove(point, (modifiers & PointerExtend) != 0);
        Mouse.toolAnchor = point;
        // The choice is an offset from the first cursor, so the next three must stay in the order
        // use, on path, intersection.
        PointerCursor = CursorToolPoint + (ToolState.action == ToolActionUse            ? 1
                                           : ToolState.action == ToolActionOnPath       ? 2
                                           : ToolState.action == ToolActionIntersection ? 3
                                                                                        : 0);
    }
    FlushUpdate();
}
