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
bool PortAlertShowing();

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
struct BusyTracker;
bool PortBeginBusy(int messageItem, int range, bool progressWindow, BusyTracker** out);
int PortPollBusy(int position, BusyTracker* tracker);
// Kinds of input PortUserInterrupted looks for, as bits.
enum PortInterruptKind : int {
    PortInterruptKeyPress = 1,
    PortInterruptMouseClick = 2,
    PortInterruptEscape = 4,
};
// Takes a pending input of the kinds asked for (with its release) from the input queue; true
// when one was there. Loops that do not return to the event loop poll with it.
bool PortUserInterrupted(int what);
void PortEndBusy(BusyTracker* tracker); // null is allowed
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

// True for a file of the system's own pseudo file systems (process and kernel tables): such a
// file is no document and is never read, whatever size it claims.
bool PortIsSystemFile(const char* path);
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
// The tool-folder path the application set at start-up, into a buffer of 260 bytes; returns 1.
int PortGetToolFolder(char* buffer);
// Sets the tool-folder path (cut to 259 bytes); null clears it.
void PortSetToolFolder(const char* path);
// Queues the tool-folder scan: one entry of the folder per idle pass, each tool document (or
// symbolic link to one) handed to ToolFolderLoad.
void PortScanToolFolder();

// ---- fonts, metrics and colours ------------------------------------------------------------

struct PrefsRecord;

// Installed fonts: entry 0 is the default dialog face, entries 1 .. n - 1 the installed
// families. A font id, as text styles hold it, is an entry's index + 1 (id 1 is the dialog
// face). A font record is {u16 style flags word, face name, NUL}.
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

// A font description (the platform's logical font): what a style asks of a font.
struct PortFontSpec {
    int32_t height;       // negative: the character height (em) in pixels
    int32_t widthPercent; // 100 normal; 80 condensed, 125 expanded
    int32_t weight;       // 400 normal, 700 bold
    int32_t italic;       // 0 or 1
    int32_t underline;    // 0 or 1
    int32_t charset;      // PortCharsetAnsi, or PortCharsetSymbol for the math symbol font
    char face[64];        // the face, in the engine's code page
};
enum : int32_t { PortCharsetAnsi = 0, PortCharsetSymbol = 2 };

// A font made by the platform; owned by whoever created it (PortFontDelete).
struct PortFont;
struct PortDevice;
PortFont* PortFontCreate(const PortFontSpec* spec);
void PortFontDelete(PortFont* font);
// The description the font was made from.
void PortFontGetSpec(const PortFont* font, PortFontSpec* spec);

// The description of a style's font. style is a formatted-text style (font number, size,
// weight, slant, underline, over-mark, width, red + 1, green + 1, blue + 1, relative level):
// height minus the style's pixel size (at least 1); weight 700 for weight 2; italic and
// underline for 2; width 80 % for width mode 2, 125 % for modes other than 0 and 1; the face of
// installed font (font number - 1), entry 0 when out of range.
void TextStyleToLogFont(const int16_t style[11], PortFontSpec* out);
// A font made from that description, a copy of which goes to copy when given; null on failure.
PortFont* TextStyleCreateFont(const int16_t style[11], PortFontSpec* copy);
// The same with the math symbol font's face and character set.
PortFont* TextStyleCreateSymbolFont(const int16_t style[11], PortFontSpec* copy);
// Measures a single line of text in the font of an object's text style (ten fields, no relative
// level): its advance width and its height (ascent + descent). flags and platformStyle are kept
// for the callers' sake; this platform does not use them.
void PortMeasureText(const char* text, int length, int flags, const int16_t style[10],
                     int32_t platformStyle, int16_t* width, int16_t* height);
// Draws a single line of text with its top left at (x, y) in a text style's font and colour,
// on a transparent background; the colour is dimmed toward the background when object is the
// object being drawn dimmed.
void PortDrawStyledText(PortDevice* device, const char* text, int length, const int16_t style[10],
                        int32_t platformStyle, int x, int y, const void* object);
// Chooses the math symbol font (its face and installed-font index). Runs on first use too.
void FontListChooseDefaults();
// The math symbol font's face; its characters 1..254 keep the positions of the classic
// symbol character set (the platform maps them to Unicode).
const char* PortSymbolFontFace();

