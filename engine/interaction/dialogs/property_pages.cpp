// The item templates and exchange routines of the Properties pages.
#include "engine/core/command_groups.h"
#include "engine/core/descriptions.h"
#include "engine/core/document.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/prefs.h"
#include "engine/core/production_table.h"
#include "engine/core/ptr_pool.h"
#include "engine/core/selection.h"
#include "engine/core/sketch.h"
#include "engine/core/type_table.h"
#include "engine/core/units.h"
#include "engine/interaction/buttons.h"
#include "engine/interaction/commands/command_table.h"
#include "engine/interaction/commands/locus_command.h"
#include "engine/interaction/dialogs/page_items.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/motion/motion_spec.h"
#include "engine/interaction/script_view.h"
#include "engine/mfs/selection_style.h"
#include "engine/objects/button.h"
#include "engine/objects/calc.h"
#include "engine/objects/iteration.h"
#include "engine/objects/locus.h"
#include "engine/objects/measure.h"
#include "engine/objects/table.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Defines the item layout of the Properties pages and moves values between those items and an
// object's stored settings. A page's template lays out its buffer, its exchange routine then fills
// the items from the object, and after OK or cancel the same routine runs again to store the edits
// or drop them. Items may hold copied lists and strings, which the closing call has to free or
// hand over to the object. The Label page also works through shared text and style buffers, and
// the Iteration page keeps a snapshot for undoing live changes, so both serve one filled object at
// a time.
constexpr uint16_t kOn = PropItemEnabled | PropItemVisible;
// The item can be seen but not changed; flags of 0 leave an item neither visible nor enabled.
constexpr uint16_t kShownOff = PropItemVisible;
constexpr int kGivenDescriptionList = 13;
constexpr int kGivenDescriptionItem = 126;
// The address a new URL link proposes.
constexpr const char* kDefaultWebAddress = "http://";

// The maximum comes before the minimum, so Item(PropItemInteger, kOn, 0, 0, 10) starts at 0 with
// maximum 0 and minimum 10. The fill routine is expected to supply a real value and, where it
// depends on preferences or the object, the maximum.
PropertyItem Item(int32_t type, uint16_t flags = 0, int32_t value = 0, int32_t maximum = 0,
                  int32_t minimum = 0) {
    return PageItem(type, flags, value, maximum, minimum);
}
constexpr auto Copy = PageItemsCopy;

// An empty string counts as blank, and so does one made of spaces; a tab does not. The text must
// not be null.
bool Blank(const char* text) {
    for (; *text; ++text)
        if (*text != ' ') return false;
    return true;
}

// Two digits are used when no sketch is current.
int Precision() { return CurrentSketch ? CurrentSketch->precisions[2] : 2; }

// Callers test this before MeasureDataOf, so the measure record is read for these two kinds and no
// others.
bool HasMeasureData(const ObjectRecord* o) { return o->kind == KindMeasure || o->kind == KindCalc; }

// ---- Object ------------------------------------------------------------------------------

void PropsObjectTemplate(PropertyItem* items) {
    // Items 2 and 3 both deal with hiding: 2 is the box the user sees, while 3 has no flags and
    // carries the object's earlier hidden state from fill to apply or cancel.
    Copy(items,
         {Item(PropItemObject), Item(PropItemObject), Item(PropItemCheckBox, kOn, 0, 1),
          Item(PropItemCheckBox, 0, 0, 1), Item(PropItemChoice, kOn), Item(PropItemChoice, kOn),
          Item(PropItemCheckBox, kOn, 1, 1), Item(PropItemString, kOn)});
}

// Releases what the fill allocated: the two list copies and the description. Clearing the string
// pointer keeps a second call from freeing it twice.
void ObjectFreeOwned(PropertyItem* items) {
    PropsItemFreeList(&items[4]);
    PropsItemFreeList(&items[5]);
    MemFree(items[7].value.pointer);
    items[7].value.pointer = nullptr;
}

