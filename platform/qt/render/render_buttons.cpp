/*
 * Draws action buttons as a grey face with a coloured strip on the left, bevel lines, a styled
 * caption and, when marked, a frame around the whole. Both entry points end in DrawButtonBody,
 * which takes its look from the run count and the object's highlight bits. The entry points only
 * prepare state around that call: the dim level and dimmed object for a faint button, the
 * selection bit for a highlight.
 */
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/objects/button.h"
#include "platform/qt/render/pens.h"
#include "platform/qt/render/renderers.h"

#include <cstddef>
#include <cstring>

static_assert(offsetof(ActionButtonDrawData, runCount) == offsetof(ActionButton, runCount) &&
                  offsetof(ActionButtonDrawData, captionBox) ==
                      offsetof(ActionButton, captionBox) &&
                  offsetof(ActionButtonDrawData, url) == offsetof(ActionButton, url),
              "the renderer reads the leading fields of the button's kind data");

int ButtonRunCount(const ObjectRecord* object) { return ButtonDataOf(object)->runCount; }

void DrawButtonBody(DrawPort* port, ObjectRecord* object) {
    ViewCanvasQt* canvas = PortCanvasOf(port);
    DrawDevice* dc = canvas ? canvas->current : nullptr;
    if (!dc) return;
    const ShortRect& b = object->bounds;
    // The strip ends and the face begins at b.left + s, so the two rectangles share that edge.
    const int s = DrawMetrics.buttonStripWidth + 2;
    const uint8_t flags = object->highlight;
    const int saved = dc->Save();

    // Exactly one of the two conditions makes the button look pressed: a running button stays
    // down, and pressing it while it runs shows it raised.
    const bool pressed = (ButtonRunCount(object) > 0) != ((flags & DisplayPressed) != 0);
    DrawColour face = pressed ? 0x808080 : 0xC0C0C0;
    DrawColour outline = canvas->contrastColor;
    DrawColour black = 0x000000, white = 0xFFFFFF;
    const bool dim = (flags & (DisplayDimmed | DisplayFaint)) != 0;
    if (dim) {
        face = DimTowardBackground(face);
        black = DimTowardBackground(black);
        white = DimTowardBackground(white);
        outline = DimTowardBackground(outline);
    }

    // The outline is a thin line: one pixel on the screen, as wide on paper as the page's other
    // thin lines, so that it does not vanish at the printer's resolution.
    dc->SelectPen({PenSolid, DrawMetrics.thinLineWidth, outline});
    dc->SelectBrush({BrushSolid, face});
    dc->Rectangle(b.left + s, b.top, b.right, b.bottom);
    dc->SelectBrush({BrushSolid, ObjectColor(object)});
    dc->Rectangle(b.left, b.top, b.left + s, b.bottom);

    // Two open paths form the bevel, one along the left and top, the other along the bottom and
    // right. Swapping black and white between them turns raised into pressed.
    const DrawPoint upper[3] = {
        {b.left + s, b.bottom - 2}, {b.left + s, b.top + 1}, {b.right - 2, b.top + 1}};
    const DrawPoint lower[3] = {
        {b.left + s, b.bottom - 2}, {b.right - 2, b.bottom - 2}, {b.right - 2, b.top}};
    dc->SelectPen({PenSolid, 0, pressed ? black : white});
    dc->Polyline(upper, 3);
    dc->SelectPen({PenSolid, 0, pressed ? white : black});
    dc->Polyline(lower, 3);

    int length = 0;
    const char* text = LabelGetText(object, LabelLevelFromParents, &length);
    if (text && length > 0 && canvas->device) {
        // Inside the caption box's margin (9 on the screen), which printing scales.
        const int x = b.left + DrawMetrics.buttonStripWidth + DrawMetrics.buttonMarginH + 1 +
                      (pressed ? 1 : 0);
        // A pressed caption moves one pixel right and down along with the face.
        const int y = b.top + (pressed ? 1 : 0);
        // The styled text dims its colour only for the object being drawn dimmed.
        const void* dimmedBefore = PortDimmedObject();
        // The earlier dimmed object is put back after the text, because RenderButton may have set
        // one for the whole body.
        if (dim) PortSetDimmedObject(object);
        PortDrawStyledText(canvas->device, text, length, ObjTextStyle(object),
                           ObjPlatformStyle(object), x, y, object);
        PortSetDimmedObject(dimmedBefore);
    }

    int extension = -1, width = 0;
    DrawColour frame = 0;
    // The highlight frame wins when both bits are set, so a button never gets two frames.
    if (flags & DisplayHighlighted) {
        width = 3;
        extension = 2;
        frame = canvas->highlightColor;
    } else if (flags & DisplayAsSelection) {
        width = 2;
        extension = 3;
        frame = SelectionColour();
    }
    if (extension >= 0) {
        dc->SelectPen({PenSolid, width, frame});
        dc->SelectBrush({BrushHollow, 0});
        dc->Rectangle(b.left - 2, b.top - 2, b.right + extension, b.bottom + extension);
    }
    dc->Restore(saved);
}

// The dim level returns to its earlier value, but the dimmed object is cleared rather than
// restored.
void RenderButton(DrawPort* port, ObjectRecord* object) {
    const int level = PortGetDimLevel();
    if (object->highlight & DisplayFaint) {
        PortSetDimLevel(15);
        PortSetDimmedObject(object);
    }
    DrawButtonBody(port, object);
    PortSetDimLevel(level);
    PortSetDimmedObject(nullptr);
}

// Redraws the whole button with the selection bit set, which adds the frame. The bit is cleared
// afterwards even if it was set before the call.
void RenderButtonHighlight(DrawPort* port, ObjectRecord* object) {
    object->highlight |= DisplayAsSelection;
    DrawButtonBody(port, object);
    object->highlight &= uint8_t(~DisplayAsSelection);
}
