// Families of circles and arcs: the members that loci and iterated images keep of circles,
// circle interiors, arcs, sectors and segments, drawn with one pen and brush; highlights thin
// the members of a locus to about sixteen.
#include "engine/core/byte_order.h"
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/type_table.h"
#include "engine/objects/shape_family.h"
#include "platform/qt/render/conic_draw.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/render/render_plot.h"
#include "platform/qt/render/renderers.h"

#include <cstring>

namespace {

// ---- circle samples: {float cx, cy, r; ShortRect box; u32 exists} ----

struct CircleSample {
    // Centre and radius serve the anti-aliased path, the integer box the device's own ellipse.
    float cx, cy, r;
    ShortRect box;
    bool exists;
};
// Samples are packed bytes, so fields are read by offset without assuming alignment: three floats
// at 0, 4 and 8, the box at 12 and the flag at 20.
CircleSample ReadCircle(const uint8_t* s) {
    return {GetUnaligned<float>(s), GetUnaligned<float>(s + 4), GetUnaligned<float>(s + 8),
            GetUnaligned<ShortRect>(s + 12), GetUnaligned<uint32_t>(s + 20) != 0};
}

// ---- arc samples (the arc family's writer) ----

struct ArcSample {
    // isArc tells which group of fields below is filled; the other group stays zero. drawn must be
    // tested before either is used.
    bool drawn, isArc;
    int16_t pcx, pcy, pr;
    float sx, sy, ex, ey;     // end points
    float cx, cy, r, a0, a1;  // centre, radius, angles
    float lx0, ly0, lx1, ly1; // the line of a degenerate member
};
// The byte at 12 chooses the layout. From offset 16 on the same bytes hold either the arc's
// integers or the first coordinates of the line, so reading the wrong group would give meaningless
// numbers.
ArcSample ReadArc(const uint8_t* s) {
    ArcSample a{};
    a.drawn = GetUnaligned<uint32_t>(s + 8) != 0;
    a.isArc = s[12] != 0;
    if (a.isArc) {
        a.pcx = GetUnaligned<int16_t>(s + 16);
        a.pcy = GetUnaligned<int16_t>(s + 18);
        a.pr = GetUnaligned<int16_t>(s + 20);
        a.sx = GetUnaligned<float>(s + 40);
        a.sy = GetUnaligned<float>(s + 44);
        a.ex = GetUnaligned<float>(s + 48);
        a.ey = GetUnaligned<float>(s + 52);
        a.cx = GetUnaligned<float>(s + 56);
        a.cy = GetUnaligned<float>(s + 60);
        a.r = GetUnaligned<float>(s + 64);
        a.a0 = GetUnaligned<float>(s + 68);
        a.a1 = GetUnaligned<float>(s + 72);
    } else {
        a.lx0 = GetUnaligned<float>(s + 16);
        a.ly0 = GetUnaligned<float>(s + 20);
        a.lx1 = GetUnaligned<float>(s + 24);
        a.ly1 = GetUnaligned<float>(s + 28);
    }
    return a;
}

// A circular arc is a conic with equal radii. The end points of the sample are not needed, as the
// angles define the arc; the remaining stepper fields start at zero.
ConicStepper StepperOf(const ArcSample& a) {
    ConicStepper s{};
    s.cx = a.cx;
    s.cy = a.cy;
    s.rx = s.ry = a.r;
    s.a0 = a.a0;
    s.a1 = a.a1;
    return s;
}

// State of one pass over a family. It lives on the stack of the entry function and reaches the
// visitors through the iterator's untyped context pointer.
struct FamilyContext {
    ViewCanvasQt* canvas;
    bool filled;
    // The arc families keep their member type here; circle families leave it 0.
    int type;
    // Members coloured by a parameter: where the colour lies in a sample, and their pen.
    int colourAt = -1;
    // Used only for members with their own colour; otherwise the pen selected for the whole family
    // stays in force.
    int penStyle = PenSolid;
    int penWidth = 0;
    RenderThinning thin{}; // of highlights
};

// Valid only when colourAt is not negative, which SelectMemberColour checks first.
DrawColour MemberColour(const FamilyContext* c, const uint8_t* sample) {
    return RenderMemberColour(GetUnaligned<uint32_t>(sample + c->colourAt));
}

// Selects the member's own pen (and brush when filled) around one member; -1 when the family
// draws in one colour.
int SelectMemberColour(FamilyContext* c, const uint8_t* sample, bool filled) {
    if (c->colourAt < 0) return -1;
    DrawDevice* dc = c->canvas->current;
    const DrawColour m = MemberColour(c, sample);
    const int saved = dc->Save();
    // A filled member gets a thin solid pen in its own colour, so its edge blends into the fill.
    // An outline keeps the owner's style and width.
    dc->SelectPen({filled ? PenSolid : c->penStyle, filled ? 0 : c->penWidth, m});
    if (filled) dc->SelectBrush({BrushSolid, m});
    // The anti-aliased calls take their colour from gStroke, not from the device pen. Restoring
    // the device does not bring it back, so CircleFamilyVisitor and ArcFamilyVisitor save and
    // reset it themselves.
    gStroke.colour = m;
    return saved;
}

// Takes the object's parametric member colours when its samples carry them.
void TakeSampleColours(FamilyContext* c, ObjectRecord* owner, int sampleSize) {
    SampleColorsFromObject(owner);
    if (!SampleColorsGet()) return;
    // The background pass needs its own opaque pen and brush, so member colours are switched off
    // for filled families there.
    if (c->filled && c->canvas->blendRop == RopCopyPen) {
        SampleColorsSet(0);
        return;
    }
    c->colourAt = SampleColourOffset(owner, sampleSize);
    if (owner->highlight & DisplayDimmed) PortSetDimmedObject(owner);
    // Line style 0 becomes a dotted pen and style 2 a pen 3 wide; other styles get a solid pen of
    // width 0.
    c->penStyle = owner->lineStyle == 0 ? PenDot : PenSolid;
    c->penWidth = owner->lineStyle == 2 ? 3 : 0;
}

// Anti-aliased outlines are built from the float centre and radius: centre (50, 40) with radius 10
// gives the corner (40, 30) and a size of 20 by 20. Filled members and plain outlines use the
// sample's integer box.
void DrawCircleMember(FamilyContext* c, const CircleSample& m) {
    ViewCanvasQt* canvas = c->canvas;
    if (!c->filled && RenderAntialiased(canvas)) {
        PortGpDrawEllipse(CanvasGpContext(canvas), m.cx - m.r, m.cy - m.r, 2 * m.r, 2 * m.r,
                          gStroke.widthF, gStroke.colour, gStroke.dashed != 0);
        return;
    }
    DrawEllipseSafe(canvas->current, m.box, c->filled);
}

// An anti-aliased arc in the stroke state.
void GpArcSample(ViewCanvasQt* canvas, const ConicStepper& s) {
    float x, y, w, h, start, sweep;
    ConicGpArcParams(s, &x, &y, &w, &h, &start, &sweep);
    PortGpDrawArc(CanvasGpContext(canvas), x, y, w, h, start, sweep, gStroke.widthF, gStroke.colour,
                  gStroke.dashed != 0);
}

// The device's own arc while it is exact, otherwise the arc's points.
void DrawArcSample(DrawDevice* dc, ConicStepper& s) {
    DrawRect box;
    DrawPoint start, end;
    // Arc takes the end point before the start point, while DrawPieOrChord below takes the start
    // first.
    if (ConicGdiArcParams(s, &box, &start, &end))
        dc->Arc(box, end, start);
    else
        DrawConicPoints(dc, s, false);
}

// A sector (with the centre) or a segment, the same way.
void FillArcSample(DrawDevice* dc, DrawColour highlight, ConicStepper& s, bool sector) {
    DrawRect box;
    DrawPoint start, end;
    if (ConicGdiArcParams(s, &box, &start, &end))
        DrawPieOrChord(dc, highlight, box, start, end, sector, false);
    else
        FillConicPolygon(dc, highlight, s, sector, false);
}

void DrawPieSample(DrawDevice* dc, DrawColour highlight, ConicStepper& s) {
    FillArcSample(dc, highlight, s, true);
}

void DrawChordSample(DrawDevice* dc, DrawColour highlight, ConicStepper& s) {
    FillArcSample(dc, highlight, s, false);
}

void DrawArcMember(FamilyContext* c, const ArcSample& a) {
    ViewCanvasQt* canvas = c->canvas;
    DrawDevice* dc = canvas->current;
    // A degenerate member is a straight line; it keeps its fractions when anti-aliased and is
    // converted to whole pixels otherwise.
    if (!a.isArc) {
        if (RenderAntialiased(canvas)) {
            const float line[4] = {a.lx0, a.ly0, a.lx1, a.ly1};
            DrawLineAntialiased(canvas, line);
        } else {
            const int16_t line[4] = {GeomPixel(a.lx0), GeomPixel(a.ly0), GeomPixel(a.lx1),
                                     GeomPixel(a.ly1)};
            ClipLineToCanvas(canvas, line);
        }
        return;
    }
    // The stepper is a working copy, passed on by non-const reference, so the sample itself is not
    // altered.
    ConicStepper s = StepperOf(a);
    if (RenderAntialiased(canvas))
        GpArcSample(canvas, s);
    else
        DrawArcSample(dc, s);
}

void FillArcMember(FamilyContext* c, const ArcSample& a) {
    // A degenerate member is a line without area, so there is nothing to fill.
    if (!a.isArc) return;
    DrawDevice* dc = c->canvas->current;
    ConicStepper s = StepperOf(a);
    // Any type other than a sector is filled as a segment, bounded by its chord.
    if (c->type == TypeArcSector)
        DrawPieSample(dc, c->canvas->highlightColor, s);
    else
        DrawChordSample(dc, c->canvas->highlightColor, s);
}

// A member that does not exist also returns 1, so the iterator gets the same answer as for a drawn
// one. Drawing state changed for a member's colour is undone before the next.
int CircleFamilyVisitor(void* ctx, const uint8_t* sample, int) {
    auto* c = static_cast<FamilyContext*>(ctx);
    const CircleSample m = ReadCircle(sample);
    if (!m.exists) return 1;
    const DrawColour stroke = gStroke.colour;
    const int saved = SelectMemberColour(c, sample, c->filled);
    DrawCircleMember(c, m);
    if (saved >= 0) c->canvas->current->Restore(saved);
    gStroke.colour = stroke;
    return 1;
}

int CircleFamilyHighlightVisitor(void* ctx, const uint8_t* sample, int) {
    auto* c = static_cast<FamilyContext*>(ctx);
    const CircleSample m = ReadCircle(sample);
    // The existence test comes first, so missing members do not use up steps of the thinning. No
    // member colour is selected here: the highlight keeps one pen.
    if (!m.exists || c->thin.Skip()) return 1;
    DrawCircleMember(c, m);
    return 1;
}

// Selects the member colour as for an outline, with the owner's pen style and width and no brush.
int ArcFamilyVisitor(void* ctx, const uint8_t* sample, int) {
    auto* c = static_cast<FamilyContext*>(ctx);
    const ArcSample a = ReadArc(sample);
    if (!a.drawn) return 1;
    const DrawColour stroke = gStroke.colour;
    const int saved = SelectMemberColour(c, sample, false);
    DrawArcMember(c, a);
    if (saved >= 0) c->canvas->current->Restore(saved);
    gStroke.colour = stroke;
    return 1;
}

// Selects pen and brush in the member's colour, then fills. A degenerate member passes through
// here without leaving a mark.
int SectorFamilyVisitor(void* ctx, const uint8_t* sample, int) {
    auto* c = static_cast<FamilyContext*>(ctx);
    const ArcSample a = ReadArc(sample);
    if (!a.drawn) return 1;
    const int saved = SelectMemberColour(c, sample, true);
    FillArcMember(c, a);
    if (saved >= 0) c->canvas->current->Restore(saved);
    return 1;
}

int ArcFamilyHighlightVisitor(void* ctx, const uint8_t* sample, int) {
    auto* c = static_cast<FamilyContext*>(ctx);
    const ArcSample a = ReadArc(sample);
    if (!a.drawn || c->thin.Skip()) return 1;
    // Lines go to DrawArcMember whatever the type, because FillArcMember would drop them.
    if (c->type == TypeArc || !a.isArc)
        DrawArcMember(c, a);
    else
        FillArcMember(c, a);
    return 1;
}

// Reads the first four bytes of the parameter, copied so that its alignment does not matter; a
// null pointer gives 0. The circle functions treat the word as a filled flag, the arc functions as
// the member type.
int32_t FamilyWord(const void* familyParam) {
    int32_t w = 0;
    if (familyParam) std::memcpy(&w, familyParam, sizeof w);
    return w;
}

// Selects the interior pen and brush of a filled family; false in the background pass, which
// has its own.
int SelectFamilyFill(ViewCanvasQt* canvas, ObjectRecord* owner) {
    DrawDevice* dc = canvas->current;
    const int saved = dc->Save();
    // The saved state is returned in the background pass too, before pen, brush or raster
    // operation are touched, so the caller restores it in the same way in both cases.
    if (canvas->blendRop == RopCopyPen) return saved;
    DrawColour colour = ObjectColor(owner);
    int rop = canvas->blendRop;
    // Adjusts colour and operation together, so both are read back before they are selected.
    InteriorColorAndRop(&colour, false, owner->highlight, &rop);
    dc->SetRop2(rop);
    dc->SelectBrush({BrushSolid, colour});
    // A highlighted family gets a visible edge; otherwise the pen matches the fill and the edge
    // disappears in it.
    if (owner->highlight & DisplayHighlighted)
        dc->SelectPen({PenSolid, 2, canvas->highlightColor});
    else
        dc->SelectPen({PenSolid, 0, colour});
    return saved;
}

// The hollow brush keeps closed outlines empty inside. The caller must restore the returned state.
int SelectFamilyOutline(ViewCanvasQt* canvas, ObjectRecord* owner) {
    DrawDevice* dc = canvas->current;
    const int saved = dc->Save();
    dc->SelectBrush({BrushHollow, 0});
    dc->SelectPen(ObjectPen(canvas, ObjectColor(owner), owner->highlight, owner->lineStyle, true));
    return saved;
}

int SelectFamilyHatch(ViewCanvasQt* canvas, ObjectRecord* owner) {
    DrawDevice* dc = canvas->current;
    const int saved =
        SelectSelectionHatch(canvas, ObjectColor(owner), canvas->scrollX, canvas->scrollY);
    // Without a pen only the hatch shows. The state to restore is the one SelectSelectionHatch
    // returned, so the caller must not save again for it.
    dc->SelectPen({PenNull, 0, 0});
    return saved;
}

} // namespace

