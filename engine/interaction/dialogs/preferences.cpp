/*
 * Runs the Preferences sheet on a working copy and hands the result on. PrefsCommand builds the
 * copy, PrefsFillPages turns it into item buffers, the dialog edits those, and PrefsApplyPages
 * writes them back before the copy goes to the program, the sketch or both. Each page is a table
 * row whose exchange function fills with op 0, applies with 1 and cancels with 2.
 * PrefsSheetChanged and PrefsResetAll work on the same buffers meanwhile, so PrefsFreePages has to
 * come last.
 */
#include "engine/interaction/dialogs/preferences.h"

#include "engine/core/alert.h"
#include "engine/core/document.h"
#include "engine/core/idle.h"
#include "engine/core/memory.h"
#include "engine/core/paint.h"
#include "engine/core/sketch.h"
#include "engine/core/sketch_clock.h"
#include "engine/core/units.h"
#include "engine/interaction/color_select.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/dialogs/page_items.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

PreferenceSet PrefsSet = {};
PrefsRecord PrefsWorkCopy = {};
int PrefsApplyTo = PrefsToSketch;
int PrefsLastPage = 0;
// The unit the System page's numbers stand in at the moment. It differs from the choice on the
// Units page until PrefsSheetChanged has converted the numbers, so conversions must start from
// this one.
int PrefsShownUnit = 0;

