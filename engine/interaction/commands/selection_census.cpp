/*
 * Walks the current sketch's selection once and condenses it into the global Census: flags, counts
 * per type, the common type and the common text style. The motion controls, the getters and the
 * status-line prompt then answer from that snapshot, so SelCensus has to run before them.
 * SelGetSummary and SelPromptText first check that the snapshot still matches the current sketch
 * and its selection count; the others read it as it stands.
 */
#include "engine/interaction/commands/selection_census.h"

#include "engine/core/kind_table.h"
#include "engine/core/memory.h"
#include "engine/core/object.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"
#include "engine/interaction/commands/command_items.h"
#include "engine/interaction/commands/prompt.h"
#include "engine/interaction/dialogs/properties.h"
#include "engine/interaction/modes.h"
#include "engine/interaction/motion/motion.h"
#include "engine/interaction/script_view.h"
#include "engine/objects/measure.h"
#include "engine/objects/point.h"

#include <cmath>
#include <cstdio>
#include <cstring>

SelectionCensus Census;

namespace {

constexpr int kPromptList = 16;
constexpr int kPromptCount = 25;
constexpr int kPromptLabel = 26;
constexpr int kPromptBytes = 256;

bool IsValue(const ObjectRecord* o) { return TypeIsA(o->type, TypeMeasure); }

// Compares exact types, unlike the TypeIsA tests used elsewhere, so a type derived from one of
// these three does not match.
bool IsParameterType(int type) {
    return type == TypeParameter || type == TypeDistanceParameter || type == TypeAngleParameter;
}

// A value exists and is a finite number: NaN is no more a value than an infinity is.
bool ValueFinite(const ObjectRecord* o) {
    // The kind is tested before the cast below, because the object's data is read as MeasureData
    // for these two kinds only.
    if (o->kind != KindMeasure && o->kind != KindCalc) return false;
    if (!o->exists) return false;
    const MeasureData* d = static_cast<const MeasureData*>(ObjKindData(o));
    return d->defined && std::isfinite(d->value);
}

void PromptCallbackOf(char** text, PromptSource*) { SelPromptText(text); }

// One source object is reused for every selection, so its address never changes and only the key
// can tell PromptSet that the prompt is new.
PromptSource gSelectionPrompt{PromptCallbackOf, 0};

uint32_t SketchIdentity(const SketchRecord* sketch) {
    const uintptr_t bits = reinterpret_cast<uintptr_t>(sketch);
    // Folds the high half of a 64-bit address into the low half: 0x200000010 gives 0x10 ^ 0x2 =
    // 0x12. Widening to uint64_t first keeps the shift by 32 defined where pointers have 32 bits.
    return uint32_t(bits) ^ uint32_t(uint64_t(bits) >> 32);
}

// ---- Motion Controller synchronisation ----------------------------------------------------

constexpr int kMotionControls = 8;
enum : int { ControlEnabled = 0, ControlPressed = 1, ControlDisabled = 2 };
// The last state sent for each control. SendControl skips a repeat by comparing with it, and
// SelMotionButtonState answers from it.
int gControlSent[kMotionControls] = {ControlDisabled, ControlDisabled, ControlDisabled,
                                     ControlDisabled, ControlDisabled, ControlDisabled,
                                     ControlDisabled, ControlDisabled};
// NAN compares unequal to every number, so the first range with a positive upper bound is always
// formatted and sent.
double gRangeShown[2] = {NAN, NAN};

void SendControl(int control, int state, const char* text, bool always) {
    if (!always && gControlSent[control] == state) return;
    gControlSent[control] = state;
    PortSyncMotionButton(control, state, text);
}

} // namespace

