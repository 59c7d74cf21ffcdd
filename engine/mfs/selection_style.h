#pragma once
// Text styles applied to objects and to the selection: the given attributes overlay the
// objects' own, and the default styles of their text classes take them too.
#include <cstdint>

struct ObjectRecord;

// Applies text-style fields to the selected objects that have text (and, unless keepDefaults,
// to the default text styles of their text classes).
void SelApplyTextStyle(const int16_t* style, int sizeStep, int keepDefaults);
void ObjApplyStyle(ObjectRecord* object, const int16_t* style, int sizeStep);