namespace {

constexpr uint16_t kOn = PropItemEnabled | PropItemVisible;
constexpr int kHandlerPreferences = 35;
constexpr int kPreferencesHelpItem = 20;
constexpr int kCaptionList = 17;
constexpr int kTextSize = 256;
constexpr int kDefaultColors = 9;
constexpr int kBackgroundColor = 7;
constexpr double kSpeedScale = 187.5; // pixels per second of a base speed of 1
constexpr double kInchesPerCm = 0.39370078740157477;
constexpr double kCmPerInch = 2.54;
constexpr int kQualities[3] = {1, 5, 10};
constexpr int kScales[4] = {1, 2, 4, 8};

char gSpeedUnitText[kTextSize];
char gResolutionUnitText[kTextSize];
char gSymbolFont[kTextSize];
IdleTask gDeferred;

PropertyItem Item(int32_t type, uint16_t flags = kOn, int32_t value = 0, int32_t maximum = 0,
                  int32_t minimum = 0) {
    return PageItem(type, flags, value, maximum, minimum);
}
constexpr auto Copy = PageItemsCopy;

PrefsRecord& W() { return PrefsWorkCopy; }

// Both buffers are kPrefsSymbolFontSize bytes.
void CopyName(char* to, const char* from) {
    const size_t n = strnlen(from, kPrefsSymbolFontSize - 1);
    std::memcpy(to, from, n);
    to[n] = 0;
}

// ---- pages -------------------------------------------------------------------------------

void UnitsTemplate(PropertyItem* items) {
    Copy(items, {Item(PropItemComboChoice, kOn, 0, 2), Item(PropItemComboChoice, kOn, 2, 5),
                 Item(PropItemComboChoice, kOn, 0, 2), Item(PropItemComboChoice, kOn, 1, 5),
                 Item(PropItemComboChoice, kOn, 2, 5)});
}
void UnitsPage(int op, PropertyItem* items) {
    // The order must match UnitsTemplate: items 0 and 2 are units, the others precisions.
    // PrefsSheetChanged also relies on item 0 being the distance unit.
    int32_t* fields[5] = {&W().doc.distanceUnit, &W().doc.precisions[0], &W().doc.angleUnit,
                          &W().doc.precisions[1], &W().doc.precisions[2]};
    for (int i = 0; i < 5; ++i) {
        if (op == 0)
            items[i].value.integer = *fields[i];
        else if (op == 1)
            *fields[i] = items[i].value.integer;
    }
}

void ColorTemplate(PropertyItem* items) {
    Copy(items, {Item(PropItemCheckBox, kOn, 0, 1), Item(PropItemInteger, kOn, 4, 15, 0),
                 Item(PropItemCheckBox, kOn, 1, 1), Item(PropItemColor)});
    for (int i = 4; i < 12; ++i)
        items[i] = items[3];
}
void ColorPage(int op, PropertyItem* items) {
    PrefsDocGroup& d = W().doc;
    if (op == 0) {
        items[0].value.integer = d.traceFading > 0;
        // The sign says whether fading is on, and the item shows 16 minus the amount: 12 shows as
        // on with 4, -12 as off with 4. A stored 0 holds no speed and shows as off with 9. As the
        // item runs from 0 to 15, turning fading on stores 16 down to 1, never the 0 that means
        // off.
        items[1].value.integer = d.traceFading == 0 ? 9 : 16 - std::abs(d.traceFading);
        items[2].value.integer = d.updateColors != 0;
        for (int i = 0; i < kDefaultColors; ++i)
            items[3 + i].value.integer = static_cast<int32_t>(d.colors[i]);
    } else if (op == 1) {
        // Turned off, fading keeps its speed for the next time it is turned on.
        d.traceFading =
            items[0].value.integer == 1 ? 16 - items[1].value.integer : -std::abs(d.traceFading);
        d.updateColors = items[2].value.integer == 1;
        for (int i = 0; i < kDefaultColors; ++i)
            d.colors[i] = static_cast<uint32_t>(items[3 + i].value.integer);
    }
}

void TextTemplate(PropertyItem* items) {
    Copy(items, {Item(PropItemCheckBox, kOn, 1, 1), Item(PropItemCheckBox, kOn, 0, 1),
                 Item(PropItemCheckBox, kOn, 0, 1)});
}
void TextPage(int op, PropertyItem* items) {
    int32_t* fields[3] = {&W().doc.labelMeasurements, &W().doc.labelPoints,
                          &W().doc.showTextPalette};
    for (int i = 0; i < 3; ++i) {
        if (op == 0)
            items[i].value.integer = *fields[i] != 0;
        else if (op == 1)
            *fields[i] = items[i].value.integer == 1;
    }
}

template <size_t N> int IndexOf(const int (&table)[N], int value) {
    // A value missing from the table gives index 0: a quality of 7 shows as the first choice, and
    // confirming the sheet then stores 1.
    int found = 0;
    for (size_t i = 0; i < N; ++i)
        if (table[i] == value) found = static_cast<int>(i);
    return found;
}
template <size_t N> int ValueAt(const int (&table)[N], int index) {
    // No choice (or one outside the list) takes the largest.
    return index >= 0 && index < static_cast<int>(N) ? table[index] : table[N - 1];
}

void ExportTemplate(PropertyItem* items) {
    Copy(items, {Item(PropItemCheckBox, kOn, 1, 1), Item(PropItemComboChoice, kOn, 0, 2),
                 Item(PropItemComboChoice, kOn, 0, 3)});
}
void ExportPage(int op, PropertyItem* items) {
    if (op == 0) {
        items[0].value.integer = W().exportArrowheads != 0;
        items[1].value.integer = IndexOf(kQualities, W().exportQuality);
        items[2].value.integer = IndexOf(kScales, W().clipboardScale);
    } else if (op == 1) {
        W().exportArrowheads = items[0].value.integer == 1;
        W().exportQuality = ValueAt(kQualities, items[1].value.integer);
        W().clipboardScale = ValueAt(kScales, items[2].value.integer);
    }
}

void SamplingTemplate(PropertyItem* items) {
    // The first two items get their real maximum later: SamplingPage sets it from the third item's
    // setting, and PrefsSheetChanged keeps it current.
    Copy(items,
         {Item(PropItemInteger, kOn, 0, 0, 10), Item(PropItemInteger, kOn, 0, 0, 10),
          Item(PropItemInteger, kOn, 0, 200000, 10), Item(PropItemInteger, kOn, 0, 200000, 10)});
}
void SamplingPage(int op, PropertyItem* items) {
    int32_t* fields[4] = {&W().locusSamples, &W().plotSamples, &W().maxSamples,
                          &W().maxIterationSamples};
    for (int i = 0; i < 4; ++i) {
        if (op == 0)
            items[i].value.integer = *fields[i];
        else if (op == 1)
            *fields[i] = items[i].value.integer;
    }
    if (op == 0) items[0].maximum = items[1].maximum = W().maxSamples;
}

void SystemTemplate(PropertyItem* items) {
    Copy(items, {Item(PropItemReal, kOn, 0, 500, 1), Item(PropItemTextBuffer),
                 Item(PropItemReal, kOn, 0, 500, 5), Item(PropItemTextBuffer),
                 Item(PropItemTextBuffer, kOn, 0, 255), Item(PropItemColorList, kOn, 1, 1),
                 Item(PropItemChoice, kOn, 2, 2)});
}

// Pixels per inch as shown per length of the unit, and back.
double ResolutionShown(double perInch, int unit) {
    return PrefsResolutionUnit(unit) == UnitCentimetres ? perInch * kInchesPerCm : perInch;
}
double ResolutionPerInch(double shown, int unit) {
    return PrefsResolutionUnit(unit) == UnitCentimetres ? shown * kCmPerInch : shown;
}

void FreeColorList(PropertyItem* item) {
    MemFree(item->value.pointer);
    item->value.pointer = nullptr;
}

void SystemPage(int op, PropertyItem* items) {
    if (op == 0) {
        // The page gets its own copy of the custom colours, which a cancel can drop. Without
        // memory the pointer is null and applying skips the colours. Each fill allocates anew, so
        // an earlier list must be freed or handed over first.
        ColorList* copy = static_cast<ColorList*>(MemAlloc(sizeof(ColorList), MemZero));
        if (copy && PortGetCustomColors()) *copy = *PortGetCustomColors();
        items[5].value.pointer = copy;
        PrefsShownUnit = W().doc.distanceUnit;
        items[0].value.real =
            UnitsToDistanceIndex(W().baseMotionSpeed * kSpeedScale, PrefsShownUnit);
        items[2].value.real = ResolutionShown(W().savedResolution, PrefsShownUnit);
        PrefsSystemUnitTexts();
        items[1].value.pointer = gSpeedUnitText;
        items[1].maximum = kTextSize;
        items[3].value.pointer = gResolutionUnitText;
        items[3].maximum = kTextSize;
        CopyName(gSymbolFont, W().symbolFontName);
        items[4].value.pointer = gSymbolFont;
        items[6].value.integer = W().antiAliasing;
        return;
    }
    if (op == 2) {
        FreeColorList(&items[5]);
        return;
    }
    // The factor is 1 / 187.5, the inverse of kSpeedScale, so a base speed of 1, shown as 187.5
    // pixels per second, comes back as 1.
    W().baseMotionSpeed =
        UnitsFromDistanceIndex(items[0].value.real, PrefsShownUnit) * 0.005333333333333333;
    const double c = ResolutionPerInch(items[2].value.real, PrefsShownUnit);
    // Differences of up to 1 pixel per inch are ignored, so rounding in the centimetre conversion
    // does not count as an edit. With 96 active and 120 saved, confirming 120 again repeats the
    // restart alert, because the active value still differs.
    if (std::fabs(c - W().activeResolution) > 1 || std::fabs(c - W().savedResolution) > 1) {
        W().savedResolution = static_cast<int32_t>(std::floor(c + 0.5));
        AlertShow(AlertRestartResolution, 1);
    }
    if (std::strcmp(gSymbolFont, W().symbolFontName) != 0) {
        AlertShow(AlertRestartSymbolFont, 1);
        CopyName(W().symbolFontName, gSymbolFont);
    }
    const int choice = items[6].value.integer;
    if (choice != W().antiAliasing) {
        // Both records are set because this runs before PrefsCommand copies the working copy to
        // the program. On refusal both go back, since that later copy would otherwise bring the
        // refused choice in again.
        const int old = W().antiAliasing;
        // The windows redraw with the new choice; one they cannot draw is refused.
        W().antiAliasing = PrefsGlobal().antiAliasing = choice;
        if (!PortRefreshAllWindows(choice != 0))
            W().antiAliasing = PrefsGlobal().antiAliasing = old;
    }
    if (auto* list = static_cast<ColorList*>(items[5].value.pointer)) {
        // The list is handed to the port, and the cleared pointer keeps PrefsFreePages from
        // freeing it.
        PortSetCustomColors(list);
        items[5].value.pointer = nullptr;
    }
}

int DeferredTask(IdleTask*, int) {
    // Returning 1 keeps the task waiting for a sketch. PrefsCommand reads CurrentSketch, so the
    // scope below has to be open before it runs.
    if (!FrontSketch) return 1;
    SketchCurrentScope scope(FrontSketch);
    if (PrefsSet.notice) AlertShow(AlertSymbolFontMissing, 1);
    PrefsCommand(2);
    return 0;
}

} // namespace

