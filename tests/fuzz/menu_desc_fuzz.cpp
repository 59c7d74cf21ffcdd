// Menu descriptions can come from documents: any bytes must parse or be refused, never read
// past their end, and what parses must hold together.
#include "platform/qt/menu_description.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MenuDescTree tree;
    const int r = MenuDescParse(data, size, &tree);
    if (r == MenuDescBad) {
        if (!tree.nodes.empty()) std::abort();
        return 0;
    }
    if (r != MenuDescOk && r != MenuDescUnknownEntries) std::abort();
    if ((r == MenuDescUnknownEntries) != (tree.unknownEntries > 0)) std::abort();
    if (static_cast<int>(tree.nodes.size()) > tree.nodeCount + 1) std::abort();
    for (const MenuDescNode& n : tree.nodes)
        for (const MenuDescItem& it : n.items) {
            if (it.kind == MenuDescItem::Submenu &&
                (it.value <= 0 || it.value >= static_cast<int>(tree.nodes.size())))
                std::abort();
            if (it.kind == MenuDescItem::Command &&
                (it.value < 0 || it.value > kMenuDescMaxCommandId))
                std::abort();
        }
    return 0;
}
