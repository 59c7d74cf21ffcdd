#pragma once
// The Properties sheet, engine side: which pages an object shows, one item buffer per page
// filled from the object, applied after OK or cancelled, the switch to another object picked
// while the sheet is open, and the change callback that applies some settings live.
#include "engine/core/port.h"

#include <cstdint>

struct ObjectRecord;

enum PropsPageKind : int {
    PropsPageObject = 0,
    PropsPageLabel = 1,
    PropsPagePlot = 2,
    PropsPageValue = 3,
    PropsPageAnimation = 4,
    PropsPageHideShow = 5,
    PropsPageMove = 6,
    PropsPageScroll = 7,
    PropsPageLink = 8,
    PropsPagePresentation = 9,
    PropsPageIteration = 10,
    PropsPageParameter = 11,
    PropsPageDataTable = 12,
    PropsPageCount = 13,
};

// op: fill (object -> items), apply (items -> object, after OK), cancel.
enum PropsExchangeOp : int { PropsFill = 0, PropsApply = 1, PropsCancel = 2 };
using PropsExchangeFn = void (*)(int op, ObjectRecord* object, PropertyItem* items);
using PropsTemplateFn = void (*)(PropertyItem* items);

struct PropsPageRow {
    int items;
    PropsExchangeFn exchange;
    PropsTemplateFn templ;
};
extern const PropsPageRow PropsPageTable[PropsPageCount];
int PropsPageBufferUnits(int pageKind);

// The sheet's set: one buffer per applying page, the page to open.
extern PropertySet PropsSet;
extern int PropsLastPage;
extern int PropsCancelled;
constexpr int kPropsLabelTextSize = 256;
extern char PropsLabelText[kPropsLabelTextSize];
extern char PropsLabelTextSeen[kPropsLabelTextSize];
extern int16_t PropsLabelStyle[11];

// Handler 36: the sheet on the most recently selected object.
void PropsCommand(int32_t parameter);
bool PropsRunSheet(ObjectRecord* object, int pageKind, int* cancelled);
bool PropsPageApplies(ObjectRecord* object, int pageKind);
int PropsPageForButtonAction(ObjectRecord* button);
int PropsSwitchObject(void* set);
int PropsSheetChanged(void* set);
int PropsFillPages(ObjectRecord* object, int pageKind);
void PropsApplyPages(bool confirmed);
void PropsFreePages();
// The Domain group's title of the Plot page (at least 256 bytes).
void PropsMotionCaption(char* text, ObjectRecord* object);
// The first Display With button's text of the Value page, and whether it can be chosen.
void PropsActionCaption(ObjectRecord* object, char* text, bool* shown);
bool PropsPickFilter(ObjectRecord* candidate, void* context);
void PropsPickAccept(ObjectRecord* candidate, void* context, int* out);
// The sheet's pick callback: switches to the object picked when the accept routine said so.
int PropsPickSwitch(void* set, int pickOut);
// Whether any page was applied during the current run (the document is then marked modified
// even when the sheet is cancelled afterwards).
bool PropsAnyApplied();

// ---- helpers the pages share ---------------------------------------------------------------

// The current sketch belongs to a custom tool.
bool PropsInToolSketch();
// The object is a given of the tool being defined.
bool PropsIsGiven(const ObjectRecord* object);
// Frees the pointer list an item holds and clears it.
void PropsItemFreeList(PropertyItem* item);
// Gives the object back the hidden state it had, without undo.
void PropsRestoreHidden(ObjectRecord* object, int32_t state);
// A new copy of a string (MemAlloc; none for none or out of memory).
char* PropsCopyString(const char* text);

// ---- services of kinds whose modules come later ----------------------------------------------

// What the Plot page exchanges with a locus or function plot.
struct PropsPlotFields {
    int32_t type;
    int32_t samples;
    int32_t discrete;
    int32_t form; // 2: r = f(theta)
    double domain[2];
    ObjectRecord* function;
    ObjectRecord* second;
};
// What the button pages exchange with an action button.
struct PropsButtonFields {
    int32_t action; // 0 hide .. 7 presentation
    uint32_t options;
    int16_t speed;
    int16_t scrollMode;
    int16_t delay; // tenths of a second
    uint16_t linkPageId;
    int32_t targetSerial;
    int32_t serial;
    int32_t running;
    char* address; // owned by the button
};
// What the Iteration page exchanges with an iteration rule.
struct PropsIterFields {
    int32_t depth;
    int32_t finalOnly;
    int32_t randomness;
    uint32_t seed;
    int32_t maps;
    int32_t hasRandomPoints;
};
// A parameter's animation range in the sketch's units.
struct PropsParamRange {
    double values[5]; // domain start, end, step, rate, keyboard adjustment
    int32_t continuous;
    int32_t setting; // carried unchanged
};

// What the pages read and write of calculations, parameters, iteration rules and tables
// (engine/interaction/dialogs/props_kinds.cpp); plots, buttons and motion have theirs in
// locus_command.h, buttons.h and motion_spec.h.
// The expression kind of a calculation (4 a calculation), or -1.
int PropsExpressionKind(const ObjectRecord* calc);
bool PropsIsParameter(const ObjectRecord* object);
// With undo.
void PropsSetParameter(ObjectRecord* param, double value);
// 0 none, 1 angle, 2 distance.
int PropsParamUnitClass(ObjectRecord* param);
void PropsGetParamRange(ObjectRecord* param, PropsParamRange* out);
void PropsSetParamRange(ObjectRecord* param, const PropsParamRange* range);
bool PropsIterGet(ObjectRecord* rule, PropsIterFields* out);
int PropsTableOption(const ObjectRecord* table);

// ---- rules the pages apply, open to tests ----------------------------------------------------

// A function plot's domain as stored: swapped when reversed, one wide when empty.
void PropsOrderDomain(double* lo, double* hi);
// A presentation delay typed in seconds as stored (tenths, 0 .. 300 s, not a number 0).
int16_t PropsPresentDelay(double seconds);
// The most iterations a rule of maps maps may take within limit samples.
int PropsIterationMaxDepth(int maps, int limit);
// The images n iterations of maps maps make (maps + maps^2 + ... + maps^n), capped.
int PropsIterImageCount(int depth, int maps);
