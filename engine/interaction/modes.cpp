#include "engine/interaction/modes.h"

namespace {
uint16_t gState = 0;
} // namespace

uint16_t InteractionState() { return gState; }

void InteractionSetState(uint16_t state) { gState = state; }

void ModeEndAllExcept(uint16_t mask) { gState &= mask; }
