/*
 * Runs the Properties sheet for one object and lets a pick in the sketch move it to another.
 * PropsPageApplies decides which pages the object has, PropsFillPages loads them through
 * PropsPageTable, and PropsApplyPages writes them back or cancels them. The Object page ties this
 * together: its item 0 is the object shown, which applying works on, and its item 1 is the object
 * picked next. A switch applies the old object before the same buffers are filled for the new one.
 */
#include "engine/interaction/dialogs/properties.h"

#include "engine/core/alert.h"
#include "engine/core/core_hooks.h"
#include "engine/core/descriptions.h"
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/core/units.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/handlers.h"
#include "engine/interaction/commands/locus_command.h"
#include "engine/interaction/commands/prompt.h"
#include "engine/interaction/motion/motion_spec.h"
#include "engine/interaction/motion/pick_mode.h"
#include "engine/interaction/motion/pointer.h"
#include "engine/interaction/script_view.h"
#include "engine/objects/iteration.h"
#include "engine/objects/locus.h"
#include "engine/objects/measure.h"

#include <cstdio>
#include <cstring>

PropertySet PropsSet = {};
int PropsLastPage = 0;
// Starts at 1 in each run and drops to 0 on OK or at a switch, so a sheet cancelled after a switch
// does not count as cancelled.
int PropsCancelled = 0;
char PropsLabelText[kPropsLabelTextSize] = {};
// The label text PropsSheetChanged last reacted to, with a text of spaces alone kept as empty. It
// lets that function tell an edited label from other changes.
char PropsLabelTextSeen[kPropsLabelTextSize] = {};
int16_t PropsLabelStyle[11] = {};

namespace {

constexpr int kPropertiesHelpItem = 6;
constexpr int kHintList = 16;
constexpr int kHintProperties = 38;
constexpr int kCaptionList = 17;

// Set when a run applied the pages of an object (on OK, or at a switch to another object).
bool gApplied = false;

// Page kinds that apply by the object's kind alone (bit k: page kind k).
constexpr uint16_t Bit(int k) { return uint16_t(1u << k); }
constexpr uint16_t kLabelAndObject = Bit(PropsPageObject) | Bit(PropsPageLabel);
// Indexed by object kind, so the rows must follow the order of the kinds. Each row has the Object
// page, which is what PropsRunSheet falls back on. Pages that depend on more than the kind are
// decided in PropsPageApplies.
constexpr uint16_t kKindPages[KindCount] = {
    Bit(PropsPageObject),                           // caption
    kLabelAndObject,                                // point
    kLabelAndObject,                                // straight
    kLabelAndObject,                                // circle
    kLabelAndObject,                                // polygon interior
    kLabelAndObject,                                // circle interior
    Bit(PropsPageObject) | Bit(PropsPagePlot),      // sampled curve
    kLabelAndObject | Bit(PropsPageValue),          // measurement
    Bit(PropsPageObject),                           // coordinate system
    kLabelAndObject,                                // axis
    kLabelAndObject,                                // button
    kLabelAndObject,                                // calculation
    kLabelAndObject,                                // arc
    kLabelAndObject,                                // arc interior
    Bit(PropsPageObject) | Bit(PropsPageIteration), // iteration rule
    Bit(PropsPageObject) | Bit(PropsPageIteration), // iterated image
    Bit(PropsPageObject),                           // picture
    Bit(PropsPageObject),                           // data table
};

bool IsParameter(const ObjectRecord* o) { return PropsIsParameter(o); }

int ButtonAction(ObjectRecord* button) {
    PropsButtonFields f{};
    if (ButtonPropsGet(button, &f)) return f.action;
    return ButtonActionKind(button, nullptr);
}

ObjectRecord* ShownObject() {
    PropertyItem* page = PropsSet.pages[PropsPageObject];
    return page ? static_cast<ObjectRecord*>(page[0].value.pointer) : nullptr;
}

bool Blank(const char* text) {
    for (; *text; ++text)
        if (*text != ' ') return false;
    return true;
}

} // namespace

int PropsPageBufferUnits(int pageKind) {
    return pageKind >= 0 && pageKind < PropsPageCount ? PropsPageTable[pageKind].items : 0;
}