// Since the fill may show a hidden object temporarily, both closing operations must deal with the
// state kept in item 3. In a tool sketch nothing is shown temporarily, so there is nothing to put
// back there.
void PropsObjectPage(int op, ObjectRecord* o, PropertyItem* items) {
    const bool tool = PropsInToolSketch();
    if (op == PropsFill) {
        items[0].value.pointer = o;
        items[1].value.pointer = nullptr;
        items[2].value.integer = o->hidden != 0;
        // Keeps the exact value, not just a flag, because an object can be hidden for a reason
        // other than the user's choice. It must be read before the object is shown below.
        items[3].value.integer = o->hidden;
        // The object shows while its sheet is open.
        if (!tool && o->hidden) ObjSetHidden(o, 0, 0);
        int n = 0;
        // The item's integer holds the handle of a copied list, which this page owns until
        // ObjectFreeOwned. An object without parents leaves the choice visible but disabled; the
        // children are treated the same way.
        items[4].value.integer =
            static_cast<int32_t>(PtrListCopyUnique(o->parents, o->production == ProdPolygon, &n));
        items[4].flags = items[4].value.integer ? kOn : kShownOff;
        items[5].value.integer = static_cast<int32_t>(PtrListCopyUnique(o->children, false, &n));
        items[5].flags = items[5].value.integer ? kOn : kShownOff;
        items[6].value.integer = o->arrowSelectable != 0;
        items[2].flags = items[6].flags = kOn;
        // A given is described by a template text, and its hidden and selectable boxes are shown
        // without being changeable.
        if (PropsIsGiven(o)) {
            items[7].value.pointer =
                ObjDescribeTemplate(o, Precision(), kGivenDescriptionList, kGivenDescriptionItem);
            items[2].flags = items[6].flags = kShownOff;
        } else {
            items[7].value.pointer = ObjDescribe(o, Precision());
        }
        if (o->kind == KindIterRule) items[2].flags = kShownOff;
    } else if (op == PropsApply) {
        const int32_t before = items[3].value.integer;
        // A box left checked keeps the earlier nonzero state, and only a newly checked one becomes
        // ObjHiddenByUser. With before = 0 and the box checked the result is ObjHiddenByUser; with
        // before nonzero and the box still checked the result equals before, so no change is
        // recorded.
        const int32_t hidden = !items[2].value.integer ? 0 : before ? before : ObjHiddenByUser;
        if (tool) {
            if (o->hidden != hidden) ObjSetHidden(o, hidden, 0);
        } else {
            // The temporary showing is reversed first, so that the change made next starts from
            // the state the object had before the sheet opened, not from the temporary one.
            PropsRestoreHidden(o, before);
            if (hidden != before) ObjSetHidden(o, hidden, 1);
        }
        o->arrowSelectable = items[6].value.integer == 1;
        ObjectFreeOwned(items);
        if (tool) ScriptRecountLines(o, 0);
    } else {
        ObjectFreeOwned(items);
        if (!tool) PropsRestoreHidden(o, items[3].value.integer);
    }
    // An object that ends up hidden must not stay selected. This comes after both closing
    // branches, so it sees the final hidden state.
    if (!tool && o->hidden && ObjIsSelected(o)) SelRemove(o);
}

// ---- Label -------------------------------------------------------------------------------

// What the page was filled with, so that an unchanged page changes nothing.
bool gLabelHadText = false;
// Must keep the size of PropsLabelStyle, since the two are copied and compared as raw bytes.
int16_t gLabelStyleFilled[11] = {};

void PropsLabelTemplate(PropertyItem* items) {
    Copy(items, {Item(PropItemTextBuffer, kOn), Item(PropItemCheckBox, kOn, 0, 1),
                 Item(PropItemTextStyle, kOn), Item(PropItemCheckBox, kOn, 0, 1),
                 Item(PropItemRadioGroup, 0, 0, 0)});
}

// Loads the shared text and style buffers and points items at them. Those buffers are static, so
// the page has nothing to free and cancel needs no work.
void LabelFill(ObjectRecord* o, PropertyItem* items) {
    PropsLabelText[0] = PropsLabelTextSeen[0] = 0;
    // Below this level the label has no text of its own to offer, so the edit field starts empty.
    // The flag lets the apply step tell a text the user erased from one that was never there.
    gLabelHadText = o->label.level >= LabelLevelMeasureName;
    if (gLabelHadText) {
        int n = 0;
        const char* text = LabelText(o, &n);
        // At most 255 bytes are copied, which leaves room for the terminating zero in the 256-byte
        // buffer. A null label text becomes an empty string.
        std::snprintf(PropsLabelTextSeen, sizeof PropsLabelTextSeen, "%.*s", 255, text ? text : "");
        std::snprintf(PropsLabelText, sizeof PropsLabelText, "%s", PropsLabelTextSeen);
    }
    items[0].value.pointer = PropsLabelText;
    items[0].maximum = kPropsLabelTextSize;
    const bool separate = KindOwnLabel(o, o->kind);
    items[1].value.integer = LabelIsShown(o) ? 1 : 0;
    items[1].flags = separate ? kOn : 0;
    const int textClass = KindTable[o->kind].textClass;
    // The style comes from the object itself once its label is above the from-parents level,
    // otherwise from the preferences for its kind's text class. A kind whose class is outside the
    // preference table gets zeros, which also keeps the index in range.
    if (o->label.level > LabelLevelFromParents)
        std::memcpy(PropsLabelStyle, ObjTextStyle(o), sizeof PropsLabelStyle);
    else if (textClass >= 0 && textClass < kPrefsTextStyles)
        std::memcpy(PropsLabelStyle, PrefsGlobal().textStyles[textClass], sizeof PropsLabelStyle);
    else
        std::memset(PropsLabelStyle, 0, sizeof PropsLabelStyle);
    std::memcpy(gLabelStyleFilled, PropsLabelStyle, sizeof gLabelStyleFilled);
    items[2].value.pointer = PropsLabelStyle;
    items[2].flags = separate || o->kind == KindButton ? kOn : 0;
    items[3].value.integer = o->label.field != 0;
    items[3].flags = o->production == ProdIndependent ? kShownOff : kOn;
    items[4].value.integer = 84;
    // The flags set above are for an ordinary sketch. In a tool sketch the style can be seen but
    // not changed, and the box of item 3 is enabled even for an independent object.
    if (!PropsInToolSketch()) return;
    items[2].flags = kShownOff;
    items[3].flags = kOn;
    items[4].value.integer = 85;
    if (PropsIsGiven(o)) {
        items[1].flags &= ~PropItemEnabled;
        const int given = ObjGivenType(o);
        items[4].value.integer = given < 68 && TypeIsA(given, TypeCoordSystem) ? 87 : 86;
    }
}

