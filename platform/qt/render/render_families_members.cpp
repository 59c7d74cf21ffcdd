// Families of straight objects and of polygons: the members that loci and iterated images keep
// of segments, rays, lines and polygon interiors, one member per sample.
#include "engine/core/byte_order.h"
#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/objects/shape_family.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/render/render_plot.h"
#include "platform/qt/render/renderers.h"

#include <cstring>
#include <vector>

namespace {

// State that a family renderer hands to its visitor. The iterator passes it on as an untyped
// pointer beside the iterator's own context, so it must outlive the iterator call; each renderer
// keeps it as a local for that reason.
struct Members {
    ViewCanvasQt* canvas;
    // Otherwise the byte offset within a sample of the 32-bit value that RenderMemberColour turns
    // into that member's colour.
    int colourAt = -1; // -1: one colour for all
    // Corners in each polygon sample. It stays 0 for straight families, whose visitors do not read
    // it.
    int vertices = 0;
    int penStyle = PenSolid;
    bool highlight = false;
    int offset = 2;
    // Consulted by the straight highlight visitor alone, after its renderer has started it with a
    // step.
    RenderThinning thin{};
};

// A straight sample holds four floats at byte 0, the same ends as four 16-bit pixels at byte 16
// and a presence word at byte 24. The floats serve antialiased drawing, the pixels the clipped
// device line. The reads go through GetUnaligned because a sample need not start on an aligned
// address.
int StraightSampleVisitor(void* context, const uint8_t* s, int) {
    auto* m = static_cast<Members*>(context);
    // A zero presence word means there is nothing to draw for this sample; the result is the same
    // 1 as for a drawn one.
    if (!GetUnaligned<uint32_t>(s + 24)) return 1;
    ViewCanvasQt* canvas = m->canvas;
    DrawDevice* dc = canvas->current;
    const float line[4] = {GetUnaligned<float>(s), GetUnaligned<float>(s + 4),
                           GetUnaligned<float>(s + 8), GetUnaligned<float>(s + 12)};
    const int16_t pixels[4] = {GetUnaligned<int16_t>(s + 16), GetUnaligned<int16_t>(s + 18),
                               GetUnaligned<int16_t>(s + 20), GetUnaligned<int16_t>(s + 22)};
    const bool aa = RenderAntialiased(canvas);
    int saved = -1;
    if (m->colourAt >= 0) {
        const DrawColour c = RenderMemberColour(GetUnaligned<uint32_t>(s + m->colourAt));
        // Antialiased lines take their colour from the shared gStroke, which the next member
        // simply overwrites. Device lines take it from the selected pen, so there the family's pen
        // is saved and put back around the member.
        if (aa) {
            gStroke.colour = c;
        } else {
            saved = dc->Save();
            dc->SelectPen({m->penStyle, StrokeWidthGet(), c});
        }
    }
    if (aa)
        DrawLineAntialiased(canvas, line);
    else
        ClipLineToCanvas(canvas, pixels);
    if (saved >= 0) dc->Restore(saved);
    return 1;
}

// Reads the same sample layout as StraightSampleVisitor but draws offset lines beside the member.
// Thinning is asked only about samples that are present, since the test stops at a zero presence
// word, so absent samples do not use up its count.
int StraightFamilyHighlightVisitor(void* context, const uint8_t* s, int) {
    auto* m = static_cast<Members*>(context);
    if (!GetUnaligned<uint32_t>(s + 24) || m->thin.Skip()) return 1;
    const float line[4] = {GetUnaligned<float>(s), GetUnaligned<float>(s + 4),
                           GetUnaligned<float>(s + 8), GetUnaligned<float>(s + 12)};
    const int16_t pixels[4] = {GetUnaligned<int16_t>(s + 16), GetUnaligned<int16_t>(s + 18),
                               GetUnaligned<int16_t>(s + 20), GetUnaligned<int16_t>(s + 22)};
    if (RenderAntialiased(m->canvas))
        DrawOffsetLinesAntialiased(m->canvas, m->offset, line);
    else
        DrawOffsetLines(m->canvas, m->offset, pixels);
    return 1;
}

// A polygon sample starts with its presence word, followed by the corners as pairs of 16-bit
// pixels and then a colour if the samples carry one. With three vertices the corners fill bytes 4
// to 15.
int PolygonSampleVisitor(void* context, const uint8_t* s, int) {
    auto* m = static_cast<Members*>(context);
    // The count must be positive before it becomes a size_t, where a negative one would turn into
    // an enormous allocation.
    if (!GetUnaligned<uint32_t>(s) || m->vertices <= 0) return 1;
    // The corners are copied out so that FillPolygonPixels gets properly aligned points.
    std::vector<ShortPoint> v(size_t(m->vertices));
    std::memcpy(v.data(), s + 4, sizeof(ShortPoint) * v.size());
    DrawDevice* dc = m->canvas->current;
    int saved = -1;
    if (m->colourAt >= 0) {
        saved = dc->Save();
        dc->SelectBrush({BrushSolid, RenderMemberColour(GetUnaligned<uint32_t>(s + m->colourAt))});
    }
    FillPolygonPixels(m->canvas, m->vertices, v.data(), false);
    if (saved >= 0) dc->Restore(saved);
    return 1;
}

// Reads the vertex count from the start of the family's parameter. A null parameter gives 0, which
// makes PolygonSampleVisitor pass over every sample.
int32_t FamilyWord(const void* familyParam) {
    int32_t w = 0;
    if (familyParam) std::memcpy(&w, familyParam, sizeof w);
    return w;
}

} // namespace

