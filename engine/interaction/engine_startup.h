#pragma once
// Engine start-up and shut-down: the assembler of the engine's layers. Start-up fills the core's
// upward table (CoreHooksTable) and calls every layer's install routine, then brings the
// process-wide state up in a fixed order (and takes it down again when a step fails); shut-down
// releases it in a fixed order. And the quit request that commands make and the shell's idle
// handler picks up.
#include <cstdint>

// 1 on success; 0 on failure, with everything it made freed again.
int EngineStartup();
void EngineShutdown();
// Ends the process with exit code 1 (the memory module's fatal exit).
[[noreturn]] void EngineFatalExit();

void QuitRequest(int savePreferences, int value);
// The quit flag; when it is set both values are returned through the pointers (either may be
// null).
int QuitPending(int* savePreferences, int* value);
// Clears the quit flag only: the save request stays for shut-down.
void QuitClear();

// The text-encoding code of this build, recorded at start-up.
int EngineTextEncoding();