// Returns 0 without a canvas and 1 otherwise. The order matters: the dim level is read before
// anything can change it, the family's pen and brush are selected next, and member colours are
// taken before the iterator runs.
int RenderCircleFamily(const void* port, ObjectRecord* owner, const void* familyParam,
                       ShapeIterator iterator, void* iteratorContext) {
    ViewCanvasQt* canvas = RenderCanvasOf(port);
    if (!canvas) return 0;
    FamilyContext c{canvas, FamilyWord(familyParam) != 0, 0};
    const int level = PortGetDimLevel();
    const int saved =
        c.filled ? SelectFamilyFill(canvas, owner) : SelectFamilyOutline(canvas, owner);
    TakeSampleColours(&c, owner, kCircleSampleSize);
    iterator(iteratorContext, CircleFamilyVisitor, &c);
    RenderFamilyEnd(canvas->current, saved, level);
    return 1;
}

int RenderCircleFamilyHighlight(const void* port, ObjectRecord* owner, const void* familyParam,
                                ShapeIterator iterator, void* iteratorContext) {
    ViewCanvasQt* canvas = RenderCanvasOf(port);
    if (!canvas) return 0;
    FamilyContext c{canvas, FamilyWord(familyParam) != 0, 0};
    int saved = canvas->current->Save();
    if (c.filled) {
        // The hatch helper makes its own saved state, so the one taken above is given back first
        // to keep saves and restores paired.
        canvas->current->Restore(saved);
        saved = SelectFamilyHatch(canvas, owner);
    } else {
        // Outlines keep the pen the paint walk selected for the layer, thinned along a locus.
        canvas->current->SelectBrush({BrushHollow, 0});
        c.thin.Start(RenderThinningStep(owner, iterator, iteratorContext, 16));
    }
    // A filled family can use the normal visitor because colourAt is still -1 here: each existing
    // member is hatched with the selected brush, without thinning.
    iterator(iteratorContext, c.filled ? CircleFamilyVisitor : CircleFamilyHighlightVisitor, &c);
    canvas->current->Restore(saved);
    return 1;
}