// Stores the text first, then visibility, the tool flag and the style. The order matters because
// the visibility test compares against the label as it stands after the text was set.
void LabelApply(ObjectRecord* o, PropertyItem* items) {
    const bool tool = PropsInToolSketch();
    const char* text = PropsLabelText;
    int32_t shown = items[1].value.integer;
    // Only a label the user cleared is hidden; an automatic one never showed a text here.
    if (Blank(text) && gLabelHadText && o->label.level > LabelLevelNumbered) shown = 0;
    if (!Blank(text)) {
        int n = 0;
        const char* current = LabelText(o, &n);
        // A label below the measure-name level is set even when its current text happens to match,
        // because confirming a typed text turns it into an explicit label.
        if (!current || o->label.level < LabelLevelMeasureName || std::strcmp(current, text) != 0)
            LabelSet(o, text, 1);
        // The Value page acts only when its name mode differs from the stored one. A measure
        // already named by its label would therefore keep the old text, so the new label is passed
        // on here when that mode is chosen.
        PropertyItem* value = PropsSet.pages[PropsPageValue];
        if (!tool && value && PropsPageApplies(o, PropsPageValue) &&
            value[1].value.integer == MeasureLabelObject && HasMeasureData(o))
            MeasureUseLabelName(o);
    }
    // Both sides are reduced to true or false, so an unchanged visibility neither calls LabelShow
    // nor refreshes the Show Labels command.
    if ((shown != 0) != LabelIsShown(o)) {
        LabelShow(o, shown, nullptr, 1);
        CmdGroupInvalidate(CommandRows()[CmdDisplayShowLabels].group);
    }
    const bool useInTools = items[3].value.integer == 1;
    // Writes only on a real change: a nonzero field keeps its exact value while the box stays
    // checked.
    if ((o->label.field != 0) != useInTools) o->label.field = useInTools ? 1 : 0;
    if (!tool) {
        // The style is applied only if its bytes differ from those filled in, so confirming an
        // untouched page does not give the object an explicit style.
        if (std::memcmp(gLabelStyleFilled, PropsLabelStyle, sizeof gLabelStyleFilled) != 0)
            ObjApplyStyle(o, PropsLabelStyle, 0);
        CmdGroupInvalidate(14);
    } else {
        ScriptRecountLines(o, 0);
    }
}

void PropsLabelPage(int op, ObjectRecord* o, PropertyItem* items) {
    if (op == PropsFill)
        LabelFill(o, items);
    else if (op == PropsApply)
        LabelApply(o, items);
}

// ---- Plot --------------------------------------------------------------------------------

void PropsPlotTemplate(PropertyItem* items) {
    Copy(items, {Item(PropItemInteger, kOn, 0, 0, 10), Item(PropItemRadioGroup, kOn, 1, 1),
                 Item(PropItemObject), Item(PropItemReal, kOn), Item(PropItemReal, kOn),
                 Item(PropItemObject)});
}