// Test hook, the only one for text metrics: with a measurer installed, every font's metrics and
// every text width come from it instead of the platform's fonts, so layout positions are exact.
// Drawing still uses the real fonts. Null puts the real fonts back.
struct PortTextMeasurer {
    // ascent, descent and internal leading of a font
    void (*metrics)(const PortFontSpec* font, int* ascent, int* descent, int* leading);
    // advance width of one character (a byte of the engine's code page, or of the symbol set)
    int (*advance)(const PortFontSpec* font, unsigned char character);
};
void PortSetTextMeasurer(const PortTextMeasurer* measurer);

// Drawing sizes in pixels, filled for the screen by PortInitDrawMetrics.
struct DrawMetricsRecord {
    int32_t pointSize;         // half-size of a drawn point (3)
    int32_t axisTickLength;    // 5
    double axisTickMinSpacing; // 3.5
    int32_t labelTextHeight;   // of the small label font
    int32_t labelTextWidth;    // its width of "-0.123456"
    int32_t labelMargin;       // 2
    int32_t thinLineWidth;     // 1; also a fraction's rule up to pixel size 24
    int32_t fractionMargin;    // 2: beside a fraction's rule
    int32_t fractionGap;       // 3: between the rule and numerator or denominator
    int32_t captionMarginH;    // text margins of captions
    int32_t captionMarginV;
    int32_t valueMarginH; // text margins of value texts
    int32_t valueMarginV;
    int32_t tableLineWidth;     // 1
    int32_t cellMarginH;        // 6
    int32_t cellMarginV;        // 2
    int32_t endMarkSize;        // 8
    int32_t gridMinLineSpacing; // 35
    int32_t gridMinCellArea;    // 500
    int32_t gridMinCellSide;    // 15
    // Sizes of the figure renderers.
    int32_t thickPrintWidth;     // 4: the thick line style on paper (3 on the screen)
    int32_t arrowheadSize;       // 8: arrowheads of printed rays and lines, vectors and plots
    int32_t curveDotSizes[3];    // 1, 3, 5: dots of sampled curves by line style
    int32_t curveEndDotSizes[2]; // 3, 5 (thick): end points of loci and plots
    int32_t gridMarkSize;        // 5
    // Action buttons: the colour strip (where the caption box starts) and the caption margins.
    int32_t buttonStripWidth; // 5
    int32_t buttonCaptionTop; // 1
    int32_t buttonMarginH;    // 3
    int32_t buttonMarginV;    // 0
};
extern DrawMetricsRecord DrawMetrics;
// Fills DrawMetrics for the screen; 1, or 0 when the label font cannot be measured.
int PortInitDrawMetrics();

// Colours are 0x00BBGGRR. 0x10000 means "no colour set".
constexpr uint32_t kPortNoColor = 0x10000;
// Between a colour and the three colour fields of a text style (each component + 1, 0 none).
void PortColorToRecord(uint32_t color, int16_t* style);
// style: a text style; a red field of 0 or less gives kPortNoColor.
void PortRecordToColor(const int16_t* style, uint32_t* color);
void PortColorToBytes(uint8_t* bytes, uint32_t color);
void PortColorFromBytes(uint32_t* color, const uint8_t* bytes);
// Mixes a colour toward the background colour (default colour 7) by the dimming level L out of
// 20; level 0 leaves it. PortSetDimLevel sets L (0..20).
void DimTowardBackground(uint32_t* color);
void PortSetDimLevel(int level);
int PortGetDimLevel();
// The object the renderers are drawing dimmed (a trace copy or a faded object), or null.
void PortSetDimmedObject(const void* object);
const void* PortDimmedObject();
// The window colour of the system (the background of text fields).
uint32_t PortWindowColor();
// -- start-up and shut-down of the drawing layer --

// After the engine has started: anti-aliased drawing and the renderers' kind routines.
bool PortStartup();
// Stops anti-aliased drawing and frees the custom colours.
void PortShutdown();

// -- colours of the drawing layer --

// A counted list of at most 16 colours, allocated with MemAlloc.
struct ColorList {
    int32_t count;
    uint32_t colours[16];
};

