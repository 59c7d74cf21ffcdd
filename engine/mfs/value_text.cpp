/*
 * Prints numbers into formatted text through slots of three list entries. Ordinary values only
 * fill the slot's text element. Above a million, or for infinity, the slot first gets a choice
 * element beside the text, built once from the template, and the printed number is split into
 * mantissa and exponent. Later values reuse that choice and merely switch its alternative. A
 * slot's text must be created before any value is written, because writing to an empty slot does
 * nothing.
 */
#include "engine/mfs/value_text.h"

#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"

#include <cmath>
#include <cstdio>
#include <cstring>

const char* const kValueTemplate = "<%'P<?2<+<H<!d7><T2x10>><%6xE<T0x>>><!A5>>'>";

namespace {
struct SignStyle {
    bool zeroEmpty;
    bool unitSignOnly;
    bool plus;
};
// Indexed by ValueSignStyle, so the rows must keep the enum's order. At precision 0, the value 1
// comes out as 1, +1, an empty text and + in the four styles.
constexpr SignStyle kSignStyles[4] = {
    {false, false, false}, {true, false, true}, {false, true, false}, {false, true, true}};

// Half a unit of the last printed decimal, for precisions 0..6.
constexpr double kZeroThreshold[7] = {-0.5,     -0.05,     -0.005,    -0.0005,
                                      -0.00005, -0.000005, -0.0000005};

// Gives null for a missing list, an index out of range or an empty entry, so callers need one test
// for all three.
MfsNode* Entry(PtrList list, int i) {
    int count = 0;
    PtrListCapacityCount(list, &count);
    if (!list || i < 0 || i >= count) return nullptr;
    return static_cast<MfsNode*>(PtrListItemAt(list, i));
}

void SetEntry(PtrList list, int i, MfsNode* node) {
    int count = 0;
    PtrListCapacityCount(list, &count);
    if (list && i >= 0 && i < count) PtrListItems(list)[i] = node;
}

// The printf format of a precision: %g, %.0f or %#.Nf; with general set, the g form of it
// (one more significant digit than decimals).
void PrecisionFormat(int precision, bool general, char* format) {
    if (precision < 0) {
        std::strcpy(format, "%g");
    } else if (precision == 0) {
        std::strcpy(format, general ? "%.0g" : "%.0f");
    } else {
        // The cap keeps the format within its 8 bytes: precision 9 in the general form gives
        // %#.10g, the longest. The # keeps trailing zeros, which the g form would otherwise drop.
        if (precision > 9) precision = 9;
        std::snprintf(format, 8, "%%#.%d%c", general ? precision + 1 : precision,
                      general ? 'g' : 'f');
    }
}

void PrintNumber(char* out, int size, const char* format, double value, bool plus) {
    char number[64];
    TextPrintf(number, sizeof number, format, value);
    std::snprintf(out, static_cast<size_t>(size), "%s%s", plus && value > 0 ? "+" : "", number);
}

MfsNode* NewValueRow(double value, int precision);

struct ChoiceBuild {
    PtrList list;
    int k;
};

// The parser calls this for the template's placeholders. The first key character selects the entry
// to fill, P for the choice and anything else for the exponent text. The rest is parsed as nested
// mark-up with the same context, so a placeholder inside it reaches this routine too.
int ValueSlotPlaceholder(MfsNode** node, const char* key, int keyLength, MfsNode* parent,
                         MfsParseContext* context) {
    auto* build = static_cast<ChoiceBuild*>(context->callerData);
    if (keyLength < 1) return MfsParseSyntax;
    MfsNode* tree = nullptr;
    const int r = MfsParseN(&tree, key + 1, static_cast<size_t>(keyLength - 1), context);
    if (r > MfsParsePartial || !tree) return r > MfsParsePartial ? r : MfsParseSyntax;
    MfsAppendChild(parent, tree);
    *node = tree;
    SetEntry(build->list, key[0] == 'P' ? build->k + 1 : build->k + 2, tree);
    return r;
}
} // namespace

bool ValueSlotCreate(PtrList list, int k, MfsNode* parent, MfsNode** out) {
    MfsNode* text = MfsNodeNew(MfsKindText, parent, 0);
    if (out) *out = text;
    if (!text) return false;
    SetEntry(list, k, text);
    return true;
}

bool ValueSlotEnsureChoice(PtrList list, int k) {
    if (Entry(list, k + 1)) return true;
    MfsNode* text = Entry(list, k);
    if (!text) return false;
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row) return false;
    // The choice is appended after the text in the same parent, so the text first gets a row of
    // its own.
    MfsWrapNode(text, row);
    ChoiceBuild build{list, k};
    MfsParseContext context{};
    context.placeholder = ValueSlotPlaceholder;
    context.callerData = &build;
    MfsNode* choice = nullptr;
    const int r = MfsParse(&choice, kValueTemplate, &context);
    if (r <= MfsParsePartial && choice) {
        MfsAppendChild(row, choice);
        MfsMarkDirty(row);
        return true;
    }
    // The callback may already have stored nodes of the failed tree in the slot. Both entries are
    // cleared so that they do not point to freed nodes, and dissolving the row undoes the
    // wrapping.
    MfsNodeFree(choice);
    SetEntry(list, k + 1, nullptr);
    SetEntry(list, k + 2, nullptr);
    MfsDissolveNode(row);
    return false;
}

