#pragma once
// The document port functions' platform side; they ask the shell (shell_interface.h).

// A Yes, No and Cancel question (PortChoice); the modal-alert flag is set while it is open.
int PortAskYesNoCancel(const char* title, const char* text);
