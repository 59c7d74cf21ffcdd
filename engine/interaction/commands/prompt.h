#pragma once
// The status-line prompt: one current prompt source, whose text is made only when the shell asks
// for it after a change.
#include <cstdint>

struct PromptSource;
// Allocates the prompt text with MemAlloc (or leaves it null).
using PromptCallback = void (*)(char** text, PromptSource* source);

// Owned by whoever posts it; the prompt module keeps only a pointer, and forgets it when the
// source goes away while current.
struct PromptSource {
    PromptCallback callback = nullptr;
    uint32_t key = 0;
    ~PromptSource();
};

// Makes the source current unless the same one (callback and key) is; tells the shell.
void PromptSet(PromptSource* source, int now);
void PromptClear(int now);
// The cached text (null when none), regenerated first when something changed; changed reports
// whether it was.
const char* PromptGetText(bool* changed);
// The owner of a source calls this before freeing it (the destructor does it too).
void PromptSourceGone(PromptSource* source);
PromptSource* PromptCurrent();
void PromptReset();
void PromptFree();
