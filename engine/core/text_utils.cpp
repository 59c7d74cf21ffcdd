/*
 * Expands caret templates into messages, turns numbers into text and typed text back into numbers,
 * and serves status hint strings. A few shared words (form marker, ellipsis, pi text) sit in
 * file-level variables and are loaded from string lists on first use, so callers need no set-up
 * call. TextFormatMessage resolves its placeholders from an argument array, while TextExpandCarets
 * asks a callback for each one and can also just measure. ValueFormat and ValueParseTokens share
 * the pi text, so a fraction of pi that was written can be typed in again. Numeric output passes
 * through TextPrintf, which removes the locale's decimal point before the trailing zeros are
 * trimmed.
 */
#include "engine/core/text_utils.h"

#include "engine/core/charset.h"
#include "engine/core/core_hooks.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/type_table.h"

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
bool gWordsLoaded = false;
char gFormMarker = 0;
char gEllipsis[256] = "...";
int gEllipsisLength = 3;
char gPiText[256] = "";
int gPiTextLength = 0;

// Stays -1 until StatusHintSet stores a first key.
int gHintKey = -1;

void EnsureWords() {
    if (!gWordsLoaded) TextUtilsLoadWords();
}

// The text of one argument, into a 256-byte buffer.
void ArgumentText(const TextMessageArg& arg, int form, char* text) {
    // Starting empty means that a null pointer or an unknown kind yields an empty text, so the
    // placeholder just vanishes from the message.
    text[0] = 0;
    switch (arg.kind) {
    case TextArgString:
    case TextArgString1:
        if (arg.text) PortCopyStr255(text, arg.text);
        break;
    case TextArgListItem:
        // Only the low 16 bits of value2 take part, read as a signed item number.
        PortLoadListString(arg.value1, static_cast<int16_t>(arg.value2 & 0xFFFF), text);
        break;
    case TextArgTypeName:
        TypeNameGet256(arg.value1, arg.value2, form, text);
        break;
    case TextArgObjectName:
        if (arg.object)
            ObjNameWithLabel(static_cast<ObjectRecord*>(const_cast<void*>(arg.object)), form,
                             arg.value2, text, 256, true);
        break;
    case TextArgObjectLabel:
        if (arg.object) {
            int length = 0;
            const char* label = LabelGetText(
                static_cast<ObjectRecord*>(const_cast<void*>(arg.object)), arg.value2, &length);
            if (label) {
                // The label comes with its own length, so it is clipped to 255 bytes to leave room
                // for the NUL added here.
                if (length > 255) length = 255;
                std::memcpy(text, label, static_cast<size_t>(length));
                text[length] = 0;
            }
        }
        break;
    case TextArgObjectLabelRead:
        if (arg.object) LabelReadText(static_cast<const ObjectRecord*>(arg.object), text, 256);
        break;
    default:
        break;
    }
}

// Replaces the current locale's decimal point by "." so that numbers read the same everywhere.
void NormaliseDecimalPoint(char* text) {
    const lconv* conv = std::localeconv();
    const char* point = conv && conv->decimal_point ? conv->decimal_point : ".";
    const size_t n = std::strlen(point);
    // Nothing to do when the point is already "." or is empty; an empty one would match at the
    // very start of the text and overwrite its first character.
    if (n == 0 || (n == 1 && point[0] == '.')) return;
    char* at = std::strstr(text, point);
    if (!at) return;
    *at = '.';
    // The locale's point may be several bytes long, so the tail closes up behind the single ".";
    // the + 1 carries the NUL along. Only the first occurrence is replaced.
    std::memmove(at + 1, at + n, std::strlen(at + n) + 1);
}

// Keeps one digit after the separator: with "." as the separator, "2.500" becomes "2.5" and
// "12.000" becomes "12.0". Text without a separator is left alone, so the zeros of a whole number
// such as "100" survive.
void TrimTrailingZeros(char* text) {
    if (!std::strchr(text, kTextDecimalSeparator)) return;
    size_t n = std::strlen(text);
    while (n >= 4 && text[n - 1] == '0' && text[n - 2] != kTextDecimalSeparator)
        text[--n] = 0;
    // The # flag of the g form can leave a bare separator at the end, as in "123.", which becomes
    // "123".
    if (n > 0 && text[n - 1] == kTextDecimalSeparator) text[--n] = 0;
}

