#include "platform/qt/port_pointer.h"

#include "engine/core/port.h"
#include "engine/core/sketch.h"

namespace {
PortPointerSinks gSinks;
} // namespace

void PortSetPointerSinks(const PortPointerSinks& sinks) { gSinks = sinks; }
const PortPointerSinks& PortPointerSinksGet() { return gSinks; }

void PortSyncToolbox() {
    if (gSinks.syncToolbox) gSinks.syncToolbox();
}

void PortScrollSketchTo(int16_t x, int16_t y) {
    SketchRecord* sketch = CurrentSketch;
    if (!sketch) return;
    // The origin is the visible rectangle's top-left; its size stays.
    const int16_t w = static_cast<int16_t>(sketch->visibleRect.right - sketch->visibleRect.left);
    const int16_t h = static_cast<int16_t>(sketch->visibleRect.bottom - sketch->visibleRect.top);
    sketch->visibleRect = {x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + h)};
    if (gSinks.scrollTo) gSinks.scrollTo(sketch, x, y);
}

void PortShowCommandPopup(ShortPoint point, bool onBackground, bool onObject) {
    if (gSinks.commandPopup) gSinks.commandPopup(point, onBackground, onObject);
}

bool PortAllowsMarquee() { return true; }
