// Addresses handed to the desktop, and the key table of the engine's key actions.
#include "engine/core/port.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QString>
#include <QUrl>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int kStatusUrlRefused = 403;
}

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
            if (k + 1 == parts.size()) kept.push_back("");
            continue;
        }
        if (p == "..") {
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
    std::memcpy(path, out.c_str(), out.size() + 1);
    return 0;
}

bool PortShellOpen(const char* url) {
    if (!url || !*url) return false;
    std::string address = url;
    if (address.rfind("file://", 0) == 0) {
        std::vector<char> buffer(address.begin() + 7, address.end());
        buffer.push_back('\0');
        if (PortNormalizeUrlPath(buffer.data())) return false;
        address = "file://" + std::string(buffer.data());
    }
    return QDesktopServices::openUrl(QUrl(QString::fromLocal8Bit(address.c_str())));
}

namespace {
// The file address of a name in a folder beside the program.
std::string BesideProgram(const QString& folder, const QString& rest) {
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(folder + rest);
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString();
}

bool StartsWith(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}
} // namespace

int PortOpenUrl(const char* url) {
    if (!url || !*url) return kStatusUrlRefused;
    std::string address = url;
    if (StartsWith(address, "help://")) {
        char folder[256] = "";
        PortLoadListStringN(23, 3, folder, sizeof folder);
        address = BesideProgram(*folder ? QString::fromLocal8Bit(folder) : "Korvelane Help/",
                                QString::fromLocal8Bit(address.substr(7).c_str()));
    } else if (StartsWith(address, "figapp://")) {
        address = BesideProgram(QString(), QString::fromLocal8Bit(address.substr(9).c_str()));
    }
    return PortShellOpen(address.c_str()) ? 0 : kStatusUrlRefused;
}

int PortKeyToEngineCode(int key, bool ctrl, bool alt) {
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
