// Object text styles.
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