// Rows are indexed by PrefsPageKind and must follow its order. The count sizes the page's buffer,
// so it has to cover the highest item its template and exchange function write.
const PrefsPageRow PrefsPageTable[PrefsPageCount] = {
    {5, UnitsPage, UnitsTemplate},       {12, ColorPage, ColorTemplate},
    {3, TextPage, TextTemplate},         {3, ExportPage, ExportTemplate},
    {4, SamplingPage, SamplingTemplate}, {7, SystemPage, SystemTemplate},
};

int PrefPageFieldCount(int k) { return k >= 0 && k < PrefsPageCount ? PrefsPageTable[k].items : 0; }

int PrefsResolutionUnit(int unit) { return unit == UnitPixels ? UnitInches : unit; }

void PrefsSystemUnitTexts() {
    PortLoadListString(kCaptionList, PrefsShownUnit + 20, gSpeedUnitText);
    PortLoadListString(kCaptionList, PrefsResolutionUnit(PrefsShownUnit) + 22, gResolutionUnitText);
}

void PrefsFillPages(int variant) {
    for (int b = 0; b < PrefsPageCount; ++b) {
        PropertyItem*& buffer = PrefsSet.pages[b];
        // The first three pages belong to both sheets, the others to the advanced one alone. An
        // existing buffer is refilled without its template. The advanced buffers must go in the
        // ordinary sheet, because PrefsResetAll takes a System buffer as the sign of the advanced
        // one.
        if (b < 3 || variant > 0) {
            if (!buffer) {
                buffer = static_cast<PropertyItem*>(
                    MemAlloc(sizeof(PropertyItem) * PrefsPageTable[b].items, MemZero));
                if (!buffer) continue;
                PrefsPageTable[b].templ(buffer);
            }
            PrefsPageTable[b].exchange(0, buffer);
        } else {
            MemFree(buffer);
            buffer = nullptr;
        }
    }
    if (variant == 2) {
        PrefsSet.firstPage = PrefsLastPage = PrefsPageSystem;
    } else if (variant == 1) {
        // The remembered page is moved when it belongs to the other sheet: here Color (1) becomes
        // Export (3) and Sampling (4) stays, while the ordinary sheet below turns Sampling into
        // Units (0).
        PrefsSet.firstPage = PrefsLastPage < PrefsPageExport ? PrefsPageExport : PrefsLastPage;
    } else {
        PrefsSet.firstPage = PrefsLastPage > PrefsPageText ? PrefsPageUnits : PrefsLastPage;
    }
}