bool PropsInToolSketch() {
    return CurrentSketch && (CurrentSketch->toolSteps || CurrentSketch->toolPairCount > 0);
}

bool PropsIsGiven(const ObjectRecord* object) {
    // The index must also lie within the current sketch's pairs, so an object with toolGiven 2 is
    // a given with three pairs but not with two.
    return object->toolGiven != -1 && CurrentSketch && object->toolGiven >= 0 &&
           object->toolGiven < CurrentSketch->toolPairCount;
}

int PropsPageForButtonAction(ObjectRecord* button) {
    switch (ButtonAction(button)) {
    case 0:
    case 1:
        return PropsPageHideShow;
    case 2:
        return PropsPageAnimation;
    case 3:
        return PropsPageMove;
    case 4:
        return PropsPageScroll;
    case 5:
    case 6:
        return PropsPageLink;
    case 7:
        return PropsPagePresentation;
    default:
        return PropsPageLabel;
    }
}

bool PropsPageApplies(ObjectRecord* object, int k) {
    if (!object || k < 0 || k >= PropsPageCount) return false;
    // This test comes before the kind table because a given has just these two pages, whatever its
    // kind.
    if (PropsIsGiven(object)) return k == PropsPageObject || k == PropsPageLabel;
    const int kind = object->kind;
    if (kind >= 0 && kind < KindCount && (kKindPages[kind] & Bit(k))) {
        // A sampled curve's Label page is decided below, not by the table.
        if (!(kind == KindSampledCurve && k == PropsPageLabel)) return true;
    }
    if (k == PropsPageValue && kind == KindCalc) return PropsExpressionKind(object) == 4;
    if (kind == KindButton && k == PropsPageForButtonAction(object)) return true;
    // Kinds with the Label bit have already returned true above, so this line settles the page for
    // the rest: a sampled curve gets it when it is a sampled path, and other kinds do not.
    if (k == PropsPageLabel) return kind == KindSampledCurve && LocusIsSampledPath(object);
    if (k == PropsPageParameter) return IsParameter(object);
    if (k == PropsPageDataTable) return TypeIsA(object->type, TypeDataTable);
    if (k == PropsPageIteration) return object->production == ProdIterDataTable;
    return false;
}

int PropsFillPages(ObjectRecord* object, int pageKind) {
    for (int i = 0; i < PropsPageCount; ++i) {
        PropertyItem*& buffer = PropsSet.pages[i];
        if (!PropsPageApplies(object, i)) {
            MemFree(buffer);
            buffer = nullptr;
            continue;
        }
        // The template runs just for a new buffer. At a switch a kept buffer still holds the
        // previous object's items, so the page's fill has to set whatever differs between objects.
        if (!buffer) {
            buffer = static_cast<PropertyItem*>(
                MemAlloc(sizeof(PropertyItem) * PropsPageTable[i].items, MemZero));
            // Pages before this one are already filled, while the first page and the selection are
            // unchanged. The caller shows the alert.
            if (!buffer) return 0;
            PropsPageTable[i].templ(buffer);
        }
        PropsPageTable[i].exchange(PropsFill, object, buffer);
    }
    PropsSet.firstPage = pageKind;
    // The object shown is the one highlighted.
    SelClear();
    SelAdd(object);
    PortFlushSketchUpdate(true);
    return 1;
}

void PropsApplyPages(bool confirmed) {
    ObjectRecord* object = ShownObject();
    if (!object) return;
    if (confirmed) {
        gApplied = true;
        // Invalidated before and after the pages are applied, since the new settings can change
        // what the object covers on screen.
        ObjInvalidate(object);
    }
    for (int i = 0; i < PropsPageCount; ++i) {
        PropertyItem* buffer = PropsSet.pages[i];
        // Applicability is asked again: the object may have changed under the sheet.
        if (!buffer || !PropsPageApplies(object, i)) continue;
        PropsPageTable[i].exchange(confirmed ? PropsApply : PropsCancel, object, buffer);
    }
    if (!confirmed) return;
    ObjInvalidate(object);
    // Only an automatic label is made anew; a label at another level keeps its text.
    if (object->kind == KindButton && object->label.level == LabelLevelAuto) {
        const int action = ButtonAction(object);
        if (action == 5 || action == 6 || action == 7) {
            // A link or presentation button renamed by its new settings.
            object->label.level = 0;
            ObjNameWithLabel(object, 0, LabelLevelAuto, nullptr, 0, false);
        }
    }
}

