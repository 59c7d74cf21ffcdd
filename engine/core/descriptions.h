#pragma once
// Object descriptions: how an object was constructed, as a sentence from the templates of
// string list 11 with its placeholders filled from the object, its parents, its parameters and
// its state, followed by the reason (string list 12) why it does not exist when it does not.
struct ObjectRecord;

constexpr int kDescribeTemplateList = 11;
constexpr int kDescribeReasonList = 12;
constexpr int kDescribeMaxPlaceholder = 1023;

// The sentence describing the object, in a new block (MemAlloc) the caller frees; null when out
// of memory. precision: decimals of numbers (-1 for the edit-field form).
char* ObjDescribe(ObjectRecord* object, int precision);
// The same from item of a list of templates.
char* ObjDescribeTemplate(ObjectRecord* object, int precision, int list, int item);
// The template item (of list 11, or of the script view's list for a tool) for the object.
int ObjDescribeTemplateIndex(ObjectRecord* object, int forTool);

// What ObjDescribeExpand works on.
struct DescribeContext {
    ObjectRecord* object;
    int precision;
    int inReason = 0; // expanding a non-existence reason
};
// Writes the expansion of placeholder ^character (in the type-name form) into buffer when one
// is given; returns its length either way.
int ObjDescribeExpand(DescribeContext* context, char character, int form, char* buffer, int size);
