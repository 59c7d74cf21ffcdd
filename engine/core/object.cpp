// Object text styles.
#include "engine/core/object.h"

#include "engine/core/core_hooks.h"
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/sketch.h"

#include <cstring>

namespace {

// What an object without a style block reads.
constexpr int16_t kNoTextStyle[kObjStyleFields] = {};
constexpr size_t kTextBytes = sizeof(int16_t) * kObjStyleFields;

// The block last given to an object of each text class (one more slot for the kinds of no
// class): objects made one after another nearly always take the same style. Each holds an owner.
constexpr int kStyleClasses = 6;
ObjStyleBlock* LastStyle[kStyleClasses] = {};

// Text classes 0 to 4 have their own slot; an invalid kind or any other class shares slot 5.
int StyleClass(const ObjectRecord* object) {
    const int textClass = KindIsValid(object->kind) ? KindTable[object->kind].textClass : -1;
    return textClass >= 0 && textClass < kStyleClasses - 1 ? textClass : kStyleClasses - 1;
}

// No block counts as platform 0 with all fields 0, so an object without a style compares like one
// that has it.
bool Holds(const ObjStyleBlock* block, const int16_t* text, int32_t platform) {
    if (!block) return platform == 0 && std::memcmp(text, kNoTextStyle, kTextBytes) == 0;
    return block->platform == platform && std::memcmp(block->text, text, kTextBytes) == 0;
}

ObjStyleBlock* Own(ObjStyleBlock* block) {
    ++block->owners;
    return block;
}

// The last owner's release frees the block; the caller's pointer is cleared in either case.
void Release(ObjStyleBlock** block) {
    if (*block && --(*block)->owners == 0) MemFree(*block);
    *block = nullptr;
}

// The new block starts with one owner, the caller. Flags 0 let the allocation use up the memory
// reserves.
ObjStyleBlock* NewBlock(const int16_t* text, int32_t platform) {
    auto* block = static_cast<ObjStyleBlock*>(MemAlloc(sizeof(ObjStyleBlock), 0));
    if (!block) return nullptr;
    std::memcpy(block->text, text, kTextBytes);
    block->platform = platform;
    block->owners = 1;
    return block;
}

// Tries the cheapest way first: keep the present style, drop the block for an all-zero style,
// share the cached block, overwrite a block of the object's own, and only then allocate. Only the
// last can fail, and it does so before the object is changed.
bool SetStyle(ObjectRecord* object, const int16_t* text, int32_t platform) {
    if (Holds(object->style, text, platform)) return true;
    if (Holds(nullptr, text, platform)) {
        Release(&object->style);
        return true;
    }
    ObjStyleBlock*& last = LastStyle[StyleClass(object)];
    if (last && Holds(last, text, platform)) {
        Release(&object->style);
        object->style = Own(last);
        return true;
    }
    // One owner means that neither another object nor the cache holds the block, so writing in
    // place changes nobody else's style.
    if (object->style && object->style->owners == 1) {
        // The text may point into the block itself.
        std::memmove(object->style->text, text, kTextBytes);
        object->style->platform = platform;
    } else {
        // Copied before the old block is released, because the text may lie in that block.
        ObjStyleBlock* block = NewBlock(text, platform);
        if (!block) return false;
        Release(&object->style);
        object->style = block;
    }
    // The cache becomes a second owner, so a block made here goes from 1 to 2, and to 3 when the
    // next object shares it. Later writes therefore see it as shared and leave the cached style
    // intact.
    Release(&last);
    last = Own(object->style);
    return true;
}

} // namespace

const int16_t* ObjTextStyle(const ObjectRecord* object) {
    return object->style ? object->style->text : kNoTextStyle;
}

int16_t* ObjTextStyleForWrite(ObjectRecord* object) {
    // A block that the cache also holds has at least two owners and is copied below, even if no
    // other object uses it.
    if (object->style && object->style->owners == 1) return object->style->text;
    ObjStyleBlock* block = NewBlock(ObjTextStyle(object), ObjPlatformStyle(object));
    if (!block) return nullptr;
    Release(&object->style);
    object->style = block;
    return block->text;
}

bool ObjSetTextStyle(ObjectRecord* object, const int16_t* style) {
    return SetStyle(object, style, ObjPlatformStyle(object));
}

bool ObjSetPlatformStyle(ObjectRecord* object, int32_t platformStyle) {
    int16_t text[kObjStyleFields];
    std::memcpy(text, ObjTextStyle(object), kTextBytes);
    return SetStyle(object, text, platformStyle);
}

void ObjCopyStyle(ObjectRecord* target, const ObjectRecord* source) {
    // Also covers copying an object to itself, where the release below could free the block about
    // to be shared.
    if (target->style == source->style) return;
    Release(&target->style);
    if (source->style) target->style = Own(source->style);
}

void ObjFreeStyle(ObjectRecord* object) { Release(&object->style); }

// The port works on local copies, since the object's block may be shared. If no block can be made
// for the result, the object keeps its old style.
void ObjAdjustTextStyle(ObjectRecord* object, int textClass) {
    int16_t text[kObjStyleFields];
    std::memcpy(text, ObjTextStyle(object), kTextBytes);
    int32_t platform = ObjPlatformStyle(object);
    PortAdjustTextStyle(textClass, text, &platform);
    SetStyle(object, text, platform);
}

void ObjApplyDefaultTextStyle(ObjectRecord* object) {
    int textClass = KindTable[object->kind].textClass;
    if (textClass < 0 || textClass > 4) return;
    int16_t style[kObjStyleFields];
    // A copy, so that the colour, hook and port steps below leave the preferences unchanged.
    std::memcpy(style, PrefsGlobal().textStyles[textClass], sizeof style);
    // Classes 1 and 2 take their colour from the current sketch, the index wrapped to its 12
    // colours (14 gives 2). The hook runs after that and so sees the coloured style.
    if (textClass == 1 || textClass == 2) {
        if (CurrentSketch)
            PortColorToRecord(CurrentSketch->colors[KindTable[object->kind].colourIndex % 12],
                              style);
        if (CoreHooksTable.setKindTextStyle) CoreHooksTable.setKindTextStyle(object, style);
    }
    // The platform style starts from what the object has now, not from the preferences, and the
    // port may replace it.
    int32_t platform = ObjPlatformStyle(object);
    PortAdjustTextStyle(textClass, style, &platform);
    SetStyle(object, style, platform);
}
