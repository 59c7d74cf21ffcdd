/*
 * Builds the descriptions of objects from string-list templates whose caret codes stand for names,
 * labels, numbers and parents. ObjDescribe chooses the template item from the object's production,
 * kind and parents; ObjDescribeTemplate loads it and expands it twice, first to measure and then
 * to fill an allocated block. Each code reaches ObjDescribeExpand through the Expand callback and
 * collects its text in a bounded Text. The '#' code runs a further expansion of its own, to
 * explain why an object does not exist.
 */
#include "engine/core/descriptions.h"

#include "engine/core/core_hooks.h"
#include "engine/core/kind_table.h"
#include "engine/core/labels.h"
#include "engine/core/memory.h"
#include "engine/core/port.h"
#include "engine/core/production_table.h"
#include "engine/core/sketch.h"
#include "engine/core/text_utils.h"
#include "engine/core/type_table.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxListedLabels = 6;

// A growing text of at most kDescribeMaxPlaceholder characters.
struct Text {
    char s[kDescribeMaxPlaceholder + 1];
    int n = 0;
    Text() { s[0] = 0; }
    // A negative len means that t is NUL-terminated and gets measured. Text beyond the remaining
    // room is cut off, so s stays terminated and within its bounds.
    void Add(const char* t, int len = -1) {
        if (len < 0) len = static_cast<int>(std::strlen(t));
        if (len > kDescribeMaxPlaceholder - n) len = kDescribeMaxPlaceholder - n;
        std::memcpy(s + n, t, static_cast<size_t>(len));
        n += len;
        s[n] = 0;
    }
};

int ParentCount(const ObjectRecord* o) {
    int n = 0;
    ObjParents(o, &n);
    return n;
}

void AddLabel(Text& t, ObjectRecord* o) {
    int n = 0;
    const char* label = LabelGetText(o, LabelLevelFromParents, &n);
    t.Add(label, n);
}

void AddNameAndLabel(Text& t, ObjectRecord* o, int form) {
    char name[kDescribeMaxPlaceholder + 1];
    const int n = ObjNameWithLabel(o, form, LabelLevelFromParents, name, sizeof name, true);
    // The returned length is capped at what the buffer holds, so that Add cannot copy past its
    // end.
    t.Add(name, n < kDescribeMaxPlaceholder ? n : kDescribeMaxPlaceholder);
}

void AddTypeName(Text& t, int type, bool plural) {
    char name[256];
    TypeNameGet256(type, plural ? 1 : 0, 0, name);
    t.Add(name);
}

void AddNumber(Text& t, long value) {
    char number[24];
    std::snprintf(number, sizeof number, "%li", value);
    t.Add(number);
}

// A list of parents: their nearest common type name, then up to six labels.
void AddParentList(Text& t, ObjectRecord* o, int from, int step) {
    const int n = ParentCount(o);
    // A type of -1 means that no parent has been seen yet; after the first, each parent can only
    // move the type to a common ancestor.
    int type = -1, count = 0;
    for (int i = from; i < n; i += step) {
        const int given = ObjGivenType(ObjParent(o, i));
        type = type < 0 ? given : TypeCommonAncestor(type, given);
        ++count;
    }
    if (count == 0) return;
    AddTypeName(t, type, count > 1);
    char separator[256];
    PortLoadListString(3, 19, separator);
    int listed = 0;
    for (int i = from; i < n; i += step) {
        // A seventh parent adds the ellipsis and ends the list, though the type name before it was
        // worked out from all the selected parents.
        if (listed == kMaxListedLabels) {
            char ellipsis[256];
            PortLoadListString(3, 30, ellipsis);
            t.Add(ellipsis);
            break;
        }
        t.Add(listed == 0 ? " " : separator);
        AddLabel(t, ObjParent(o, i));
        ++listed;
    }
}

bool InToolDefinition() {
    return CurrentSketch && (CurrentSketch->toolSteps || CurrentSketch->toolPairCount > 0);
}

int Expand(char code, int form, void* context, int length, char* output);