void PrefsApplyPages(bool confirmed) {
    PrefsLastPage = PrefsSet.firstPage;
    // System is applied before Units, when the working copy still has the old distance unit, which
    // is why SystemPage converts with PrefsShownUnit. A cancel runs the pages too, as op 2 frees
    // the colour list.
    for (int b = PrefsPageCount - 1; b >= 0; --b)
        if (PrefsSet.pages[b]) PrefsPageTable[b].exchange(confirmed ? 1 : 2, PrefsSet.pages[b]);
}

void PrefsFreePages() {
    if (PropertyItem* system = PrefsSet.pages[PrefsPageSystem]) FreeColorList(&system[5]);
    for (PropertyItem*& buffer : PrefsSet.pages) {
        MemFree(buffer);
        buffer = nullptr;
    }
}

void PrefsCommand(int32_t variant) {
    SketchRecord* sketch = CurrentSketch;
    PrefsWorkCopy = PrefsGlobal();
    if (sketch) PrefsWorkCopy.doc = static_cast<const PrefsDocGroup&>(*sketch);
    PrefsApplyTo = PrefsToSketch;
    PrefsFillPages(variant);
    const bool confirmed =
        PortRunDialog(DlgPreferences, &PrefsSet, PrefsSheetChanged, kPreferencesHelpItem, false);
    PrefsApplyPages(confirmed);
    if (confirmed) {
        PrefsRecord& app = PrefsGlobal();
        // Any target that includes new sketches replaces the program's whole record, document part
        // included. With this sketch alone and variant 0, the program's record stays as it was.
        if (PrefsApplyTo != PrefsToSketch) {
            app = PrefsWorkCopy;
        } else if (variant != 0) {
            // The advanced pages always reach the program; the document part stays here.
            const PrefsDocGroup keep = app.doc;
            app = PrefsWorkCopy;
            app.doc = keep;
        }
        if (PrefsApplyTo != PrefsToNewSketches && sketch) {
            PrefsDocGroup& mine = *sketch;
            // Old and new settings must be compared before mine is overwritten. Going from -12 to
            // 12 starts the fading clocks; going from 12 to 8 does not, as fading was already on.
            const int newFading = PrefsWorkCopy.doc.traceFading;
            // Only fading that is on now has clocks to start.
            const bool startFading =
                newFading != mine.traceFading && mine.traceFading <= 0 && newFading > 0;
            bool colours = false, background = false;
            for (int k = 0; k < kDefaultColors; ++k) {
                if (PortSameColor(PrefsWorkCopy.doc.colors[k], mine.colors[k])) continue;
                (k == kBackgroundColor ? background : colours) = true;
            }
            const bool units = PrefsWorkCopy.doc.angleUnit != mine.angleUnit ||
                               PrefsWorkCopy.doc.distanceUnit != mine.distanceUnit;
            mine = PrefsWorkCopy.doc;
            if (colours) PortColorsChanged(6);
            if (background) PortColorsChanged(7);
            // Exactly one of the two runs: a changed distance or angle unit takes the first, and
            // anything else, such as a new precision, the second.
            if (units)
                SketchUnitsChanged(1);
            else
                SketchRecomputeAll(1);
            if (startFading) SketchesStartTraceFading();
            if (CurrentDoc) DocSetModified(CurrentDoc, 1);
        }
    }
    PrefsFreePages();
}

