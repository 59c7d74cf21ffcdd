#pragma once
// Parameter values as edit tokens, and the test for a literal value.
#include "engine/objects/expr.h"

// Writes the value as a fresh token string of expression kind 4; 1, or 0 when the text needs
// more than capacity - 5 tokens or memory runs out (out is then unchanged).
int ParamFormatValue(ExprTokenString* out, int capacity, double value, int parameterType);

// True when the code is a literal: one constant, or a mantissa times ten to an integral
// exponent, optionally negated.
bool ExprCodeIsLiteral(const ExprCode* code);
// True for a calculation (kind 11, expression kind 4) whose code is a literal.
bool ParamIsLiteral(ObjectRecord* object);

// Number text in the C locale, as printf's %.<precision>g would write it (without '#').
int ExprFormatNumber(double value, int precision, char* buffer, int size);
// Splits %g text into mantissa and exponent (null when none): trailing zeros of a fractional
// mantissa and a final point go; the exponent loses its plus sign and leading zeros.
void ExprSplitNumberText(char* text, char** exponent);
// Splits number text into the tokens of edit strings: '-' as negation, the point, digits.
// Stops at the exponent marker; returns the tokens written, -1 on an unknown character.
int ExprNumberTokens(const char* text, uint16_t* out, int capacity);
