// Function plots and the sample logic curves of points share: evaluating the curve at a
// parameter, joining samples into pieces, refining the edges of the defined region, the arrow
// ends of a domain, default domains, the plot's label and the undo item of a domain change.
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/print_mapping.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/status.h"
#include "engine/core/undo.h"
#include "engine/core/units.h"
#include "engine/objects/calc.h"
#include "engine/objects/coord_system.h"
#include "engine/objects/locus.h"
#include "engine/objects/point.h"
#include "engine/objects/straight.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

void LocusSampleAtDriver(ObjectRecord* curve, double t, GeomPoint* out, int* defined);

namespace {

constexpr double kTwoPi = 6.2831853071796;
// Below this a step has no direction.
constexpr double kNoDirection = 0.00004;

bool IsPlot(const ObjectRecord* curve) { return curve->production == ProdFunctionPlot; }

int SketchAngleUnitNow() { return CurrentSketch ? CurrentSketch->angleUnit : UnitRadians; }

// The function's value at an argument (its argument is constant 0 of its code); false when
// undefined or infinite.
bool FunctionValue(ObjectRecord* function, double argument, double* value) {
    if (!function || function->kind != KindCalc) return false;
    CalcData* c = CalcDataOf(function);
    if (c->code.constantCount < 1 || !c->code.constants) return false;
    c->code.constants[0] = argument;
    int n = 0;
    ObjectRecord* const* ps = ObjParents(function, &n);
    double v = 0;
    if (!ExprEvaluate(&c->code, ps, n, &v) || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

struct Frame {
    double ox, oy, ux, uy;
};

bool FrameOf(const ObjectRecord* system, Frame* f) {
    if (!system || system->kind != KindCoordSystem) return false;
    const CoordSystemData* d = CoordSystemDataOf(system);
    *f = {d->originX, d->originY, d->unitX, d->unitY};
    return true;
}

int FormOf(const ObjectRecord* plot) {
    const ObjectRecord* f = ObjParent(plot, 0);
    return f && f->kind == KindCalc ? CalcDataOf(const_cast<ObjectRecord*>(f))->expression.kind : 0;
}

// (argument, value) to the sketch; theta in radians for the polar forms.
GeomPoint MapPoint(int form, const Frame& f, double argument, double value, double theta) {
    switch (form) {
    case PlotFormXofY:
        return {f.ox + f.ux * value, f.oy - f.uy * argument};
    case PlotFormRofTheta:
        return {f.ox + f.ux * value * std::cos(theta), f.oy - f.uy * value * std::sin(theta)};
    case PlotFormThetaOfR:
        return {f.ox + std::cos(theta) * f.ux * argument, f.oy - std::sin(theta) * f.uy * argument};
    default:
        return {f.ox + f.ux * argument, f.oy - f.uy * value};
    }
}

double Printed(double v, int16_t offset) { return (v + offset) * PrintTransform.scale; }

int16_t Pixel16(double v) { return int16_t(std::floor(v + 0.5)); }

void Widen(ShortRect* bounds, double x, double y) {
    const int16_t px = GeomPixel(x), py = GeomPixel(y);
    const ShortRect r{px, py, int16_t(px + 1), int16_t(py + 1)};
    ShortRectUnion(r, *bounds);
}

ShortPoint PixelOf(const PointSample* s) { return {GeomPixel(s->x), GeomPixel(s->y)}; }

} // namespace

// ---- computing a plot -------------------------------------------------------------------------

int PlotCompute(ObjectRecord* plot, ObjectRecord* const* parents) {
    SampledCurveData* d = CurveDataOf(plot);
    Frame fr{};
    ObjectRecord* function = parents[0];
    if (!d->samples || d->r.count < 2 || !FrameOf(parents[1], &fr) || function->kind != KindCalc) {
        plot->exists = 0;
        return StatusOk;
    }
    const int form = FormOf(plot);
    d->r.form = uint32_t(form);
    if (d->r.start > d->r.end) std::swap(d->r.start, d->r.end);
    const int n = int(d->r.count);
    const double t0 = d->r.start, t1 = d->r.end;
    double argument = t0, step = (t1 - t0) / (n - 1);
    const bool polar = form == PlotFormRofTheta;
    double angle = t0, angleStep = step, c = std::cos(t0), s = std::sin(t0);
    const double cs = std::cos(angleStep), sn = std::sin(angleStep);
    if (polar) {
        argument = UnitsFromAngle(t0, false);
        step = UnitsFromAngle(step, false);
    }
    ShortRect bounds = kShortRectEmpty;
    for (int i = 0; i < n; ++i) {
        PointSample* out = CurvePointSample(d, i);
        std::memset(out, 0, sizeof *out);
        out->t = polar ? angle : argument;
        double value = 0;
        if (FunctionValue(function, argument, &value)) {
            GeomPoint p{};
            if (polar) {
                p = {fr.ox + fr.ux * value * c, fr.oy - fr.uy * value * s};
            } else {
                const double theta =
                    form == PlotFormThetaOfR ? UnitsToRadians(value, SketchAngleUnitNow()) : 0;
                p = MapPoint(form, fr, argument, value, theta);
            }
            if (PrintTransform.active) {
                p.x = Printed(p.x, PrintOffset.x);
                p.y = Printed(p.y, PrintOffset.y);
            }
            if (p.x >= -32768 && p.x < 32767 && p.y >= -32768 && p.y < 32767) {
                out->x = float(p.x);
                out->y = float(p.y);
                out->state = 1;
                const int16_t px = Pixel16(p.x), py = Pixel16(p.y);
                const ShortRect r{px, py, int16_t(px + 1 > 32767 ? 32767 : px + 1),
                                  int16_t(py + 1 > 32767 ? 32767 : py + 1)};
                ShortRectUnion(r, bounds);
            }
        }
        if (i + 1 < n) {
            argument += step;
            if (polar) {
                angle += angleStep;
                const double nc = c * cs - s * sn, ns = s * cs + c * sn;
                c = nc;
                s = ns;
            }
        }
    }
    // The function is left with its argument at the end of the domain.
    if (CalcData* fc = CalcDataOf(function); fc->code.constantCount >= 1 && fc->code.constants)
        fc->code.constants[0] = polar ? UnitsFromAngle(t1, false) : t1;
    if (ShortRectIsEmpty(bounds)) {
        plot->exists = 0;
        return StatusOk;
    }
    PlotMarkJoins(plot, &bounds);
    if (!PrintTransform.active) {
        if (bounds.left > -32767 + 5) bounds.left = int16_t(bounds.left - 5);
        if (bounds.top > -32767 + 5) bounds.top = int16_t(bounds.top - 5);
        if (bounds.right < 32767 - 5) bounds.right = int16_t(bounds.right + 5);
        if (bounds.bottom < 32767 - 5) bounds.bottom = int16_t(bounds.bottom + 5);
        plot->bounds = bounds;
        plot->extBounds = bounds;
    }
    plot->exists = 1;
    return StatusOk;
}

void PlotSampleAt(ObjectRecord* curve, double t, GeomPoint* out, int* defined) {
    *defined = 0;
    if (!IsPlot(curve)) {
        LocusSampleAtDriver(curve, t, out, defined);
        return;
    }
    Frame fr{};
    if (!FrameOf(ObjParent(curve, 1), &fr)) return;
    const int form = FormOf(curve);
    const double argument = form == PlotFormRofTheta ? UnitsFromAngle(t, false) : t;
    double value = 0;
    if (!FunctionValue(ObjParent(curve, 0), argument, &value)) return;
    double theta = 0;
    if (form == PlotFormRofTheta) theta = UnitsToRadians(argument, SketchAngleUnitNow());
    if (form == PlotFormThetaOfR) theta = UnitsToRadians(value, SketchAngleUnitNow());
    *out = MapPoint(form, fr, argument, value, theta);
    *defined = std::isfinite(out->x) && std::isfinite(out->y) ? 1 : 0;
}

// ---- joins --------------------------------------------------------------------------------------

bool PlotBendTest(int ax, int ay, int bx, int by) {
    const int64_t aX = ax, aY = ay, bX = bx, bY = by;
    if ((aX != 0 && 10 * llabs(aX) < llabs(bX)) || (aY != 0 && 10 * llabs(aY) < llabs(bY)) ||
        (aX == 0 && aY == 0))
        return true;
    const int64_t dot = aX * bX + aY * bY;
    if (dot < 0) return true;
    const int64_t cross = aX * bY - aY * bX;
    return 5 * dot < 3 * llabs(cross);
}

namespace {

bool SmoothPart(int d, int p) {
    if (std::abs(d) < 26) return true;
    if (d >= 1 && !(p > 0)) return false;
    if (d <= -1 && !(p < 0)) return false;
    return p == 0 || std::abs(d) <= 8 * std::abs(p);
}

// The joining test of a defined sample whose predecessor is defined.
void JoinStep(PointSample* s, PointSample* prev, const PointSample* beforePrev, int dx, int dy,
              int px, int py) {
    if ((SmoothPart(dx, px) && SmoothPart(dy, py)) || !PlotBendTest(px, py, dx, dy)) {
        s->state = 2;
        if (prev->state == 1 && !PlotBendTest(dx, dy, px, py) && beforePrev &&
            beforePrev->state != 0)
            prev->state = 2;
    }
}

void PointAtForRefine(ObjectRecord* curve, double t, GeomPoint* p, int* defined) {
    PlotSampleAt(curve, t, p, defined);
    if (*defined && PrintTransform.active) {
        p->x = Printed(p->x, PrintOffset.x);
        p->y = Printed(p->y, PrintOffset.y);
    }
}

} // namespace

void PlotRefineEdge(ObjectRecord* curve, PointSample* sample, const PointSample* other,
                    ShortRect* bounds) {
    PointSample* defined = sample->state ? sample : const_cast<PointSample*>(other);
    const PointSample* undefined = sample->state ? other : sample;
    if (!defined->state || undefined->state) return;
    double tIn = defined->t, tOut = undefined->t;
    GeomPoint last{defined->x, defined->y};
    for (int k = 0; k < 40; ++k) {
        const double tm = (tIn + tOut) / 2;
        if (tm == tIn || tm == tOut) break;
        GeomPoint p{};
        int ok = 0;
        PointAtForRefine(curve, tm, &p, &ok);
        if (ok && std::fabs(p.x) <= 30000 && std::fabs(p.y) <= 30000) {
            const double dx = p.x - last.x, dy = p.y - last.y, d2 = dx * dx + dy * dy;
            tIn = tm;
            last = p;
            if (!(d2 > 0.0001 && d2 < 10000)) break;
        } else {
            tOut = tm;
        }
    }
    defined->x = float(last.x);
    defined->y = float(last.y);
    defined->t = tIn;
    if (bounds) Widen(bounds, last.x, last.y);
}

void PlotMarkJoins(ObjectRecord* curve, ShortRect* bounds) {
    SampledCurveData* d = CurveDataOf(curve);
    const int n = int(d->r.count);
    if (!d->samples || n <= 0) return;
    const bool closed = d->r.endKind == PathEndsClosed;
    PointSample* first = CurvePointSample(d, 0);
    PointSample* last = CurvePointSample(d, n - 1);
    for (int i = 1; i < n; ++i) {
        PointSample* a = CurvePointSample(d, i - 1);
        PointSample* b = CurvePointSample(d, i);
        if ((a->state != 0) != (b->state != 0)) PlotRefineEdge(curve, b, a, bounds);
    }
    int px = 0, py = 0;
    if (closed && first->state && last->state) {
        const ShortPoint a = PixelOf(last), b = PixelOf(first);
        px = b.x - a.x;
        py = b.y - a.y;
    }
    bool havePrev = false;
    ShortPoint prev{0, 0};
    for (int i = 0; i < n; ++i) {
        PointSample* s = CurvePointSample(d, i);
        if (!s->state) {
            havePrev = false;
            px = py = 0;
            continue;
        }
        const ShortPoint q = PixelOf(s);
        if (!havePrev) {
            havePrev = true;
            prev = q;
            if (i > 0) px = py = 0;
            continue;
        }
        const int dx = q.x - prev.x, dy = q.y - prev.y;
        JoinStep(s, CurvePointSample(d, i - 1), i >= 2 ? CurvePointSample(d, i - 2) : nullptr, dx,
                 dy, px, py);
        px = dx;
        py = dy;
        prev = q;
    }
    if (closed && n > 1) {
        if ((last->state != 0) != (first->state != 0) && first->state != 2) {
            const double span = d->r.end - d->r.start;
            first->t += span;
            PlotRefineEdge(curve, last, first, bounds);
            first->t -= span;
        } else if (last->state && first->state) {
            const ShortPoint a = PixelOf(last), b = PixelOf(first);
            if (!havePrev) px = py = 0;
            JoinStep(first, last, CurvePointSample(d, n - 2), b.x - a.x, b.y - a.y, px, py);
        }
    }
    switch (d->r.endKind) {
    case PathEndsClosed:
        d->startState = d->finishState = CurveEndNone;
        break;
    case PathEndsTwo:
        d->startState = first->state ? CurveEndSquare : CurveEndNone;
        d->finishState = last->state ? CurveEndSquare : CurveEndNone;
        break;
    default: {
        const double h = (d->r.end - d->r.start) / (2.0 * n);
        if (d->r.endKind == PathEndsNone || d->r.start != 0)
            PlotEndCap(curve, true, h, bounds);
        else
            d->startState = first->state ? CurveEndSquare : CurveEndNone;
        PlotEndCap(curve, false, h, bounds);
        break;
    }
    }
}

// ---- domain ends -------------------------------------------------------------------------------

int PlotEvaluate(ObjectRecord* curve, const PointSample* sample, double* h, GeomPoint* after,
                 GeomPoint* before, bool normalised) {
    SampledCurveData* d = CurveDataOf(curve);
    const double span = d->r.end - d->r.start;
    if (normalised && span == 0) return 0;
    auto at = [&](double t, GeomPoint* p) {
        int ok = 0;
        if (normalised) {
            double u = (t - d->r.start) / span;
            LocusPointAt(curve, &u, p, &ok);
        } else {
            PlotSampleAt(curve, t, p, &ok);
        }
        return ok != 0;
    };
    ++SamplingLevel;
    int result = 0;
    for (int tries = 0; tries < 10 && !result; ++tries) {
        if (tries > 0) *h /= 2;
        const double t = sample->t;
        if (!at(t - *h, before) || !at(t + *h, after)) continue;
        const double dx = after->x - before->x, dy = after->y - before->y;
        // Two points in one place give no direction and no scale along the curve.
        if (std::fabs(dx) < kNoDirection && std::fabs(dy) < kNoDirection) continue;
        if (std::fabs(dx) < 10 && std::fabs(dy) < 10) result = 1;
    }
    --SamplingLevel;
    return result;
}

void PlotEndCap(ObjectRecord* curve, bool start, double h, ShortRect* bounds) {
    SampledCurveData* d = CurveDataOf(curve);
    const int n = int(d->r.count);
    PointSample* s = CurvePointSample(d, start ? 0 : n - 1);
    uint32_t& state = start ? d->startState : d->finishState;
    double& direction = start ? d->startDirection : d->finishDirection;
    state = CurveEndNone;
    GeomPoint after{}, before{};
    if (!s->state || !PlotEvaluate(curve, s, &h, &after, &before, false)) return;
    const GeomPoint beyond = start ? before : after, inside = start ? after : before;
    const double vx = beyond.x - inside.x, vy = beyond.y - inside.y;
    double angle;
    if (std::fabs(vx) < kNoDirection) {
        if (std::fabs(vy) < kNoDirection) return;
        angle = vy < 0 ? -kUnitsPi / 2 : kUnitsPi / 2;
    } else {
        angle = std::atan(vy / vx);
        if (vx < 0) angle += vy >= 0 ? kUnitsPi : -kUnitsPi;
    }
    state = CurveEndArrow;
    direction = angle;
    if (bounds) {
        const int k = DrawMetrics.endMarkSize > 0 ? DrawMetrics.endMarkSize : 8;
        const int16_t px = GeomPixel(s->x), py = GeomPixel(s->y);
        const ShortRect r{GeomSaturate16(px - k), GeomSaturate16(py - k), GeomSaturate16(px + k),
                          GeomSaturate16(py + k)};
        ShortRectUnion(r, *bounds);
    }
}

void PlotDefaultDomain(ObjectRecord* plot, int form) {
    SampledCurveData* d = CurveDataOf(plot);
    d->r.form = uint32_t(form);
    if (form == PlotFormRofTheta) {
        d->r.start = 0;
        d->r.end = kTwoPi;
        return;
    }
    Frame fr{};
    SketchRecord* sketch = CurrentSketch;
    const ObjectRecord* system = ObjParent(plot, 1);
    d->r.start = 10;
    d->r.end = -10;
    if (!system || !system->exists || !FrameOf(system, &fr) || !sketch ||
        !PortUpdateVisibleRect(sketch) || !(fr.ux != 0 && fr.uy != 0) || !std::isfinite(fr.ux) ||
        !std::isfinite(fr.uy))
        return;
    const ShortRect& v = sketch->visibleRect;
    switch (form) {
    case PlotFormXofY:
        d->r.start = -(v.top - fr.oy) / fr.uy;
        d->r.end = -(v.bottom - fr.oy) / fr.uy;
        break;
    case PlotFormThetaOfR:
        d->r.start = 0;
        d->r.end = (v.right - fr.ox) / fr.ux;
        if (d->r.end < 0) d->r.end = (v.right - v.left) / 2.0 / fr.ux;
        break;
    default:
        d->r.start = (v.left - fr.ox) / fr.ux;
        d->r.end = (v.right - fr.ox) / fr.ux;
        break;
    }
}

// ---- the undo item of a domain
// -------------------------------------------------------------------

void PlotPutDomainItem(uint8_t** cursor, ObjectRecord* curve, double start, double end) {
    UndoPutItemHeader(cursor, UndoItemPlotDomain, kUndoPlotDomainBytes);
    uint8_t* at = *cursor;
    std::memcpy(at, &curve, sizeof curve);
    const uint32_t zero = 0;
    std::memcpy(at + sizeof curve, &zero, 4);
    std::memcpy(at + sizeof curve + 4, &start, 8);
    std::memcpy(at + sizeof curve + 12, &end, 8);
    *cursor += kUndoPlotDomainBytes;
}

void LocusEndpointUndoSwap(uint8_t* item) {
    ObjectRecord* curve = nullptr;
    std::memcpy(&curve, item, sizeof curve);
    if (!curve || curve->kind != KindSampledCurve) return;
    SampledCurveData* d = CurveDataOf(curve);
    double domain[2];
    std::memcpy(domain, item + sizeof curve + 4, 16);
    std::memcpy(item + sizeof curve + 4, &d->r.start, 8);
    std::memcpy(item + sizeof curve + 12, &d->r.end, 8);
    d->r.start = domain[0];
    d->r.end = domain[1];
    ObjRecompute(curve);
    curve->chain = nullptr;
    ObjRecomputeDependants(curve);
}

int PlotChildrenSaveDomains(ObjectRecord* object, uint8_t** cursor, int form, uint32_t* bytes) {
    int n = 0;
    ObjectRecord* const* children = ObjChildren(object, &n);
    std::vector<ObjectRecord*> plots;
    for (int i = 0; i < n; ++i)
        if (children[i]->production == ProdFunctionPlot) plots.push_back(children[i]);
    for (ObjectRecord* plot : plots) {
        if (bytes) *bytes += kUndoPlotDomainBytes;
        if (!cursor) continue;
        // The default domain of the new form, computed on the plot and put back.
        SampledCurveData* d = CurveDataOf(plot);
        const SampledCurveRecord saved = d->r;
        PlotDefaultDomain(plot, form);
        if (d->r.start > d->r.end) std::swap(d->r.start, d->r.end);
        const double start = d->r.start, end = d->r.end;
        d->r = saved;
        PlotPutDomainItem(cursor, plot, start, end);
    }
    return int(plots.size());
}

namespace {
int DomainItemApply(int, const UndoItem& item, const UndoItem&) {
    if (item.length < uint32_t(kUndoPlotDomainBytes)) return StatusDamaged;
    LocusEndpointUndoSwap(item.data);
    return StatusOk;
}
} // namespace

// ---- the plot's label --------------------------------------------------------------------------

int LocusPlotLabel(char* buffer, int size, const ObjectRecord* plot) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    ObjectRecord* function = ObjParent(plot, 0);
    ObjectRecord* system = ObjParent(plot, 1);
    if (!function || function->kind != KindCalc) return 0;
    const int form = CalcDataOf(function)->expression.kind & 3;
    char dependent[256] = "", argument[256] = "";
    constexpr int kListPlotNames = 14, kItemPlotNames = 42;
    PortLoadListString(kListPlotNames, kItemPlotNames + form, dependent);
    ExprTokenText(TokVariable, form, argument, false);
    if (form <= 1 && system && system->kind == KindCoordSystem && system->toolGiven == -1) {
        // The axes' own labels name the coordinates.
        int pc = 0;
        ObjectRecord* const* axes = ObjParents(system, &pc);
        ObjectRecord* horizontal = nullptr;
        ObjectRecord* vertical = nullptr;
        for (int i = 0; i < pc; ++i) {
            if (axes[i]->kind != KindAxis) continue;
            if (static_cast<const AxisData*>(ObjKindData(axes[i]))->horizontal)
                horizontal = axes[i];
            else
                vertical = axes[i];
        }
        auto name = [](ObjectRecord* axis, char* out, int list, int item) {
            int length = 0;
            const char* text = axis ? LabelGetText(axis, 3, &length) : nullptr;
            if (text && length > 0) {
                std::snprintf(out, 256, "%s", text);
            } else {
                PortLoadListString(list, item, out);
            }
        };
        ObjectRecord* dep = form == 0 ? vertical : horizontal;
        ObjectRecord* arg = form == 0 ? horizontal : vertical;
        name(dep, dependent, kListPlotNames, kItemPlotNames + form);
        name(arg, argument, kListPlotNames, kItemPlotNames + (form == 0 ? 1 : 0));
    }
    int length = 0;
    const char* label = LabelGetText(function, 3, &length);
    int at = 0;
    auto put = [&](const char* text) {
        for (; text && *text && at < size - 1; ++text)
            buffer[at++] = *text;
        buffer[at] = 0;
    };
    put(dependent);
    put("=");
    put(label);
    put("(");
    put(argument);
    put(")");
    return at;
}

// ---- registration ------------------------------------------------------------------------------

void PlotRegisterUndo() {
    UndoItemRoutines r;
    r.apply = DomainItemApply;
    UndoItemRegister(UndoItemPlotDomain, r);
}
