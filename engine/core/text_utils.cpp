#include "engine/core/text_utils.h"

#include "engine/core/port.h"

#include <cstring>

namespace {
char gFormMarker = 0;

// The text of one argument, into a 256-byte buffer. Type names and object labels join in with
// the type table and the labels; until then those kinds insert nothing, like unknown kinds.
void ArgumentText(const TextMessageArg& arg, int /*form*/, char* text) {
    text[0] = 0;
    switch (arg.kind) {
    case TextArgString:
    case TextArgString1:
        if (arg.text) PortCopyStr255(text, arg.text);
        break;
    case TextArgListItem:
        PortLoadListString(arg.value1, static_cast<int16_t>(arg.value2 & 0xFFFF), text);
        break;
    default:
        break;
    }
}
} // namespace

void TextSetFormMarker(char marker) { gFormMarker = marker; }

int TextFormatMessage(const char* templ, char* output, const TextMessageArg* arguments, int count,
                      int limit) {
    if (!output || limit <= 0) return 0;
    size_t room = static_cast<size_t>(limit - 1);
    size_t length = 0;
    auto append = [&](const char* text, size_t n) {
        if (n > room) n = room;
        std::memcpy(output + length, text, n);
        length += n;
        room -= n;
    };
    const char* s = templ ? templ : "";
    while (*s) {
        const char* caret = std::strchr(s, '^');
        append(s, caret ? static_cast<size_t>(caret - s) : std::strlen(s));
        if (!caret) break;
        s = caret + 1;
        if (*s < 'A' || *s > 'Z') { // not a placeholder: the caret is plain text
            append("^", 1);
            continue;
        }
        const int index = *s++ - 'A';
        int form = 0;
        if (gFormMarker && s[0] == gFormMarker && s[1]) {
            if (s[1] >= 'a' && s[1] <= 'z') form = s[1] - 'a';
            s += 2;
        }
        if (!arguments || index >= count) continue;
        char text[256];
        ArgumentText(arguments[index], form, text);
        const size_t n = std::strlen(text);
        if (n + std::strlen(s) < room) append(text, n); // never cut an argument
    }
    output[length] = 0;
    return static_cast<int>(length);
}