int RenderStraightFamily(const void* port, ObjectRecord* owner, const void*,
                         RenderShapeIterator iterator, void* context) {
    ViewCanvasQt* canvas = RenderCanvasOf(port);
    if (!canvas) return 0;
    const DrawColour colour = ObjectColor(owner);
    DrawDevice* dc = canvas->current;
    // Lives until the function returns, so it spans both the pen selection and the whole
    // iteration.
    const RenderFamilyScope family(dc);
    // This pen draws all members when colourAt stays at -1; with sample colours the visitor
    // replaces it member by member.
    dc->SelectPen(ObjectPen(canvas, colour, owner->highlight, owner->lineStyle, true));
    SampleColorsFromObject(owner);
    Members m{canvas};
    if (SampleColorsGet()) {
        if (owner->highlight & DisplayDimmed) PortSetDimmedObject(owner);
        m.colourAt = SampleColourOffset(owner, kStraightSampleSize);
        // The visitor builds its own pens for coloured members, so the dotted look of style 0 has
        // to be carried over to them here.
        m.penStyle = owner->lineStyle == 0 ? PenDot : PenSolid;
    }
    iterator(context, StraightSampleVisitor, &m);
    return 1;
}

int RenderStraightFamilyHighlight(const void* port, ObjectRecord* owner, const void*,
                                  RenderShapeIterator iterator, void* context) {
    ViewCanvasQt* canvas = RenderCanvasOf(port);
    if (!canvas) return 0;
    Members m{canvas};
    // Thinning must be started before the iteration, because the visitor asks it about each sample
    // that is present.
    m.thin.Start(RenderThinningStep(owner, iterator, context, 16));
    m.offset = owner->lineStyle == 2 ? 3 : 2;
    DrawDevice* dc = canvas->current;
    const int saved = dc->Save();
    // Style 1 is passed whatever the object's own style, which affects only the offset chosen
    // above.
    dc->SelectPen(ObjectPen(canvas, ObjectColor(owner), owner->highlight, 1, false));
    iterator(context, StraightFamilyHighlightVisitor, &m);
    dc->Restore(saved);
    return 1;
}

int RenderPolygonFamily(const void* port, ObjectRecord* owner, const void* familyParam,
                        RenderShapeIterator iterator, void* context) {
    ViewCanvasQt* canvas = RenderCanvasOf(port);
    if (!canvas) return 0;
    DrawDevice* dc = canvas->current;
    const RenderFamilyScope family(dc);
    Members m{canvas};
    m.vertices = FamilyWord(familyParam);
    int rop = canvas->blendRop;
    // In this mode no brush, pen or raster operation is selected, so the members are filled with
    // what the device already holds.
    if (canvas->blendRop == RopCopyPen) {
        SampleColorsSet(0);
    } else {
        SampleColorsFromObject(owner);
        // One brush serves the whole family here, and the raster operation may be replaced along
        // with the colour. With sample colours the canvas's own operation stays and the visitor
        // selects the brushes.
        if (!SampleColorsGet()) {
            DrawColour colour = ObjectColor(owner);
            InteriorColorAndRop(&colour, false, owner->highlight, &rop);
            dc->SelectBrush({BrushSolid, colour});
        } else {
            if (owner->highlight & DisplayDimmed) PortSetDimmedObject(owner);
            // The first argument after the owner is the size of the presence word and corners: 4 +
            // 4 * 3 = 16 bytes for triangles.
            m.colourAt = SampleColourOffset(owner, 4 + 4 * m.vertices);
        }
        if (owner->highlight & DisplayHighlighted)
            dc->SelectPen({PenSolid, 2, canvas->highlightColor});
        else
            dc->SelectPen({PenNull, 0, 0});
        // Set last because InteriorColorAndRop may have changed the value.
        dc->SetRop2(rop);
    }
    iterator(context, PolygonSampleVisitor, &m);
    return 1;
}

int RenderPolygonFamilyHighlight(const void* port, ObjectRecord* owner, const void* familyParam,
                                 RenderShapeIterator iterator, void* context) {
    ViewCanvasQt* canvas = RenderCanvasOf(port);
    if (!canvas) return 0;
    DrawDevice* dc = canvas->current;
    const int saved = dc->Save();
    // A fixed origin makes the hatching of all members fall on one common pattern.
    dc->SetBrushOrigin(0, 0);
    dc->SelectBrush(HatchForSelection(dc, ObjectColor(owner)));
    dc->SelectPen({PenNull, 0, 0});
    // Members are hatched in one brush: colourAt also stays at -1, so the shared visitor never
    // replaces the hatch with a member's colour.
    SampleColorsSet(0);
    Members m{canvas};
    m.vertices = FamilyWord(familyParam);
    iterator(context, PolygonSampleVisitor, &m);
    dc->Restore(saved);
    return 1;
}

void RenderFamiliesRegister() {
    ShapeFamilyDef points, straight, polygons;
    points.draw = RenderPointFamily;
    points.highlight = RenderPointFamilyHighlight;
    ShapeFamilyRegister(FamilyPoints, points);
    straight.draw = RenderStraightFamily;
    straight.highlight = RenderStraightFamilyHighlight;
    ShapeFamilyRegister(FamilyStraight, straight);
    polygons.draw = RenderPolygonFamily;
    polygons.highlight = RenderPolygonFamilyHighlight;
    ShapeFamilyRegister(FamilyPolygons, polygons);
}