void PropsFreePages() {
    for (PropertyItem*& buffer : PropsSet.pages) {
        MemFree(buffer);
        buffer = nullptr;
    }
}

bool PropsAnyApplied() { return gApplied; }

bool PropsRunSheet(ObjectRecord* object, int pageKind, int* cancelled) {
    if (!object) return false;
    gApplied = false;
    PropsCancelled = 1;
    // A page remembered from another object may not exist for this one; the Object page then opens
    // instead.
    const int k = PropsPageApplies(object, pageKind) ? pageKind : PropsPageObject;
    bool result = false;
    if (PropsFillPages(object, k)) {
        const bool pick = !PropsInToolSketch();
        if (pick) PickModeBegin(PropsPickFilter, PropsPickAccept, nullptr, &PropsSet);
        result =
            PortRunDialog(DlgProperties, &PropsSet, PropsSheetChanged, kPropertiesHelpItem, pick);
        if (result) PropsCancelled = 0;
        if (pick) PickModeEnd();
        PropsLastPage = PropsSet.firstPage;
    } else {
        AlertShow(AlertNoMemory, 0);
    }
    // This works on the object shown last, which after a switch is not the one passed in. It also
    // runs when filling failed, to cancel the pages already filled, and must precede
    // PropsFreePages because the object is read from the Object page.
    PropsApplyPages(result);
    PropsFreePages();
    // An object changed at a switch is changed even when the sheet is then cancelled.
    if ((result || gApplied) && FrontDoc) DocSetModified(FrontDoc, 1);
    if (PropsInToolSketch()) ScriptRecountLines(object, !PropsCancelled);
    if (cancelled) *cancelled = PropsCancelled;
    return result;
}

void PropsCommand(int32_t) {
    // With several objects selected, the sheet opens for the head of the selection.
    if (!CurrentSketch || !CurrentSketch->selectionHead) return;
    PropsRunSheet(CurrentSketch->selectionHead, PropsLastPage, nullptr);
}

bool PropsPickFilter(ObjectRecord* candidate, void*) {
    if (candidate) {
        StatusHintSet(kHintList, kHintProperties);
        return true;
    }
    PromptClear(0);
    return false;
}

void PropsPickAccept(ObjectRecord* candidate, void* context, int* out) {
    // The pick is just noted here. Setting out to 1 makes PropsPickSwitch carry out the switch,
    // which reads the candidate back from item 1.
    auto* set = static_cast<PropertySet*>(context);
    if (set && set->pages[PropsPageObject])
        set->pages[PropsPageObject][1].value.pointer = candidate;
    if (out) *out = 1;
}

int PropsPickSwitch(void* set, int pickOut) { return pickOut ? PropsSwitchObject(set) : 0; }

int PropsSwitchObject(void* setRecord) {
    auto* set = static_cast<PropertySet*>(setRecord);
    if (!set || !set->pages[PropsPageObject]) return 0;
    // Read before anything else, because the refill below reuses this buffer. With no object
    // picked, nothing is applied and the sheet stays as it is.
    auto* next = static_cast<ObjectRecord*>(set->pages[PropsPageObject][1].value.pointer);
    if (!next) return 0;
    SelClear();
    PropsCancelled = 0;
    PropsApplyPages(true);
    int page = PropsPageObject;
    // With Shift held the sheet stays on its current page if the new object has it; otherwise it
    // goes to the Object page.
    if (CmdShiftState() && PropsPageApplies(next, set->firstPage)) page = set->firstPage;
    if (!PropsFillPages(next, page)) AlertShow(AlertNoMemory, 0);
    return 1;
}

