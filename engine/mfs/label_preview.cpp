/*
 * Builds the formatted-text tree that previews the labels following from a text. LabelPreview
 * loads a template, joins five successive labels in a buffer and hands it to the parser as caller
 * data, from which PreviewPlaceholder makes the text node for the template's placeholder.
 */
#include "engine/mfs/label_preview.h"

#include "engine/core/labels.h"
#include "engine/core/port.h"
#include "engine/core/text_utils.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"

#include <cstdio>
#include <cstring>

namespace {
// The preview template's placeholder: the first labels of the sequence.
int PreviewPlaceholder(MfsNode** node, const char*, int, MfsNode* parent,
                       MfsParseContext* context) {
    const char* sequence = static_cast<const char*>(context->callerData);
    *node = MfsNewText(parent, sequence, static_cast<int>(std::strlen(sequence)));
    return *node ? MfsParseOk : MfsParseNoMemory;
}
} // namespace

MfsNode* LabelPreview(const char* text) {
    // Null, empty and all-space texts count as blank: they get the other template and no labels.
    bool blank = true;
    for (const char* p = text; p && *p; ++p)
        if (*p != ' ') blank = false;
    char templ[256];
    PortLoadListString(17, blank ? 90 : 88, templ);
    char sequence[512] = "";
    if (!blank) {
        char next[256], label[256], separator[256];
        std::snprintf(next, sizeof next, "%s", text);
        PortLoadListString(17, 89, separator);
        for (int i = 0; i < 5; ++i) {
            LabelIncrement(next, label);
            if (i > 0) TextAppendBounded(sequence, sizeof sequence, separator, 0);
            TextAppendBounded(sequence, sizeof sequence, label, 0);
        }
    }
    MfsParseContext context{};
    context.placeholder = PreviewPlaceholder;
    context.callerData = sequence;
    MfsNode* tree = nullptr;
    // A partial parse still gives a usable tree; only a result above that frees it and returns
    // null.
    if (MfsParse(&tree, templ, &context) > MfsParsePartial) {
        MfsNodeFree(tree);
        return nullptr;
    }
    return tree;
}