// Compares the low 24 bits.
bool PortSameColor(uint32_t a, uint32_t b);
// The colour the colour menu items show as current (known false: no item is marked).
void PortSetColorMenuMark(uint32_t colour, bool known);
bool PortColorMenuMark(uint32_t* colour);
// The sketch colours (notice 6) or the background (notice 7) of the current sketch changed:
// its views pick their highlight colours again and repaint; a new background drops the traces.
void PortColorsChanged(int notice);
// Which arc interior the Interior command builds for an arc: 1 sector (the start), 0 segment.
void PortSetArcInteriorChoice(int choice);
int PortArcInteriorChoice();
// Command handler 51: a sector or a segment, by that choice, on each selected arc.
void PortCmdArcInterior(int32_t parameter);
// Hue, saturation and lightness on a 0..240 scale (a grey has hue 0).
void PortRgbToHls(int red, int green, int blue, int* hue, int* saturation, int* lightness);
// The 16 built-in custom colours of the colour chooser, in a new list (none without memory).
ColorList* PortNewCustomColors();
// Frees the current list and keeps this one (none: no list).
void PortSetCustomColors(ColorList* list);
ColorList* PortGetCustomColors();
// Copies at most 16 colours.
void PortCopyCustomColors(const ColorList* from, ColorList* to, int count);
// The colour chooser with its 16 custom colours, offering the colour first; true with the
// chosen colour in it, false when cancelled. The custom colours the user changed are kept.
bool PortChooseColor(uint32_t* colour);
// The chooser started from a text style's colour (ten or eleven fields), or from the contrast
// colour of the current view when the style has none.
bool PortChooseTextColor(const int16_t* style, uint32_t* colour);
// Each byte b of the colour (red, green, blue) becomes (weight * b - t * (weight - 256)) >> 8,
// t being the current sketch's background, or with towardContrast black on a dark and white on
// a light background: 256 keeps the colour, 0 gives the target.
void PortBlendTowardBackground(uint8_t rgb[3], int weight, bool towardContrast);

// ---- drawing -------------------------------------------------------------------------------

// A device that text and figures are drawn on (a painter on an image, a printer page) or that
// only measures. Opaque to the engine; the platform makes it.
struct PortDevice;

// A view's drawing surface as the engine sees it. The first field is where drawing goes; the
// second the view's window device, on which the editing caret is drawn.
struct ViewCanvas {
    PortDevice* device;
    PortDevice* window;
    uint32_t highlightColor;
    uint32_t contrastColor;
};

// A device that only measures, with the platform's default font; lent out and given back.
PortDevice* PortDesktopDeviceGet();
void PortDesktopDeviceRelease(PortDevice* device);

// Saves the device's drawing state (font, pen, brush, text colour, transformations); returns
// the state's number, 0 on failure. Restoring a number drops it and every later state; -1 is
// the last one saved.
int PortDeviceSave(PortDevice* device);
void PortDeviceRestore(PortDevice* device, int state);

// Selecting returns what was selected before (null for none). The device does not own what
// is selected in it.
PortFont* PortDeviceSelectFont(PortDevice* device, PortFont* font);
PortFont* PortDeviceCurrentFont(PortDevice* device);
struct PortPen;
PortPen* PortPenCreate(uint32_t color, int width);
void PortPenDelete(PortPen* pen);
PortPen* PortDeviceSelectPen(PortDevice* device, PortPen* pen);
PortPen* PortDeviceCurrentPen(PortDevice* device);
// A solid brush of the colour, or no fill with kPortNoColor.
void PortDeviceSetBrush(PortDevice* device, uint32_t color);
void PortDeviceSetTextColor(PortDevice* device, uint32_t color);

// Metrics of the selected font; false when the device cannot answer.
bool PortDeviceTextMetrics(PortDevice* device, int* ascent, int* descent, int* leading);
// Width of count characters in the selected font; false when the device cannot answer.
bool PortDeviceTextWidth(PortDevice* device, const char* text, int count, int* width);
// How many characters end within maxExtent, and the end position of each of the first count
// characters (ends has count entries, filled for all of them).
bool PortDeviceTextFit(PortDevice* device, const char* text, int count, int maxExtent, int* fit,
                       int* ends);
// Draws count characters with their top left at (x, y), on a transparent background.
void PortDeviceTextOut(PortDevice* device, int x, int y, const char* text, int count);