// The reason an object does not exist, expanded with ^A naming the first missing parent.
void AddReason(Text& t, ObjectRecord* o, int precision) {
    // Nothing is added for an object that exists or inside a tool definition. The production must
    // be checked before it indexes the table below.
    if (o->exists || InToolDefinition() || !ProductionIsValid(o->production)) return;
    int item = ProductionTable[o->production].reason;
    ObjectRecord* missing = nullptr;
    int missingCount = 0;
    const int n = ParentCount(o);
    for (int i = 0; i < n; ++i) {
        ObjectRecord* p = ObjParent(o, i);
        bool seen = false;
        // A parent may stand in the list more than once. Counting it only at its first place keeps
        // one missing parent used twice at a count of 1, which selects item 2 and not 3.
        for (int j = 0; j < i; ++j)
            if (ObjParent(o, j) == p) seen = true;
        if (seen || p->exists) continue;
        if (!missing) missing = p;
        ++missingCount;
    }
    if (missingCount == 1) item = 2;
    if (missingCount > 1) item = 3;
    char reason[256];
    const int length = PortLoadListString(kDescribeReasonList, item, reason);
    // The inner context describes the first missing parent, or the object itself when all its
    // parents exist and the production's own reason is used.
    DescribeContext inner{missing ? missing : o, precision, 1};
    char out[kDescribeMaxPlaceholder + 1];
    const int produced =
        TextExpandCarets(reason, length, false, kDescribeMaxPlaceholder, out, Expand, &inner);
    t.Add(out, produced);
}

// Copies n bytes at an offset of the parameter block; false when the block is too short.
bool ParamBytes(const ObjectRecord* o, int offset, int n, void* out) {
    int bytes = 0;
    const void* block = ObjParamBytes(o, &bytes);
    // A missing or short block fails before any byte is read: 8 bytes at offset 12 need a block of
    // at least 20. The copy by memcpy allows fields at unaligned offsets.
    if (!block || offset + n > bytes) return false;
    std::memcpy(out, static_cast<const char*>(block) + offset, static_cast<size_t>(n));
    return true;
}
bool ParamReal(const ObjectRecord* o, int offset, double* value) {
    return ParamBytes(o, offset, 8, value);
}
bool ParamInt(const ObjectRecord* o, int offset, int32_t* value) {
    return ParamBytes(o, offset, 4, value);
}

// ^0..^9: {real offset, scale, unit offset, unit list base}; a unit offset of -1 means none,
// -2 unit 0 (radians).
struct NumberSlot {
    int real;
    double scale;
    int unit;
    int unitBase;
};
// The digit is the index. Digit 1 reads a real at offset 8 and a unit number at offset 16, which
// picks item 9, 10 or 11 of string list 7; digit 8 multiplies its real by 100.
constexpr NumberSlot kNumberSlots[10] = {
    {12, 1, -1, 0}, {8, 1, 16, 9}, {40, 1, 48, 9}, {32, 1, 16, 9},  {16, 1, 24, 12},
    {8, 1, -2, 12}, {0, 1, -1, 0}, {8, 1, -1, 0},  {0, 100, -1, 0}, {4, 1, -1, 0},
};

void AddParamNumber(Text& t, const ObjectRecord* o, int digit, int precision) {
    const NumberSlot& slot = kNumberSlots[digit];
    double value = 0;
    if (!ParamReal(o, slot.real, &value)) return; // never read past the block
    int32_t unit = -1;
    // A unit that cannot be read or lies outside 0..2 only drops the unit text; the number is
    // still written.
    if (slot.unit == -2) {
        unit = 0;
    } else if (slot.unit >= 0 && (!ParamInt(o, slot.unit, &unit) || unit < 0 || unit > 2)) {
        unit = -1;
    }
    char number[64];
    value *= slot.scale;
    // A precision of 0 or more gives fixed decimals, at most 9; a negative one leaves the format
    // to ValueFormat. With digit 8 and precision 1, a stored 0.5 becomes 50.0.
    if (precision >= 0)
        TextPrintf(number, sizeof number, "%.*f", precision > 9 ? 9 : precision, value);
    else
        ValueFormat(number, sizeof number, value, false);
    t.Add(number);
    if (unit >= 0) {
        char unitText[256];
        PortLoadListString(7, slot.unitBase + unit, unitText);
        t.Add(unitText);
    }
}

bool KindDataNumber(const ObjectRecord* o, int offset, int width, long* value) {
    // On failure value is left untouched, so callers that ignore the result must set a default
    // first, as the 'i' code and template item 114 do with 0.
    if (!KindIsValid(o->kind) || ObjKindDataSize(o->kind) < static_cast<uint32_t>(offset + width))
        return false;
    const char* data = static_cast<const char*>(ObjKindData(o));
    if (width == 2) {
        int16_t v;
        std::memcpy(&v, data + offset, 2);
        *value = v;
    } else {
        int32_t v;
        std::memcpy(&v, data + offset, 4);
        *value = v;
    }
    return true;
}

