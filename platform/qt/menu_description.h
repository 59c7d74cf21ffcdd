#pragma once
// The packed menu description: 16-bit little-endian words with byte strings inside nodes. The
// reader bounds every length by the bytes that remain, since a description can come from a
// document. No Qt here: the shell turns the tree into menus.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MenuDescItem {
    enum Kind { Separator, Submenu, Command } kind;
    int value; // Submenu: index of the child node; Command: the stable command id
};

struct MenuDescNode {
    std::string name; // fallback title
    int titleTag = 0; // 1..20: item (tag - 1) of string list 2; 0 none
    bool colorMenu = false;
    std::vector<MenuDescItem> items;
};

struct MenuDescTree {
    int nodeCount = 0;               // N of the header: nodes below the root
    int reserve = 0;                 // R: command items to reserve
    std::vector<MenuDescNode> nodes; // 0 is the root (the menu bar)
    int unknownEntries = 0;          // item words skipped as unknown
};

enum MenuDescResult : int {
    MenuDescOk = 0,
    MenuDescUnknownEntries = 2, // built, with entries skipped
    MenuDescBad = 4,            // refused: nothing may be built from it
};

// Deepest nesting accepted (the built-in bar goes three levels down).
constexpr int kMenuDescMaxDepth = 8;
constexpr int kMenuDescMaxCommandId = 115;

int MenuDescParse(const void* data, size_t length, MenuDescTree* out);

// The built-in description: the program's default menus.
const std::vector<uint8_t>& MenuDescBuiltin();

// Encoding, for the built-in description and for tests.
struct MenuDescSpec {
    std::string name;
    std::vector<int> tags;
    // Items: -1 separator, -2 the next child of children, 0x10000 + w the raw word w, else a
    // stable command id.
    std::vector<int> items;
    std::vector<MenuDescSpec> children;
};
std::vector<uint8_t> MenuDescEncode(const MenuDescSpec& root, int reserve, int checkAdjust = 0);