int RenderArcFamily(const void* port, ObjectRecord* owner, const void* familyParam,
                    ShapeIterator iterator, void* iteratorContext) {
    ViewCanvasQt* canvas = RenderCanvasOf(port);
    if (!canvas) return 0;
    FamilyContext c{canvas, false, FamilyWord(familyParam)};
    const int level = PortGetDimLevel();
    // The level must be set before the pen and brush are chosen, so that their colours are worked
    // out with it. The earlier level goes to RenderFamilyEnd.
    if (owner->highlight & DisplayFaint) PortSetDimLevel(15);
    int saved;
    // Set before TakeSampleColours, which reads it to decide about the background pass.
    c.filled = c.type != TypeArc;
    if (c.type == TypeArc) {
        saved = SelectFamilyOutline(canvas, owner);
        TakeSampleColours(&c, owner, kArcSampleSize);
        iterator(iteratorContext, ArcFamilyVisitor, &c);
    } else {
        saved = SelectFamilyFill(canvas, owner);
        TakeSampleColours(&c, owner, kArcSampleSize);
        iterator(iteratorContext, SectorFamilyVisitor, &c);
    }
    RenderFamilyEnd(canvas->current, saved, level);
    return 1;
}

int RenderArcFamilyHighlight(const void* port, ObjectRecord* owner, const void* familyParam,
                             ShapeIterator iterator, void* iteratorContext) {
    ViewCanvasQt* canvas = RenderCanvasOf(port);
    if (!canvas) return 0;
    FamilyContext c{canvas, false, FamilyWord(familyParam)};
    int saved;
    if (c.type == TypeArc) {
        saved = canvas->current->Save();
        canvas->current->SelectBrush({BrushHollow, 0});
        // The step is worked out from the same iterator that then draws, with 16 as the wanted
        // number of members.
        c.thin.Start(RenderThinningStep(owner, iterator, iteratorContext, 16));
        iterator(iteratorContext, ArcFamilyHighlightVisitor, &c);
    } else {
        // Sectors and segments are hatched without thinning. As no member colours were taken, the
        // visitor leaves the hatch brush selected.
        saved = SelectFamilyHatch(canvas, owner);
        iterator(iteratorContext, SectorFamilyVisitor, &c);
    }
    canvas->current->Restore(saved);
    return 1;
}
