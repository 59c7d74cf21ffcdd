// Object text styles and the least of the label services the graph needs.
#include "engine/core/object.h"

#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/sketch.h"

#include <cstring>

void ObjApplyDefaultTextStyle(ObjectRecord* object) {
    int textClass = KindTable[object->kind].textClass;
    if (textClass < 0 || textClass > 4) return;
    std::memcpy(object->textStyle, PrefsGlobal().textStyles[textClass], sizeof object->textStyle);
    if (textClass == 1 || textClass == 2) {
        if (CurrentSketch)
            PortColorToRecord(CurrentSketch->colors[KindTable[object->kind].colourIndex % 12],
                              object->textStyle);
        if (ObjHooks.setKindTextStyle) ObjHooks.setKindTextStyle(object, object->textStyle);
    }
    PortAdjustTextStyle(textClass, object->textStyle, &object->platformStyle);
}

// ---- labels --------------------------------------------------------------------------------

void LabelInitNew(ObjectRecord* object) {
    int textClass = KindTable[object->kind].textClass;
    object->label.level = textClass < 5 && object->hidden <= 1 ? 1 : 0;
    object->label.pathPosition = kLabelNotPlaced;
    object->label.offsetX = 8;
    object->label.offsetY = 5;
}

void LabelClear(ObjectRecord* object) {
    object->label.shown = 0;
    if (object->label.length > 0) {
        MemFree(object->label.text);
        object->label.length = 0;
        std::memset(object->label.inlineText, 0, sizeof object->label.inlineText);
    }
}

void LabelLayout(ObjectRecord*) {}

bool LabelIsShown(const ObjectRecord* object) { return object->label.shown != 0; }

bool LabelRect(const ObjectRecord* object, ShortRect* rect) {
    if (!object->label.shown || object->labelW <= 0 || object->labelH <= 0) return false;
    int left = object->bounds.left + object->labelX;
    int top = object->bounds.top + object->labelY;
    rect->left = GeomPixel(left);
    rect->top = GeomPixel(top);
    rect->right = GeomPixel(left + object->labelW);
    rect->bottom = GeomPixel(top + object->labelH);
    return true;
}

void LabelDraw(DrawPort*, ObjectRecord*) {}

void LabelCountersInit(SketchRecord* sketch) {
    for (int c = 0; c < kLabelClassCount; ++c) {
        char alphabet[256];
        int letters = PortLoadListString(10, c, alphabet);
        sketch->labelCounters[c] = {0, letters < 2 ? 1 : 0, 1};
    }
}
