// Plain display text of expressions.
#include "engine/core/port.h"
#include "engine/objects/expr.h"

#include <cstring>

namespace {
constexpr int kListUnits = 7;
constexpr int kListExpr = 14;
constexpr int kItemDistanceUnits = 9;
constexpr int kItemAngleUnits = 12;
constexpr int kItemCharacters = 26; // "0123456789.()pe"
constexpr int kItemPi = 27;
constexpr int kItemOperators = 29; // "+-*/^-"
constexpr int kItemVariables = 34;
constexpr int kItemDerivativeOf = 46;
// Numbers are written in the C locale whatever the user's locale.
constexpr char kDecimalSeparator = '.';

// Appends within the buffer's size while counting the whole length.
struct TextSink {
    // Null when the caller only wants the length; nothing is then stored, but Add still counts.
    char* buffer;
    int size;
    int length = 0;
    void Add(const char* text) {
        // Counting goes on after the buffer is full, so length is the whole text's length even
        // when the text is cut. With size 4, adding "abcde" stores "abc", ends it at index 3 and
        // leaves length at 5.
        for (; *text; ++text, ++length)
            if (buffer && length < size - 1) buffer[length] = *text;
        if (buffer && size > 0) buffer[length < size - 1 ? length : size - 1] = 0;
    }
};

// An index at or past the loaded length gives an empty string and 0, so a short list item cannot
// yield stray characters.
int CharacterOf(int item, int index, char* buffer) {
    char all[256];
    int n = PortLoadListString(kListExpr, item, all);
    buffer[0] = index < n ? all[index] : 0;
    buffer[1] = 0;
    return buffer[0] ? 1 : 0;
}

// The buffer is emptied before the tests, so a caller may add the text without looking at the
// result. ExprToText relies on this when an operand has no parent.
int LabelOf(ObjectRecord* object, char* buffer, int size) {
    const ExprObjectOps* ops = ExprGetObjectOps();
    buffer[0] = 0;
    if (!ops || !ops->labelText || !object) return 0;
    return ops->labelText(object, buffer, size);
}
} // namespace

// Returns the number of characters written, 0 for a token without text of its own. References and
// calls give 0 because their text is a parent's label, which only ExprToText can reach. No size is
// passed, so the caller must bring enough room.
int ExprTokenText(uint16_t token, int kind, char* buffer, bool withParen) {
    buffer[0] = 0;
    unsigned k = ExprOperand(token);
    switch (ExprClass(token)) {
    case ClassOperator:
        // The operand is the index into the operator characters, so both 1 and 5 show as a minus.
        return k <= 5 ? CharacterOf(kItemOperators, k, buffer) : 0;
    case ClassFunction: {
        if (k >= FnDerivative) return 0;
        int n = PortLoadListStringN(kListExpr, k, buffer, 255);
        if (withParen) {
            buffer[n++] = '(';
            buffer[n] = 0;
        }
        return n;
    }
    case ClassReference:
    case ClassCall:
        return 0;
    default:
        break;
    }
    // Three consecutive tokens map to three consecutive list items: TokAngleUnit + 2 loads item 12
    // + 2 = 14. The distance units below work the same way from item 9.
    if (token >= TokAngleUnit && token <= TokAngleUnit + 2)
        return PortLoadListString(kListUnits, kItemAngleUnits + (token - TokAngleUnit), buffer);
    if (token >= TokDistanceUnit && token <= TokDistanceUnit + 2)
        return PortLoadListString(kListUnits, kItemDistanceUnits + (token - TokDistanceUnit),
                                  buffer);
    if (token == TokPi) return PortLoadListString(kListExpr, kItemPi, buffer);
    if (token == TokVariable)
        return ExprKindIsFunction(kind)
                   ? PortLoadListString(kListExpr, kItemVariables + kind, buffer)
                   : 0;
    // Tested before the character range below, so the point comes from kDecimalSeparator and not
    // from the loaded list.
    if (token == TokPoint) {
        buffer[0] = kDecimalSeparator;
        buffer[1] = 0;
        return 1;
    }
    // The token's value is itself the index into the character list.
    if (token <= TokE) return CharacterOf(kItemCharacters, token, buffer);
    return 0;
}

// A label holding an operator or a space would run into the expression around it: "A+B" before
// "*2" must read "(A+B)*2". An empty name needs no parentheses.
bool ExprNameNeedsParens(const char* name) { return std::strpbrk(name, "+-^*/ ") != nullptr; }

int ExprFunctionNameText(ObjectRecord* function, char* buffer, int size) {
    ExprObjectView v;
    const ExprObjectOps* ops = ExprGetObjectOps();
    // On failure the buffer becomes an empty string, since ExprToText adds it without testing the
    // result.
    if (!ops || !ops->expression || !ops->expression(function, &v) || !v.expression) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    TextSink out{buffer, size};
    char text[256];
    LabelOf(function, text, sizeof text);
    out.Add(text);
    out.Add("(");
    // The mask keeps the item within 34 to 37, whatever other bits the kind carries.
    PortLoadListString(kListExpr, kItemVariables + (v.expression->kind & 3), text);
    out.Add(text);
    out.Add(")");
    return out.length;
}

// With a buffer, returns the whole text's length without the terminator, which may exceed what
// fitted. With a null buffer, returns the size to allocate, terminator included, and ignores size.
int ExprToText(ObjectRecord* object, int size, char* buffer, bool expressionOnly) {
    TextSink out{buffer, buffer ? size : 0};
    if (buffer && size > 0) buffer[0] = 0;
    ExprObjectView v;
    const ExprObjectOps* ops = ExprGetObjectOps();
    // No expression means empty text: length 0, or a needed size of 1 for the terminator.
    if (!ops || !ops->expression || !ops->expression(object, &v) || !v.expression)
        return buffer ? 0 : 1;
    const ExprTokenString& str = *v.expression;
    char text[512];
    if (ExprKindIsFunction(str.kind)) {
        // A derivative is described by names instead of tokens, so its own name is shown even when
        // only the expression was asked for.
        if (!expressionOnly || v.type == TypeApproxDerivative) {
            ExprFunctionNameText(object, text, sizeof text);
            out.Add(text);
        }
        if (v.type == TypeApproxDerivative) {
            PortLoadListString(kListExpr, kItemDerivativeOf, text);
            out.Add(text);
            if (v.parentCount > 0) {
                ExprFunctionNameText(v.parents[0], text, sizeof text);
                out.Add(text);
            }
            return buffer ? out.length : out.length + 1;
        }
        if (!expressionOnly) out.Add("=");
    }
    for (int i = 0; i < str.count; ++i) {
        uint16_t t = str.tokens[i];
        unsigned cls = ExprClass(t);
        if (cls == ClassCall || cls == ClassReference) {
            unsigned k = ExprOperand(t);
            // A reference's operand is an index into the object's parents. One past parentCount
            // becomes null, which LabelOf turns into empty text.
            ObjectRecord* parent = static_cast<int>(k) < v.parentCount ? v.parents[k] : nullptr;
            LabelOf(parent, text, sizeof text);
            if (cls == ClassCall) {
                out.Add(text);
                // Only the opening parenthesis is written with the name; a closing one has to come
                // from a later token of the string. Function tokens follow the same rule through
                // withParen.
                out.Add("(");
            } else if (ExprNameNeedsParens(text)) {
                out.Add("(");
                out.Add(text);
                out.Add(")");
            } else {
                out.Add(text);
            }
        } else {
            ExprTokenText(t, str.kind, text, true);
            out.Add(text);
        }
    }
    return buffer ? out.length : out.length + 1;
}