// Works out all eight states from the census before sending any. With motion running unpaused and
// nothing selected, for example, control 6 is pressed, 1 and 2 are enabled, and 0 is disabled
// because the "all animated" flag stays 1 for an empty selection.
bool SelMotionSync() {
    int state[kMotionControls];
    for (int& s : state)
        s = ControlDisabled;
    const int32_t* f = Census.flags;
    const char* rangeText = nullptr;
    bool resendRange = false;
    if (!f[CensusNoSketch]) {
        const bool nothing = f[CensusSelected] == 0;
        if (f[CensusMotionRunning]) {
            if (nothing || f[CensusSomeDriven]) {
                state[1] = state[5] = ControlEnabled;
                state[6] = nothing ? ControlPressed : ControlEnabled;
                state[0] = f[CensusAllAnimated] ? ControlDisabled : ControlEnabled;
            } else if (f[CensusSomeAnimatable]) {
                state[0] = state[6] = ControlEnabled;
            }
            state[2] = f[CensusMotionPaused] ? ControlPressed : ControlEnabled;
            // Disabling control 5 here also skips the range block below, so 3, 4 and 7 stay
            // disabled during a pause.
            if (f[CensusMotionPaused]) state[5] = ControlDisabled;
        } else if (f[CensusSomeAnimatable]) {
            state[0] = state[6] = ControlEnabled;
        }
        if (state[5] == ControlEnabled) {
            double range[2];
            int path = 0;
            MotionSpeedOf(!nothing, range, &path);
            const double low = range[0], high = range[1];
            const bool reversible = path != 0;
            // Written as a negated test so that a NaN bound disables the control too; high <= 0
            // would let it through.
            if (!(high > 0)) {
                state[5] = ControlDisabled;
            } else {
                if (low != gRangeShown[0] || high != gRangeShown[1]) {
                    gRangeShown[0] = low;
                    gRangeShown[1] = high;
                    rangeText = PortFormatRange(low, high);
                    resendRange = true;
                }
                state[7] = reversible ? ControlEnabled : ControlDisabled;
            }
        }
    }
    // Has to follow the range check, which may still withdraw control 5.
    state[3] = state[4] = state[5];
    // Two cases bypass the cache: control 5 when its range text is new although its state is not,
    // and control 6 whenever it is enabled.
    for (int c = 0; c < kMotionControls; ++c)
        SendControl(c, state[c], c == 5 ? rangeText : nullptr,
                    (c == 5 && resendRange && state[5] == ControlEnabled) ||
                        (c == 6 && state[6] == ControlEnabled));
    return true;
}

int SelMotionButtonState(int control) {
    return control >= 0 && control < kMotionControls ? gControlSent[control] : ControlDisabled;
}

// ---- census ---------------------------------------------------------------------------------