// Lines and shapes, with the platform's classic integer conventions: a line leaves out its
// last pixel; rectangles and ellipses cover [left, right) x [top, bottom), outlined with the
// selected pen and filled with the brush.
void PortDeviceMoveTo(PortDevice* device, int x, int y);
void PortDeviceLineTo(PortDevice* device, int x, int y);
void PortDevicePolyline(PortDevice* device, const int* xy, int points);
void PortDeviceRectangle(PortDevice* device, int left, int top, int right, int bottom);
void PortDeviceEllipse(PortDevice* device, int left, int top, int right, int bottom);
// The counter-clockwise arc of the rectangle's ellipse from the direction of (xs, ys) to that
// of (xe, ye).
void PortDeviceArc(PortDevice* device, int left, int top, int right, int bottom, int xs, int ys,
                   int xe, int ye);
// Fills with a colour, ignoring pen and brush.
void PortDeviceFillColor(PortDevice* device, int left, int top, int right, int bottom,
                         uint32_t color);
// Inverts the pixels of the rectangle.
void PortDeviceInvertRect(PortDevice* device, int left, int top, int right, int bottom);
// A 1-pixel line that inverts the pixels it covers (its last pixel left out, as for LineTo);
// drawing it twice restores them.
void PortDeviceXorLine(PortDevice* device, int x0, int y0, int x1, int y1);

// The Iterate dialog's mapping table: a cell's frame (sunken, and filled as the current cell
// when selected, for framed cells), after which drawing is clipped to the cell's inside; and
// the end of a cell's drawing.
struct ShortRect;
void IterateDrawTableFrame(PortDevice* device, const ShortRect* cell, bool framed, bool selected);
void IterateDrawTableNoFrame(PortDevice* device);

// Set by the metafile writer while it renders an old-style metafile, whose device cannot answer
// measuring queries: formatted text then measures on the desktop device.
void PortSetOldMetafileRendering(bool on);
bool PortOldMetafileRendering();

// True while the primary mouse button is held.
bool PortMouseButtonDown();

// ---- editing formatted text in place -------------------------------------------------------

// The canvas of the current sketch's active view, or null when it has none.
ViewCanvas* PortGetCurrentCanvas();
// The pointer's position over the current sketch's active view, in sketch pixels; false (and
// the point left alone) when there is no such view.
struct ShortPoint;
bool PortCursorInSketch(ShortPoint* point);
// Shows (1) or hides (0) the Symbolic Notation bar; returns whether it was visible. Nothing
// happens when it already is as asked.
bool PortShowNotationBar(int show);
// The shell's memory of the notation bar: shown when text editing last ended, or chosen since.
bool PortNotationBarRemembered();
// The Text Palette shown or hidden, and whether it is shown.
void PortShowTextPalette(int show);
bool PortTextPaletteVisible();

// ---- pointer and toolbox -------------------------------------------------------------------

// Mirrors the engine's current toolbox entry in the toolbox bar and repaints it.
void PortSyncToolbox();
// The toolbox bar shown or hidden, and whether it is shown.
void PortShowToolbox(int show);
bool PortToolboxVisible();
// Scrolls the current sketch's active view so that its origin is (x, y) in sketch pixels.
void PortScrollSketchTo(int16_t x, int16_t y);
// The context-button pop-up of the commands allowed where the user clicked.
struct ShortPoint;
void PortShowCommandPopup(ShortPoint point, bool onBackground, bool onObject);
// True when the platform lets the user drag a selection marquee (always here).
bool PortAllowsMarquee();
// Feedback of pointer tracking, drawn over the sketch on the back buffer while it is painted:
// the dashed marquee, and the dotted caption-box frame with its optional resize handle.
struct DrawPort;
struct ShortRect;
void PortDrawMarquee(const ShortRect* rect, DrawPort* port);
void PortDrawTextBoxFrame(const ShortRect* rect, DrawPort* port, bool withHandle);

// ---- menus, status line and Motion Controller ------------------------------------------------

// A menu item's state changed; withText when its text must be rewritten.
void PortUpdateMenuItem(int item, bool withText);
// The status line should ask for the prompt again: at once (now 1), or from a one-shot idle task.
void PortStatusRefreshDeferred(int now);
// One Motion Controller control's state (0 enabled, 1 pressed, 2 disabled).
void PortSyncMotionButton(int control, int state, const char* rangeText);
bool PortMotionControllerVisible();
void PortShowMotionController(int show);
// The current document was opened, not as a duplicate, from a file it may write.
bool PortCurrentDocumentWritable();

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

