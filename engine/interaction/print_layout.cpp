/*
 * Splits a sketch's content into printed pages and switches the shared drawing state between
 * screen and printer. Laying out turns resolution and scale into PrintFactor, device pixels per
 * sketch unit, and from it derives the draw metrics, margin, page steps and centring offsets. Page
 * count and page rectangles read those stored results, so the layout must be made first. Each page
 * is then drawn through PrintOffset, and PrintEnd puts the screen state back and recomputes the
 * sketch.
 */
#include "engine/interaction/print_layout.h"

#include "engine/core/kind_table.h"
#include "engine/core/object.h"
#include "engine/core/paint.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/interaction/modes.h"

#include <cmath>

namespace {
// Falls back to 96 when no resolution is set, which also keeps the divisions by it valid.
double ScreenResolution() {
    const int dpi = PrefsGlobal().activeResolution;
    return dpi > 0 ? dpi : 96;
}

int16_t CeilStep(int pagePixels) {
    // A factor of 0 cannot come from the layouts below; guard all the same.
    if (!(PrintFactor > 0)) return 1;
    // Converts device pixels to sketch units, rounding up: 2550 pixels at a factor of 3.125 make a
    // step of 816.
    int16_t step = PrintClamp(std::ceil(pagePixels / PrintFactor));
    return step > 0 ? step : 1;
}

void SetSteps(PageLayout* layout) {
    layout->stepX = CeilStep(layout->pageWidth);
    layout->stepY = CeilStep(layout->pageHeight);
}

// 16-bit arithmetic of the page grid; a step of 0 or less gives no pages.
void GridOf(const ShortRect& r, const PageLayout* layout, int* across, int* down) {
    *across = *down = 0;
    // The counts below round up: with a step of 960, a width of 960 gives one page and 961 gives
    // two.
    if (layout->stepX <= 0 || layout->stepY <= 0 || r.right <= r.left || r.bottom <= r.top) return;
    *across = int16_t((r.right - r.left - 1) / layout->stepX + 1);
    *down = int16_t((r.bottom - r.top - 1) / layout->stepY + 1);
}

int16_t I16(int v) { return PrintClamp(v); }
} // namespace

void PrintScaleMetrics(int resolution, double factor) {
    const double r = resolution / ScreenResolution();
    // The scaling below multiplies in place, so it must start from fresh metrics; otherwise a
    // second call would scale already scaled values.
    PortInitDrawMetrics();
    DrawMetricsRecord& m = DrawMetrics;
    auto scale = [](int32_t& v, double s) { v = PrintClamp(std::floor(v * s + 0.5)); };
    // Sizes of marks and pens follow the printer's resolution; distances in the sketch and the
    // spacing rules follow the print factor.
    scale(m.pointSize, r);
    for (int32_t& d : m.curveDotSizes)
        scale(d, r);
    // Half the scaled width plus one, rounded, and at least 2: a width of 2 at r = 3.125 gives
    // 4.625, so 4.
    m.thickPrintWidth = PrintClamp(std::floor(m.thickPrintWidth * r * 0.5 + 1.5));
    if (m.thickPrintWidth < 2) m.thickPrintWidth = 2;
    scale(m.arrowheadSize, r);
    for (int32_t& d : m.curveEndDotSizes)
        scale(d, factor);
    scale(m.axisTickLength, r);
    scale(m.labelMargin, r);
    m.axisTickMinSpacing *= factor;
    m.gridMinLineSpacing = PrintClamp(std::floor(m.gridMinLineSpacing * factor + 0.5));
    // An area grows with both sides, hence the factor twice.
    m.gridMinCellArea = int32_t(std::floor(m.gridMinCellArea * factor * factor + 0.5));
    m.gridMinCellSide = PrintClamp(std::floor(m.gridMinCellSide * factor + 0.5));
    scale(m.thinLineWidth, r);
    // Rounding at a low resolution could bring the width to 0.
    if (m.thinLineWidth < 1) m.thinLineWidth = 1;
    scale(m.labelTextHeight, r);
    scale(m.labelTextWidth, r);
    for (int32_t* v : {&m.fractionMargin, &m.fractionGap, &m.captionMarginH, &m.captionMarginV,
                       &m.valueMarginH, &m.valueMarginV, &m.tableLineWidth, &m.cellMarginH,
                       &m.cellMarginV, &m.endMarkSize, &m.gridMarkSize, &m.buttonStripWidth,
                       &m.buttonCaptionTop, &m.buttonMarginH, &m.buttonMarginV})
        scale(*v, factor);
}

