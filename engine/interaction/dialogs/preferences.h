#pragma once
// The Preferences sheet, engine side: a working copy of the preferences whose document part
// comes from the current sketch, one item buffer per page filled from it, and the Apply To
// choice that sends the result to the current sketch, to new sketches or to both.
#include "engine/core/port.h"
#include "engine/core/prefs.h"

#include <cstdint>

enum PrefsPageKind : int {
    PrefsPageUnits = 0,
    PrefsPageColor = 1,
    PrefsPageText = 2,
    PrefsPageExport = 3,
    PrefsPageSampling = 4,
    PrefsPageSystem = 5,
    PrefsPageCount = 6,
};

using PrefsExchangeFn = void (*)(int op, PropertyItem* items);
using PrefsTemplateFn = void (*)(PropertyItem* items);
struct PrefsPageRow {
    int items;
    PrefsExchangeFn exchange;
    PrefsTemplateFn templ;
};
extern const PrefsPageRow PrefsPageTable[PrefsPageCount];
int PrefPageFieldCount(int pageKind);

// Apply To: 0 this sketch, 1 new sketches, 2 both.
enum PrefsApplyTarget : int { PrefsToSketch = 0, PrefsToNewSketches = 1, PrefsToBoth = 2 };

extern PreferenceSet PrefsSet;
extern PrefsRecord PrefsWorkCopy;
extern int PrefsApplyTo;
extern int PrefsLastPage;
extern int PrefsShownUnit;

// Handler 35: variant 0 ordinary, 1 advanced, 2 advanced on the System page.
void PrefsCommand(int32_t variant);
int EnablerPreferences(int item, int parameter, uint16_t* nameItem, uint16_t* variant,
                       uint16_t* handler, int32_t* handlerParameter);
// Opens the advanced Preferences on the System page once a sketch is in front (from an idle
// task), telling first that no symbol font was found when notice is set.
void PrefsOpenDeferred(int notice);
int PrefsSheetChanged(void* set);
int PrefsResetAll(void* set);
void PrefsFillPages(int variant);
void PrefsApplyPages(bool confirmed);
void PrefsFreePages();

// The length unit the resolution is shown in: the unit, inches for pixels.
int PrefsResolutionUnit(int unit);
// Loads the System page's two unit texts for PrefsShownUnit.
void PrefsSystemUnitTexts();
// Starts the clocks of the sketches that have traces to fade.
