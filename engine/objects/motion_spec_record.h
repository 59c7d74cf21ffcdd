#pragma once
// The per-target motion record of animate buttons as the button stores it in its parameter
// block: its fields and presets, and the older one-word form documents may carry.
#include "engine/core/units.h"

#include <cstdint>

struct ObjectRecord;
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
