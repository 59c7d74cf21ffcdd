/*
 * Passes the engine's drawing requests on to the Qt side, acting mostly on the sketch in
 * CurrentSketch. The drawing calls first report an event to the optional recorder, then hand the
 * work to the shell, canvas, trace layer or metafile code. The event is reported even when no
 * sketch is current and the work itself is skipped. The recorder and the clock source are plain
 * globals, and the deadline functions all read time through PortClockNow.
 */
#include "platform/qt/port_sketch.h"

#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/interaction/print_layout.h"
#include "platform/qt/canvas.h"
#include "platform/qt/metafile/metafile_export.h"
#include "platform/qt/port_pointer.h"
#include "platform/qt/port_pump.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/shell_interface.h"
#include "platform/qt/trace_layer.h"

#include <chrono>

namespace {
PortDrawRecorder gRecorder = nullptr;
PortClockSource gClock = nullptr;

void Record(int event, int value, ObjectRecord* object) {
    if (gRecorder) gRecorder(event, value, object);
}

// Keeps a widened edge inside int16_t: 32765 + 7 = 32772 would not fit and becomes 30000.
int16_t Clamp30000(int v) {
    return static_cast<int16_t>(v < -30000 ? -30000 : v > 30000 ? 30000 : v);
}
} // namespace

void PortSetDrawRecorder(PortDrawRecorder recorder) { gRecorder = recorder; }
void PortSetClockSource(PortClockSource source) { gClock = source; }

uint64_t PortClockNow() {
    // A replacement clock's value is returned as it is; the offset below applies to the real clock
    // only.
    if (gClock) return gClock();
    using namespace std::chrono;
    // Offset by one so that "now" is never the 0 that means no deadline.
    return static_cast<uint64_t>(
               duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) +
           1;
}

// With the clock at 1000, 50 ms stores 1050, which counts as passed from 1050 on. Zero or less
// stores 0, which PortDeadlinePassed reports as passed at once.
void PortSetDeadline(PortDeadline* deadline, int milliseconds) {
    if (milliseconds <= 0) {
        *deadline = 0;
        return;
    }
    *deadline = PortClockNow() + static_cast<uint64_t>(milliseconds);
}

bool PortDeadlinePassed(PortDeadline deadline) {
    return deadline == 0 || PortClockNow() >= deadline;
}

void PortFlushSketchUpdate(bool paintNow) {
    SketchRecord* sketch = CurrentSketch;
    // During printing the invalid rectangle is left in place, so a later call can still flush it.
    if (!sketch || PrintTransform.active) return;
    ShortRect r = sketch->invalidRect;
    if (ShortRectIsEmpty(r)) return;
    ShortRect out = {Clamp30000(r.left - 7), Clamp30000(r.top - 7), Clamp30000(r.right + 7),
                     Clamp30000(r.bottom + 7)};
    // Emptied before the shell is called, so an area invalidated during that call is kept for the
    // next flush.
    sketch->invalidRect = kShortRectEmpty;
    PortShellOf().PortUpdateSketchViews(sketch, out, paintNow);
}

int PortUpdateVisibleRect(SketchRecord* sketch) {
    ShortRect rect;
    // The shell fills a local rectangle, so visibleRect keeps its old value when the refresh
    // fails.
    if (!sketch || !PortShellOf().PortRefreshVisibleRect(sketch, &rect)) return 0;
    sketch->visibleRect = rect;
    return 1;
}

void PortScheduleScrollUpdate() {
    Record(PortDrawScrollUpdate, 0, nullptr);
    if (CurrentSketch) PortShellOf().ScheduleScrollUpdate(CurrentSketch);
}

void PortSelectHighlightPen(DrawPort* port, int layer, int on) {
    Record(on ? PortDrawHighlightPenOn : PortDrawHighlightPenOff, layer, nullptr);
    // The magic number must match before the port is treated as a canvas; for other ports the
    // event is only recorded.
    if (port && port->magic == kViewCanvasMagic)
        CanvasSelectHighlightPen(PortCanvasOf(port), layer, on);
}

void PortDrawIntoTraceLayer(DrawPort* port, ObjectRecord* object) {
    Record(PortDrawTrace, 0, object);
    TraceLayerDrawObject(port, object);
}

void PortBeginEmfGroup(DrawPort* port, ObjectRecord* object, const ShortRect* rect) {
    Record(PortDrawEmfBegin, 0, object);
    MetafileBeginGroup(port, rect);
}

void PortEndEmfGroup(DrawPort* port, ObjectRecord* object) {
    Record(PortDrawEmfEnd, 0, object);
    MetafileEndGroup(port);
}

void PortColorsChanged(int notice) {
    if (notice != 6 && notice != 7) return;
    SketchRecord* sketch = CurrentSketch;
    if (!sketch) return;
    // Traces drawn over the old background would show as smears on the new one.
    if (notice == 7) PortShellOf().PortInvalidateCurrentSketch(sketch);
    PortShellOf().ColorsChanged(sketch);
}

void PortEraseTraces(int) {
    Record(PortDrawEraseTraces, 0, nullptr);
    if (CurrentSketch) PortShellOf().PortInvalidateCurrentSketch(CurrentSketch);
}

void PortFadeTracesStep() {
    Record(PortDrawFadeTraces, 0, nullptr);
    if (CurrentSketch) PortShellOf().PortFadeSketchTraces(CurrentSketch);
}

int PortTraceFadeInterval(SketchRecord* sketch) {
    int fading = sketch ? sketch->traceFading : 0;
    // Integer division shortens the interval as fading grows: 0 (or no sketch) gives 34 / 4 = 8, 8
    // gives 4, and 16 gives 0, raised to 1.
    int interval = ((17 - fading) * 2) / 4;
    return interval < 1 ? 1 : interval;
}

void PortClearTraceLayers(void*) {
    // The value 1 tells this event from the one PortEraseTraces records with 0.
    Record(PortDrawEraseTraces, 1, nullptr);
    // The sketch forgets its traces; a layer that kept them would show them again as soon as
    // new traces make the views paint from it.
    if (CurrentSketch) PortShellOf().ClearTraceLayers(CurrentSketch);
}

void PortMarkFeedback(ObjectRecord* const* objects, int count, int slot) {
    Record(PortDrawMarkFeedback, slot, nullptr);
    PortMarkFeedbackPlay(objects, count, slot);
}

void PortAdjustLayerCode(int* layer, int discrete) {
    // One step per call: an 11 turned into 6 does not go on to 3. Other codes stay as they are.
    if (*layer == 11)
        *layer = discrete ? 10 : 6;
    else if (*layer == 6)
        *layer = 3;
}

void PortAdjustTextStyle(int, int16_t*, int32_t*) {}

void PortSketchDestroyedHook(SketchRecord* sketch) { PortWorkSketchDestroyed(sketch); }