// -- documents and pages --

struct DocumentRecord;

// After a document's current page changed: for a new index of 0 or more the shell scrolls the
// active view, invalidates the views, retitles the windows and selects the page's tab.
void PortPageChanged(DocumentRecord* document, int oldIndex, int newIndex);
// Asked before a document switches to another page; non-zero refuses the switch (the shell
// always allows it: 0).
int PortPageSwitchCheck(DocumentRecord* document, int index);
// Fits the document's frames to its default page size; nothing when it has no owner.
void PortFitFramesToPage(DocumentRecord* document);
// Called just before a document record is freed.
void PortDocumentFreedHook(DocumentRecord* document);
// 1 when no open document has the name as its title or path (any case), else 0.
int PortDocumentNameUnused(const char* name);
// The document's title (at most size - 1 characters and a NUL), its first letter upper case;
// empty when the document has no window.
void PortGetDocumentTitle(DocumentRecord* document, char* buffer, int size);
// The document's window titles and page tabs shown again after its pages changed.
void PortRetitleDocument(DocumentRecord* document);
void PortRefreshPageTabs(DocumentRecord* document);
// A new block (MemFree) with the document's file path, or with the program's when there is no
// document; with cut, up to and including its last '/'. None for an empty path.
char* PortDocumentFolderPath(DocumentRecord* document, int cut);
// Calls fn for every open document with its current page, in the order they were opened.
void PortForEachSketch(void (*fn)(DocumentRecord* document, SketchRecord* page, void* data),
                       void* data);
// Builds a menu bar from a menu description of length bytes (none: the built-in bar) and
// installs it: 1 or 2 when it was installed, a larger value when the description cannot be used.
int PortBuildMenuBar(const void* description, uint32_t length);
// The text-encoding code of this build (0..7): 3, the Western code page, on this platform.
int PortTextEncodingCode();

// -- engine drive --

// One background step: idle tasks (unless an alert is up) and the front sketch's update.
// Non-zero while idle tasks remain; a nested call returns 1 at once and does nothing.
int PortPumpEngine(int passCount);
// Runs command item n of the menus (its menu id less 0x9000) when it is enabled, before and
// after the tool application under way is ended.
void PortRunMenuCommand(int item);

// -- the shell's open action --

// Removes "." segments and each segment followed by "..", in place, scanning once; a '/' counts
// as a separator unless it is the first character or follows another '/'. 403 when a ".." would
// climb above the start (the path is then left as it was), else 0.
int PortNormalizeUrlPath(char* path);
// Hands an address to the desktop to open; a file address is normalised first and refused when
// that fails. True when the desktop took it.
bool PortShellOpen(const char* url);
// Opens an address of a link or help topic: "help://" pages of the help folder beside the
// program, "figapp://" files beside the program, anything else as it stands. 0, or 403 when it
// cannot be opened.
int PortOpenUrl(const char* url);

// -- keys --

// Engine key codes of KeysCommand.
enum PortKeyCode : int {
    KeyNone = 0,
    KeyEscape = 1,
    KeyLeft = 2,
    KeyRight = 3,
    KeyUp = 4,
    KeyDown = 5,
    KeyBackspace = 6,
    KeyDelete = 7,
    KeyEnter = 8,
    KeySelectAll = 9,
    KeyHome = 10,
    KeyEnd = 11,
    KeyAltLeft = 12,
    KeyAltRight = 13,
    KeyAltUp = 14,
    KeyAltDown = 15,
};
// The engine's code of a key press (a platform-neutral virtual key: 8 Backspace, 13 Enter, 27
// Esc, 35 End, 36 Home, 37..40 Left Up Right Down, 46 Delete); KeyNone when the key is not in
// the table, when Ctrl is held, or with Alt on a key other than the arrows.
int PortKeyToEngine(int virtualKey, bool ctrl, bool alt);

// ---- dialogs -------------------------------------------------------------------------------