// Nothing happens on cancel, or when LocusPlotGet finds no plot in the object. Samples and
// discreteness are exchanged for the plots it reads; the function and domain items are used for
// function plots alone.
void PropsPlotPage(int op, ObjectRecord* o, PropertyItem* items) {
    PropsPlotFields f{};
    if (op == PropsCancel || !LocusPlotGet(o, &f)) return;
    const bool function = f.type == TypeFunctionPlot;
    const bool polar = function && f.form == 2;
    const bool tool = PropsInToolSketch();
    if (op == PropsFill) {
        items[0].value.integer = f.samples;
        items[0].maximum = PrefsGlobal().maxSamples;
        items[1].value.integer = f.discrete;
        items[1].flags = f.type == TypeFunctionPlot || f.type == TypeLocus ? kOn : 0;
        for (int i = 2; i <= 5; ++i)
            items[i].flags = function ? kOn : 0;
        if (function) {
            items[2].value.pointer = f.function;
            items[5].value.pointer = f.second;
            double a = f.domain[0], b = f.domain[1];
            // A polar plot's domain is an angle: it is shown in the sketch's angle unit and turned
            // back into radians on apply. The domain of other function plots passes through
            // unconverted.
            if (polar) {
                a = UnitsFromAngle(a, false);
                b = UnitsFromAngle(b, false);
            }
            // The smaller bound is shown first, so a stored domain of 5 to -5 appears as -5 to 5.
            items[3].value.real = a < b ? a : b;
            items[4].value.real = a < b ? b : a;
        }
        // In a tool sketch the sample count is fixed, and so is the domain unless the plot is
        // polar.
        if (tool) {
            items[0].flags = kShownOff;
            if (function && !polar) items[3].flags = items[4].flags = kShownOff;
        }
        return;
    }
    if (items[1].value.integer != f.discrete) LocusPlotSetDiscrete(o, items[1].value.integer == 1);
    if (items[0].value.integer != f.samples) LocusResizeSamples(o, items[0].value.integer);
    if (!function) return;
    double domain[2] = {items[3].value.real, items[4].value.real};
    if (polar) {
        const int unit = CurrentSketch ? CurrentSketch->angleUnit : UnitRadians;
        domain[0] = UnitsToRadians(domain[0], unit);
        domain[1] = UnitsToRadians(domain[1], unit);
    }
    // The bounds are ordered after the unit conversion and before the comparison, so what is
    // compared is exactly what would be stored. A stored reversed domain is thus rewritten in
    // ascending order on OK.
    PropsOrderDomain(&domain[0], &domain[1]);
    if ((domain[0] != f.domain[0] || domain[1] != f.domain[1])) LocusPlotSetDomain(o, domain);
}

// ---- Value -------------------------------------------------------------------------------

void PropsValueTemplate(PropertyItem* items) {
    Copy(items, {Item(PropItemComboChoice, kOn, 2, 5), Item(PropItemRadioGroup, kOn, 0, 3),
                 Item(PropItemReal), Item(PropItemRadioGroup, 0, 0, 2)});
}

bool IsParameter(const ObjectRecord* o) { return PropsIsParameter(o); }

// Handles measures and calculations; the value and unit items are switched on for parameters
// alone. Other calculations show only precision and name mode.
void PropsValuePage(int op, ObjectRecord* o, PropertyItem* items) {
    if (op == PropsCancel || !HasMeasureData(o)) return;
    MeasureData* md = MeasureDataOf(o);
    const bool param = IsParameter(o);
    if (op == PropsFill) {
        items[0].value.integer = md->precision;
        items[1].value.integer = md->labelMode;
        items[2].flags = items[3].flags = 0;
        if (param) {
            items[2].value.real = ParamGetValue(o);
            items[2].flags = kOn;
            items[3].value.integer = PropsParamUnitClass(o);
        }
        return;
    }
    // Compares the exact numbers so that an untouched value creates no undo step.
    if (param && ParamGetValue(o) != items[2].value.real) PropsSetParameter(o, items[2].value.real);
    md->precision = items[0].value.integer;
    // Calls the naming routine only for a changed mode, which leaves an existing name alone when
    // the user edits just the precision or the value.
    if (items[1].value.integer != md->labelMode) {
        switch (items[1].value.integer) {
        case MeasureLabelTemplate:
            MeasureUseTemplateName(o);
            break;
        case MeasureLabelValueOnly:
            MeasureUseValueOnly(o);
            break;
        case MeasureLabelObject:
            MeasureUseLabelName(o);
            break;
        default: // a custom name is kept as it is
            break;
        }
    }
    if (!PropsInToolSketch()) ObjRecompute(o);
}

// ---- Animation ---------------------------------------------------------------------------

void PropsAnimationTemplate(PropertyItem* items) {
    Copy(items, {Item(PropItemObjectList), Item(PropItemInteger), Item(PropItemObjectList),
                 Item(PropItemInteger), Item(PropItemInteger, kOn, 0, 0, 0),
                 Item(PropItemChoice, 0, 0, 3), Item(PropItemChoice, 0, 0, 3), Item(PropItemReal),
                 Item(PropItemCheckBox, kOn, 0, 1), Item(PropItemRadioGroup, kOn, 0, 1),
                 Item(PropItemReal), Item(PropItemReal), Item(PropItemReal), Item(PropItemReal)});
}

