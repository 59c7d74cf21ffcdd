/*
 * Colours the selection, runs the colour chooser, fades objects in and out, and converts the
 * custom colour list to and from its stored bytes. CmdChooseColor sends its result either to the
 * caption being edited or to SelSetColor, which recolours the objects and may update the sketch's
 * category defaults. The fade copies the chain into an array, steps a dim level frame by frame
 * while idle or clock work goes on, then rebuilds the chain from the survivors. The two install
 * functions at the end hook all this into the core and the command table.
 */
#include "engine/interaction/color_select.h"

#include "engine/core/command_groups.h"
#include "engine/core/core_hooks.h"
#include "engine/core/document.h"
#include "engine/core/idle.h"
#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/prefs.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_clock.h"
#include "engine/core/type_table.h"
#include "engine/interaction/caption_edit.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/modes.h"
#include "engine/mfs/selection_style.h"
#include "engine/objects/param_color.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kCategoryPlot = 4;
constexpr int kCategoryCurve = 5;
constexpr int kGroupSelection = 1;
constexpr int kHandlerColorOther = 47;
constexpr int kHandlerColorByParam = 46;
constexpr int kMaxColours = 16;
constexpr int kStyleFields = 11;

void MarkModified() {
    if (CurrentDoc) DocSetModified(CurrentDoc, 1);
}

// The mode bit alone is not enough: the current sketch must also hold a caption editor, or the
// colour goes to the selected objects instead.
bool Editing() {
    return (InteractionState() & ModeTextEditing) && CurrentSketch && CurrentSketch->captionEditor;
}

// ---- the fade ------------------------------------------------------------------------------

struct BlinkStart {
    int level;
    int step;
};
// Levels run from 1 to 20, and 20 is the most faded. Mode 0 climbs from 1 and mode 1 from 10,
// while modes 2 and 3 fall from 10 and 20, so the sign of the step says whether objects vanish or
// appear.
BlinkStart StartOf(int mode) {
    switch (mode) {
    case 1:
        return {10, 1};
    case 2:
        return {10, -1};
    case 3:
        return {20, -1};
    default:
        return {1, 1};
    }
}

// The objects of the array that are still in the sketch: idle work may have deleted some, and
// a deleted object is never touched again (its record may be gone).
void DropGone(std::vector<ObjectRecord*>& objects, uint32_t* structure) {
    // An unchanged structure count means no object came or went, so the nested scan below is
    // skipped.
    if (!CurrentSketch || CurrentSketch->structureCount == *structure) return;
    *structure = CurrentSketch->structureCount;
    std::vector<ObjectRecord*> kept;
    // Pointers from the array are compared but not followed. Walking the sketch's list also means
    // the survivors come out in sketch order, which can differ from the order of the original
    // chain.
    for (ObjectRecord* o = CurrentSketch->firstObject; o; o = o->next)
        for (ObjectRecord* x : objects)
            if (x == o) {
                kept.push_back(o);
                break;
            }
    objects.swap(kept);
}

void WaitUntil(PortDeadline deadline) {
    while (!PortDeadlinePassed(deadline))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HandlerColorOther(int32_t keepDefaults) { CmdChooseColor(keepDefaults); }

// ---- stored custom colours for the preferences file -----------------------------------------

uint32_t StoredCustomColours(uint8_t* out) { return ColorListToStored(PortGetCustomColors(), out); }

// Bytes that yield no list leave the present custom colours as they are.
void SetStoredCustomColours(const uint8_t* stored, uint32_t length) {
    if (ColorList* list = ColorListFromStored(stored, length)) PortSetCustomColors(list);
}

} // namespace

void ObjectsBlinkChain(ObjectRecord* chain, int hiding) {
    const bool running = CurrentSketch && CurrentSketch->motion.clockTask.active;
    ObjectsBlink(chain, hiding ? 0 : 3, running ? 1 : 0);
}

int ColorCategoryOf(const ObjectRecord* object) {
    int category = KindTable[object->kind].colourIndex;
    if (category == kCategoryCurve && TypeIsA(object->type, TypeFunctionPlot))
        category = kCategoryPlot;
    return category;
}

void SelSetColor(uint32_t colour, int keepDefaults) {
    int16_t style[kStyleFields] = {};
    PortColorToRecord(colour, style);
    SketchRecord* s = CurrentSketch;
    if (!s) return;
    std::vector<ObjectRecord*> selected;
    for (ObjectRecord* o = s->selectionHead; o; o = o->nextSelected)
        selected.insert(selected.begin(), o);
    for (ObjectRecord* o : selected) {
        o->colour = colour;
        const int textClass = KindTable[o->kind].textClass;
        if (textClass == TextClassCaption || textClass == TextClassValue)
            ObjApplyStyle(o, style, 0);
        ObjInvalidate(o);
        if (!keepDefaults && s->updateColors) {
            const int category = ColorCategoryOf(o);
            // A category outside 0 to 10 has no default to update; the test keeps the write inside
            // the table.
            if (category >= 0 && category < 11) s->colors[category] = colour;
        }
    }
    CmdGroupInvalidate(kGroupSelection);
    PortFlushSketchUpdate(false);
}

