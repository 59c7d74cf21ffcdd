/*
 * Moves the target of a motion controller one frame at a time, with a separate set of functions
 * for each kind of motion: along a path, wandering in the plane, jumping on a path, a bouncing
 * length, travel to a destination and a changing parameter. The table at the end ties each set
 * together. Init stores the settings in the controller's k, start checks the objects and reads the
 * present position, and step advances by one frame, so they must run in that order. Start returns
 * 0 or an alert code; step returns nonzero while the motion goes on and 0 when it is over. Steps
 * notice that a path or destination has changed by comparing its recompute count with the one
 * stored in k.
 */
#include "engine/interaction/motion/motion_kinds.h"

#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/path_ops.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/interaction/motion/motion.h"
#include "engine/objects/calc.h"
#include "engine/objects/point.h"

#include <cmath>

// The result must be above zero because speeds are divided by it; a preference that is zero,
// negative or NaN gives 0.6.
double MotionBaseSpeed() {
    const double base = PrefsGlobal().baseMotionSpeed;
    return base > 0 ? base : 0.6;
}

// The limits scale with the base speed: with a base of 0.6 a speed stays between 0.000018 and
// 18000.
double MotionClampSpeed(double speed) {
    const double base = MotionBaseSpeed();
    // Only NaN differs from itself. It is caught first because both comparisons below are false
    // for it and would let it through.
    if (!(speed == speed)) return base * 3.0;
    if (speed < base * 0.00003) return base * 0.00003;
    if (speed > base * 30000) return base * 30000;
    return speed;
}

// Wraps only at the end the motion is heading for, so a value beyond the other end is left alone,
// and one exactly on the limit stays there.
double MotionWrap(double p, double min, double max, bool forward) {
    const double range = max - min;
    // A range of no length has no room to wrap in (the modulo would be NaN).
    if (!(range > 0)) return p;
    if (forward) {
        // A few subtractions cover the usual small overshoot and fmod takes the rest. In the range
        // 0 to 1, 7.5 comes down to 2.5 and then to fmod(1.5, 1) = 0.5.
        for (int i = 0; i < 5 && p > max; ++i)
            p -= range;
        if (p > max) p = min + std::fmod(p - max, range);
    } else {
        for (int i = 0; i < 5 && p < min; ++i)
            p += range;
        if (p < min) p = max - std::fmod(min - p, range);
    }
    return p;
}

double MotionReflect(double p, double min, double max, double* step, bool* forward) {
    const double range = max - min;
    if (!(range > 0)) return p;
    for (int i = 1; i <= 4; ++i) {
        if (p > max) {
            // The third fold first drops whole there-and-back trips, which change neither place
            // nor direction, so four folds are enough. In the range 0 to 1, 7.3 goes to -5.3, 5.3,
            // then 1.3 and 0.7.
            if (i == 3) p = max + std::fmod(p - max, 2 * range);
            p = 2 * max - p;
        } else if (p < min) {
            if (i == 3) p = min - std::fmod(min - p, 2 * range);
            p = 2 * min - p;
        } else {
            break;
        }
        *step = -*step;
        *forward = !*forward;
    }
    return p;
}

