#include "engine/core/kind_table.h"
#include "platform/qt/render/renderers.h"

void RenderKindsRegister() {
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
        {KindAxis, nullptr, RenderStraightHighlight},
    };
    for (const auto& row : rows) {
        KindRoutines r;
        r.draw = row.draw;
        r.highlight = row.highlight;
        KindRegister(row.kind, r);
    }
}