void SelCensus() {
    SelectionCensus& c = Census;
    // With no sketch, everything stays zero apart from the two flags set on that path, and the
    // null sketch pointer makes CensusCurrent fail.
    std::memset(&c, 0, sizeof c);
    c.flags[CensusMotionBarVisible] = PortMotionControllerVisible();
    ScriptRefresh();
    SketchRecord* s = CurrentSketch;
    if (!s) {
        c.flags[CensusNoSketch] = 1;
        PortSetColorMenuMark(0, false);
        return;
    }
    int32_t* f = c.flags;
    ObjectRecord* head = s->selectionHead;
    const bool any = head != nullptr;
    f[CensusOneCalculation] = any && !head->nextSelected && head->kind == KindCalc;
    // The "all" flags start true and the loop clears them at the first counterexample. Those
    // started from any are false for an empty selection, while those started at 1 stay true for it
    // unless cleared after the loop.
    f[CensusAllTextStyled] = any;
    f[CensusSomeDriven] = 0;
    f[CensusAllAnimated] = 1;
    f[CensusStyledAreGrids] = 1;
    f[CensusAllTraced] = 1;
    f[CensusAllLabelsShown] = 1;
    f[CensusAllFree] = 1;
    f[CensusValuesFinite] = 1;
    f[CensusLabelPageApplies] = any;
    bool sameColour = any;
    const uint32_t colour = any ? head->colour : 0;
    bool styleCollected = false;
    MotionRebuildIfStale();

    int selected = 0;
    int common = 0;
    for (ObjectRecord* o = head; o; o = o->nextSelected) {
        ++selected;
        if (IsValue(o) && !ValueFinite(o)) f[CensusValuesFinite] = 0;
        // The bounds test keeps type 0 and types beyond the table out of the counts array.
        if (o->type > 0 && o->type < kCensusTypeCount) ++c.counts[o->type];
        const bool freeObject =
            (o->production == ProdIndependent || o->production == ProdPointOnPath) &&
            (TypeIsA(o->type, TypeAnyPoint) || (o->kind == KindCalc && IsParameterType(o->type)));
        if (!freeObject) f[CensusAllFree] = 0;
        common = TypeCommonAncestor(o->type, common);
        // An invalid kind gives a null k, and the object then counts as untraceable and without a
        // line style.
        const KindDef* k = KindIsValid(o->kind) ? &KindTable[o->kind] : nullptr;
        if (k && k->traceable) {
            f[CensusSomeTraceable] = 1;
            if (o->trace)
                f[CensusSomeTraced] = 1;
            else
                f[CensusAllTraced] = 0;
        } else {
            f[CensusSomeUntraceable] = 1;
        }
        if (sameColour && !PortSameColor(o->colour, colour)) sameColour = false;
        // The two thresholds differ by one: an object in state 2 is driven yet not animated.
        // States 3 and 2 together set the "some driven" flag and clear the "all animated" one.
        if (o->motionState >= 2) f[CensusSomeDriven] = 1;
        if (o->motionState < 3) f[CensusAllAnimated] = 0;
        // Once one object refuses the label page, the rest are not asked.
        if (f[CensusLabelPageApplies])
            f[CensusLabelPageApplies] = PropsPageApplies(o, PropsPageLabel);
        MfsStyle style;
        std::memcpy(style.attr, ObjTextStyle(o), sizeof style.attr);
        // An object with its own label contributes its text style only while the label is shown.
        // Without such a label, the text classes from caption to table contribute, and anything
        // else clears the "all text styled" flag.
        if (KindOwnLabel(o, o->kind)) {
            f[CensusSomeShowsLabel] = 1;
            if (LabelIsShown(o)) {
                // The last argument is true only for the first style collected, which has nothing
                // earlier to be combined with.
                MfsStyleCommon(&c.commonStyle, &style, !styleCollected);
                styleCollected = true;
            } else {
                f[CensusAllLabelsShown] = 0;
                f[CensusAllTextStyled] = 0;
            }
        } else if (k && k->textClass >= TextClassCaption && k->textClass <= TextClassTable) {
            MfsStyleCommon(&c.commonStyle, &style, !styleCollected);
            styleCollected = true;
        } else {
            f[CensusAllTextStyled] = 0;
        }
        if (k && k->hasLineStyle) {
            if (o->lineStyle >= 0 && o->lineStyle < 3) c.lineStyles[o->lineStyle] = 1;
            // Objects without a line style are not considered, so the flag stays 1 when none of
            // the selection has one.
            if (o->kind != KindCoordSystem) f[CensusStyledAreGrids] = 0;
        }
        int n = 0;
        ObjChildren(o, &n);
        if (n > 0) f[CensusSomeHasChildren] = 1;
        ObjParents(o, &n);
        if (n > 0) f[CensusSomeHasParents] = 1;
    }
    f[CensusCommonStyle] = styleCollected;
    c.commonType = common;
    if (common == 0) f[CensusAllFree] = 0;
    // Rolls each type's count into its parent. Going downwards with parent < t means a type has
    // received all its children before it is passed on: were 9 a child of 5 and 5 a child of 2,
    // three objects of type 9 would add 3 to 5, then 3 to 2.
    for (int t = kCensusTypeCount - 1; t >= 1; --t) {
        const int parent = TypeTable[t].parent;
        if (parent > 0 && parent < t) c.counts[parent] = uint16_t(c.counts[parent] + c.counts[t]);
    }
    const int pointsOrPaths = c.counts[TypeAnyPoint] + c.counts[TypePath];
    f[CensusSomePointOrPath] = pointsOrPaths > 0;
    // The first test keeps an empty selection, where both counts are 0, from passing as all points
    // or paths.
    f[CensusAllPointsOrPaths] = c.counts[TypeObject] > 0 && c.counts[TypeObject] == pointsOrPaths;
    f[CensusSomeAnimatable] = c.counts[TypeGeometric] || c.counts[TypeParameter] ||
                              c.counts[TypeAngleParameter] || c.counts[TypeDistanceParameter];
    // The counts are tested before head is followed, as they ensure that two objects are selected.
    // Positions are then compared exactly, with no tolerance.
    if (c.counts[TypeObject] == 2 && c.counts[TypePoint] == 2 && head->kind == KindPoint &&
        head->nextSelected->kind == KindPoint) {
        const GeomPoint a = PointPosition(head), b = PointPosition(head->nextSelected);
        f[CensusTwoDistinctPoints] = a.x != b.x || a.y != b.y;
    }
    f[CensusShift] = CmdShiftState();
    f[CensusNoSketch] = 0;
    f[CensusMotionRunning] = (InteractionState() & ModeMotionRunning) != 0;
    f[CensusMotionPaused] = (InteractionState() & ModeMotionPaused) != 0;
    f[CensusCacheValid] = 0;
    f[CensusControllersRun] = MotionRunningCount() != 0;
    f[CensusSelected] = selected;
    // The menu mark is left alone while a caption editor is open.
    if (!s->captionEditor) PortSetColorMenuMark(colour, sameColour);
    c.sketch = s;
    c.selectionCount = s->selectionCount;
    // Common type 3 with 2 objects gives 0x00030002 before the sketch identity is mixed in. Within
    // one sketch, another type or another count below 65536 changes the key, which makes PromptSet
    // post afresh.
    c.promptKey = (uint32_t(common) << 16 | uint32_t(selected)) ^ SketchIdentity(s);
}

