// The frames of the Iterate dialog's mapping table, in the colours of the system's palette.
#include "engine/core/geometry.h"
#include "engine/core/port.h"
#include "platform/qt/port_text_device.h"
#include "platform/qt/qt_colour.h"

#include <QApplication>
#include <QPalette>

namespace {
// Two strokes make one ring: left and top in the first colour, then right and bottom in the
// second, which is drawn over the first at the corner (l, b - 1).
void Edge(PortDevice* d, uint32_t topLeft, uint32_t bottomRight, int l, int t, int r, int b) {
    PortPen* first = PortPenCreate(topLeft, 1);
    PortPen* old = PortDeviceSelectPen(d, first);
    PortDeviceMoveTo(d, l, b - 1);
    PortDeviceLineTo(d, l, t);
    PortDeviceLineTo(d, r, t);
    PortPen* second = PortPenCreate(bottomRight, 1);
    PortDeviceSelectPen(d, second);
    PortDeviceMoveTo(d, r - 1, t + 1);
    PortDeviceLineTo(d, r - 1, b - 1);
    PortDeviceLineTo(d, l, b - 1);
    // The old pen goes back in before the deletes, so neither pen is deleted while selected.
    PortDeviceSelectPen(d, old);
    PortPenDelete(first);
    PortPenDelete(second);
}
} // namespace

void IterateDrawTableFrame(PortDevice* device, const ShortRect* cell, bool framed, bool selected) {
    if (!device || !cell) return;
    const QPalette p = QApplication::palette();
    const int l = cell->left, t = cell->top, r = cell->right, b = cell->bottom;
    // The text of a cell never reaches its neighbours: the caller's restore lifts the clip.
    PortDeviceClipTo(device, l, t, r, b);
    // An unframed cell still gets the clip above, but selected has no effect on it.
    if (!framed) return;
    const uint32_t fill = QColorToDraw(p.color(selected ? QPalette::Base : QPalette::Button));
    PortDeviceFillColor(device, l, t, r, b, fill);
    Edge(device, QColorToDraw(p.color(QPalette::ButtonText)),
         QColorToDraw(p.color(QPalette::Light)), l, t, r, b);
    // The second ring sits one pixel further in, and the clip below keeps text off both: a cell
    // 0..20 wide leaves 2..18 for its text.
    Edge(device, QColorToDraw(p.color(QPalette::Dark)), QColorToDraw(p.color(QPalette::Midlight)),
         l + 1, t + 1, r - 1, b - 1);
    PortDeviceClipTo(device, l + 2, t + 2, r - 2, b - 2);
}

// Neither paints nor changes the clip.
void IterateDrawTableNoFrame(PortDevice*) {}