namespace {

// The exists flag is read only once the object is known to be in the list, because controllers
// keep their pointers across frames.
bool Exists(const ObjectRecord* o) { return o && ObjInList(o) && o->exists; }

const ShortRect& Visible() { return CurrentSketch->visibleRect; }

// The parameter of the path's point nearest p.
double ParamOf(ObjectRecord* path, GeomPoint p, double fallback) {
    GeomPoint nearest{};
    // t starts as the fallback, which is what the caller gets if the search sets no parameter.
    double t = fallback, record[8] = {};
    PathOpNearestParam(path, &p, &nearest, &t, record);
    return t;
}

// Where a point on the path is, as the path's parameter. Most paths keep the parameter itself
// as the point's record; circles keep a direction and polygons an edge and a fraction, which
// are no parameter: for those it is found again from the point's position, which lies on the
// path.
double OnPathParam(ObjectRecord* path, ObjectRecord* point) {
    const PathOpsDef* ops = PathOpsOf(path);
    if (ops && ops->paramToRecord == PathParamCopyDouble) return PathParamFirstDouble(point);
    return ParamOf(path, PointPosition(point), 0);
}

// The target's parameter on the path, or the middle of the range.
double TargetParam(MotionController* c) {
    MotionKindState& k = c->k;
    if (!Exists(c->target) || !Exists(k.path)) return (k.min + k.max) / 2;
    if (k.onThisPath) return OnPathParam(k.path, c->target);
    return ParamOf(k.path, PointPosition(c->target), (k.min + k.max) / 2);
}

// When the path is gone or has no point at t, the target keeps its coordinates and is given exists
// 0. The parameter is handed on only to a point constructed on this very path.
void PlaceOnPath(MotionController* c, double t) {
    MotionKindState& k = c->k;
    GeomPoint at{};
    int exists = 0;
    if (Exists(k.path)) PathOpPointAt(k.path, &t, &at, &exists);
    if (!exists) at = PointPosition(c->target);
    PointSetPosition(c->target, at.x, at.y, exists, k.onThisPath ? &t : nullptr, 0);
}

bool LiesOn(const ObjectRecord* target, const ObjectRecord* path) {
    return target && target->production == ProdPointOnPath && ObjParent(target, 0) == path;
}

// ---- along a path ---------------------------------------------------------------------------

void PathRange(MotionController* c) {
    // Without a path both limits are 0, which the wrapping and stepping code treats as a range
    // with no room to move.
    double range[2] = {0, 0};
    if (c->k.path) PathOpParamRange(c->k.path, &Visible(), range);
    c->k.min = range[0];
    c->k.max = range[1];
}

void PathInit(MotionController* c, ObjectRecord* path, int, int a, int b, double* speed) {
    MotionKindState& k = c->k;
    k.speed = MotionClampSpeed(*speed);
    // Mode 0 wraps round for ever, 1 goes back and forth, 2 ends where the target started, and 3
    // starts at the low limit with the high one as its end.
    k.mode = a;
    k.path = path;
    k.pathOps = path ? PathOpsOf(path) : nullptr;
    k.onThisPath = LiesOn(c->target, path);
    PathRange(c);
    k.reversed = !b;
}

// Turns a speed in length per frame into a parameter step, by the path's average length per unit
// of parameter. A range of 0 to 1 over a length of 300 at speed 1.8 gives 0.006 per frame. A
// missing path, or one of zero or infinite length, gives step 0.
void PathComputeStep(MotionController* c) {
    MotionKindState& k = c->k;
    k.pathRecomputes = k.path ? k.path->recomputeCount : 0;
    k.step = 0;
    if (!Exists(k.path)) return;
    const double interval[2] = {k.min, k.max};
    double length = 0;
    PathOpIntervalLength(k.path, interval, &length);
    if (length != 0 && std::isfinite(length)) k.step = (k.max - k.min) * k.speed / length;
    if (k.reversed) k.step = -k.step;
}

int PathStart(MotionController* c) {
    MotionKindState& k = c->k;
    if (!Exists(k.path)) return AlertMotionPathMissing;
    if (k.mode == 3) {
        k.current = k.min;
        k.end = k.max;
    } else {
        k.current = TargetParam(c);
        if (k.mode == 2) k.end = k.current;
    }
    PathComputeStep(c);
    return 0;
}

int PathStep(MotionController* c) {
    MotionKindState& k = c->k;
    // The path's length may have changed with it, and the old step would then give another speed.
    if (k.path && k.path->recomputeCount != k.pathRecomputes) PathComputeStep(c);
    // A range of no length leaves the target where it is.
    if (!(k.max > k.min)) return 1;
    bool forward = k.step > 0;
    double p = k.current + k.step;
    int goOn = 1;
    switch (k.mode) {
    case 0:
        p = MotionWrap(p, k.min, k.max, forward);
        break;
    case 1:
        p = MotionReflect(p, k.min, k.max, &k.step, &forward);
        // The flag must follow the bounce, since PathComputeStep takes the sign of the step from
        // it and would otherwise restore the old direction.
        k.reversed = k.step < 0;
        break;
    default:
        // The strict comparison with the current value keeps mode 2 from ending on its first
        // frame, when current and end are equal.
        if (forward && k.current < k.end && p >= k.end) {
            p = k.end;
            goOn = 0;
        } else if (!forward && k.current > k.end && p <= k.end) {
            p = k.end;
            goOn = 0;
        } else {
            // Noted before the wrap, which hides the crossing. One step can pass both the limit
            // and the end: in the range 0 to 1 with end 0.05, 0.98 plus 0.1 wraps to 0.08 and is
            // set to 0.05.
            const bool past = forward ? p > k.max : p < k.min;
            p = MotionWrap(p, k.min, k.max, forward);
            if (k.mode == 2 && past && (forward ? p >= k.end : p <= k.end)) {
                p = k.end;
                goOn = 0;
            }
        }
        break;
    }
    if (!std::isfinite(p)) p = k.current;
    k.current = p;
    if (Exists(c->target)) PlaceOnPath(c, p);
    return goOn;
}

void PathSetSpeed(MotionController* c, double value, int relative) {
    c->k.speed = MotionClampSpeed(relative ? c->k.speed * value : value);
    PathComputeStep(c);
}

// Turns the flag rather than the step, so that later recomputations keep the new direction.
void PathReverse(MotionController* c) {
    c->k.reversed = !c->k.reversed;
    PathComputeStep(c);
}

// Goes on from where the target is now; otherwise the next step would pull it back to the
// parameter stored before it was moved.
void PathResync(MotionController* c, int) { c->k.current = TargetParam(c); }

// Lists the moved objects by index: the result is 1 while another one follows and 0 at the last. A
// single target is object 0, and any further index gives null.
int TargetAlone(MotionController* c, int i, ObjectRecord** object, int* driven) {
    *object = i == 0 ? c->target : nullptr;
    *driven = 0;
    return 0;
}

bool ActsOnTargetOrPath(const MotionController* c, const ObjectRecord* o) {
    return o == c->target || (o && o == c->k.path);
}
bool ActsOnTarget(const MotionController* c, const ObjectRecord* o) { return o == c->target; }

// ---- random in the plane ----------------------------------------------------------------------

void PlaneInit(MotionController* c, ObjectRecord*, int, int a, int, double* speed) {
    c->k.stepLength = MotionClampSpeed(*speed);
    // With a equal to 2 the step returns 0 after its first move, so the motion lasts one frame.
    c->k.continues = a != 2;
}

int PlaneStart(MotionController* c) {
    c->k.heading = RandomNext() * 2 * M_PI / 32767;
    return 0;
}

// Pushes the point back once it is in the outer fifth of the visible range, harder the further out
// it is. At a tenth of the way in, the push is a third of the step length; from a tenth beyond the
// edge it is the full length.
double Steer(double position, double low, double high, double length) {
    if (!(high > low)) return 0;
    const double r = (position - low) / (high - low);
    if (0.2 - r > 0) return 0.2 - r >= 0.3 ? length : (0.2 - r) * 3.3333333333333335 * length;
    if (r - 0.8 > 0) return -(r - 0.8 >= 0.3 ? length : (r - 0.8) * 3.3333333333333335 * length);
    return 0;
}

int PlaneStep(MotionController* c) {
    MotionKindState& k = c->k;
    // Turns the heading by up to 45 degrees either way, so the path wanders instead of jittering.
    k.heading += RandomNext() * (M_PI / 2) / 32767 - M_PI / 4;
    TransformParams move{};
    move.dx = std::cos(k.heading) * k.stepLength;
    move.dy = std::sin(k.heading) * k.stepLength;
    if (Exists(c->target)) {
        const GeomPoint p = PointPosition(c->target);
        const ShortRect& v = Visible();
        // The push is added to the random move, so a frame near an edge can cover more than the
        // step length.
        move.dx += Steer(p.x, v.left, v.right, k.stepLength);
        move.dy += Steer(p.y, v.top, v.bottom, k.stepLength);
        KindTransform(c->target, c->target, c->target->kind, &move, XformTranslate);
    }
    return k.continues;
}

void PlaneSetSpeed(MotionController* c, double value, int relative) {
    c->k.stepLength = MotionClampSpeed(relative ? c->k.stepLength * value : value);
}

// ---- random on a path ---------------------------------------------------------------------

void JumpInterval(MotionController* c) {
    // Three times the base speed gives one jump a second and twice that gives 500 ms. From a ratio
    // of 200 there is no wait. The ratio is tested before the division, and the lowest clamped
    // speed gives about 100,000,000 ms, which still fits the integer.
    const double ratio = c->k.speed / (MotionBaseSpeed() * 3.0);
    c->k.jumpInterval = ratio >= 200 || !(ratio > 0) ? 0 : int32_t(1000 / ratio);
}

void RandomPathInit(MotionController* c, ObjectRecord* path, int, int a, int, double* speed) {
    MotionKindState& k = c->k;
    k.path = path;
    k.pathOps = path ? PathOpsOf(path) : nullptr;
    PathRange(c);
    k.span = k.max - k.min;
    k.start = k.min;
    k.onThisPath = LiesOn(c->target, path);
    k.speed = MotionClampSpeed(*speed);
    k.continues = a != 2;
    JumpInterval(c);
}

int RandomPathStart(MotionController* c) {
    if (!Exists(c->k.path)) return AlertMotionPathMissing;
    c->k.jumpDeadline = 0;
    return 0;
}

// Between deadlines the target rests. The jumps are spread evenly over the parameter range, not
// over the path's length.
int RandomPathStep(MotionController* c) {
    MotionKindState& k = c->k;
    if (PortDeadlinePassed(k.jumpDeadline)) {
        PortSetDeadline(&k.jumpDeadline, k.jumpInterval);
        if (Exists(c->target)) PlaceOnPath(c, k.start + k.span * RandomNext() / 32767);
    }
    return k.continues;
}

void RandomPathSetSpeed(MotionController* c, double value, int relative) {
    c->k.speed = MotionClampSpeed(relative ? c->k.speed * value : value);
    JumpInterval(c);
}

// ---- bounce ----------------------------------------------------------------------------------

double* Length(MotionController* c) { return c->target ? PointParamDouble(c->target) : nullptr; }

void BounceInit(MotionController* c, ObjectRecord*, int, int, int, double* speed) {
    MotionKindState& k = c->k;
    k.step = MotionClampSpeed(*speed);
    const double* len = Length(c);
    // The range is 150 wide and starts 75 below the present length, but never under 1: length 100
    // gives 25 to 175, length 40 gives 1 to 151.
    k.low = std::max((len ? *len : 1.0) - 75, 1.0);
    k.high = k.low + 150;
}

int BounceStart(MotionController*) { return 0; }

int BounceStep(MotionController* c) {
    MotionKindState& k = c->k;
    double* len = Length(c);
    if (!len) return 1;
    double v = *len + k.step;
    // The sign test lets a length that is outside the range but already on its way back pass
    // without being turned again. With low 25, length 26 and step -3 the result is 27 and the step
    // becomes 3.
    if (v < k.low && k.step <= 0) {
        v = 2 * k.low - v;
        k.step = -k.step;
    } else if (v > k.high && k.step > 0) {
        v = 2 * k.high - v;
        k.step = -k.step;
    }
    // A step much longer than the range reflects to a value far below it, so the length is held at
    // 1 or more.
    if (v < 1) v = 1.0;
    *len = v;
    return 1;
}

void BounceResync(MotionController* c, int) {
    MotionKindState& k = c->k;
    const double* len = Length(c);
    if (!len) return;
    // A length left outside the range and still heading outwards is turned here, so it walks back
    // step by step. With low 25, length 5 and step -3, the next step would otherwise reflect it
    // straight to 48.
    if ((*len < k.low && k.step < 0) || (*len > k.high && k.step > 0)) k.step = -k.step;
}

void BounceSetSpeed(MotionController* c, double value, int relative) {
    const double magnitude = MotionClampSpeed(relative ? std::fabs(c->k.step) * value : value);
    // The sign of the step is the direction, so only its size changes.
    c->k.step = c->k.step < 0 ? -magnitude : magnitude;
}

// ---- to a destination -----------------------------------------------------------------------

bool FreelyDraggable(const ObjectRecord* o) {
    // The production number is checked before it is used as an index into the table.
    return ProductionIsValid(o->production) &&
           (ProductionTable[o->production].flags & ProdFlagDraggable);
}

void DestInit(MotionController* c, ObjectRecord* destination, int, int a, int, double* speed) {
    MotionKindState& k = c->k;
    k.destination = destination;
    // Mode 0 reads the destination's position once, 1 uses the coordinates already stored, and 2
    // follows the destination as it moves.
    k.mode = a;
    // Zero stands for an instant move and must not be clamped, which would turn it into the
    // slowest speed.
    k.speed = *speed > 0 ? MotionClampSpeed(*speed) : 0;
    if (c->target && c->target->production == ProdPointOnPath) {
        k.path = ObjParent(c->target, 0);
        k.pathOps = k.path ? PathOpsOf(k.path) : nullptr;
        k.onThisPath = 1;
    }
}

// Sets the motion up from where target and destination are now.
int DestCompute(MotionController* c) {
    MotionKindState& k = c->k;
    k.recompute = 0;
    if (k.mode != 1) {
        // A followed destination that has vanished is no error: the values from the last set-up
        // stay in force.
        if (!Exists(k.destination)) return k.mode == 2 ? 0 : AlertMoveDestMissing;
        const GeomPoint d = PointPosition(k.destination);
        k.destX = d.x;
        k.destY = d.y;
        k.destRecomputes = k.destination->recomputeCount;
        // From now on the stored coordinates count, so later recomputations no longer look at the
        // destination object.
        if (k.mode == 0) k.mode = 1;
    }
    if (!Exists(c->target)) return AlertMoveDestMissing;
    const GeomPoint t = PointPosition(c->target);
    k.progress = 0;
    if (k.path && Exists(k.path)) {
        k.pathRecomputes = k.path->recomputeCount;
        if (std::fabs(t.x - k.destX) < 0.05 && std::fabs(t.y - k.destY) < 0.05)
            return AlertMoveNothing;
        k.current = OnPathParam(k.path, c->target);
        // The destination need not lie on the path; the nearest point of the path stands in for
        // it.
        k.destParam = ParamOf(k.path, {k.destX, k.destY}, 0);
        // Copies, because the call below takes them by address and the stored parameters must stay
        // as they are.
        double a = k.current, b = k.destParam, interval[2] = {0, 0}, length = 0;
        int forward = 1;
        PathOpParamInterval(k.path, &a, &b, interval, &length, &forward);
        if (k.speed == 0 || !(length > 0)) {
            k.progressStep = 1;
            k.paramStep = 0;
        } else {
            // Rounded down to whole frames so that the last one lands on the destination: length
            // 100 at speed 1.8 takes 55 frames of about 1.82 each.
            double frames = std::floor(length / k.speed);
            if (frames < 1) frames = 1;
            k.progressStep = 1 / frames;
            k.paramStep = PathSignedDistance(a, b, interval, forward) / frames;
        }
        // The step needs the path's present limits to wrap or stop at its ends.
        PathRange(c);
        return 0;
    }
    const double dx = k.destX - t.x, dy = k.destY - t.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d == 0) {
        k.progress = 1;
        return AlertMoveNothing;
    }
    if (k.speed == 0) {
        k.progressStep = 1;
        k.skipNextFrame = 1;
        k.vx = k.vy = 0;
    } else {
        // Progress is the share of the distance covered. For a distance of 100 at speed 30, three
        // frames cover 90, the fourth sets the exact destination and, if nothing is recomputed, a
        // fifth sets it again and ends the motion.
        k.progressStep = k.speed / d;
        k.vx = dx * k.speed / d;
        k.vy = dy * k.speed / d;
        k.oneMoreFrame = 1;
    }
    return 0;
}

