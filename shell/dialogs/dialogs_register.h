#pragma once
// Hands the shell's dialogs to the port's dialog runner; the main frame does this at start-up.
void DialogsRegisterWithPort();
void DialogsUnregisterFromPort();