static bool CensusCurrent() {
    return CurrentSketch && Census.sketch == CurrentSketch &&
           Census.selectionCount == CurrentSketch->selectionCount;
}

// Either output may be null, and both are left untouched when the result is false.
bool SelGetSummary(int* commonType, bool* plural) {
    if (!CensusCurrent() || Census.flags[CensusSelected] == 0) return false;
    if (commonType) *commonType = Census.commonType;
    if (plural) *plural = Census.flags[CensusSelected] > 1;
    return true;
}

// Makes no check that the census is current, so the numbers are those of the last SelCensus.
void SelGetCounts(int* commonType, int* selected) {
    if (commonType) *commonType = Census.commonType;
    if (selected) *selected = Census.flags[CensusSelected];
}

bool SelGetCommonStyle(MfsStyle* style) {
    if (!Census.flags[CensusCommonStyle]) return false;
    if (style) *style = Census.commonStyle;
    return true;
}

// ---- the selection prompt ----------------------------------------------------------------

void SelPromptText(char** text) {
    *text = nullptr;
    // Leaving the text null here means no prompt, and PromptGetText caches that result until the
    // prompt changes again.
    if (!CurrentIsFront || !CensusCurrent() || Census.flags[CensusSelected] == 0) return;
    const int selected = Census.flags[CensusSelected];
    ObjectRecord* only = selected == 1 ? CurrentSketch->selectionHead : nullptr;
    char templ[kPromptBytes];
    char count[16];
    TextMessageArg args[3];
    args[0].kind = TextArgTypeName;
    args[0].value1 = Census.commonType;
    args[0].value2 = selected > 1;
    // A single object whose label level is above 1 is named by its label; any other selection is
    // described by its count.
    if (only && only->label.level > 1) {
        PortLoadListStringN(kPromptList, kPromptLabel, templ, kPromptBytes);
        args[2].kind = TextArgObjectLabelRead;
        args[2].object = only;
    } else {
        PortLoadListStringN(kPromptList, kPromptCount, templ, kPromptBytes);
        std::snprintf(count, sizeof count, "%d", selected);
        args[1].kind = TextArgString;
        // The argument keeps a pointer to count, which is why that buffer is declared outside this
        // branch and lives until the message is formatted.
        args[1].text = count;
    }
    // Ownership passes to the prompt module, which releases the text with MemFree, so it has to
    // come from MemAlloc.
    char* out = static_cast<char*>(MemAlloc(kPromptBytes, 0));
    if (!out) return;
    TextFormatMessage(templ, out, args, 3, kPromptBytes);
    *text = out;
}

void SelPromptPost() {
    // The key is set before posting because PromptSet compares it with the key it saved and
    // returns early when callback and key both match.
    gSelectionPrompt.key = Census.promptKey;
    PromptSet(&gSelectionPrompt, 0);
}