// Writes value as a fraction of pi when it is a non-zero multiple of pi/12; false otherwise.
bool FormatPiFraction(char* buffer, int size, double value, bool symbolPi) {
    // The factor is 12/pi, so a multiple of pi/12 lands on a whole number: 3pi/4 gives 9.
    const double twelfths = value * 3.8197186342054796;
    // Far beyond any angle a user types, and outside the integer range: never a fraction.
    if (!std::isfinite(twelfths) || std::fabs(twelfths) > 1e9) return false;
    const long k = static_cast<long>(std::floor(twelfths + 0.5));
    // The tolerance is 0.001 of a twelfth, about 0.00026 in the value itself. Values that round to
    // zero twelfths are refused, so small numbers are printed as decimals.
    if (k == 0 || std::fabs(twelfths - static_cast<double>(k)) >= 0.001) return false;
    long num = k < 0 ? -k : k;
    long den = 12;
    // Reduces num/12 to lowest terms, first by twos, then by whole division either way, then by
    // any divisor left. For 2pi/3, 8/12 becomes 4/6 and then 2/3; for 3pi/4, 9/12 passes the first
    // two steps and the loop divides by 3 to give 3/4.
    while (num % 2 == 0 && den % 2 == 0) {
        num /= 2;
        den /= 2;
    }
    if (num % den == 0) {
        num /= den;
        den = 1;
    } else if (den % num == 0) {
        den /= num;
        num = 1;
    }
    for (long d = 2; d < den; ++d)
        if (num % d == 0 && den % d == 0) {
            num /= d;
            den /= d;
        }
    char piece[32];
    // The pieces are appended, so the buffer must already hold a terminated string; ValueFormat
    // empties it first. A factor of 1 and a denominator of 1 are not written: "-Pi/2", "3Pi/4",
    // "2Pi".
    if (k < 0) TextAppendBounded(buffer, size, "-", 0);
    if (num > 1) {
        std::snprintf(piece, sizeof piece, "%li", num);
        TextAppendBounded(buffer, size, piece, 0);
    }
    int piLength = 0;
    const char* pi = TextPiText(&piLength);
    // The plain word stands in when the symbol is not wanted or the loaded pi text is empty.
    // ValueParseTokens accepts both spellings.
    TextAppendBounded(buffer, size, symbolPi && piLength > 0 ? pi : "Pi", 0);
    if (den > 1) {
        std::snprintf(piece, sizeof piece, "/%li", den);
        TextAppendBounded(buffer, size, piece, 0);
    }
    return true;
}

} // namespace

// ---- shared words --------------------------------------------------------------------------

void TextUtilsLoadWords() {
    // Raised before loading, so a call back into the getters during the load cannot start a second
    // one. Calling this function again reloads the words and replaces a marker set by
    // TextSetFormMarker.
    gWordsLoaded = true;
    char marker[256];
    PortLoadListString(3, 48, marker);
    gFormMarker = marker[0];
    gEllipsisLength = PortLoadListString(3, 30, gEllipsis);
    gPiTextLength = PortLoadListString(3, 31, gPiText);
}

void TextSetFormMarker(char marker) {
    // The words must be loaded first; otherwise the first later getter would load them and
    // overwrite the marker just set.
    EnsureWords();
    gFormMarker = marker;
}

char TextFormMarker() {
    EnsureWords();
    return gFormMarker;
}

const char* TextEllipsis(int* length) {
    EnsureWords();
    if (length) *length = gEllipsisLength;
    return gEllipsis;
}

const char* TextPiText(int* length) {
    EnsureWords();
    if (length) *length = gPiTextLength;
    return gPiText;
}

// ---- message formatting --------------------------------------------------------------------

int TextFormatMessage(const char* templ, char* output, const TextMessageArg* arguments, int count,
                      int limit) {
    if (!output || limit <= 0) return 0;
    const char marker = TextFormMarker();
    // One byte is held back for the NUL, so the output is terminated even when the text fills it.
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
        // After the letter, the marker and one more character choose the form: a to z give 0 to
        // 25, anything else leaves form 0, and both characters are consumed either way. A zero
        // marker switches this off.
        if (marker && s[0] == marker && s[1]) {
            if (s[1] >= 'a' && s[1] <= 'z') form = s[1] - 'a';
            s += 2;
        }
        // The placeholder has already been skipped, so one without an argument leaves nothing in
        // the output.
        if (!arguments || index >= count) continue;
        char text[256];
        ArgumentText(arguments[index], form, text);
        const size_t n = std::strlen(text);
        // The argument goes in only if the rest of the template, counted with its placeholders
        // unexpanded, would still fit after it; otherwise it is dropped whole. With limit 10, room
        // is 9: for "^A ok" a 5-character argument passes (5 + 3 < 9) and a 6-character one does
        // not.
        if (n + std::strlen(s) < room) append(text, n); // never cut an argument
    }
    output[length] = 0;
    return static_cast<int>(length);
}

