#include "engine/interaction/buttons.h"

// No button acts on anything until action buttons exist.
void ButtonForget(ObjectRecord*) {}
void ButtonsSyncCaptions(ObjectRecord*) {}
void ButtonsRunDue() {}
