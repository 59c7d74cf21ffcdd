// Addresses handed to the desktop, and the key table of the engine's key actions.
#include "engine/core/port.h"
#include "platform/qt/port_links.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int kStatusUrlRefused = 403;
}

// Resolves "." and ".." in place against a stack of kept segments, so "/a/b/../c" becomes "/a/c".
// Null counts as success, and a refused path is left unmodified.
int PortNormalizeUrlPath(char* path) {
    if (!path) return 0;
    const std::string in = path;
    // Segments between separators; a '/' first or after another '/' belongs to the text.
    std::vector<std::string> parts;
    std::string lead, current;
    size_t i = 0;
    while (i < in.size() && in[i] == '/')
        lead.push_back(in[i++]);
    for (; i < in.size(); ++i) {
        // In "a//b" the first slash splits and the second opens the next segment, giving "a" and
        // "/b", so joining restores both slashes.
        if (in[i] == '/' && !(i > 0 && in[i - 1] == '/')) {
            parts.push_back(current);
            current.clear();
        } else {
            current.push_back(in[i]);
        }
    }
    parts.push_back(current);
    std::vector<std::string> kept;
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string& p = parts[k];
        if (p == ".") {
            // A final dot segment leaves an empty one behind to keep the trailing slash: "a/b/."
            // becomes "a/b/".
            if (k + 1 == parts.size()) kept.push_back("");
            continue;
        }
        if (p == "..") {
            // Nothing is left to climb out of, as in "/a/../..".
            if (kept.empty()) return kStatusUrlRefused;
            kept.pop_back();
            if (k + 1 == parts.size()) kept.push_back("");
            continue;
        }
        kept.push_back(p);
    }
    std::string out = lead;
    for (size_t k = 0; k < kept.size(); ++k) {
        if (k) out.push_back('/');
        out += kept[k];
    }
    // Segments are only dropped or emptied, so the result and its terminator fit the caller's
    // buffer.
    std::memcpy(path, out.c_str(), out.size() + 1);
    return 0;
}

bool PortShellOpen(const char* url) {
    if (!url || !*url) return false;
    std::string address = url;
    if (address.rfind("file://", 0) == 0) {
        // The normalizer writes into its argument, so it gets a mutable, terminated copy of what
        // follows the seven-character prefix. Other addresses go on unchanged.
        std::vector<char> buffer(address.begin() + 7, address.end());
        buffer.push_back('\0');
        if (PortNormalizeUrlPath(buffer.data())) return false;
        address = "file://" + std::string(buffer.data());
    }
    return PortDesktopOpen(address.c_str());
}

// Ctrl rules out every key, while Alt selects a variant for the arrows only.
int PortKeyToEngine(int key, bool ctrl, bool alt) {
    if (ctrl) return KeyNone;
    switch (key) {
    case 37:
        return alt ? KeyAltLeft : KeyLeft;
    case 38:
        return alt ? KeyAltUp : KeyUp;
    case 39:
        return alt ? KeyAltRight : KeyRight;
    case 40:
        return alt ? KeyAltDown : KeyDown;
    default:
        break;
    }
    // The arrows have returned by now, so Alt with any remaining key maps to nothing.
    if (alt) return KeyNone;
    switch (key) {
    case 8:
        return KeyBackspace;
    case 13:
        return KeyEnter;
    case 27:
        return KeyEscape;
    case 35:
        return KeyEnd;
    case 36:
        return KeyHome;
    case 46:
        return KeyDelete;
    default:
        return KeyNone;
    }
}
