/*
 * Draws text objects, plain or selected, with the caption going through DrawTextObjectBody on both
 * routes. RenderDimScope sets the port's dim level and dimmed object for the length of that body.
 * The selected route first paints a backing box and, where shown, a width handle, because the text
 * has to end up on top.
 */
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/sketch.h"
#include "engine/objects/caption.h"
#include "engine/objects/object_text.h"
#include "engine/objects/text_kinds.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/render/renderers.h"

RenderDimScope::RenderDimScope(const ObjectRecord* object)
    : level(PortGetDimLevel()), dimmed(PortDimmedObject()) {
    // Faint wins when both bits are set.
    if (object->highlight & DisplayFaint) {
        PortSetDimLevel(15);
        PortSetDimmedObject(object);
    } else if (object->highlight & DisplayDimmed) {
        PortSetDimmedObject(object);
    }
}

// Runs whether or not the constructor changed anything, so nested scopes unwind to the outer one's
// values.
RenderDimScope::~RenderDimScope() {
    PortSetDimLevel(level);
    PortSetDimmedObject(dimmed);
}

void DrawTextObjectBody(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    RenderDimScope dim(object);
    TextPart* part = TextPartOf(object);
    // Without a tree there is no caption to draw, yet the highlight frame below still appears.
    if (part->tree) {
        // A text without a colour of its own is drawn in the object's, so that it dims.
        const MfsStyle saved = part->style;
        if (part->style.attr[MfsStyleRed] <= 0)
            PortColorToRecord(object->colour & 0xFFFFFF, part->style.attr);
        MfsDrawObjectCaption(canvas, object);
        // The borrowed colour must not stay in the part, or it could pass for the text's own at
        // the next draw and ignore a new object colour.
        part->style = saved;
    }
    if (object->highlight & DisplayHighlighted) {
        const int saved = dc->Save();
        dc->SelectPen({PenSolid, 3, canvas->highlightColor});
        dc->SelectBrush({BrushHollow, 0});
        const ShortRect& b = object->bounds;
        dc->Rectangle(b.left - 2, b.top - 2, b.right + 2, b.bottom + 2);
        dc->Restore(saved);
    }
}

void RenderTextObject(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    if (!canvas || !canvas->current) return;
    const int saved = canvas->current->Save();
    DrawTextObjectBody(port, object);
    canvas->current->Restore(saved);
}

void RenderTextObjectHighlight(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    const DrawPen penA{PenSolid, 0, canvas->contrastColor};
    const DrawPen penB{PenSolid, 0, PortBackgroundColor(CurrentSketch)};
    const ShortRect& b = object->bounds;
    const int saved = dc->Save();
    // 0 stands for nothing saved, which the restore at the end tests for.
    const int textSaved = canvas->device ? PortDeviceSave(canvas->device) : 0;
    dc->SelectBrush({BrushHollow, 0});
    dc->SelectPen(penA);
    if (canvas->device) PortDeviceSetTextColor(canvas->device, ObjectColor(object));
    dc->Rectangle(b.left - 1, b.top - 1, b.right + 1, b.bottom + 1);
    dc->SelectPen(penB);
    dc->SelectBrush({BrushSolid, SelectionBackgroundBlend()});
    dc->Rectangle(b.left, b.top, b.right, b.bottom);
    if (CaptionWidthHandleShown(object)) {
        dc->SelectBrush({BrushSolid, canvas->contrastColor});
        dc->SelectPen(penA);
        // A box of 5 by 5 units over the corner: right 50 and bottom 30 give 46..51 by 26..31.
        dc->Rectangle(b.right - 4, b.bottom - 4, b.right + 1, b.bottom + 1);
    }
    // Set for the body alone and cleared right after, so later plain draws do not find it on the
    // object.
    object->highlight |= DisplayAsSelection;
    DrawTextObjectBody(port, object);
    object->highlight &= uint8_t(~DisplayAsSelection);
    if (textSaved) PortDeviceRestore(canvas->device, textSaved);
    dc->Restore(saved);
}
