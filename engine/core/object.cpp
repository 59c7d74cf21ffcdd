// Object text styles.
#include "engine/core/object.h"

#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/sketch.h"

#include <cstring>

namespace {

// What an object without a style block reads.
constexpr int16_t kNoTextStyle[kObjStyleFields] = {};

bool AllZero(const int16_t* style) {
    for (int i = 0; i < kObjStyleFields; ++i)
        if (style[i]) return false;
    return true;
}

ObjectStyle* StyleBlock(ObjectRecord* object) {
    if (!object->style)
        object->style = static_cast<ObjectStyle*>(MemAlloc(sizeof(ObjectStyle), MemZero));
    return object->style;
}

} // namespace

const int16_t* ObjTextStyle(const ObjectRecord* object) {
    return object->style ? object->style->text : kNoTextStyle;
}

int16_t* ObjTextStyleForWrite(ObjectRecord* object) {
    ObjectStyle* block = StyleBlock(object);
    return block ? block->text : nullptr;
}

bool ObjSetTextStyle(ObjectRecord* object, const int16_t* style) {
    if (!object->style && AllZero(style)) return true;
    int16_t* to = ObjTextStyleForWrite(object);
    if (!to) return false;
    std::memmove(to, style, sizeof(int16_t) * kObjStyleFields);
    return true;
}

bool ObjSetPlatformStyle(ObjectRecord* object, int32_t platformStyle) {
    if (!object->style && platformStyle == 0) return true;
    ObjectStyle* block = StyleBlock(object);
    if (!block) return false;
    block->platform = platformStyle;
    return true;
}

bool ObjCopyStyle(ObjectRecord* target, const ObjectRecord* source) {
    if (target == source) return true;
    if (!source->style) {
        ObjFreeStyle(target);
        return true;
    }
    ObjectStyle* block = StyleBlock(target);
    if (!block) return false;
    *block = *source->style;
    return true;
}

void ObjFreeStyle(ObjectRecord* object) {
    MemFree(object->style);
    object->style = nullptr;
}

void ObjAdjustTextStyle(ObjectRecord* object, int textClass) {
    if (object->style) {
        PortAdjustTextStyle(textClass, object->style->text, &object->style->platform);
        return;
    }
    int16_t style[kObjStyleFields] = {};
    int32_t platform = 0;
    PortAdjustTextStyle(textClass, style, &platform);
    if (AllZero(style) && platform == 0) return;
    if (ObjSetTextStyle(object, style)) ObjSetPlatformStyle(object, platform);
}

void ObjApplyDefaultTextStyle(ObjectRecord* object) {
    int textClass = KindTable[object->kind].textClass;
    if (textClass < 0 || textClass > 4) return;
    int16_t style[kObjStyleFields];
    std::memcpy(style, PrefsGlobal().textStyles[textClass], sizeof style);
    if (textClass == 1 || textClass == 2) {
        if (CurrentSketch)
            PortColorToRecord(CurrentSketch->colors[KindTable[object->kind].colourIndex % 12],
                              style);
        if (ObjHooks.setKindTextStyle) ObjHooks.setKindTextStyle(object, style);
    }
    ObjSetTextStyle(object, style);
    ObjAdjustTextStyle(object, textClass);
}