int ButtonAction(ObjectRecord* o, int* hideShow) {
    *hideShow = 0;
    return CoreHooksTable.buttonAction ? CoreHooksTable.buttonAction(o, hideShow) : 0;
}

// Callback for TextExpandCarets. Without output it only reports the length; with output it builds
// the text again and copies as many bytes as the caller asks for, which must not exceed the size
// of text.
int Expand(char code, int form, void* context, int length, char* output) {
    char text[kDescribeMaxPlaceholder + 1];
    const int n =
        ObjDescribeExpand(static_cast<DescribeContext*>(context), code, form, text, sizeof text);
    if (!output) return n;
    std::memcpy(output, text, static_cast<size_t>(length));
    return length;
}

} // namespace

// Codes with a case of their own win over the letter ranges in the default branch. 'B' therefore
// names parent 0 and 'H' parent 6, but 'I' is the full list, so 'J' goes on with parent 8. A code
// that matches nothing yields empty text.
int ObjDescribeExpand(DescribeContext* context, char character, int form, char* buffer, int size) {
    ObjectRecord* o = context->object;
    Text t;
    const int parents = ParentCount(o);
    switch (character) {
    case 'A':
        AddNameAndLabel(t, o, form);
        break;
    case 'a':
        AddLabel(t, o);
        break;
    case '#':
        AddReason(t, o, context->precision);
        break;
    case ':':
    case ';': {
        long v = 0;
        // ':' reads a 16-bit number at offset 2 of the kind data, ';' a 32-bit one at offset 4.
        if (KindDataNumber(o, character == ':' ? 2 : 4, character == ':' ? 2 : 4, &v))
            AddNumber(t, v);
        break;
    }
    case 'I':
        AddParentList(t, o, 0, 1);
        break;
    case 'i': {
        long n = 0;
        // The number at the start of the kind data tells how many leading parents to skip, and
        // ProdIterRuleValueDepth skips one more: a stored 2 starts that list at index 3.
        KindDataNumber(o, 0, 2, &n);
        if (o->production == ProdIterRuleValueDepth) ++n;
        if (n >= 0) AddParentList(t, o, static_cast<int>(n), 1);
        break;
    }
    case 'W':
        AddParentList(t, o, 0, 2);
        break;
    case 'w':
        AddParentList(t, o, 1, 2);
        break;
    case 'X':
        AddNumber(t, PtrListDistinctCount(o->parents));
        break;
    case 'x':
        AddNumber(t, parents);
        break;
    case 'Y': {
        int type = -1;
        for (int i = 0; i < parents; ++i) {
            const int given = ObjGivenType(ObjParent(o, i));
            type = type < 0 ? given : TypeCommonAncestor(type, given);
        }
        // Without parents the type is still -1 and nothing is written; the plural is used for any
        // count but one.
        if (type >= 0) AddTypeName(t, type, parents != 1);
        break;
    }
    case 'Z': {
        char expression[kDescribeMaxPlaceholder + 1];
        const int n = CoreHooksTable.expressionText
                          ? CoreHooksTable.expressionText(o, expression, sizeof expression)
                          : 0;
        // A negative length must become 0, because Add would take it as a request to measure the
        // buffer, which may not have been filled.
        t.Add(expression, n < 0 ? 0 : n);
        break;
    }
    case 'z': {
        const int variable =
            CoreHooksTable.functionVariable ? CoreHooksTable.functionVariable(o) : 0;
        // Values 0..3 select items 34..37 of string list 14. An empty hook slot counts as 0 and so
        // gives item 34.
        if (variable >= 0 && variable <= 3) {
            char name[256];
            PortLoadListString(14, 34 + variable, name);
            t.Add(name);
        }
        break;
    }
    default:
        if (character >= '0' && character <= '9') {
            AddParamNumber(t, o, character - '0', context->precision);
        } else if (character >= 'B' && character <= 'Y') {
            const int index = character - 'B';
            if (index < parents) AddNameAndLabel(t, ObjParent(o, index), form);
        } else if (character >= 'b' && character <= 'y') {
            const int index = character - 'b';
            if (index < parents) AddLabel(t, ObjParent(o, index));
        }
        break;
    }
    if (buffer && size > 0) {
        // The copy is cut to size - 1 characters and terminated, while the return value stays the
        // uncut length of the text, so a caller can tell that it was shortened.
        const int n = t.n < size - 1 ? t.n : size - 1;
        std::memcpy(buffer, t.s, static_cast<size_t>(n));
        buffer[n] = 0;
    }
    return t.n;
}

