#pragma once
// Where engine text (single-byte, Windows-1252) meets Qt.
#include <QString>
#include <string>

QString KrvToQString(const char* text);
QString KrvToQString(const char* text, int length);
std::string KrvFromQString(const QString& text);
// Engine text naming objects as a user reads it: each label's trailing [n], which the sketch
// draws as a subscript, in subscript digits.
QString LabelSubscriptsShown(const QString& text);
