#pragma once
// The engine's single-byte code page (Windows-1252) and Unicode.
#include <cstddef>
#include <cstdint>
#include <string>

// Unicode code point of a byte; bytes with no character map to U+FFFD.
uint32_t Cp1252ToUnicode(unsigned char byte);

// The byte of a code point, or false when the code page has no such character.
bool UnicodeToCp1252(uint32_t codePoint, unsigned char& byte);

// Decodes the UTF-8 character at s[*pos] (pos < size) and moves *pos past it. False when the
// bytes there are no character: *pos then stands past a bad first byte, or at the byte that
// breaks a sequence.
bool Utf8Decode(const std::string& s, size_t* pos, uint32_t* codePoint);

// UTF-8 to the code page; characters it lacks become '?'.
std::string Utf8ToCp1252(const std::string& utf8);
std::string Cp1252ToUtf8(const std::string& text);