// One field of a dialog or property page, filled by the engine and exchanged by the shell with
// its control(s). 24 bytes.
struct PropertyItem {
    int32_t type;   // PropItemType
    uint16_t flags; // PropItemEnabled, PropItemVisible
    union {
        int32_t integer;
        void* pointer;
        double real;
    } value;
    int32_t maximum; // radio group: buttons - 1; text buffer: its size in bytes
    int32_t minimum;
};
static_assert(sizeof(PropertyItem) == 24, "the engine lays item arrays out 24 bytes an item");
enum PropItemType : int32_t {
    PropItemRadioGroup = 0,
    PropItemCheckBox = 1,
    PropItemChoice = 2,
    PropItemTextStyle = 3,
    PropItemTextBuffer = 4,
    PropItemInteger = 5,
    PropItemReal = 6,
    PropItemColor = 7,
    PropItemColorList = 8,
    PropItemObject = 9,
    PropItemComboChoice = 10,
    PropItemObjectList = 11,
    PropItemString = 13, // value.pointer: a MemAlloc string the item owns (null = empty)
};
enum PropItemFlag : uint16_t { PropItemEnabled = 1, PropItemVisible = 2 };

// The page arrays of the Properties and Preferences sheets (null: the page is not shown).
struct PropertySet {
    PropertyItem* pages[13];
    int32_t firstPage;
};
struct PreferenceSet {
    PropertyItem* pages[6];
    int32_t firstPage;
    int32_t notice;
};

// The engine routine a dialog calls when the user applies changes: non-zero when the request
// changed, after which the dialog reloads its controls.
using PortApplyCallback = int (*)(void* request);

enum PortDialogType : int {
    DlgTranslate = 0,
    DlgRotate = 1,
    DlgDilate = 2,
    DlgProperties = 4,
    DlgPreferences = 5,
    DlgTextStyle = 6,
    DlgPlotPoints = 7,
    DlgNewParameter = 9,
    DlgParamColor = 10,
    DlgParamColor3 = 11,
    DlgDocOptions = 12,
    DlgIterate = 13,
    DlgAddTableData = 14,
    DlgRemoveTableData = 15,
    DlgPlotTableData = 16,
    DlgLabelMultiple = 17,
};
// After the anti-aliasing preference changed: repaints every open sketch whole; false (nothing
// done) when only anti-aliased windows are asked for and anti-aliased drawing is unavailable.
bool PortRefreshAllWindows(bool onlyAntialiased);
// Runs the dialog of a type on the engine's request record; true when it closed with OK. A type
// without a dialog returns false at once.
bool PortRunDialog(int type, void* request, PortApplyCallback apply, int helpItem, bool pick);
// The New Tool dialog with the buffer's text (256 bytes) proposed; the buffer then holds the
// name typed (unchanged when cancelled). True on OK.
bool PortAskToolName(char* name);
// A new tool's name into the buffer (256 bytes): "Tool #n" with the smallest n no tool of the
// front document has is proposed, and the user is asked again after a name a tool already has.
// False when the user cancels.
bool PortNewToolName(char* buffer);
// The Calculator on the calculator editor (begun by the caller); caption item of string list
// 17. True on OK.
bool PortRunCalculator(int helpItem, int captionItem);
// Draws a value reference of the Calculator's display on a box of the selection colour.
struct MfsPort;
struct MfsNode;
void CalcDisplayDrawText(MfsPort* port, MfsNode* text, const ShortRect* rect, bool selected);
// Appends an entry to a pop-up menu the engine fills (a QMenu of the caller's): kind 0 a
// separator, 1 and 2 a greyed item, 3 an enabled item. Items take running ids from *nextId,
// given back through key (greyed items only when key is asked for); an owner-drawn item
// shows the formatted text its owner keeps for the id. 0 on failure.
int PortBuildPopupMenu(void* menu, int kind, const char* text, bool checked, bool ownerDrawn,
                       int* nextId, int* key);
// The Script View bar: whether it is shown, and showing or hiding it.
bool PortScriptBarVisible();
void PortShowScriptBar(bool show);
// The arrow keys held down now, as bits (auto-repeat does not count). Releasing: an arrow was
// let go so lately that the press of a key repeat may still be on its way; a movement of held
// keys neither moves nor ends while it is set.
enum PortArrowBits : int {
    PortArrowLeft = 1,
    PortArrowRight = 2,
    PortArrowUp = 4,
    PortArrowDown = 8,
    PortArrowsHeld = 15,
    PortArrowReleasing = 16
};
int PortArrowKeysState();
// The bar's contents: a tool of count lines with its comment (0 lines: the empty state); a
// repaint of the lines and the step controls; one line (1-based) scrolled into view; the
// caption; and the comment as edited (size bytes, NUL-terminated).
void PortScriptBarShowTool(int count, const char* comment);
void PortScriptBarRefreshStep();
void PortScriptBarUpdate(int line);
void PortSetScriptBarCaption(const char* caption);
void PortGetScriptComment(char* buffer, int size);

