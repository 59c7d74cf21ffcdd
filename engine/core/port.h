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

struct TextMessageArg; // engine/core/text_utils.h

// Formats the template in a 256-byte buffer (placeholders ^A..^Z filled from arguments, at most
// 255 characters) and puts the result back into the buffer.
void PortFormatListString(char* buffer, const TextMessageArg* arguments, int count);

// Copy at most 255 bytes of text and a NUL into a 256-byte buffer. The two are the same.
void PortCopyStr255(char* buffer, const char* text);
void PortCopyStr255b(char* buffer, const char* text);
int PortStrLen(const char* text);
void PortClearStr(char* buffer);

// Writes the text of the numeric range low..high into the process-wide range text and returns
// it: each number with 1 to 4 decimals by its magnitude, joined by the range separator; only
// low when the range is narrower than 0.0001 (nothing when low is 0 as well).
const char* PortFormatRange(double low, double high);

// A counted string record: u16 length n (little-endian), n bytes of text, a NUL, and a 0 pad
// byte when needed so that its size, n + 3 rounded up to even, is even.
// Writes one into record (when not null) and returns its size either way, so callers can
// measure first. With length 0 the text's own length is used; n is at most 65535.
int PortPutCountedString(void* record, const char* text, int length);
// Reads the counted string at record, of which recordBytes bytes are available, into buffer
// (when not null) of bufferSize bytes, cut to fit and always terminated. Returns n + 1, or 0
// when the record does not fit in the bytes available (the buffer is then empty).
int PortGetCountedString(char* buffer, int bufferSize, const void* record, int recordBytes);

// Copy count doubles between memory (native doubles, any alignment) and their file form
// (IEEE binary64, little-endian); return count * 8.
int PortDoublesToFile(void* destination, const void* source, int count);
int PortDoublesFromFile(void* destination, const void* source, int count);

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

// Deadlines are milliseconds on a 64-bit monotonic clock (no wrap); 0 means no deadline and
// counts as passed.
using PortDeadline = uint64_t;
// deadline := now + milliseconds; 0 milliseconds (or less) gives 0.
void PortSetDeadline(PortDeadline* deadline, int milliseconds);
// True when the clock has reached the deadline (a deadline of 0 has passed).
bool PortDeadlinePassed(PortDeadline deadline);

// ---- files ---------------------------------------------------------------------------------

// A new temporary file name ("tmp" prefix) in the target's folder, into a buffer of 260 bytes.
// The file is created empty so that no other writer can take the name. 0, or 19 when the
// target exists and is not writable or no name can be made.
int PortMakeTempFileName(const char* target, char* buffer);
// Replaces the target with the temporary file: the temporary file gets the target's permission
// bits, its data is put on the disk, and it is renamed over the target in one step. 0, or 19 on
// any failure, the target then left as it was.
int PortReplaceFile(const char* target, const char* temporary);
// The preferences file path chosen at start-up, into a buffer of 260 bytes; returns 1.
int PortGetPrefsPath(char* buffer);
// Replaces the preferences file path (the "pref" command-line option); null or empty restores
// the default path in the user's configuration folder.
void PortSetPrefsPath(const char* path);

// ---- fonts, metrics and colours ------------------------------------------------------------

struct PrefsRecord;

// Installed fonts: entry 0 is the default dialog face, entries 1 .. n - 1 the installed
// families. A font id is an entry's index. A font record is {u16 style flags word, face name,
// NUL}.
int PortFontCount();
// The id of the installed font with the record's face name (any case), else of the first one
// with the same style flags word, else 1; with no record, 1.
void FontFindBest(int* fontId, const void* record);
// Fills the record of installed font fontId (when buffer is not null); returns the face name's
// length + 5, the size the buffer needs.
int FontGetInfo(void* buffer, int fontId);
// The entry 1 .. n - 1 with that face (any case); 0 when absent.
int FontIndexByName(const char* face);
// The default text style of a preference slot 0..4: font 1, size 10 for slot 4, else 12.
void PortDefaultTextStyle(int slot, int16_t style[11]);
// The default colours of the preferences, 0x00BBGGRR.
void PortDefaultPalette(uint32_t colors[12]);
// Stores the screen's horizontal pixels per inch as the active resolution.
void PortScreenDpi(PrefsRecord* prefs);

// ---- drawing -------------------------------------------------------------------------------

// ---- shell bridge --------------------------------------------------------------------------

struct SketchRecord;
struct ObjectRecord;
struct DrawPort;
struct ShortRect;

// Pushes the current sketch's invalid rectangle, inflated by 7 pixels and clamped to +-30000,
// to its views (painting at once when asked) and empties it; nothing while printing.
void PortFlushSketchUpdate(bool paintNow);
// Stores the active view's client rectangle (sketch pixels) as the sketch's visible rectangle;
// 0 when the sketch has no view (the rectangle stays as it was).
int PortUpdateVisibleRect(SketchRecord* sketch);
// Arms, once, a deferred update of the scroll ranges of the current sketch's views.
void PortScheduleScrollUpdate();
// Selects (on = 1) or removes (on = 0) the highlight pen of a drawing layer.
void PortSelectHighlightPen(DrawPort* port, int layer, int on);
// Draws the object into the view's trace layer.
void PortDrawIntoTraceLayer(DrawPort* port, ObjectRecord* object);
// Bracket one object while a sketch is drawn into a picture export.
void PortBeginEmfGroup(DrawPort* port, ObjectRecord* object, const ShortRect* rect);
void PortEndEmfGroup(DrawPort* port, ObjectRecord* object);
// Every view of the current sketch rebuilds its canvas and repaints; the traces are erased.
void PortEraseTraces(int flags);
// Fades the traces one step in every view of the current sketch.
void PortFadeTracesStep();
// Frames between fade steps: max(1, ((17 - trace fading) * 2) / 4).
int PortTraceFadeInterval(SketchRecord* sketch);
// Clears the trace layer of every view of the host document.
void PortClearTraceLayers(void* host);
// Plays the feedback of a completed mark group (objects: the group's members or none).
void PortMarkFeedback(ObjectRecord* const* objects, int count, int slot);
// Maps the layer of a traced kind to the layer of a curve drawn from it: 11 becomes 10 when
// discrete, else 6; 6 becomes 3.
void PortAdjustLayerCode(int* layer, int discrete);
// Called whenever an object's text style (11 fields) is set; nothing on this platform.
void PortAdjustTextStyle(int textClass, int16_t* style, int32_t* platformStyle);
// Colour value 0x00BBGGRR <-> the three colour fields (component + 1, 0 = no colour) at
// fields 7..9 of a text style; no colour reads back as 0x10000.
void PortColorToRecord(uint32_t colour, int16_t* style);
void PortRecordToColor(const int16_t* style, uint32_t* colour);
// Called just before a sketch record is freed.
void PortSketchDestroyedHook(SketchRecord* sketch);
