#pragma once
// Formatted text read from a document of another character set.
struct MfsNode;

// Re-encodes every text run of the tree between two character sets; true when a run changed.
bool TextReencodeRuns(MfsNode* tree, int fromCode, int toCode);