// With no output or a limit of 0 or less it only counts, returning the full expanded length, so a
// caller can measure first and then fill. When filling, it returns the bytes produced, at most
// limit, and adds no NUL. Unlike TextFormatMessage, it takes any character after the caret as a
// code and leaves its meaning to the callback.
int TextExpandCarets(const char* text, int textLength, bool cutInside, int limit, char* output,
                     TextCaretFn callback, void* context) {
    if (!text || textLength <= 0) return 0;
    const bool counting = limit <= 0 || !output;
    const char marker = TextFormMarker();
    const char* p = text;
    const char* const end = text + textLength;
    int produced = 0;
    bool cut = false;
    while (p < end) {
        const char* q = p;
        while (q < end && *q != '^')
            ++q;
        const int run = static_cast<int>(q - p);
        if (counting) {
            produced += run;
        } else if (produced + run > limit) {
            std::memcpy(output + produced, p, static_cast<size_t>(limit - produced));
            produced = limit;
            cut = true;
        } else {
            std::memcpy(output + produced, p, static_cast<size_t>(run));
            produced += run;
        }
        p = q;
        if (!counting && (cut || produced >= limit)) break;
        if (p + 1 >= end) break; // the end, or a caret with no code after it
        const char code = p[1];
        p += 2;
        int form = 0;
        if (end - p >= 2 && marker && *p == marker) {
            form = p[1] - 'a';
            p += 2;
        }
        // The first call passes size 0 and no buffer to ask for the length; a second call, made
        // only when filling, writes the text. The callback must therefore give the same answer to
        // both.
        int n = callback ? callback(code, form, context, 0, nullptr) : 0;
        if (n < 0) n = 0;
        if (counting) {
            produced += n;
            continue;
        }
        int room = limit - produced;
        // When arguments may not be cut, the unexpanded rest of the template is reserved first.
        // With limit 20, 5 bytes produced and 4 template bytes left, an argument may take 11; a
        // longer one is replaced by the ellipsis and expansion goes on.
        if (!cutInside) room -= static_cast<int>(end - p);
        if (n <= room) {
            if (n > 0) callback(code, form, context, n, output + produced);
            produced += n;
        } else if (cutInside) {
            if (room > 0) {
                callback(code, form, context, room, output + produced);
                produced += room;
            }
            cut = true;
        } else {
            int ellipsisLength = 0;
            const char* ellipsis = TextEllipsis(&ellipsisLength);
            if (produced + ellipsisLength <= limit) {
                std::memcpy(output + produced, ellipsis, static_cast<size_t>(ellipsisLength));
                produced += ellipsisLength;
            }
        }
        if (cut || produced >= limit) break;
    }
    // A cut text has its last bytes overwritten by the ellipsis, so the length does not grow: at
    // limit 10 a three-byte ellipsis takes bytes 7 to 9. A text shorter than the ellipsis stays
    // unmarked.
    if (!counting && cut) {
        int ellipsisLength = 0;
        const char* ellipsis = TextEllipsis(&ellipsisLength);
        if (limit >= ellipsisLength && produced >= ellipsisLength)
            std::memcpy(output + produced - ellipsisLength, ellipsis,
                        static_cast<size_t>(ellipsisLength));
    }
    return produced;
}

// Appends at most n bytes, or the whole text when n is 0, and returns how many were added. The
// size counts the NUL: with size 8 and "abcde" in the buffer, two more bytes fit.
int TextAppendBounded(char* buffer, int size, const char* text, int n) {
    if (!buffer || size <= 0 || !text) return 0;
    int end = 0;
    while (end < size - 1 && buffer[end])
        ++end;
    if (buffer[end] != 0) return 0; // no terminated string within the buffer
    int copied = 0;
    while (text[copied] && (n == 0 || copied < n) && end + copied < size - 1) {
        buffer[end + copied] = text[copied];
        ++copied;
    }
    buffer[end + copied] = 0;
    return copied;
}

bool ListItemFindChar(char character, int list, int item, int* position) {
    char text[256];
    PortLoadListString(list, item, text);
    const char* at = std::strchr(text, character);
    // Searching for NUL would find the terminator, so it is refused explicitly. On failure the
    // position is left untouched.
    if (!at || character == 0) return false;
    if (position) *position = static_cast<int>(at - text);
    return true;
}

// ---- numbers -------------------------------------------------------------------------------

int TextPrintf(char* buffer, int size, const char* format, ...) {
    if (!buffer || size <= 0) return 0;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
    va_end(args);
    NormaliseDecimalPoint(buffer);
    return n;
}