// Edits a private copy of the button's motion list. Apply swaps that copy in, and cancel frees it,
// so the button's own list handle stays valid while the sheet is open.
void PropsAnimationPage(int op, ObjectRecord* o, PropertyItem* items) {
    uint32_t* records = ButtonMotionList(o);
    if (op == PropsFill) {
        MotionSpecRefreshUnits(o);
        // This is the object's own parent list, borrowed and not copied. It is set to 0 at the end
        // instead of being freed, since freeing it would destroy the object's parents.
        items[2].value.integer = static_cast<int32_t>(o->parents);
        items[2].flags = kOn;
        items[0].value.integer = 0;
        if (records && *records) {
            int count = 0;
            const int capacity = PtrListCapacityCount(*records, &count);
            PtrList copy = 0;
            // If the copy cannot be allocated, item 0 stays 0 and a later apply leaves the
            // button's list as it was. Only the entries are copied, not what they refer to.
            if (PtrListNew(capacity, count, &copy)) {
                std::memcpy(PtrListItems(copy), PtrListItems(*records), sizeof(void*) * count);
                items[0].value.integer = static_cast<int32_t>(copy);
            }
        }
        int targets = 0;
        ObjParents(o, &targets);
        items[1].value.integer = 0;
        // Starts at the first target, counted from 1, with the number of parents as maximum. These
        // items are set before MotionSpecSync, which is handed the whole buffer.
        items[4].value.integer = 1;
        items[4].maximum = targets;
        MotionSpecSync(items);
        return;
    }
    if (op == PropsApply && items[0].value.integer && records) {
        // The old list is freed before its handle is overwritten, and item 0 is cleared because
        // the copy now belongs to the button. Without that, freeing the page would also free the
        // button's list.
        PtrListFree(records);
        *records = static_cast<PtrList>(items[0].value.integer);
        items[0].value.integer = 0;
    }
    // Frees the copy where it was not handed over: on cancel, or when the button has no place for
    // a motion list.
    if (op == PropsCancel || !records) PropsItemFreeList(&items[0]);
    items[2].value.integer = 0;
}

// ---- the button pages ----------------------------------------------------------------------

bool ButtonFields(ObjectRecord* b, PropsButtonFields* f) {
    *f = PropsButtonFields{};
    // The fields were cleared first, so a failed read leaves zeros and not leftovers from an
    // earlier button.
    return ButtonPropsGet(b, f);
}
void ButtonStore(ObjectRecord* b, const PropsButtonFields& f) { ButtonPropsSet(b, &f); }

void PropsHideShowTemplate(PropertyItem* items) {
    Copy(items, {Item(PropItemRadioGroup, kOn, 0, 2), Item(PropItemCheckBox, kOn, 0, 1),
                 Item(PropItemCheckBox, kOn, 0, 1)});
}

// Option bit 4 selects the toggling choice and overrides the action; otherwise action 1 is choice
// 0 and other actions are choice 1. Options of 5 fill as choice 2 with the first box checked and
// the second clear.
void PropsHideShowPage(int op, ObjectRecord* b, PropertyItem* items) {
    PropsButtonFields f;
    if (op == PropsCancel || !ButtonFields(b, &f)) return;
    if (op == PropsFill) {
        items[0].value.integer = (f.options & 4) ? 2 : f.action == 1 ? 0 : 1;
        items[1].value.integer = f.options & 1;
        items[2].value.integer = (f.options >> 1) & 1;
        return;
    }
    if (items[0].value.integer < 2) {
        // This may alter the button itself, so the fields are read again afterwards. Storing the
        // earlier copy would put the old action back.
        ButtonToggleCaption(b, items[0].value.integer == 0);
        ButtonFields(b, &f);
    }
    // The options are rebuilt from nothing, so bits no item stands for are dropped. Choice 2 with
    // both boxes checked gives 4 + 1 + 2 = 7.
    f.options = items[0].value.integer == 2 ? 4 : 0;
    if (items[1].value.integer == 1) f.options |= 1;
    if (items[2].value.integer == 1) f.options |= 2;
    ButtonStore(b, f);
}

void PropsMoveTemplate(PropertyItem* items) {
    Copy(items, {Item(PropItemComboChoice, kOn, 0, 3), Item(PropItemRadioGroup, kOn, 0, 1)});
}

// Speed is stored as the plain item value and the radio choice as option bit 0; the other option
// bits are cleared on apply.
void PropsMovePage(int op, ObjectRecord* b, PropertyItem* items) {
    PropsButtonFields f;
    if (op == PropsCancel || !ButtonFields(b, &f)) return;
    if (op == PropsFill) {
        items[0].value.integer = f.speed;
        items[1].value.integer = f.options & 1;
        return;
    }
    f.speed = static_cast<int16_t>(items[0].value.integer);
    f.options = items[1].value.integer == 1 ? 1 : 0;
    ButtonStore(b, f);
}

void PropsScrollTemplate(PropertyItem* items) { Copy(items, {Item(PropItemRadioGroup, 0, 0, 1)}); }

void PropsScrollPage(int op, ObjectRecord* b, PropertyItem* items) {
    PropsButtonFields f;
    if (op == PropsCancel || !ButtonFields(b, &f)) return;
    if (op == PropsFill) {
        items[0].value.integer = f.scrollMode;
        // The template leaves this group hidden; it appears only once the button's fields could be
        // read.
        items[0].flags = kOn;
        return;
    }
    f.scrollMode = static_cast<int16_t>(items[0].value.integer);
    ButtonStore(b, f);
}

