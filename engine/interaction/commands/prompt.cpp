#include "engine/interaction/commands/prompt.h"

#include "engine/core/core_hooks.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/text_utils.h"

namespace {

struct PromptState {
    PromptSource* current = nullptr;
    // What the source was when it became current: a source that changes its key is a new
    // source even at the same address.
    PromptCallback callback = nullptr;
    uint32_t key = 0;
    bool dirty = true;
    char* text = nullptr;
};
PromptState gPrompt;

void TellShell(int now) { PortStatusRefreshDeferred(now); }

// The hints of the pointer and tools (string list 16) are one prompt source, keyed by item.
PromptSource gHint;
char* (*gHintText)(int key) = nullptr;

void HintText(char** text, PromptSource* source) {
    *text = gHintText ? gHintText(int(source->key)) : nullptr;
}

void SetHint(char* (*text)(int key), int key) {
    gHintText = text;
    gHint.callback = HintText;
    gHint.key = uint32_t(key);
    PromptSet(&gHint, 0);
}

} // namespace

PromptSource::~PromptSource() { PromptSourceGone(this); }

void PromptSet(PromptSource* source, int now) {
    if (!source) {
        PromptClear(now);
        return;
    }
    if (gPrompt.current && gPrompt.callback == source->callback && gPrompt.key == source->key)
        return;
    gPrompt.current = source;
    gPrompt.callback = source->callback;
    gPrompt.key = source->key;
    gPrompt.dirty = true;
    TellShell(now);
}

void PromptClear(int now) {
    if (!gPrompt.current) return;
    gPrompt.current = nullptr;
    gPrompt.callback = nullptr;
    gPrompt.key = 0;
    gPrompt.dirty = true;
    TellShell(now);
}

const char* PromptGetText(bool* changed) {
    const bool regenerate = gPrompt.dirty;
    if (regenerate) {
        gPrompt.dirty = false;
        MemFree(gPrompt.text);
        gPrompt.text = nullptr;
        if (gPrompt.current && gPrompt.callback) gPrompt.callback(&gPrompt.text, gPrompt.current);
    }
    if (changed) *changed = regenerate;
    return gPrompt.text;
}

void PromptSourceGone(PromptSource* source) {
    if (source && gPrompt.current == source) PromptClear(0);
}

PromptSource* PromptCurrent() { return gPrompt.current; }

void PromptReset() {
    CoreHooksTable.setPromptSource = SetHint;
    // A text left by an earlier run of the engine goes too.
    MemFree(gPrompt.text);
    gPrompt.text = nullptr;
    gPrompt.current = nullptr;
    gPrompt.callback = nullptr;
    gPrompt.key = 0;
    gPrompt.dirty = true;
}

void PromptFree() { PromptReset(); }