// Without a plan the point is placed directly. With one, the target depends on other objects, and
// those that the plan marks are translated by the difference instead.
void MoveTargetTo(MotionController* c, double x, double y, const double* t) {
    MotionKindState& k = c->k;
    ObjectRecord* target = c->target;
    if (!k.plan) {
        PointSetPosition(target, x, y, 1, t, 0);
        return;
    }
    const GeomPoint old = PointPosition(target);
    TransformParams move{};
    move.dx = x - old.x;
    move.dy = y - old.y;
    const int n = DragPlanCount(k.plan);
    // An entry takes its move from its governing entry, so that one has to come earlier in the
    // plan.
    for (int i = 0; i < n; ++i) {
        DragPlanEntry& e = k.plan[i];
        if (e.flags & DragDirect)
            e.workspace = move;
        else if (e.governing >= 0)
            e.workspace = k.plan[e.governing].workspace;
        if (e.groupChanged && e.governing >= 0) {
            // The governing object is itself a transformed image, so the move is taken back
            // through its transformation before it is applied to this entry.
            ObjectRecord* image = k.plan[e.governing].object;
            int count = 0;
            XformApplyInverse(0, image, ObjParents(image, &count), &e.workspace);
        }
        if (e.flags & DragOwnTransform) {
            KindTransform(e.object, e.object, e.object->kind, &e.workspace, XformTranslate);
            // Other controllers compare this count to notice that their path or destination has
            // moved.
            ++e.object->recomputeCount;
        }
    }
}

