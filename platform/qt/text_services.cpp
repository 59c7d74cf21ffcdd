// Bounded string copies, the range formatter, and the routines through which the engine puts
// strings and doubles into its file records.
#include "engine/core/byte_order.h"
#include "engine/core/port.h"
#include "engine/core/text_utils.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cstring>

namespace {
// Large enough for two doubles in fixed notation (at most 315 characters each) and a separator
// of up to 39 characters, so nothing is ever cut.
char gRangeText[720];

int RangeDecimals(double v) {
    if (v == 0) return 1;
    if (v >= 1) return 1;
    if (v >= 0.1) return 2;
    if (v >= 0.01) return 3;
    return 4;
}

// Numbers in the C locale, whatever the user's locale.
char* AppendFixed(char* at, char* end, double v) {
    const std::to_chars_result r =
        std::to_chars(at, end, v, std::chars_format::fixed, RangeDecimals(v));
    return r.ec == std::errc() ? r.ptr : at;
}
} // namespace

void PortFormatListString(char* buffer, const TextMessageArg* arguments, int count) {
    if (!buffer) return;
    char result[256];
    TextFormatMessage(buffer, result, arguments, count, 256);
    PortCopyStr255(buffer, result);
}

void PortCopyStr255(char* buffer, const char* text) {
    if (!buffer) return;
    size_t n = 0;
    if (text)
        while (n < 255 && text[n])
            ++n;
    std::memmove(buffer, text ? text : "", n);
    buffer[n] = 0;
}

void PortCopyStr255b(char* buffer, const char* text) { PortCopyStr255(buffer, text); }

int PortStrLen(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

void PortClearStr(char* buffer) {
    if (buffer) buffer[0] = 0;
}

const char* PortFormatRange(double low, double high) {
    char* at = gRangeText;
    char* const end = gRangeText + sizeof gRangeText - 1;
    if (high - low >= 0.0001) {
        char separator[40];
        PortLoadListStringN(3, 29, separator, sizeof separator);
        at = AppendFixed(at, end, low);
        const size_t n = std::strlen(separator);
        std::memcpy(at, separator, n);
        at += n;
        at = AppendFixed(at, end, high);
    } else if (low != 0) {
        at = AppendFixed(at, end, low);
    }
    *at = 0;
    return gRangeText;
}

int PortPutCountedString(void* record, const char* text, int length) {
    if (!text) text = "";
    size_t n = length > 0 ? static_cast<size_t>(length) : std::strlen(text);
    if (n > 0xFFFF) n = 0xFFFF; // the stored length is 16 bits
    const size_t size = (n + 3 + 1) & ~size_t{1};
    if (record) {
        auto* out = static_cast<unsigned char*>(record);
        LePutU16(out, static_cast<unsigned>(n));
        std::memcpy(out + 2, text, n);
        out[2 + n] = 0;
        if (size > n + 3) out[n + 3] = 0;
    }
    return static_cast<int>(size);
}

int PortGetCountedString(char* buffer, int bufferSize, const void* record, int recordBytes) {
    if (buffer && bufferSize > 0) buffer[0] = 0;
    if (!record || recordBytes < 3) return 0;
    const auto* in = static_cast<const unsigned char*>(record);
    const size_t n = in[0] | (size_t{in[1]} << 8);
    // The text and its NUL must lie inside the record: a length from a file is not trusted.
    if (n + 3 > static_cast<size_t>(recordBytes)) return 0;
    if (buffer && bufferSize > 0) {
        const size_t copied = n < static_cast<size_t>(bufferSize - 1) ? n : bufferSize - 1;
        std::memcpy(buffer, in + 2, copied);
        buffer[copied] = 0;
    }
    return static_cast<int>(n + 1);
}

// One double at a time through a local copy, so converting a buffer in place is safe.
int PortDoublesToFile(void* destination, const void* source, int count) {
    if (count <= 0 || count > INT_MAX / 8) return 0;
    auto* out = static_cast<unsigned char*>(destination);
    const auto* in = static_cast<const unsigned char*>(source);
    for (int i = 0; i < count; ++i) {
        double value;
        std::memcpy(&value, in + 8 * i, 8);
        const uint64_t bits = std::bit_cast<uint64_t>(value);
        for (int b = 0; b < 8; ++b)
            out[8 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    return count * 8;
}

int PortDoublesFromFile(void* destination, const void* source, int count) {
    if (count <= 0 || count > INT_MAX / 8) return 0;
    auto* out = static_cast<unsigned char*>(destination);
    const auto* in = static_cast<const unsigned char*>(source);
    for (int i = 0; i < count; ++i) {
        uint64_t bits = 0;
        for (int b = 0; b < 8; ++b)
            bits |= uint64_t{in[8 * i + b]} << (8 * b);
        const double value = std::bit_cast<double>(bits);
        std::memcpy(out + 8 * i, &value, 8);
    }
    return count * 8;
}