// Operators become 0x1000 plus their position in the loaded operator list, digits their position
// in the digit list, and the separator 10. Both spellings of pi give 13. Spaces produce nothing;
// an unknown character or a full token array gives -1. The operator list is searched first, so it
// wins over every later test.
int ValueParseTokens(const char* text, uint16_t* tokens, int capacity) {
    char operators[256], digits[256];
    PortLoadListString(14, 29, operators);
    PortLoadListString(14, 26, digits);
    int piLength = 0;
    const char* pi = TextPiText(&piLength);
    int count = 0;
    for (const char* p = text; *p;) {
        if (count >= capacity) return -1;
        const char* op = std::strchr(operators, *p);
        const char* digit = op ? nullptr : std::strchr(digits, *p);
        if (op) {
            tokens[count++] = static_cast<uint16_t>(0x1000 + (op - operators));
            ++p;
        } else if (digit) {
            tokens[count++] = static_cast<uint16_t>(digit - digits);
            ++p;
        } else if (p[0] == 'P' && (p[1] == 'i' || p[1] == 'I')) {
            tokens[count++] = 13;
            p += 2;
        } else if (*p == kTextDecimalSeparator) {
            tokens[count++] = 10;
            ++p;
        } else if (piLength > 0 && std::strncmp(p, pi, static_cast<size_t>(piLength)) == 0) {
            tokens[count++] = 13;
            p += piLength;
        } else if (*p == ' ') {
            ++p;
        } else {
            return -1;
        }
    }
    return count;
}

bool ValueParseText(const char* text, double* value) {
    if (!text || !*text) return false;
    const size_t n = std::strlen(text);
    // Each token uses up at least one character, so one slot per character is enough.
    auto* tokens = static_cast<uint16_t*>(MemAlloc(n * sizeof(uint16_t), 0));
    if (!tokens) return false;
    const int count = ValueParseTokens(text, tokens, static_cast<int>(n));
    double result = 0;
    // Text of spaces alone gives a count of 0 and fails before the evaluator is called. The
    // evaluator receives the address of the token pointer, and the block freed below is whatever
    // that pointer then holds. The value is written only on success.
    const bool ok = count > 0 && CoreHooksTable.evaluateTypedNumber &&
                    CoreHooksTable.evaluateTypedNumber(&tokens, count, &result) &&
                    std::isfinite(result);
    MemFree(tokens);
    if (ok) *value = result;
    return ok;
}

void ValueFormat(char* buffer, int size, double value, bool symbolPi) {
    if (!buffer || size <= 0) return;
    buffer[0] = 0;
    if (value != 0 && FormatPiFraction(buffer, size, value, symbolPi)) return;
    const double magnitude = std::fabs(value);
    // Small values get more decimals so that they do not round away: 0.0005 prints as "0.00050"
    // and is trimmed to "0.0005". Zero also takes this path and ends as "0.0".
    int precision = 3;
    if (magnitude < 0.001)
        precision = 5;
    else if (magnitude < 0.01)
        precision = 4;
    bool general = false;
    // Estimates the fixed-form width as integer digits, point and decimals: 1234.5 gives 5 + 3 =
    // 8, which needs a size of at least 9 with the NUL. Adding 0.1 keeps log10 away from zero. The
    // sign is not counted, so -1234.5 at size 9 is caught by the retry below.
    if (std::isfinite(magnitude) && std::floor(std::log10(magnitude + 0.1) + 2) + precision >= size)
        general = true;
    int n = TextPrintf(buffer, size, general ? "%#.*g" : "%#.*f", precision, value);
    // A text that would not fit (a minus sign on a value at the width limit) takes the g form.
    if (!general && n >= size) n = TextPrintf(buffer, size, "%#.*g", precision, value);
    TrimTrailingZeros(buffer);
}

// ---- formatted text, hints, resources -------------------------------------------------------

char* StatusHintText(int key) {
    char* text = static_cast<char*>(MemAlloc(256, 0));
    if (text) PortLoadListStringN(16, key, text, 256);
    return text;
}

void StatusHintSet(int list, int item) {
    gHintKey = item | (list >> 16);
    // The prompt hook receives the loader and the key rather than the text, so the string is
    // fetched when the hook's owner calls for it. The key is stored even if no hook is installed.
    if (CoreHooksTable.setPromptSource) CoreHooksTable.setPromptSource(StatusHintText, gHintKey);
}

int StatusHintKey() { return gHintKey; }

// Compares a tag stored in the string lists with the one compiled in; the match must be exact, so
// resources from a different build are detected.
bool ResourcesMatchBuild() {
    char tag[256];
    PortLoadListString(23, 4, tag);
    return std::strcmp(tag, kTextBuildTag) == 0;
}