int DestStart(MotionController* c) {
    MotionKindState& k = c->k;
    if (!Exists(c->target)) return AlertMoveDestMissing;
    // A point that can neither be dragged itself nor slide on a path has to be moved through the
    // objects it depends on, which the plan works out.
    if (!FreelyDraggable(c->target) && c->target->production != ProdPointOnPath) {
        ObjectRecord* chain = c->target;
        ObjectRecord* savedChain = chain->chain;
        // The plan is built for the target alone, so its link to other chained objects is cut for
        // the call and put back afterwards.
        chain->chain = nullptr;
        DragOrderedEntry* ordered = nullptr;
        const int built = DragPlanBuild(chain, 0, &k.plan, &ordered);
        chain->chain = savedChain;
        delete[] ordered;
        if (!built) return AlertNoMemory;
    }
    return DestCompute(c);
}

int DestStep(MotionController* c) {
    MotionKindState& k = c->k;
    if (!Exists(c->target)) return 0;
    const bool destMoved =
        k.mode != 1 && Exists(k.destination) && k.destination->recomputeCount != k.destRecomputes;
    const bool pathMoved = k.path && k.path->recomputeCount != k.pathRecomputes;
    // A free target that follows its destination is set up anew each frame. Only the answer that
    // there is nothing left to move ends the motion here; after other alerts the step goes on with
    // the stored values.
    if (k.recompute || destMoved || pathMoved ||
        (!k.path && FreelyDraggable(c->target) && k.mode == 2))
        if (DestCompute(c) == AlertMoveNothing) return 0;
    k.progress += k.progressStep;
    if (k.path && Exists(k.path)) {
        double t = k.current;
        if (k.progress < 1) {
            t += k.paramStep;
            if (t > k.max || t < k.min) {
                // A closed path carries on past its limit, while an open one stops at its end and
                // counts the journey as done.
                if (PathOpEndKind(k.path) == PathEndsClosed) {
                    t = MotionWrap(t, k.min, k.max, k.paramStep > 0);
                } else {
                    t = t > k.max ? k.max : k.min;
                    k.progress = 1;
                }
            }
        } else {
            // The last frame takes the stored parameter, so rounding errors from the single steps
            // do not remain.
            t = k.destParam;
        }
        k.current = t;
        PlaceOnPath(c, t);
        if (k.progress >= 1) {
            const GeomPoint p = PointPosition(c->target);
            // An instant move is over on arrival; others end only when the target is within 0.05
            // of the destination on both axes.
            if (k.speed == 0 ||
                (std::fabs(p.x - k.destX) < 0.05 && std::fabs(p.y - k.destY) < 0.05))
                return 0;
        }
        return 1;
    }
    if (k.progress < 1) {
        const GeomPoint p = PointPosition(c->target);
        MoveTargetTo(c, p.x + k.vx, p.y + k.vy, nullptr);
        return 1;
    }
    if (k.skipNextFrame) {
        k.skipNextFrame = 0;
        // Takes back this frame's progress, so the arrival happens one frame later.
        k.progress -= k.progressStep;
        return 1;
    }
    MoveTargetTo(c, k.destX, k.destY, nullptr);
    if (k.oneMoreFrame) {
        k.oneMoreFrame = 0;
        return 1;
    }
    return 0;
}

