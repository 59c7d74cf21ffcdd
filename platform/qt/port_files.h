#pragma once
// File services of the platform beyond the engine's port functions (PortMakeTempFileName and
// PortReplaceFile are declared with the other port functions).

// The failure behind a file that a library wrote and that came out incomplete. Such a library
// (the printer's PDF writer) does not report its write errors, so the file system is asked by
// appending to the file once more: the status of that write (StatusDiskFull on a full disk),
// or StatusSystemError when the write now goes through. The file is to be removed after.
int PortShortFileStatus(const char* path);