void PropsLinkTemplate(PropertyItem* items) {
    Copy(items, {Item(PropItemRadioGroup, kOn, 1, 1), Item(PropItemChoice, kOn),
                 Item(PropItemChoice, kOn), Item(PropItemString, kOn)});
}

// A page's action buttons that are not links, in construction order.
std::vector<ObjectRecord*> LinkTargets(SketchRecord* page) {
    // The position in this list is what the target choice refers to: entry i is choice i + 1, and
    // 0 means no target. Fill and apply must therefore build it in the same way. A null page gives
    // an empty list.
    std::vector<ObjectRecord*> out;
    for (ObjectRecord* o = page ? page->firstObject : nullptr; o; o = o->next) {
        PropsButtonFields f;
        if (o->kind == KindButton && ButtonFields(o, &f) && f.action != 5 && f.action != 6)
            out.push_back(o);
    }
    return out;
}

// Action 5 links to a page and optionally to one of its buttons; action 6 opens an address. The
// item owns its address string until apply gives it to the button or frees it.
void PropsLinkPage(int op, ObjectRecord* b, PropertyItem* items) {
    if (op == PropsCancel) {
        MemFree(items[3].value.pointer);
        items[3].value.pointer = nullptr;
        return;
    }
    PropsButtonFields f;
    if (!ButtonFields(b, &f)) return;
    DocumentRecord* doc = CurrentDoc;
    if (op == PropsFill) {
        int index = -1;
        SketchRecord* page = doc ? DocFindPageById(doc, f.linkPageId, &index) : nullptr;
        // A link to the front page, or to a page that no longer exists, is shown as no page: index
        // -1 becomes choice 0 further down.
        if (!page || page == FrontSketch) index = -1;
        // A copy is edited because the button owns the original. A missing or empty address is
        // replaced by the default one.
        items[3].value.pointer =
            PropsCopyString(f.address && *f.address ? f.address : kDefaultWebAddress);
        const uint16_t pages = doc && DocPageCount(doc) >= 2 ? kOn : 0;
        items[1].flags = items[2].flags = pages;
        items[2].value.integer = 0;
        if (f.action != 6) {
            items[0].value.integer = 0;
            // The target is stored by serial, not by position, so it is looked up again among the
            // page's present buttons. If none has the serial, the choice stays at 0.
            if (index >= 0 && f.targetSerial > 0) {
                const std::vector<ObjectRecord*> targets = LinkTargets(page);
                for (size_t i = 0; i < targets.size(); ++i) {
                    PropsButtonFields t;
                    if (ButtonFields(targets[i], &t) && t.serial == f.targetSerial)
                        items[2].value.integer = static_cast<int32_t>(i + 1);
                }
            }
        } else {
            items[0].value.integer = 1;
        }
        items[1].value.integer = index + 1;
        return;
    }
    if (auto* text = static_cast<char*>(items[3].value.pointer)) {
        // The button takes the new address over (or none for a page link without one).
        if (items[0].value.integer == 0 && (!*text || std::strcmp(text, kDefaultWebAddress) == 0)) {
            MemFree(text);
            text = nullptr;
        }
        f.address = text;
        // Ownership has passed to the button or the string was freed, so the item must no longer
        // refer to it.
        items[3].value.pointer = nullptr;
    }
    if (items[0].value.integer == 1) {
        f.action = 6;
        ButtonStore(b, f);
        return;
    }
    f.action = 5;
    // Choice 0 means no page, so page positions are one less than the item's value.
    SketchRecord* page =
        doc && items[1].value.integer >= 1 ? DocPageAt(doc, items[1].value.integer - 1) : nullptr;
    if (page) {
        f.linkPageId = page->pageId;
        const std::vector<ObjectRecord*> targets = LinkTargets(page);
        const int chosen = items[2].value.integer;
        // A choice past the page's buttons (the page changed meanwhile) links to none.
        if (chosen < 1 || chosen > static_cast<int>(targets.size())) {
            f.targetSerial = 0;
        } else {
            ObjectRecord* target = targets[chosen - 1];
            PropsButtonFields t;
            ButtonFields(target, &t);
            // A button gets a serial only when something first links to it. It takes one more than
            // the largest serial among the page's other candidates: with 2 and 5 in use, the new
            // one is 6. It is stored on the target so that the next fill can find it.
            if (t.serial <= 0) {
                int32_t largest = 0;
                for (ObjectRecord* other : targets) {
                    PropsButtonFields u;
                    if (other != target && ButtonFields(other, &u) && u.serial > largest)
                        largest = u.serial;
                }
                t.serial = largest + 1;
                ButtonStore(target, t);
            }
            f.targetSerial = t.serial;
        }
    }
    ButtonStore(b, f);
}

