#pragma once
// Interaction modes: the long-running interactions that may be under way at once, as bits of
// one word, so that commands, presses, menus, printing and sketch switches end exactly those
// that would conflict with them. And the Motion Controller bar's commands.
#include <cstdint>

enum InteractionMode : uint16_t {
    ModeToolActive = 1,
    ModeToolApplication = ModeToolActive,
    ModeMotionRunning = 2,
    ModeMotionPaused = 4,
    ModeTextEditing = 8,
};

// Masks of ModeEndAllExcept's callers.
constexpr uint16_t kModeKeepForCommand = 14; // menu commands: end the tool application
constexpr uint16_t kModeKeepForPress = 6;    // presses, sketch switches: also end text editing
constexpr uint16_t kModeKeepNone = 0;        // printing: end everything

uint16_t InteractionState();
void InteractionSetState(uint16_t state);
// The module owning an interaction sets its bit when it starts and clears it when it ends.
void InteractionSetMode(uint16_t bit, bool on);

// Ends one interaction in the front sketch.
void ModeEnd(uint16_t bit);
// Ends the active interactions outside the mask in the order 1, 2, 4, 8; returns the word left.
uint16_t ModeEndAllExcept(uint16_t mask);

// A Motion Controller bar command on the front sketch: 0 animate, 1 stop, 2 pause toggle,
// 3 faster, 4 slower, 7 reverse.
void MotionCommand(int code);
// Shows (1) or hides (0) the Motion Controller bar (command handler 48).
void MotionControllerShow(int32_t show);
