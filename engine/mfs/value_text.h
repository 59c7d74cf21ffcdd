#pragma once
// Numbers inside formatted text: a value slot of a text-bearing object's slot list receives a
// printed number, in scientific form (mantissa, raised dot, 10 and a superscript exponent)
// above 10^6, or an infinity sign.
//
// A slot with index k occupies entries k (the value text), k + 1 (the choice after it, or null)
// and k + 2 (the exponent text, or null) of a pointer list of the current pool.
#include "engine/core/ptr_pool.h"

struct MfsNode;
struct SketchRecord;

// Sign styles: how zero, plus and minus one and positive numbers are shown.
enum ValueSignStyle : int {
    ValueStylePlain = 0,          // a plain value
    ValueStyleTerm = 1,           // a term after another term: 0 empty, "+" on positives
    ValueStyleLeadingCoeff = 2,   // a leading coefficient: +-1 shows only its sign
    ValueStyleFollowingCoeff = 3, // a coefficient after another term
};

// The mark-up of the choice that follows a value text.
extern const char* const kValueTemplate;

// Creates an empty text element under parent and stores it in entry k; false when out of memory.
bool ValueSlotCreate(PtrList list, int k, MfsNode* parent, MfsNode** out);
// Writes the number into slot k at the precision (-1 for %g, 0..9 decimals) and sign style.
void ValueToMfs(PtrList list, int k, double value, int precision, int style);
// Shows a plain string in slot k (its choice, if any, shows nothing).
bool ValueSlotSetString(PtrList list, int k, const char* text);
// A new row holding the value in the plain style, or null. The sketch is current meanwhile.
MfsNode* ValueToNewMfs(SketchRecord* sketch, double value, int precision);
// Creates the choice of slot k (wrapping the value text in a row); false when out of memory.
bool ValueSlotEnsureChoice(PtrList list, int k);