// Pop-up menus built by the engine: entries in order, submenus bracketed.
enum PortMenuEntryKind : int {
    PortMenuCommand = 0,
    PortMenuSeparator = 1,
    PortMenuHeading = 2, // a disabled title
    PortMenuSubmenuBegin = 3,
    PortMenuSubmenuEnd = 4,
};
struct PortMenuEntry {
    int kind;
    const char* text;
    int command; // reported when chosen
    bool enabled;
    bool checked;
    const char* prompt = nullptr; // the status-bar prompt while the entry is hovered
};
// Tracks the menu at the screen point; the chosen command, or -1.
int PortTrackToolMenu(const PortMenuEntry* entries, int count, ShortPoint screen);

// -- printing of pages --
struct PageLayout;
// Prepares the printer page about to be drawn: its clip, background and the view's traces.
void PortDrawPrintPage(DrawPort* port, PageLayout* layout);
// The page is drawn: text measuring goes back to the screen.
void PortEndPrintPage(int pageNumber);

// ---- pictures and the clipboard -------------------------------------------------------------

struct KrvGlobalBlock;
// The image of a picture object: an enhanced metafile (its file bytes) and a packed
// device-independent bitmap, either or both absent. Blocks of engine/core/sinks.h.
struct PortPicture {
    KrvGlobalBlock* metafile;
    KrvGlobalBlock* dib;
};
// 1 with the picture taken from the clipboard (an enhanced metafile, else a bitmap), else 0.
int PortPastePicture(PortPicture* out);
// Gives the object the picture and sets its bounds' size (and its sizes) from the image.
void PortPictureNaturalSize(ObjectRecord* object, PortPicture* picture);
void PortFreePicture(PortPicture* picture);
// The picture chunks of a picture object: 8000 (metafile bits, when it has a metafile) and
// 8002 (its bitmap, made from the metafile when it has none).
int PortWritePictureChunk(uint16_t stream, ObjectRecord* object);
// Reads one picture chunk at the stream's position into the object; the position moves past
// the chunk. The first picture chunk of an object wins; later ones are skipped.
struct PortPictureReadContext {
    uint16_t stream;
    uint32_t position;
    ObjectRecord* object;
};
int PortReadPictureChunk(PortPictureReadContext* context);

// Registers the script and formatted-text formats; true when both are known.
bool PortRegisterClipFormats();
// Fills the clipboard: the picture object's own image, or (render) a rendering of the sketch
// rectangle as a picture and a Windows metafile; the script block (header then body); plain
// and formatted text. Takes the blocks it is given (MemFree).
void PortClipboardCopy(bool render, const ShortRect* rect, ObjectRecord* picture, char* text,
                       int textSize, char* markup, int markupSize, void* scriptBody,
                       uint32_t bodySize, const void* header, uint32_t headerSize);
// The script format's body as a new block (MemFree) with its size, its header copied into
// header; none when the clipboard holds no script block with a header of headerLength bytes.
void* PortClipboardReadScript(uint32_t* bodySize, void* header, uint32_t headerLength);
// Puts formatted text and plain text (either may be null) on the clipboard, freeing both;
// false when the clipboard cannot be written.
bool PortClipboardWrite(char* markup, int markupLength, char* plain, int plainLength);
// Kind 0 script, 1 plain text, 2 formatted text: a new block (MemFree) and its size, NUL added
// after the data. 0, 100 out of memory, 101 when the kind is unknown or the data missing.
int PortClipboardRead(int kind, char** block, int* size);
// Tells the engine which formats the clipboard holds (ClipboardFormatsChanged).
void PortClipboardReport();
// Reports again whenever the clipboard changes (the main frame starts it).
void PortClipboardWatch();
// A message box with string-list text (list 1 item) over the current view.
void PortClipboardError(int stringItem);
// Picture export of a rectangle of the current sketch: an enhanced metafile file, and a
// placeable Windows metafile file. 0, or a status (100 when the metafile cannot be made).
int PortWriteEmfFile(const ShortRect* rect, const char* path);
int PortWritePlaceableWmf(const ShortRect* rect, const char* path);