void ValueToMfs(PtrList list, int k, double value, int precision, int style) {
    MfsNode* text = Entry(list, k);
    if (!text) return;
    if (style < 0 || style > 3) style = ValueStylePlain;
    const SignStyle& sign = kSignStyles[style];
    const bool infinite = std::isinf(value);
    double x = std::fabs(value);
    // NaN counts as zero and is shown the same way.
    bool zero = x == 0 || std::isnan(value);
    // A plain negative that would round to zero loses its minus sign: -0.004 at precision 2 lies
    // above -0.005 and prints as 0.00.
    if (!zero && x <= 1e6 && style == ValueStylePlain && precision >= 0 && precision <= 6 &&
        value < 0 && value > kZeroThreshold[precision])
        zero = true;
    char format[8];
    char out[80];

    if (!zero && (x > 1e6 || infinite)) {
        if (!ValueSlotEnsureChoice(list, k)) return;
        MfsNode* choice = Entry(list, k + 1);
        if (infinite) {
            MfsChoiceSet(choice, 2);
            MfsTextSetCString(text, value < 0 ? "-" : sign.plus ? "+" : "");
            return;
        }
        // At precision 2, 1234567 prints through %#.3g as 1.23e+06, which gives the text 1.23 and
        // the exponent 6. At precision 7, %#.8g gives 1234567.0 with no e, so the choice is
        // switched off again and the number stands alone.
        MfsChoiceSet(choice, 1);
        PrecisionFormat(precision, true, format);
        PrintNumber(out, sizeof out, format, value, sign.plus);
        char* e = std::strchr(out, 'e');
        if (!e) {
            MfsChoiceSet(choice, 0);
            MfsTextSetCString(text, out);
            return;
        }
        *e = 0;
        MfsTextSetCString(text, out);
        const char* exponent = e + 1;
        bool negative = false;
        if (*exponent == '+' || *exponent == '-') negative = *exponent++ == '-';
        // The last digit is kept even if it is zero.
        while (exponent[0] == '0' && exponent[1])
            ++exponent;
        char power[16];
        std::snprintf(power, sizeof power, "%s%s", negative ? "-" : "", exponent);
        if (MfsNode* exponentText = Entry(list, k + 2)) MfsTextSetCString(exponentText, power);
        MfsChoiceRefresh(choice, 1);
        return;
    }

    if (zero) {
        value = 0;
        if (sign.zeroEmpty) {
            MfsTextSetCString(text, "");
        } else {
            PrecisionFormat(precision, false, format);
            PrintNumber(out, sizeof out, format, 0.0, false);
            MfsTextSetCString(text, out);
        }
    } else if (x == 1 && sign.unitSignOnly) {
        MfsTextSetCString(text, value < 0 ? "-" : sign.plus ? "+" : "");
    } else {
        PrecisionFormat(precision, false, format);
        PrintNumber(out, sizeof out, format, value, sign.plus);
        MfsTextSetCString(text, out);
    }
    // A choice left by an earlier large value stays in the slot, showing nothing, ready for reuse.
    if (MfsNode* choice = Entry(list, k + 1)) MfsChoiceSet(choice, 0);
}

bool ValueSlotSetString(PtrList list, int k, const char* text) {
    MfsNode* node = Entry(list, k);
    if (!node) return false;
    if (MfsNode* choice = Entry(list, k + 1)) MfsChoiceSet(choice, 0);
    return MfsTextSetCString(node, text ? text : "") != 0;
}

MfsNode* ValueToNewMfs(SketchRecord* sketch, double value, int precision) {
    // The slot list lives in the sketch's pool; without a sketch the current pool serves.
    SketchRecord* previous = sketch ? SketchSetCurrent(sketch) : nullptr;
    MfsNode* row = NewValueRow(value, precision);
    if (sketch) SketchSetCurrent(previous);
    return row;
}

namespace {
MfsNode* NewValueRow(double value, int precision) {
    PtrList list = 0;
    if (!PtrListNew(3, 3, &list)) return nullptr;
    // ValueSlotEnsureChoice takes a non-null entry for an existing choice, so the entries must
    // start as null.
    for (int i = 0; i < 3; ++i)
        PtrListItems(list)[i] = nullptr;
    MfsNode* row = MfsNodeNew(MfsKindRow, nullptr, 0);
    if (!row || !ValueSlotCreate(list, 0, row, nullptr)) {
        MfsNodeFree(row);
        PtrListFree(&list);
        return nullptr;
    }
    ValueToMfs(list, 0, value, precision, ValueStylePlain);
    // The choice could not be made: the number cannot be shown.
    if (std::fabs(value) > 1e6 && !Entry(list, 1)) {
        MfsNodeFree(row);
        row = nullptr;
    }
    // Only the slot list goes; the nodes it pointed to hang under the row, which passes to the
    // caller.
    PtrListFree(&list);
    return row;
}
} // namespace
