#pragma once
// Colouring the selected objects (with the sketch's category defaults), the colour chooser
// command, the fade of objects that are hidden or shown, and the stored custom colours.
#include "engine/interaction/commands/command_table.h"

#include <cstdint>

struct ObjectRecord;
struct ColorList;

// The drawing layer's dimmed bit of ObjectRecord::highlight.
constexpr uint8_t kObjDimmed = 0x08;

// Gives every selected object the colour; unless keepDefaults, and when the sketch's
// preference asks for it, the defaults of their categories follow.
void SelSetColor(uint32_t colour, int keepDefaults);
// The colour chooser on the edited caption's or the selection's colour; non-zero when a colour
// was applied.
int CmdChooseColor(int keepDefaults);
// The sketch's default-colour index of an object (function plots take 4 instead of 5).
int ColorCategoryOf(const ObjectRecord* object);

// Fades a chain of objects: mode 0 out from the start, 1 out from half way, 2 in from half way,
// 3 in from the background. The chain is whole again afterwards.
void ObjectsBlink(ObjectRecord* chain, int mode, int clockRunning);
// Flashes a chain of objects out (hiding 1) or in (0), as fast as a running clock allows.
void ObjectsBlinkChain(ObjectRecord* chain, int hiding);

// Every open sketch with traces runs its clock, so that its traces fade.
void SketchesStartTraceFading();

ColorList* ColorListCopy(const ColorList* list);
// From the ColorListStored form {u32 count, count x {red, green, blue, unused}} of length
// bytes: at most 16 colours, and no more than the bytes hold; null for none or out of memory.
ColorList* ColorListFromStored(const uint8_t* stored, uint32_t length);
// Writes the stored form when out is given; returns its size (4 x count + 4).
uint32_t ColorListToStored(const ColorList* list, uint8_t* out);

// The hooks of the fade and of the stored custom colours. Start-up.
void ColorSelectInstall();
// Other... (handler 47) and Parametric... (handler 46).
void ColorCommandsInstallHandlers(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers);
