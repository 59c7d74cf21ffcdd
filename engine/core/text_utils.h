#pragma once
// Text services shared by the engine and the shell: the message formatter that fills the
// "^A".."^Z" placeholders of string-list templates, the placeholder expander of descriptions,
// bounded appending, typed numbers and edit-field numbers, re-encoding the runs of a formatted
// text, the status-bar hint and the build-tag check.
//
// Numbers are always written and read in the C locale, whatever the user's locale.
#include <cstdint>

struct MfsNode;

enum TextMessageKind : int32_t {
    TextArgString = 0, // 0 and 1: text is the string
    TextArgString1 = 1,
    TextArgListItem = 2,       // value1 the list, value2 the item (low 16 bits, signed)
    TextArgTypeName = 3,       // value1 the type, value2 the plural flag
    TextArgObjectName = 4,     // object's type name and label, derived up to level value2
    TextArgObjectLabel = 5,    // object's label alone, derived up to level value2
    TextArgObjectLabelRead = 6 // object's label as it reads now, never derived
};

// One record per placeholder letter: arguments[0] fills ^A, arguments[1] ^B, ...
struct TextMessageArg {
    int32_t kind = TextArgString;
    const char* text = nullptr;   // kinds 0 and 1
    const void* object = nullptr; // kinds 4 to 6 (an ObjectRecord)
    int32_t value1 = 0;
    int32_t value2 = 0;
};

// ---- shared words --------------------------------------------------------------------------

// Loads the form marker (list 3 item 48), the ellipsis (list 3 item 30) and the pi text
// (list 3 item 31). Run at start-up; the services load them on first use otherwise.
void TextUtilsLoadWords();
// The form marker: in a template, "^X" followed by the marker and a lower-case letter asks for
// form letter - 'a' of the argument. 0 means no marker is recognised.
void TextSetFormMarker(char marker);
char TextFormMarker();
const char* TextEllipsis(int* length);
const char* TextPiText(int* length); // length 0 when the item is empty

constexpr char kTextDecimalSeparator = '.';
constexpr const char* kTextBuildTag = "Win_0554D_";

// ---- message formatting --------------------------------------------------------------------

// Copies template to output, replacing each "^" + capital letter by its argument's text.
// An argument is inserted only when it and the whole rest of the template fit; it is never
// cut. The output never holds more than limit - 1 characters and its NUL (the template's own
// text is cut at the limit too). Returns the length written.
int TextFormatMessage(const char* templ, char* output, const TextMessageArg* arguments, int count,
                      int limit);

// The placeholder callback of TextExpandCarets: with length 0 and no output it returns the
// length of its text; with a length and an output it writes exactly that many characters.
using TextCaretFn = int (*)(char code, int form, void* context, int length, char* output);

// Expands "^" + character placeholders through the callback. Counts only when limit is 0 or
// output is null. The output is not terminated; returns the characters produced (or counted).
int TextExpandCarets(const char* text, int textLength, bool cutInside, int limit, char* output,
                     TextCaretFn callback, void* context);

// Appends at most n characters of text (all of it for n = 0) to the string in buffer without
// exceeding size; returns the count appended (0 when the buffer holds no terminated string).
int TextAppendBounded(char* buffer, int size, const char* text, int n);

// Position of the first occurrence of the character in item of string list; false if absent.
bool ListItemFindChar(char character, int list, int item, int* position);

// ---- numbers -------------------------------------------------------------------------------

// snprintf in the C locale: the decimal point is always ".". Returns what snprintf returns.
int TextPrintf(char* buffer, int size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A number for an edit field: multiples of pi/12 as fractions of pi ("3Pi/2"), else "%#.3f"
// with its trailing zeros trimmed ("2.0", "12.5", "0.004").
void ValueFormat(char* buffer, int size, double value, bool symbolPi);

// Parses a number typed by the user: digits, ".", "+-*/^", parentheses, pi ("p", "Pi", "PI"
// or the pi text) and e. False when it is empty, malformed, or not finite.
bool ValueParseText(const char* text, double* value);
// The edit tokens of a typed number (one 16-bit token per character at most): digits 0-9, 10
// the point, 11 and 12 parentheses, 13 pi, 14 e, 0x1000 + i the operators "+-*/^-". Returns the
// count, or -1 when a character is not accepted.
int ValueParseTokens(const char* text, uint16_t* tokens, int capacity);

// ---- formatted text, hints, resources -------------------------------------------------------

// Shows item of string list 16 as the status-bar hint (the item becomes the prompt key).
void StatusHintSet(int list, int item);
// The prompt key StatusHintSet made current (-1 before any).
int StatusHintKey();
// The hint text of a key in a new 256-byte MemAlloc block the caller frees; null when out of
// memory.
char* StatusHintText(int key);

// True when string list 23 item 4 carries this build's tag.
bool ResourcesMatchBuild();