void DestStop(MotionController* c) {
    // The controller owns the plan. Clearing the pointer makes a second stop harmless and tells
    // the other functions that there is no plan.
    delete[] c->k.plan;
    c->k.plan = nullptr;
}

void DestSetSpeed(MotionController* c, double value, int relative) {
    c->k.speed = MotionClampSpeed(relative ? c->k.speed * value : value);
    // The new speed takes effect at the next step, which sets the rest of the way up again from
    // where the target is then.
    c->k.recompute = 1;
}

void DestResync(MotionController* c, int) { c->k.recompute = 1; }

int DestTarget(MotionController* c, int i, ObjectRecord** object, int* driven) {
    *driven = 0;
    if (!c->k.plan) return TargetAlone(c, i, object, driven);
    int seen = 0;
    // The plan ends at an entry without an object, and only entries that are moved themselves
    // count. With such entries at 0, 2 and 3, index 1 gives entry 2 and returns 1, and index 2
    // gives entry 3 and returns 0.
    for (int j = 0; c->k.plan[j].object; ++j) {
        if (!(c->k.plan[j].flags & DragOwnTransform)) continue;
        if (seen == i) {
            *object = c->k.plan[j].object;
            for (int m = j + 1; c->k.plan[m].object; ++m)
                if (c->k.plan[m].flags & DragOwnTransform) return 1;
            return 0;
        }
        ++seen;
    }
    *object = nullptr;
    return 0;
}