int PropsSheetChanged(void* setRecord) {
    auto* set = static_cast<PropertySet*>(setRecord);
    PropertyItem* label = set->pages[PropsPageLabel];
    PropertyItem* value = set->pages[PropsPageValue];
    ObjectRecord* object =
        set->pages[PropsPageObject]
            ? static_cast<ObjectRecord*>(set->pages[PropsPageObject][0].value.pointer)
            : nullptr;
    if (label && value && label[0].value.pointer) {
        char text[kPropsLabelTextSize];
        std::snprintf(text, sizeof text, "%s", static_cast<const char*>(label[0].value.pointer));
        if (Blank(text)) text[0] = 0;
        // The value mode is adjusted just when the text has changed, so a mode chosen by hand is
        // not overruled at the next change elsewhere on the sheet.
        if (std::strcmp(text, PropsLabelTextSeen) != 0) {
            int32_t& mode = value[1].value.integer;
            int32_t stored = mode;
            if (object && (object->kind == KindMeasure || object->kind == KindCalc))
                stored = MeasureDataOf(object)->labelMode;
            // A new text switches the mode to the object's label if the mode is still the stored
            // one, or if the label was empty and the mode showed the value only; another choice is
            // left alone. Emptying the text turns the label mode back to value only, as there is
            // no label left to show.
            if (text[0]) {
                if (mode == stored || (!PropsLabelTextSeen[0] && mode == MeasureLabelValueOnly))
                    mode = MeasureLabelObject;
            } else if (mode == MeasureLabelObject) {
                mode = MeasureLabelValueOnly;
            }
            std::snprintf(PropsLabelTextSeen, sizeof PropsLabelTextSeen, "%s", text);
        }
    }
    if (PropertyItem* iter = set->pages[PropsPageIteration]; iter && object) {
        // The settings belong to the iteration rule: an iterated image has it as parent 1, an
        // iteration table as parent 0, and a rule is its own. They are set on the rule at each
        // change, without waiting for OK.
        ObjectRecord* rule = object;
        if (object->kind == KindIterImage)
            rule = ObjParent(object, 1);
        else if (object->production == ProdIterDataTable)
            rule = ObjParent(object, 0);
        PropsIterFields f{};
        if (rule && PropsIterGet(rule, &f)) {
            IterSetParam(rule, 4, 0);
            IterSetParam(rule, 1, iter[1].value.integer);
            IterSetParam(rule, 0, iter[0].value.integer);
            if (f.hasRandomPoints) {
                IterSetParam(rule, 3, iter[2].value.integer);
                // Item 3 is a one-time request. It is cleared once passed on, or each later change
                // on the sheet would repeat it.
                if (iter[3].value.integer == 1) {
                    IterSetParam(rule, 2, 0);
                    iter[3].value.integer = 0;
                }
            }
            IterSetParam(rule, 5, 0);
        }
    }
    // The motion page's result becomes the result of the whole call; without that page it is 0.
    if (PropertyItem* anim = set->pages[PropsPageAnimation]) return MotionSpecSync(anim);
    return 0;
}

void PropsMotionCaption(char* text, ObjectRecord* object) {
    int item = 30;
    PropsPlotFields f{};
    // Form 2 takes a caption by angle unit: 32 for radians or without a current sketch, 31 for
    // other units. Everything else keeps 30.
    if (object && LocusPlotGet(object, &f) && f.form == 2)
        item = CurrentSketch && CurrentSketch->angleUnit != UnitRadians ? 31 : 32;
    PortLoadListString(kCaptionList, item, text);
}

void PropsActionCaption(ObjectRecord* object, char* text, bool* shown) {
    const bool calculation =
        object && object->kind == KindCalc && TypeIsA(object->type, TypeMeasure);
    // Either output may be null when the caller wants just the other. Without an object the
    // caption is 33 and shown is true.
    if (text) PortLoadListString(kCaptionList, calculation ? 34 : 33, text);
    if (shown) *shown = !(object && IsParameter(object));
}

// ---- shared helpers ----------------------------------------------------------------------

void PropsItemFreeList(PropertyItem* item) {
    // The item keeps the list's handle in its integer field; it is zeroed after the free so that
    // the item no longer refers to the list.
    auto list = static_cast<PtrList>(item->value.integer);
    PtrListFree(&list);
    item->value.integer = 0;
}

void PropsRestoreHidden(ObjectRecord* object, int32_t state) {
    if (object->hidden != state) ObjSetHidden(object, state, 0);
}

char* PropsCopyString(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    // The size includes the terminator. The caller owns the copy and gets null when memory runs
    // out, just as for a null text.
    auto* copy = static_cast<char*>(MemAlloc(n, 0));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}
