/*
 * Turns mark-up into trees and trees back into strings, so that a test can state its expectation
 * as a literal. Parse hands out a raw tree that the caller must free, usually by giving it to a
 * TreeHolder. Write and Plain go through MfsWrite, while Dump and LinksSound read the node records
 * themselves, so a mistake in the writer cannot hide one in the tree.
 */
#pragma once
// Helpers for the formatted-text tests: parsing, writing and an independent tree dump.
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"

#include <string>

// Owns a tree for the length of a test.
struct TreeHolder {
    MfsNode* tree = nullptr;
    TreeHolder() = default;
    explicit TreeHolder(MfsNode* t) : tree(t) {}
    ~TreeHolder() { MfsNodeFree(tree); }
    // A second holder of the same tree would free it twice, so copying is ruled out.
    TreeHolder(const TreeHolder&) = delete;
    TreeHolder& operator=(const TreeHolder&) = delete;
};

inline std::string Write(MfsNode* tree, uint32_t flags = 0) {
    MfsWriteOptions options{};
    options.flags = flags;
    // Without a buffer MfsWrite only reports the length. The string is sized from that, and a
    // second pass that disagrees returns a marker text no expectation matches.
    int n = MfsWrite(tree, nullptr, &options);
    std::string out(static_cast<size_t>(n), '\0');
    int written = MfsWrite(tree, out.data(), &options);
    if (written != n) return "<length mismatch>";
    return out;
}

inline std::string Plain(MfsNode* tree, uint32_t flags = 0) {
    return Write(tree, flags | MfsWritePlain);
}

inline MfsNode* Parse(const std::string& text, int* result = nullptr,
                      MfsParseContext* context = nullptr) {
    MfsNode* tree = nullptr;
    // Pointer and length are passed, so a zero byte inside the text does not end it early.
    int r = MfsParseN(&tree, text.data(), text.size(), context);
    if (result) *result = r;
    return tree;
}

// A description of a tree built from the records, not from the writer.
inline std::string Dump(const MfsNode* n) {
    if (!n) return "null";
    std::string s(1, MfsKindTable[n->kind].letter);
    switch (n->kind) {
    case MfsKindText: {
        auto* t = reinterpret_cast<const MfsTextNode*>(n);
        // The stored length bounds the copy, and a run without text shows as T''.
        s += "'" + std::string(t->text ? t->text : "", static_cast<size_t>(t->length)) + "'";
        break;
    }
    case MfsKindSymbol:
        s += std::to_string(reinterpret_cast<const MfsSymbolNode*>(n)->code);
        break;
    case MfsKindStyle: {
        auto* st = reinterpret_cast<const MfsStyleNode*>(n);
        for (int i = 0; i < MfsStyleCount; ++i)
            if (st->style.attr[i]) s += kMfsStyleLetters[i] + std::to_string(st->style.attr[i]);
        break;
    }
    case MfsKindStack: {
        auto* p = reinterpret_cast<const MfsStackNode*>(n);
        s += "a" + std::to_string(p->alignment) + "w" + std::to_string(p->wrapWidth);
        if (p->lines) {
            s += "c";
            for (int i = 0; i < p->lines->count; ++i)
                s += std::to_string(p->lines->codes[i]) + ",";
        }
        break;
    }
    case MfsKindChoice: {
        auto* c = reinterpret_cast<const MfsChoiceNode*>(n);
        s += std::to_string(c->selection) + "o" + std::to_string(n->owner) + "{";
        // Alternatives are read from the entries, with their own separators, apart from the child
        // links followed below.
        for (int i = 0; i < c->count; ++i)
            s += Dump(c->entries[i].tree) + ";";
        s += "}";
        break;
    }
    default:
        break;
    }
    if (n->firstChild) {
        s += "(";
        for (const MfsNode* c = n->firstChild; c; c = c->next) {
            s += Dump(c);
            if (c->next) s += " ";
        }
        s += ")";
    }
    return s;
}

// Checks the parent links of a whole tree.
inline bool LinksSound(const MfsNode* n) {
    // Checks the links below n only; the parent of n itself is left to the caller.
    for (const MfsNode* c = n->firstChild; c; c = c->next)
        if (c->parent != n || !LinksSound(c)) return false;
    return true;
}