bool DestActsOn(const MotionController* c, const ObjectRecord* o) {
    if (!o) return false;
    if (o == c->target || o == c->k.destination || o == c->k.path) return true;
    if (c->k.plan)
        for (int j = 0; c->k.plan[j].object; ++j) {
            const ObjectRecord* p = c->k.plan[j].object;
            // A planned point that slides on a path also ties the motion to that path.
            if (p == o || (p->production == ProdPointOnPath && ObjParent(p, 0) == o)) return true;
        }
    return false;
}

// ---- parameter -------------------------------------------------------------------------------

namespace {
bool IsAngleParam(const ObjectRecord* p) { return TypeIsA(p->type, TypeAngleParameter); }
bool IsDistanceParam(const ObjectRecord* p) { return TypeIsA(p->type, TypeDistanceParameter); }

// A parameter's animation range in the sketch's units; false when the object is no parameter.
bool ParamRangeOf(const ObjectRecord* p, double* low, double* high, double* change, double* seconds,
                  int* continuous, int* mode, int* once) {
    if (!p || p->kind != KindCalc || !ParamIsParameterType(p)) return false;
    ParamRange r{};
    ParamGetRange(const_cast<ObjectRecord*>(p), false, &r);
    *low = r.minimum;
    *high = r.maximum;
    *change = r.step;
    *seconds = r.rate;
    *continuous = r.continuous;
    *mode = r.direction;
    *once = 0;
    return true;
}

// The unit a parameter is in: angles 1 radians, 2 degrees; distances 10 + the distance unit;
// 0 none.
int ParamUnitOf(const ObjectRecord* p) {
    SketchRecord* s = CurrentSketch;
    if (!s) return 0;
    if (IsAngleParam(p)) return s->angleUnit == UnitRadians ? 1 : 2;
    if (IsDistanceParam(p)) return 10 + s->distanceUnit;
    return 0;
}

double ParamConvert(double v, int from, int to) {
    // Unit 0 means no unit, so nothing is converted. An angle unit and a distance unit do not
    // convert into each other either, and the value passes unchanged.
    if (from == to || from == 0 || to == 0) return v;
    if (from <= 2 && to <= 2)
        return from == 1 ? v * kUnitsDegreesPerRadian : v * kUnitsRadiansPerDegree;
    if (from >= 10 && to >= 10)
        return UnitsToDistanceIndex(UnitsFromDistanceIndex(v, from - 10), to - 10);
    return v;
}
} // namespace

