#pragma once
// Text services shared by the engine and the shell: the message formatter that fills the
// "^A".."^Z" placeholders of string-list templates.
#include <cstdint>

enum TextMessageKind : int32_t {
    TextArgString = 0, // 0 and 1: text is the string
    TextArgString1 = 1,
    TextArgListItem = 2,   // value1 the list, value2 the item (low 16 bits, signed)
    TextArgTypeName = 3,   // value1 the type, value2 the plural flag
    TextArgObjectName = 4, // object's type name and label, derived up to level value2
    TextArgObjectLabel = 5 // object's label alone, derived up to level value2
};

// One record per placeholder letter: arguments[0] fills ^A, arguments[1] ^B, ...
struct TextMessageArg {
    int32_t kind = TextArgString;
    const char* text = nullptr;   // kinds 0 and 1
    const void* object = nullptr; // kinds 4 and 5
    int32_t value1 = 0;
    int32_t value2 = 0;
};

// The form marker: in a template, "^X" followed by the marker and a lower-case letter asks for
// form letter - 'a' of the argument. 0 (the default) means no marker is recognised.
void TextSetFormMarker(char marker);

// Copies template to output, replacing each "^" + capital letter by its argument's text.
// An argument is inserted only when it and the whole rest of the template fit; it is never
// cut. The output never holds more than limit - 1 characters and its NUL (the template's own
// text is cut at the limit too). Returns the length written.
int TextFormatMessage(const char* templ, char* output, const TextMessageArg* arguments, int count,
                      int limit);
