#pragma once
// The preview of the label dialog: the first labels of the sequence a text starts, as formatted
// text.
struct MfsNode;

// Null when out of memory.
MfsNode* LabelPreview(const char* text);