bool ParamUsable(MotionController* c, double* value) {
    // The type noted at set-up must still match; -1 means that the set-up never took place.
    if (!Exists(c->target) || c->k.paramType < 0 || c->target->type != c->k.paramType) return false;
    if (!ParamIsParameter(c->target)) return false;
    *value = ParamGetValue(c->target);
    return std::isfinite(*value);
}

void ParamInit(MotionController* c, ObjectRecord*, int, int, int, double* speed) {
    // Set before the early return, so that starting a controller whose target is no parameter
    // fails with an alert.
    c->k.paramType = -1;
    double low = 0, high = 0, change = 0, seconds = 1;
    int continuous = 1, mode = 0, once = 0;
    if (!c->target ||
        !ParamRangeOf(c->target, &low, &high, &change, &seconds, &continuous, &mode, &once))
        return;
    MotionParamSetup(c, low, high, change, seconds, continuous, mode, once);
    *speed = c->k.speed;
}

int ParamStart(MotionController* c) {
    MotionKindState& k = c->k;
    double v = 0;
    if (!ParamUsable(c, &v)) return AlertMotionParamCalc;
    // Mode 3 ends at the high limit; otherwise the present value is remembered as the place to
    // stop.
    k.end = k.mode == 3 ? k.high : v;
    k.firstStep = 1;
    k.nextChange = 0;
    if (k.decreasing) {
        k.change = -k.change;
        // The base change turns too, because ParamSetSpeed derives the change from it and would
        // otherwise lose the direction.
        k.baseChange = -k.baseChange;
    }
    return 0;
}

int ParamStep(MotionController* c) {
    MotionKindState& k = c->k;
    double value = 0;
    if (!ParamUsable(c, &value)) return 0;
    const int unit = ParamUnitOf(c->target);
    // The user may switch units while the motion runs. The stored amounts are converted to match
    // the freshly read value: a range of 0 to 360 degrees becomes 0 to about 6.283 radians.
    if (unit != k.unit) {
        for (double* d : {&k.change, &k.end, &k.low, &k.high, &k.baseChange})
            *d = ParamConvert(*d, k.unit, unit);
        k.unit = unit;
    }
    if (!k.continuous) {
        // A stepwise change waits for its deadline; the frames in between count as running but
        // leave the value alone.
        if (!PortDeadlinePassed(k.nextChange)) return 1;
        PortSetDeadline(&k.nextChange, k.intervalMs);
    }
    if (!(k.high > k.low)) return 1; // no range to move in: the value stays
    double v = value + k.change;
    int goOn = 1;
    if (k.random) {
        // The factor is 1/32767, which spreads the random number over the range from low to high.
        v = k.low + (k.high - k.low) * RandomNext() * 3.051850947599719e-05;
        if (k.mode == 2) goOn = 0;
    } else {
        bool forward = k.change > 0;
        switch (k.mode) {
        case 0:
            v = MotionWrap(v, k.low, k.high, forward);
            break;
        case 1: {
            // A value outside the range enters at the end from which the motion has the whole
            // range ahead.
            if (value > k.high || value < k.low) v = forward ? k.low : k.high;
            // A copy is reflected, so that a turn shows as a difference and both stored changes
            // can be flipped together.
            double step = k.change;
            v = MotionReflect(v, k.low, k.high, &step, &forward);
            if (step != k.change) {
                k.change = -k.change;
                k.baseChange = -k.baseChange;
            }
            break;
        }
        default:
            if (k.mode == 3 && k.firstStep) {
                v = k.low;
                break;
            }
            // A value equal to the end does not count as reaching it, or a run that starts there
            // would stop at once.
            if (forward ? (value < k.end && v >= k.end) : (value > k.end && v <= k.end)) {
                v = k.end;
                goOn = 0;
            } else {
                // The wrap can carry the value over the end as well: in the range 0 to 10 with end
                // 2, 9 plus 4 wraps to 3 and is set to 2.
                const bool past = forward ? v > k.high : v < k.low;
                v = MotionWrap(v, k.low, k.high, forward);
                if (past && (forward ? v >= k.end : v <= k.end)) {
                    v = k.end;
                    goOn = 0;
                }
            }
            break;
        }
    }
    k.firstStep = 0;
    if (!std::isfinite(v)) v = value;
    ParamSetValueUpdating(c->target, v);
    return goOn;
}