void PrintContentRect(SketchRecord* sketch, const PageLayout* layout, ShortRect* out) {
    const ShortRect& e = sketch->contentExtent;
    // Without this an empty extent would grow by the margins into a blank page; as it is, the page
    // count comes out as 0.
    if (ShortRectIsEmpty(e)) {
        *out = kShortRectEmpty;
        return;
    }
    const int m = layout->margin;
    *out = {I16(e.left - m), I16(e.top - m), I16(e.right + m), I16(e.bottom + m)};
}

void PrintPageGrid(SketchRecord* sketch, const PageLayout* layout, int* across, int* down) {
    ShortRect r;
    PrintContentRect(sketch, layout, &r);
    GridOf(r, layout, across, down);
}

int PrintPageCount(SketchRecord* sketch, const PageLayout* layout) {
    int across, down;
    PrintPageGrid(sketch, layout, &across, &down);
    return across > 0 && down > 0 ? across * down : 0;
}

void PrintLayoutPages(SketchRecord* sketch, PageLayout* layout) {
    if (!sketch || !layout) {
        PrintFactor = 1.0;
        return;
    }
    const double r = layout->resolution / ScreenResolution();
    // A quarter inch in device pixels, for instance 75 at 300 dots per inch. It becomes sketch
    // units only once the factor is known.
    const int m = layout->noMargin ? 0 : layout->resolution / 4;
    const ShortRect& e = sketch->contentExtent;
    // An empty or degenerate extent keeps the scale it has: there is nothing to fit.
    if (layout->fit && r > 0 && e.right > e.left && e.bottom > e.top) {
        // The scale is a percentage. With 2400 pixels across, a margin of 75, r = 3.125 and
        // content 720 wide, sx is 225000 / 2250 = 100. The smaller of the two axes is taken so
        // that both fit.
        const double sx = (layout->pageWidth - 2 * m) * 100.0 / (r * (e.right - e.left));
        const double sy = (layout->pageHeight - 2 * m) * 100.0 / (r * (e.bottom - e.top));
        const double s = sx < sy ? sx : sy;
        // Margins that use up the page give 0 or less; the scale then stays as it was.
        if (s > 0) layout->scale = s;
    }
    PrintFactor = r * layout->scale * 0.01;
    if (!(PrintFactor > 0)) PrintFactor = 1.0;
    PrintScaleMetrics(layout->resolution, PrintFactor);
    // Margin and steps both need the final factor, and PrintContentRect reads the margin, so this
    // order matters. At a factor of 3.125, 75 pixels become 24 units.
    layout->margin = uint16_t(PrintClamp(std::floor(m / PrintFactor)));
    SetSteps(layout);
    ShortRect rect;
    PrintContentRect(sketch, layout, &rect);
    int across, down;
    GridOf(rect, layout, &across, &down);
    // Half of the space the pages have to spare, which centres the content: one step of 960 around
    // a width of 800 leaves 80 on each side.
    layout->offsetX = I16((across * layout->stepX + rect.left - rect.right) / 2);
    layout->offsetY = I16((down * layout->stepY + rect.top - rect.bottom) / 2);
}

// Applies the layout's scale without looking at a sketch: the margin and offsets keep the values
// they had. A null layout turns printing off and restores the screen metrics.
void PrintSetScale(PageLayout* layout) {
    if (!layout) {
        PrintFactor = 1.0;
        PrintActive = 0;
        PortInitDrawMetrics();
        return;
    }
    // Real division: an integer quotient gives 0 for 72 against 96 pixels per inch.
    const double r = layout->resolution / ScreenResolution();
    PrintFactor = r * layout->scale * 0.01;
    if (!(PrintFactor > 0)) PrintFactor = 1.0;
    PrintScaleMetrics(layout->resolution, PrintFactor);
    SetSteps(layout);
    PrintActive = 1;
}

void PrintBegin(SketchRecord* sketch, int toDevice, PageLayout* layout) {
    PrintActive = 1;
    PrintToDevice = toDevice;
    PrintLayoutPages(sketch, layout);
}

