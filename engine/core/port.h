#pragma once
// The port: every service the engine needs from the platform. The engine calls these;
// platform/qt defines them. Nothing here may depend on Qt.
//
// Engine text is single-byte (Windows-1252) and NUL-terminated unless a length is given.

#include <cstdint>

// ---- alerts and questions ----------------------------------------------------------------

// Shows a message box with an OK button. Unless keepRunning is set, engine idle work pauses
// while it is shown (the modal-alert flag).
void PortAlert(const char* title, const char* text, int code, int helpItem, bool keepRunning,
               bool notice);

// Asks a question; true for OK or Yes. buttonSet 3: OK and Cancel; 12: Yes and No.
bool PortAsk(const char* title, const char* text, int buttonSet, int code, bool keepRunning);

// True while an alert or question is shown without keepRunning.
bool PortModalAlertActive();

void PortBeep();

// ---- numbers ------------------------------------------------------------------------------

bool PortIsFinite(double value);
bool PortIsNaN(double value);

// ---- string lists and text services --------------------------------------------------------

// Item k of string list i into a buffer of size bytes (at most size - 1 characters and a NUL);
// returns the length. An item that does not exist gives an empty text and 0.
int PortLoadListStringN(int list, int item, char* buffer, int size);
// The same into a 256-byte buffer.
int PortLoadListString(int list, int item, char* buffer);

// ---- busy indicator and deadlines ---------------------------------------------------------

// A busy tracker for long engine work. From 500 ms after its start a poll shows the wait
// cursor, from 1000 ms a progress window with the message (item of string list 19) and the
// range; a poll returns 0 once the user has cancelled (Escape or the window's cancel), else
// non-zero. In unattended mode nothing is shown and nothing cancels unless a test asks.
struct PortBusyTracker;
bool PortBeginBusy(int messageItem, int range, bool progressWindow, PortBusyTracker** out);
int PortPollBusy(int position, PortBusyTracker* tracker);
void PortEndBusy(PortBusyTracker* tracker); // null is allowed
// Tests: trackers begun from now on report a cancel at their n-th poll (0 never).
void PortBusyCancelAtPoll(int n);

// ---- files ---------------------------------------------------------------------------------

// ---- fonts, metrics and colours ------------------------------------------------------------

// ---- drawing -------------------------------------------------------------------------------

// ---- shell bridge --------------------------------------------------------------------------
