#pragma once
// The objects layer's one table of routines that the interaction layer above it owns. Object
// code reaches up only through these slots; the interaction layer fills every one at start-up
// with the routine named in its comment (ObjectKindsInstall,
// engine/interaction/object_kinds_install.cpp). An empty slot does nothing.
#include <cstdint>

struct ExprParentList;
struct ObjectRecord;

struct ObjectsUpcallHooks {
    // Status line (PromptClear): clears the prompt, at once or from a one-shot idle task.
    void (*clearPrompt)(int now) = nullptr;
    // Motion (MotionStopForObject): stops the current sketch's controllers acting on the
    // object (ordinary ones with the first switch, parameter ones with the second).
    void (*stopMotionForObject)(ObjectRecord* object, int others, int parameters) = nullptr;
    // Calculator (ParameterNewFromCalc): a parameter made through the New Parameter dialog,
    // appended to the values; its reference token, or 0.
    uint16_t (*newParameterFromCalculator)(ExprParentList* values) = nullptr;
    // Caption editor (CaptionEditBegin): a caption just made is edited in place; without an
    // editor it is taken away again.
    int (*captionEditBegin)(ObjectRecord* caption, int isNew, int minimumHeight) = nullptr;
};
extern ObjectsUpcallHooks ObjectsUpcalls;
