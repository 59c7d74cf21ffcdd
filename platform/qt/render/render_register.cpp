/*
 * Hands the engine its drawing routines. A table pairs object kinds with a draw and a highlight
 * function, and the loop passes it row by row to KindRegister. Families of circles and arcs then
 * go to ShapeFamilyRegister under their own ids, and RenderFamiliesRegister is called last.
 */
#include "engine/core/kind_table.h"
#include "engine/objects/shape_family.h"
#include "platform/qt/render/render_plot.h"
#include "platform/qt/render/renderers.h"

void RenderKindsRegister() {
    // Text, measure and calc rows share one pair of functions, so a change to RenderTextObject
    // shows in all three. One more row is enough for the loop to register another kind.
    const struct {
        int kind;
        KindDrawFn draw, highlight;
    } rows[] = {
        {KindPoint, RenderPoint, RenderPointHighlight},
        {KindStraight, RenderStraight, RenderStraightHighlight},
        {KindCircle, RenderCircle, RenderCircleHighlight},
        {KindCircleInterior, RenderCircleInterior, RenderCircleInteriorHighlight},
        {KindArc, RenderArc, RenderArcHighlight},
        {KindArcInterior, RenderArcInterior, RenderArcInteriorHighlight},
        {KindAxis, RenderAxis, RenderAxisHighlight},
        {KindPolygon, RenderPolygonInterior, RenderPolygonInteriorHighlight},
        {KindCoordSystem, RenderGrid, RenderGridHighlight},
        {KindText, RenderTextObject, RenderTextObjectHighlight},
        {KindMeasure, RenderTextObject, RenderTextObjectHighlight},
        {KindCalc, RenderTextObject, RenderTextObjectHighlight},
        {KindButton, RenderButton, RenderButtonHighlight},
        {KindDataTable, RenderTable, RenderTableHighlight},
    };
    for (const auto& row : rows) {
        // A fresh record per row, so no routine carries over from the kind before.
        KindRoutines r;
        r.draw = row.draw;
        r.highlight = row.highlight;
        KindRegister(row.kind, r);
    }
    ShapeFamilyDef circles, arcs;
    circles.draw = RenderCircleFamily;
    circles.highlight = RenderCircleFamilyHighlight;
    ShapeFamilyRegister(FamilyCircles, circles);
    arcs.draw = RenderArcFamily;
    arcs.highlight = RenderArcFamilyHighlight;
    ShapeFamilyRegister(FamilyArcs, arcs);
    RenderFamiliesRegister();
}