int ObjDescribeTemplateIndex(ObjectRecord* object, int forTool) {
    if (!ProductionIsValid(object->production)) return 0;
    const int item = ProductionTable[object->production].desc;
    const int parents = ParentCount(object);
    // Items 107..115 of the production table do not go straight to a template: the cases below
    // resolve them by parent count, kind or stored data. Other items are returned as they are.
    switch (item) {
    case 107:
        return parents == 3 ? 53 : 52;
    case 108:
        if (parents == 4) return 49;
        if (parents == 3) return 48;
        // The parent count is tested first, so that an object without parents gets 94 and parent 0
        // is not asked for.
        return parents > 0 && TypeIsA(ObjParent(object, 0)->type, TypeArc) ? 92 : 94;
    case 109:
        return parents == 4 ? 47 : parents == 3 ? 46 : 93;
    case 110: {
        int hideShow = 0;
        const int action = ButtonAction(object, &hideShow);
        if (forTool && action == 3 && parents > 2) return 82; // moves points
        if (hideShow && (action == 0 || action == 1)) return 83;
        // The button action is an offset from item 74, so action 5 gives 79 and action 6 gives 80,
        // the same items that case 111 returns for them. With an empty hook slot the action is 0.
        return 74 + action;
    }
    case 111: {
        if (object->kind == KindText) return 99;
        if (object->kind == KindButton) {
            int hideShow = 0;
            const int action = ButtonAction(object, &hideShow);
            if (action == 5) return 79;
            if (action == 6) return 80;
            return 0;
        }
        if (object->type == TypeFunction) return 100;
        if (object->kind == KindCalc) return 101;
        if (object->kind == KindPicture) return 98;
        return 0;
    }
    case 112:
        // An empty hook slot counts as a calculation without a value kind, which leads to item 113
        // for tools.
        if (forTool &&
            !(CoreHooksTable.calcHasValueKind && CoreHooksTable.calcHasValueKind(object)))
            return 113;
        return 54;
    case 113:
        return forTool && object->label.level < LabelLevelAuto ? 114 : 69;
    case 114: {
        long pointsPerMap = 0;
        KindDataNumber(object, 0, 2, &pointsPerMap);
        const bool valueDepth = object->production == ProdIterRuleValueDepth;
        // One point per map selects 14 or 15, any other count 16 or 17, the odd item being the
        // value-depth form. Unreadable kind data leaves the count at 0 and so gives 16 or 17.
        if (pointsPerMap == 1) return valueDepth ? 15 : 14;
        return valueDepth ? 17 : 16;
    }
    case 115: {
        if (parents == 2) return 84;
        int32_t word = 0;
        ParamInt(object, 0, &word);
        // Bits 4..7 of the first parameter word decide: 0x35 holds 3 there and gives 85. A block
        // too short to read leaves the word 0 and gives 86.
        return ((word >> 4) & 0xF) == 3 ? 85 : 86;
    }
    default:
        return item;
    }
}

char* ObjDescribeTemplate(ObjectRecord* object, int precision, int list, int item) {
    char templ[256];
    const int length = PortLoadListString(list, item, templ);
    DescribeContext context{object, precision};
    // The first pass has no output and only measures. The second may write up to 10 characters
    // more than measured, and the block has one further byte for the NUL: 40 measured gives a
    // limit of 50 and a block of 51.
    const int needed = TextExpandCarets(templ, length, false, 0, nullptr, Expand, &context);
    const int limit = needed + 10;
    char* out = static_cast<char*>(MemAlloc(static_cast<size_t>(needed) + 11, MemNoReserve));
    // Null tells the caller that memory ran out; otherwise the block is handed over to the caller.
    if (!out) return nullptr;
    const int produced = TextExpandCarets(templ, length, false, limit, out, Expand, &context);
    out[produced] = 0;
    return out;
}

// Passes 0 for forTool, so that table item 113, for example, resolves to 69 and not to 114.
char* ObjDescribe(ObjectRecord* object, int precision) {
    return ObjDescribeTemplate(object, precision, kDescribeTemplateList,
                               ObjDescribeTemplateIndex(object, 0));
}
