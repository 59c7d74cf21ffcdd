#pragma once
// Where engine text (single-byte, Windows-1252) meets Qt.
#include <QString>
#include <string>

QString KrvToQString(const char* text);
QString KrvToQString(const char* text, int length);
std::string KrvFromQString(const QString& text);