void ParamReverse(MotionController* c) {
    c->k.change = -c->k.change;
    c->k.baseChange = -c->k.baseChange;
    c->k.decreasing = !c->k.decreasing;
}

void ParamSetSpeed(MotionController* c, double value, int relative) {
    MotionKindState& k = c->k;
    k.speed = MotionClampSpeed(relative ? k.speed * value : value);
    // A ratio of 1 is the speed as set up. A continuous change grows with the ratio, while a
    // stepwise one keeps its size and comes more often: 2 seconds at ratio 2 become 1000 ms.
    const double ratio = k.speed / (MotionBaseSpeed() * 3.0);
    if (k.continuous)
        k.change = ratio * k.baseChange;
    else
        k.intervalMs = int32_t(k.seconds / ratio * 1000);
}

int ParamTarget(MotionController* c, int i, ObjectRecord** object, int* driven) {
    *object = i == 0 ? c->target : nullptr;
    *driven = 1;
    return 0;
}

} // namespace

void MotionParamSetup(MotionController* c, double low, double high, double change, double seconds,
                      int continuous, int mode, int once) {
    MotionKindState& k = c->k;
    k.paramType = c->target ? c->target->type : -1;
    k.low = low;
    k.high = high;
    k.seconds = seconds > 0 ? seconds : 1;
    k.random = mode == 3;
    // Random values come at intervals, never on each frame as a continuous change does.
    k.continuous = k.random ? 0 : continuous;
    if (k.continuous) {
        // The change per second times 0.016 gives the amount per frame: 5 in 2 seconds makes 0.04.
        k.baseChange = change / k.seconds * 0.016;
    } else {
        k.baseChange = change;
        k.intervalMs = int32_t(k.seconds * 1000);
    }
    k.change = k.baseChange;
    k.decreasing = mode == 1;
    // Here the mode argument is a direction: 1 counts down, 2 goes back and forth, 3 is random.
    // Back and forth takes precedence over a single run.
    k.mode = mode == 2 ? 1 : once ? 2 : 0;
    // This is the reference speed that ParamSetSpeed divides by, so relative changes start from a
    // ratio of 1.
    k.speed = MotionBaseSpeed() * 3.0;
    k.unit = c->target ? ParamUnitOf(c->target) : 0;
}

// The slots are init, start, set speed, reverse, stop, resync, step, target listing and the
// acts-on test. A null slot is an operation the kind lacks, so it must be tested before the call:
// only path and parameter motions reverse, and only a destination motion has something to free.
const MotionKindRow MotionKindTable[MotionKindCount] = {
    {PathInit, PathStart, PathSetSpeed, PathReverse, nullptr, PathResync, PathStep, TargetAlone,
     ActsOnTargetOrPath},
    {PlaneInit, PlaneStart, PlaneSetSpeed, nullptr, nullptr, nullptr, PlaneStep, TargetAlone,
     ActsOnTarget},
    {RandomPathInit, RandomPathStart, RandomPathSetSpeed, nullptr, nullptr, nullptr, RandomPathStep,
     TargetAlone, ActsOnTargetOrPath},
    {BounceInit, BounceStart, BounceSetSpeed, nullptr, nullptr, BounceResync, BounceStep,
     TargetAlone, ActsOnTarget},
    {DestInit, DestStart, DestSetSpeed, nullptr, DestStop, DestResync, DestStep, DestTarget,
     DestActsOn},
    {ParamInit, ParamStart, ParamSetSpeed, ParamReverse, nullptr, nullptr, ParamStep, ParamTarget,
     ActsOnTarget},
};
