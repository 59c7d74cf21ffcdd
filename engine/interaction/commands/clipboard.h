#pragma once
// Cut, Copy and Paste: constructions travel as a small tool sketch stream after an 8-byte
// header holding their bounds; text being edited goes to and from the caption editor.
#include "engine/core/geometry.h"
#include "engine/interaction/commands/command_table.h"

#include <cstdint>

struct SketchRecord;

// Which formats the clipboard holds, as the port last reported them.
struct ClipboardAvailability {
    bool script;
    bool text;
    bool formatted;
    bool picture;
};
extern ClipboardAvailability ClipboardFormats;
// The port's report of the clipboard's formats; a change marks command group 5.
void ClipboardFormatsChanged(bool script, bool text, bool formatted, bool picture);

constexpr uint32_t kClipScriptHeaderBytes = 8;
constexpr int kPasteStep = 20;

int EnablerPaste(int item, int parameter, uint16_t* nameItem, uint16_t* variant, uint16_t* handler,
                 int32_t* handlerParameter);
// Handlers 52 (Cut: 1) and 53 (Copy: 0); handler 54.
void ClipboardCopy(int32_t cut);
void ClipboardPaste(int32_t parameter = 0);

// The selection as a tool sketch stream in a new block (MemFree).
int ClipboardSerializeSelection(bool cut, void** block, uint32_t* size, ShortRect* bounds);
// Reads a pasted stream (the block is taken in every case) and merges it into the current
// sketch, offset from bounds.
int SketchPasteStream(void* block, uint32_t size, const ShortRect* bounds);
// The code of a sketch's visible origin in 100-pixel steps.
int32_t SketchWindowSlot(const SketchRecord* sketch);

// The clipboard's handlers and enabler (command start-up).
void ClipboardInstallHandlers(std::array<CommandHandlerFn, kCommandHandlerCount>& handlers);
