/*
 * Converts between the engine's single-byte text and QString one character at a time, and rewrites
 * bracketed label indices as subscript digits. Both directions go through the engine's own code
 * page functions. A null text gives an empty string.
 */
#include "platform/qt/qt_text.h"

#include "engine/core/codepage.h"

#include <QRegularExpression>
#include <cstring>

QString KrvToQString(const char* text) {
    return text ? KrvToQString(text, static_cast<int>(std::strlen(text))) : QString();
}

QString KrvToQString(const char* text, int length) {
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative without this cast.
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

QString LabelSubscriptsShown(const QString& text) {
    // A label's trailing [n] is drawn as a subscript in the sketch; plain text shows it with
    // subscript digits.
    static const QRegularExpression subscript(QStringLiteral("(?<=[A-Za-z'])\\[(\\d+)\\]"));
    QString out;
    qsizetype at = 0;
    for (auto it = subscript.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        // For "A[12]" the match covers only the bracketed part, so the A is copied as plain text
        // and the digits become U+2081 and U+2082.
        for (QChar digit : m.captured(1))
            out += QChar(0x2080 + digit.digitValue());
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}