int CmdChooseColor(int keepDefaults) {
    SketchRecord* s = CurrentSketch;
    if (!s) return 0;
    uint32_t colour = 0; // black when there is nothing to take a colour from
    int16_t style[kStyleFields] = {};
    const bool editing = Editing();
    // An edited caption that reports no style falls through to the first selected object's colour,
    // yet the choice below still goes to the caption.
    if (editing && CaptionEditCurrentStyleAttr(style)) {
        PortRecordToColor(style, &colour);
        if (colour == kPortNoColor) colour = 0;
    } else if (s->selectionHead) {
        colour = s->selectionHead->colour;
    }
    // A cancel leaves before anything is changed or marked modified.
    if (!PortChooseColor(&colour)) return 0;
    if (editing) {
        int16_t chosen[kStyleFields] = {};
        PortColorToRecord(colour, chosen);
        CaptionEditApplyStyleAttr(chosen, 0);
    } else {
        SelSetColor(colour, keepDefaults);
    }
    MarkModified();
    return 1;
}

void ObjectsBlink(ObjectRecord* chain, int mode, int clockRunning) {
    std::vector<ObjectRecord*> objects;
    for (ObjectRecord* o = chain; o; o = o->chain)
        objects.push_back(o);
    if (objects.empty() || !CurrentSketch) return;
    uint32_t structure = CurrentSketch->structureCount;
    for (ObjectRecord* o : objects)
        o->highlight |= kObjDimmed;
    BlinkStart b = StartOf(mode);
    int level = b.level, step = b.step;
    const int period = clockRunning ? 12 : 25;
    while (level >= 1 && level <= 20 && !objects.empty()) {
        PortDeadline deadline = 0;
        PortSetDeadline(&deadline, period);
        PortSetDimLevel(level);
        // The rest of the system goes on meanwhile.
        if (clockRunning)
            MotionClockTick(1);
        else
            IdleRunAndPace();
        DropGone(objects, &structure);
        for (ObjectRecord* o : objects)
            ObjInvalidate(o);
        PortFlushSketchUpdate(true);
        if (PortDeadlinePassed(deadline)) {
            // If each frame of a fade from level 1 is late, the step grows to 2, 3, 4, 5 and 6,
            // and just levels 1, 3, 6, 10 and 15 are drawn instead of twenty.
            step += step > 0 ? 1 : -1; // late: speed up so that the fade stays short
        } else {
            WaitUntil(deadline);
            // On time, the step eases back towards 1 or -1 but stops there, since a step of 0
            // would hold the level and the loop would not end.
            if (step > 1) --step;
            if (step < -1) ++step;
        }
        level += step;
    }
    PortSetDimLevel(0);
    // The loop below writes into the records, so deleted ones must be dropped first.
    DropGone(objects, &structure);
    // The idle work may have used the chain links: the chain is made again from the array.
    for (size_t i = 0; i < objects.size(); ++i) {
        objects[i]->chain = i + 1 < objects.size() ? objects[i + 1] : nullptr;
        objects[i]->highlight &= uint8_t(~kObjDimmed);
        ObjInvalidate(objects[i]);
    }
}

namespace {
void ResumeTraceFading(DocumentRecord*, SketchRecord* sketch, void*) {
    // Only a sketch that fades its traces needs its clock for them.
    const ShortRect& t = sketch->traceExtent;
    if (sketch->traceFading > 0 && t.left < t.right && t.top < t.bottom) MotionClockStart(sketch);
}
} // namespace

void SketchesStartTraceFading() { PortForEachSketch(ResumeTraceFading, nullptr); }

ColorList* ColorListCopy(const ColorList* list) {
    if (!list) return nullptr;
    // The caller owns the new block; null means no list or no memory.
    auto* copy = static_cast<ColorList*>(MemAlloc(sizeof(ColorList), MemZero));
    if (!copy) return nullptr;
    *copy = *list;
    return copy;
}

ColorList* ColorListFromStored(const uint8_t* stored, uint32_t length) {
    // The count itself takes four bytes; this test also keeps length - 4 below from wrapping
    // round.
    if (!stored || length < 4) return nullptr;
    uint32_t count = uint32_t(stored[0]) | uint32_t(stored[1]) << 8 | uint32_t(stored[2]) << 16 |
                     uint32_t(stored[3]) << 24;
    if (count > uint32_t(kMaxColours)) count = kMaxColours;
    // A short chunk holds fewer entries than its count says.
    if (count > (length - 4) / 4) count = (length - 4) / 4;
    // With 12 bytes and a stored count of 5, (12 - 4) / 4 leaves 2 entries. Nothing left gives
    // null rather than an empty list.
    if (count == 0) return nullptr;
    auto* list = static_cast<ColorList*>(MemAlloc(sizeof(ColorList), MemZero));
    if (!list) return nullptr;
    list->count = int32_t(count);
    for (uint32_t i = 0; i < count; ++i)
        PortColorFromBytes(&list->colours[i], stored + 4 + 4 * i);
    return list;
}

// Calling it without out gives the size to reserve, for example 16 bytes for 3 colours. A null
// list is written as a bare count of zero.
uint32_t ColorListToStored(const ColorList* list, uint8_t* out) {
    const int count = list ? (list->count < 0 ? 0 : list->count > 16 ? 16 : list->count) : 0;
    if (out) {
        out[0] = uint8_t(count);
        out[1] = uint8_t(count >> 8);
        out[2] = out[3] = 0;
        for (int i = 0; i < count; ++i)
            PortColorToBytes(out + 4 + 4 * i, list->colours[i]); // the fourth byte is left
    }
    return uint32_t(4 * count + 4);
}

void ColorSelectInstall() {
    CoreHooksTable.customColorsStored = StoredCustomColours;
    CoreHooksTable.setCustomColorsStored = SetStoredCustomColours;
}

void ColorCommandsInstallHandlers(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers) {
    handlers[kHandlerColorOther] = HandlerColorOther;
    handlers[kHandlerColorByParam] = ColorByParamCommand;
}