void PropsPresentTemplate(PropertyItem* items) {
    Copy(items,
         {Item(PropItemRadioGroup, kOn, 0, 1), Item(PropItemCheckBox, kOn, 0, 1),
          Item(PropItemCheckBox, kOn, 0, 1), Item(PropItemCheckBox, kOn, 0, 1),
          Item(PropItemRadioGroup, kOn, 0, 2), Item(PropItemReal, kOn), Item(PropItemReal, kOn)});
}

// The parents are the actions the button presents. Option bit 0 means one after another, bits 1 to
// 3 are the three boxes, and 0x10 and 0x20 select choices 1 and 2 of item 4.
void PropsPresentPage(int op, ObjectRecord* b, PropertyItem* items) {
    PropsButtonFields f;
    if (op == PropsCancel || !ButtonFields(b, &f)) return;
    int actions = 0;
    ObjParents(b, &actions);
    if (op == PropsFill) {
        // With fewer than two actions there is no order to choose, so the group is hidden and set
        // to 0.
        if (actions < 2) {
            items[0].value.integer = 0;
            items[0].flags = 0;
        } else {
            items[0].value.integer = f.options & 1;
            items[0].flags = kOn;
        }
        for (int i = 1; i <= 3; ++i)
            items[i].value.integer = (f.options >> i) & 1;
        // With neither bit set, a single action falls back to choice 1 and several actions to
        // choice 0.
        items[4].value.integer = (f.options & 0x10) ? 1 : (f.options & 0x20) ? 2 : actions < 2;
        // One stored delay serves two fields, and bit 0 tells which. It is kept in tenths, so 25
        // shows as 2.5 seconds; the other field gets its starting value.
        if (f.options & 1) {
            items[5].value.real = 10.0;
            items[6].value.real = f.delay / 10.0;
        } else {
            items[5].value.real = f.delay / 10.0;
            items[6].value.real = 0.0;
        }
        return;
    }
    const bool sequential = items[0].value.integer == 1;
    // A running button is passed to ButtonRun before its mode changes, while the old options are
    // still the ones stored on it.
    if (sequential != bool(f.options & 1) && f.running) ButtonRun(b);
    double x = 0;
    if (sequential) {
        f.options = 1;
        x = items[6].value.real;
    } else {
        // The bits of item 4 exist only for simultaneous actions. Choice 2 with the first and
        // third boxes checked gives 0x20 + 2 + 8 = 0x2A.
        f.options = items[4].value.integer == 1 ? 0x10 : items[4].value.integer == 2 ? 0x20 : 0;
        x = items[5].value.real;
    }
    for (int i = 1; i <= 3; ++i)
        if (items[i].value.integer) f.options |= 1u << i;
    f.delay = PropsPresentDelay(x);
    ButtonStore(b, f);
}

// ---- Iteration ---------------------------------------------------------------------------

PropsIterFields gIterSaved;

// The page can be opened from an iterated image or an iteration's data table, whose rule is parent
// 1 or parent 0. Other objects are taken to be the rule themselves; the result may be null.
ObjectRecord* IterRuleOf(ObjectRecord* o) {
    if (o->kind == KindIterImage) return ObjParent(o, 1);
    if (o->production == ProdIterDataTable) return ObjParent(o, 0);
    return o;
}

void PropsIterationTemplate(PropertyItem* items) {
    Copy(items, {Item(PropItemInteger, kOn, 0, 0, 1), Item(PropItemRadioGroup, kOn, 0, 1),
                 Item(PropItemRadioGroup, kOn, 0, 1), Item(PropItemCheckBox, kOn, 0, 1)});
}

// Apply has no branch because the settings take effect live while the sheet is open. Only cancel
// has to write, restoring the snapshot taken by the fill.
void PropsIterationPage(int op, ObjectRecord* o, PropertyItem* items) {
    ObjectRecord* rule = IterRuleOf(o);
    PropsIterFields f{};
    if (!rule || !PropsIterGet(rule, &f)) return;
    if (op == PropsFill) {
        // The snapshot is not tied to a rule, so a fill for another rule replaces it; the earlier
        // rule has to be cancelled or confirmed before that.
        gIterSaved = f;
        items[1].value.integer = f.finalOnly != 0;
        items[1].flags = kOn;
        items[0].value.integer = f.depth;
        // The depth can be typed for a plain rule only; for other productions it is shown but
        // fixed.
        items[0].flags = rule->production == ProdIterRule ? kOn : kShownOff;
        items[0].maximum = PropsIterationMaxDepth(f.maps, PrefsGlobal().maxIterationSamples);
        items[2].flags = items[3].flags = f.hasRandomPoints ? kOn : 0;
        items[2].value.integer = f.randomness != 0;
        items[3].value.integer = 0;
    } else if (op == PropsCancel) {
        // What was previewed live goes back.
        IterSetParam(rule, 4, 0);
        IterSetParam(rule, 1, gIterSaved.finalOnly);
        IterSetParam(rule, 0, gIterSaved.depth);
        if (f.hasRandomPoints) {
            IterSetParam(rule, 2, static_cast<int32_t>(gIterSaved.seed));
            IterSetParam(rule, 3, gIterSaved.randomness);
        }
        IterSetParam(rule, 5, 0);
    }
}

