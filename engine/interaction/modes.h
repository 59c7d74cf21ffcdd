#pragma once
// Interaction modes of the engine: the 16-bit interaction word.
#include <cstdint>

enum InteractionMode : uint16_t {
    ModeToolApplication = 1,
    ModeMotionRunning = 2,
    ModeMotionPaused = 4,
    ModeTextEditing = 8,
};

uint16_t InteractionState();
void InteractionSetState(uint16_t state);
// Ends every active interaction mode whose bit is not in the mask.
void ModeEndAllExcept(uint16_t mask);
