#pragma once
// Per-target motion settings of animate buttons: one MotionSpec per target in the button's
// parameter block, built from the selection, applied to the default controllers each time the
// button runs, exchanged with the Animate page and described in words.
#include "engine/core/port.h"
#include "engine/core/units.h"

#include <cstdint>

struct ObjectRecord;
struct MotionController;
struct StreamField;

struct MotionSpec {
    uint32_t flags;     // MotionSpecBits
    PackedReal speed;   // for parameters the change per step or per time
    PackedReal seconds; // parameters: seconds per change
    PackedReal low;     // the domain's ends (parameters)
    PackedReal high;
    uint32_t unused[3];
};
static_assert(sizeof(MotionSpec) == 32, "eight words a target");

enum MotionSpecBits : uint32_t {
    MotionSpecOnce = 1u << 31,
    MotionSpecModeShift = 28,
    MotionSpecModeMask = 7u << 28,
    MotionSpecDiscrete = 1u << 27,
    MotionSpecUnitShift = 25,
    MotionSpecUnitMask = 3u << 25, // 1 distance, 2 angle
    MotionSpecCustom = 1u << 24,
};
enum MotionSpecMode : int {
    MotionSpecForward = 0, // parameters: increasing
    MotionSpecBackward = 1,
    MotionSpecBackAndForth = 2,
    MotionSpecRandom = 3, // 4 and above count as random too
};

// Slow, medium and fast.
constexpr double kMotionSpecSpeeds[3] = {1.0, 3.0, 5.0};

void MotionSpecInit(MotionSpec* spec);
int MotionSpecMode(const MotionSpec* spec); // 0..3, anything above 3 as 3
// The preset index of the stored speed (first whose packed form equals it), else 3.
int MotionSpecSpeedIndex(const MotionSpec* spec);

// The targets and specs of a new animate button (MemAlloc arrays, freed by the caller); the
// count, 0 when there are none.
int MotionSpecsForSelection(ObjectRecord* chain, ObjectRecord*** targets, MotionSpec** specs);
void MotionSpecFromParam(MotionSpec* spec, ObjectRecord* parameter);
void MotionSpecRefreshUnits(ObjectRecord* button);
// Applies the stored settings to a chain of default controllers.
void MotionApplyButtonSpecs(MotionController* controllers, ObjectRecord* const* targets,
                            const MotionSpec* specs, int count);
void MotionSpecApply(const MotionSpec* spec, MotionController* controller);

// The button's specs (its parameter block) and their count; none when it has none.
MotionSpec* MotionSpecsOf(ObjectRecord* button, int* count);
// A new animate button's block: one word per target (older documents) becomes full records,
// a missing block default records. False when out of memory.
bool MotionSpecsUpgrade(ObjectRecord* button);
// The older form: one word per target, the nearest preset speed (the lower on a tie) with the
// record's top four flag bits.
uint32_t MotionSpecToOldWord(const MotionSpec* spec);
void MotionSpecFromOldWord(uint32_t word, MotionSpec* spec);
// Writes an animate button's block in the older form: 10 when a target is not a point.
int MotionSpecsToOldForm(StreamField* field, ObjectRecord* button);

// The Animate page: items 0 the list of motion settings (a pointer list holding the records'
// bytes), 1 the index last loaded, 2 the targets, 3 the mask, 4 the index shown (1-based,
// maximum the count), 5 direction, 6 speed choice, 7 custom speed, 8 once only, 9 discrete,
// 10 change, 11 seconds, 12 low, 13 high. Returns 1 when the page must be redrawn.
int MotionSpecSync(PropertyItem* items);
// The description of target index (1-based) into buffer; returns its length.
int MotionSpecDescribe(PropertyItem* items, int index, char* buffer, int size);
// The mask of the page's controls for a target under a spec.
uint32_t MotionSpecMask(ObjectRecord* target, const MotionSpec* spec);