int EnablerPreferences(int, int, uint16_t* nameItem, uint16_t* variant, uint16_t* handler,
                       int32_t* handlerParameter) {
    // With a document open, Shift selects the advanced sheet. The variant for PrefsCommand travels
    // in handlerParameter, while the variant output stays 0.
    const bool advanced = CurrentDoc && CmdShiftState();
    *nameItem = advanced ? 127 : 126;
    *handlerParameter = advanced ? 1 : 0;
    *variant = 0;
    *handler = kHandlerPreferences;
    return CurrentDoc != nullptr;
}

void PrefsOpenDeferred(int notice) {
    // The notice waits in PrefsSet until the task runs, so a second call before then replaces it.
    PrefsSet.notice = notice;
    IdleTaskAdd(&gDeferred, DeferredTask, 5);
}

int PrefsSheetChanged(void* record) {
    auto* set = static_cast<PreferenceSet*>(record);
    if (PropertyItem* sampling = set->pages[PrefsPageSampling])
        sampling[0].maximum = sampling[1].maximum = sampling[2].value.integer;
    PropertyItem* system = set->pages[PrefsPageSystem];
    PropertyItem* units = set->pages[PrefsPageUnits];
    // Converts once per change of unit, from the old unit through a common one to the new: 100 per
    // inch becomes 39.37 per centimetre. PrefsShownUnit has to change after the numbers, which
    // need the old unit, and before the texts, which are loaded for the new one.
    if (system && units && units[0].value.integer != PrefsShownUnit) {
        const int from = PrefsShownUnit, to = units[0].value.integer;
        system[0].value.real =
            UnitsToDistanceIndex(UnitsFromDistanceIndex(system[0].value.real, from), to);
        system[2].value.real = ResolutionShown(ResolutionPerInch(system[2].value.real, from), to);
        PrefsShownUnit = to;
        PrefsSystemUnitTexts();
    }
    return 0;
}

int PrefsResetAll(void* record) {
    auto* set = static_cast<PreferenceSet*>(record);
    const bool advanced = set->pages[PrefsPageSystem] != nullptr;
    const int page = set->firstPage;
    // Cancelling first frees the System page's colour list, which the refill below would otherwise
    // overwrite and leak. The buffers themselves stay and are refilled from the defaults.
    PrefsApplyPages(false);
    PrefsDefaults(&PrefsWorkCopy);
    // A confirmed reset thus reaches both the sketch and the program's record. Until then just the
    // working copy holds the defaults, so a cancel leaves both as they were.
    PrefsApplyTo = PrefsToBoth;
    PrefsFillPages(advanced ? 1 : 0);
    // PrefsFillPages chooses a first page of its own, so the page on show is put back.
    set->firstPage = page;
    if (PropertyItem* system = set->pages[PrefsPageSystem]) {
        // The refill has just copied the custom colours in use; that copy is freed and a new list
        // takes its place.
        FreeColorList(&system[5]);
        system[5].value.pointer = PortNewCustomColors();
    }
    return 1;
}