// ---- Parameter ---------------------------------------------------------------------------

void PropsParameterTemplate(PropertyItem* items) {
    Copy(items,
         {Item(PropItemReal, kOn), Item(PropItemReal, kOn), Item(PropItemReal, kOn),
          Item(PropItemReal, kOn), Item(PropItemReal, kOn), Item(PropItemRadioGroup, kOn, 0, 1)});
}

void PropsParameterPage(int op, ObjectRecord* o, PropertyItem* items) {
    if (op == PropsCancel) return;
    PropsParamRange range{};
    // The current range is read on apply too, because its setting field has no item here and must
    // be carried through unchanged.
    PropsGetParamRange(o, &range);
    if (op == PropsFill) {
        for (int i = 0; i < 5; ++i)
            items[i].value.real = range.values[i];
        // The radio group counts the other way round: choice 0 is continuous and choice 1 is not.
        items[5].value.integer = !range.continuous;
        return;
    }
    for (int i = 0; i < 5; ++i)
        range.values[i] = items[i].value.real;
    range.continuous = items[5].value.integer == 0;
    PropsSetParamRange(o, &range);
}

// ---- Table -------------------------------------------------------------------------------

void PropsTableTemplate(PropertyItem* items) { Copy(items, {Item(PropItemCheckBox, kOn, 0, 1)}); }

void PropsTablePage(int op, ObjectRecord* o, PropertyItem* items) {
    if (op == PropsCancel) return;
    // Reduced to 0 or 1 so that it compares directly with the check box; the option is written
    // only when the two differ.
    const int option = PropsTableOption(o) != 0;
    if (op == PropsFill)
        items[0].value.integer = option;
    else if (option != (items[0].value.integer == 1))
        TableSetOption(o, !option);
}

} // namespace

// Rows are indexed by PropsPageKind, so their order must follow that enumeration. The first number
// has to equal the number of items the row's template lists: an item added to a template needs its
// count raised here.
const PropsPageRow PropsPageTable[PropsPageCount] = {
    {8, PropsObjectPage, PropsObjectTemplate},
    {5, PropsLabelPage, PropsLabelTemplate},
    {6, PropsPlotPage, PropsPlotTemplate},
    {4, PropsValuePage, PropsValueTemplate},
    {14, PropsAnimationPage, PropsAnimationTemplate},
    {3, PropsHideShowPage, PropsHideShowTemplate},
    {2, PropsMovePage, PropsMoveTemplate},
    {1, PropsScrollPage, PropsScrollTemplate},
    {4, PropsLinkPage, PropsLinkTemplate},
    {7, PropsPresentPage, PropsPresentTemplate},
    {4, PropsIterationPage, PropsIterationTemplate},
    {6, PropsParameterPage, PropsParameterTemplate},
    {1, PropsTablePage, PropsTableTemplate},
};

// A domain of 10 to -10 becomes -10 to 10, and 3 to 3 becomes 3 to 4, which keeps the plot from
// dividing up an empty interval.
void PropsOrderDomain(double* lo, double* hi) {
    if (*lo > *hi) std::swap(*lo, *hi);
    if (*lo == *hi) *hi = *lo + 1;
}

// Rounds to the nearest tenth: 2.36 seconds gives 23.6 + 0.5, cut down to 24. The limit of 300
// seconds means at most 3000, which fits 16 bits.
int16_t PropsPresentDelay(double seconds) {
    double x = seconds;
    if (!(x > 0)) x = 0; // a negative or not-a-number delay is none
    if (x > 300) x = 300;
    return static_cast<int16_t>(std::floor(x * 10 + 0.5));
}

// Negative arguments count as 0 before the unsigned conversion, which would otherwise make them
// huge. The cap keeps the result positive as an int. Depth 3 with 2 maps gives 2 + 4 + 8 = 14.
int PropsIterImageCount(int depth, int maps) {
    const uint64_t n =
        IterImageCount(depth < 0 ? 0 : uint64_t(depth), maps < 0 ? 0 : uint64_t(maps));
    return n > uint64_t(INT32_MAX) ? int(INT32_MAX) : int(n);
}

int PropsIterationMaxDepth(int maps, int limit) {
    // One map adds a single image per iteration, so the limit itself is the greatest depth.
    if (maps < 2) return limit;
    // Searches downwards from 20, which is therefore the most for two or more maps, and never goes
    // below 1 even if one iteration exceeds the limit. With 2 maps and a limit of 1000, depth 9
    // makes 1022 images and depth 8 makes 510, so the result is 8.
    int n = 20;
    while (n > 1 && PropsIterImageCount(n, maps) > limit)
        --n;
    return n;
}