// The flags, factor and metrics go back first, so that the text routines and the recompute below
// work with screen values. A null sketch still gets this reset.
void PrintEnd(SketchRecord* sketch) {
    SketchCurrentScope scope(sketch);
    PrintActive = 0;
    PrintToDevice = 0;
    PrintFactor = 1.0;
    PortInitDrawMetrics();
    PrintOffset.x = PrintOffset.y = 0;
    if (!sketch) return;
    for (ObjectRecord* o = sketch->firstObject; o; o = o->next)
        KindTextAfterPrint(o, o->kind);
    SketchRecomputeAll(0);
}

// Measures with PrintActive on, then restores the earlier value, so it can be called inside or
// outside a print run. The result stays in the sketch's contentExtent; false means there is
// nothing to print.
bool PrintContentExtent(int withTraces) {
    SketchRecord* sketch = CurrentSketch;
    if (!sketch) return false;
    const int32_t was = PrintActive;
    PrintActive = 1;
    SketchUpdateBounds(withTraces);
    ShortRect& e = sketch->contentExtent;
    if (!ShortRectIsEmpty(e)) {
        for (ObjectRecord* o = sketch->firstObject; o; o = o->next) {
            // Parents of a shown coordinate system count towards the extent even when they are
            // hidden themselves; only their existence is checked.
            if (o->production != ProdCoordSystem || !o->exists || o->hidden != ObjShown) continue;
            int n = 0;
            ObjectRecord* const* parents = ObjParents(o, &n);
            for (int i = 0; i < n; ++i) {
                const ObjectRecord* p = parents[i];
                if (!p || !p->exists) continue;
                ShortRectUnion(KindTable[p->kind].extendedBounds ? p->extBounds : p->bounds, e);
            }
        }
    }
    PrintActive = was;
    return !ShortRectIsEmpty(e);
}

// Measures twice and compares, then puts the sketch's own extent back. Either output may be null.
bool PrintExtentsEqual(SketchRecord* sketch, ShortRect* withoutTraces, ShortRect* withTraces) {
    SketchCurrentScope scope(sketch);
    const ShortRect saved = sketch->contentExtent;
    PrintContentExtent(0);
    const ShortRect e0 = sketch->contentExtent;
    PrintContentExtent(1);
    const ShortRect e1 = sketch->contentExtent;
    sketch->contentExtent = saved;
    if (withoutTraces) *withoutTraces = e0;
    if (withTraces) *withTraces = e1;
    return e0.left == e1.left && e0.top == e1.top && e0.right == e1.right && e0.bottom == e1.bottom;
}

bool PrintPageRect(SketchRecord* sketch, const PageLayout* layout, ShortRect* out) {
    ShortRect r;
    PrintContentRect(sketch, layout, &r);
    int across, down;
    GridOf(r, layout, &across, &down);
    // Page numbers start at 1 and run row by row: with three pages across, page 5 has n = 4, so
    // column 1, row 1, both counted from 0. Outside the grid, out is left unwritten.
    const int n = layout->pageNumber - 1;
    if (across <= 0 || down <= 0 || n < 0 || n >= across * down) return false;
    // Pages advance by the full step, as the count assumes: the tiles neither overlap nor leave
    // gaps, so every part of the content prints exactly once.
    const int x = r.left - layout->offsetX + (n % across) * layout->stepX;
    const int y = r.top - layout->offsetY + (n / across) * layout->stepY;
    *out = {I16(x), I16(y), I16(x + layout->stepX), I16(y + layout->stepY)};
    return true;
}

void PrintDrawPage(SketchRecord* sketch, DrawPort* port, PageLayout* layout) {
    ModeEndAllExcept(0);
    ShortRect page;
    if (!PrintPageRect(sketch, layout, &page)) return;
    // The negated corner moves this page's part of the sketch to the origin of the paper.
    PrintOffset.x = I16(-page.left);
    PrintOffset.y = I16(-page.top);
    PortDrawPrintPage(port, layout);
    {
        SketchCurrentScope scope(sketch);
        // Set anew for each page, because the end of the previous page cleared it.
        PrintActive = 1;
        SketchPaintPrint(port, &page, PrintFactor);
    }
    PrintActive = 0;
    PortEndPrintPage(layout->pageNumber);
}
