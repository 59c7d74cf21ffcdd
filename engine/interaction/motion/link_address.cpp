#include "engine/interaction/motion/link_address.h"

#include "engine/core/alert.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

namespace {
// Both strings must hold at least n characters. The casts keep negative char values away from
// tolower, which does not accept them.
bool SameNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool Prefix(const char* text, const char* end, const char* scheme) {
    const size_t n = std::strlen(scheme);
    return size_t(end - text) == n && SameNoCase(text, scheme, n);
}
} // namespace

// Only letters and digits may stand before the colon, so a dot there means no scheme. Up to two
// slashes after the colon belong to the scheme.
const char* LinkScheme(const char* text) {
    if (!text || !*text) return nullptr;
    const char* p = text;
    while (*p && *p != ':') {
        if (!std::isalnum(static_cast<unsigned char>(*p))) return nullptr;
        ++p;
    }
    if (*p != ':' || p == text) return nullptr;
    ++p;
    if (*p == '/') ++p;
    if (*p == '/') ++p;
    return p;
}

int LinkClassify(const char* text, const char** rest) {
    const char* end = LinkScheme(text);
    if (rest) *rest = end ? end : text;
    if (!end) return LinkNoScheme;
    if (Prefix(text, end, "figapp://")) return LinkProgram;
    if (Prefix(text, end, "figdoc://")) return LinkDocument;
    if (Prefix(text, end, "help://")) return LinkHelp;
    return LinkOtherScheme;
}

int LinkConcat(char** out, const char* a, const char* b, const char* c) {
    const size_t na = a ? std::strlen(a) : 0, nb = b ? std::strlen(b) : 0,
                 nc = c ? std::strlen(c) : 0;
    *out = static_cast<char*>(MemAlloc(na + nb + nc + 1, 0));
    if (!*out) return AlertNoMemory;
    // A null string has length 0 and is skipped, so memcpy does not receive a null source.
    if (na) std::memcpy(*out, a, na);
    if (nb) std::memcpy(*out + na, b, nb);
    if (nc) std::memcpy(*out + na + nb, c, nc);
    (*out)[na + nb + nc] = 0;
    return 0;
}

char* LinkBuildUrl(const char* documentFolder, const char* programFolder, const char* text,
                   int* status) {
    const char* rest = nullptr;
    char* out = nullptr;
    int st = 0;
    switch (LinkClassify(text, &rest)) {
    case LinkNoScheme:
        st = LinkConcat(&out, "http://", text, nullptr);
        break;
    case LinkOtherScheme:
        st = LinkConcat(&out, text, nullptr, nullptr);
        break;
    case LinkProgram:
        st = LinkConcat(&out, "file:///", programFolder, rest);
        break;
    case LinkDocument:
        if (!documentFolder || !*documentFolder)
            st = AlertDocUrlUnsaved;
        else
            st = LinkConcat(&out, "file:///", documentFolder, rest);
        break;
    case LinkHelp: {
        char help[256] = "";
        PortLoadListStringN(23, 3, help, sizeof help);
        char* folder = nullptr;
        st = LinkConcat(&folder, programFolder, help, nullptr);
        if (!st) st = LinkConcat(&out, "file:///", folder, rest);
        // The joined help folder is only an intermediate string; the address built from it is a
        // separate allocation.
        MemFree(folder);
        break;
    }
    default:
        break;
    }
    if (st) {
        MemFree(out);
        out = nullptr;
    }
    if (status) *status = st;
    return out;
}

bool LinkOpensWithoutAsking(const char* text) {
    const char* end = LinkScheme(text);
    if (!end) return true; // a bare address becomes a web address
    const int cls = LinkClassify(text, nullptr);
    if (cls != LinkOtherScheme) return true;
    const size_t n = size_t(end - text);
    // LinkScheme accepts none, one or two slashes, hence the three forms of each web scheme.
    for (const char* scheme : {"http://", "https://", "http:/", "https:/", "http:", "https:"})
        if (std::strlen(scheme) == n && SameNoCase(text, scheme, n)) return true;
    return n >= 7 && SameNoCase(text, "mailto:", 7) && n == 7;
}
