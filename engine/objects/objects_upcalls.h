#pragma once
// What the object kinds ask of the interaction layer above them (the status line, motion, the
// Calculator's New Parameter). The interaction layer fills every slot at start-up
// (ObjectKindsInstall); each may be left null, and the kinds then do without.
#include <cstdint>

struct ExprParentList;
struct ObjectRecord;

struct ObjectsUpcallHooks {
    // Clears the status line's prompt: at once, or from a one-shot idle task.
    void (*clearPrompt)(int now) = nullptr;
    // Stops the current sketch's controllers acting on the object (ordinary ones with the first
    // switch, parameter ones with the second).
    void (*stopMotionForObject)(ObjectRecord* object, int others, int parameters) = nullptr;
    // The Calculator's New Parameter: a parameter made through the New Parameter dialog,
    // appended to the values; its reference token, or 0.
    uint16_t (*newParameterFromCalculator)(ExprParentList* values) = nullptr;
};
extern ObjectsUpcallHooks ObjectsUpcalls;
