/*
 * Applies text-style changes to one object or to the whole selection. The given fields overlay the
 * object's own style, an optional step then alters the font size, and the object is laid out and
 * redrawn. The selection pass does this object by object and tracks the resulting sizes, which
 * decide whether a stepped size also reaches the default styles in the preferences. It needs a
 * current sketch, whose selection list it walks unchecked.
 */
#include "engine/mfs/selection_style.h"

#include "engine/core/command_groups.h"
#include "engine/core/core_hooks.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/mfs/mfs_style.h"

#include <cstring>

void ObjApplyStyle(ObjectRecord* object, const int16_t* style, int sizeStep) {
    ObjInvalidate(object);
    // The makeRoomBelow hook gets this edge after layout, so it is read before anything can change
    // the bounds.
    const int16_t oldBottom = object->bounds.bottom;
    MfsStyle current, given;
    std::memcpy(current.attr, ObjTextStyle(object), sizeof current.attr);
    std::memcpy(given.attr, style, sizeof given.attr);
    MfsStyleOverlay(&current, &given);
    int textClass = KindTable[object->kind].textClass;
    if (sizeStep)
        current.attr[1] = static_cast<int16_t>(ObjStepFontSize(current.attr[1], sizeStep));
    ObjSetTextStyle(object, current.attr);
    if (textClass == 1 || textClass == 2) {
        PortRecordToColor(current.attr, &object->colour);
        if (CoreHooksTable.applyKindStyle)
            CoreHooksTable.applyKindStyle(object, style, current.attr[1]);
    }
    ObjAdjustTextStyle(object, textClass);
    ObjRelayoutText(object, 0);
    if (textClass == 0) LabelLayout(object);
    ObjInvalidate(object);
    if (CoreHooksTable.makeRoomBelow) CoreHooksTable.makeRoomBelow(object, oldBottom);
}

void SelApplyTextStyle(const int16_t* style, int sizeStep, int keepDefaults) {
    SketchRecord* sketch = CurrentSketch;
    int commonSize = -1;
    bool sameSize = true;
    for (ObjectRecord* o = sketch->selectionHead; o; o = o->nextSelected) {
        int textClass = KindTable[o->kind].textClass;
        // Kinds with their own label qualify only while it is shown; others need a text class
        // below 5.
        bool takes = KindOwnLabel(o, o->kind) ? LabelIsShown(o) : textClass < 5;
        if (!takes) continue;
        ObjApplyStyle(o, style, sizeStep);
        if (commonSize == -1)
            commonSize = ObjTextStyle(o)[1];
        else if (commonSize != ObjTextStyle(o)[1])
            sameSize = false;
    }
    int16_t(*defaults)[11] = PrefsGlobal().textStyles;
    if (!keepDefaults) {
        for (ObjectRecord* o = sketch->selectionHead; o; o = o->nextSelected) {
            int textClass = KindTable[o->kind].textClass;
            if (textClass >= 5) continue;
            MfsStyle merged, given, old;
            std::memcpy(given.attr, style, sizeof given.attr);
            std::memcpy(old.attr, defaults[textClass], sizeof old.attr);
            MfsStyleMerge(&merged, &given, &old);
            std::memcpy(defaults[textClass], merged.attr, sizeof merged.attr);
        }
        // The step is not part of style, so the merge above cannot carry it. The size reached is
        // stored only if all restyled objects agree: 14 and 14 stores 14, while 14 and 18 leaves
        // the merged sizes alone.
        if (sizeStep && sameSize && commonSize > 0) {
            for (ObjectRecord* o = sketch->selectionHead; o; o = o->nextSelected) {
                int textClass = KindTable[o->kind].textClass;
                if (textClass < 5) defaults[textClass][1] = static_cast<int16_t>(commonSize);
            }
        }
    }
    CmdGroupInvalidate(14);
}
