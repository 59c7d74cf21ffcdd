#include "platform/qt/qt_text.h"

#include <cstring>

#include "engine/core/codepage.h"

QString KrvToQString(const char* text) {
    return text ? KrvToQString(text, static_cast<int>(std::strlen(text))) : QString();
}

QString KrvToQString(const char* text, int length) {
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        uint32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(text[i]));
        out += QChar(static_cast<char16_t>(cp));
    }
    return out;
}

std::string KrvFromQString(const QString& text) {
    std::string out;
    out.reserve(text.size());
    for (QChar c : text) {
        unsigned char b;
        out += UnicodeToCp1252(c.unicode(), b) ? static_cast<char>(b) : '?';
    }
    return out;
}
