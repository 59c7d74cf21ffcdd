/*
 * Reads a packed menu description into a tree of nodes and writes one from a nested specification.
 * MenuDescParse takes the header, lets ReadNode walk the root and its nested children, then
 * compares the closing check word; a failure on the way leaves an empty tree. MenuDescEncode lays
 * out the same words through EncodeNode, and MenuDescBuiltin encodes the default menus once with
 * it. A change to the layout has to be made in both ReadNode and EncodeNode.
 */
#include "platform/qt/menu_description.h"

namespace {

// A cursor whose pointer and remaining length move together. A read that doesn't fit returns false
// and moves neither.
struct Reader {
    const uint8_t* p;
    size_t left;
    bool Word(uint16_t* w) {
        if (left < 2) return false;
        *w = static_cast<uint16_t>(p[0] | (p[1] << 8));
        p += 2;
        left -= 2;
        return true;
    }
    bool Skip(size_t n) {
        if (left < n) return false;
        p += n;
        left -= n;
        return true;
    }
};

constexpr uint16_t kItemSeparator = 0;
constexpr uint16_t kItemSubmenu = 1;
constexpr uint16_t kItemCommandBit = 0x8000;
constexpr uint16_t kItemUnknownBit = 0x2000;
constexpr uint16_t kTagColorMenu = 260;

// A node is four words, a name, tags ended by a zero word, then its items, with each child written
// in full right after its submenu word. The node is passed by index because adding children can
// reallocate the vector, which would leave a reference dangling.
bool ReadNode(Reader& r, int depth, MenuDescTree* tree, int index) {
    uint16_t size, count, reserved;
    if (!r.Word(&size) || !r.Word(&count) || !r.Word(&reserved) || !r.Word(&reserved)) return false;
    // The name: NUL-terminated, padded so name and NUL take an even count.
    std::string name;
    for (;;) {
        if (r.left < 1) return false;
        char c = static_cast<char>(*r.p);
        r.Skip(1);
        if (!c) break;
        name.push_back(c);
    }
    // "Edit" and its NUL take five bytes, so a sixth is skipped; "?" and its NUL take two and need
    // no padding.
    if (name.size() % 2 == 0 && !r.Skip(1)) return false;
    tree->nodes[index].name = name;
    for (;;) {
        uint16_t tag;
        if (!r.Word(&tag)) return false;
        if (tag == 0) break;
        if (tag >= 1 && tag <= 20) tree->nodes[index].titleTag = tag;
        // Tags from 256 up carry a byte count and that many bytes, so an unfamiliar one can be
        // stepped over. Smaller tags have no data.
        if (tag >= 256) {
            uint16_t bytes;
            if (!r.Word(&bytes) || !r.Skip(bytes)) return false;
            if (tag == kTagColorMenu) tree->nodes[index].colorMenu = true;
        }
    }
    // Every item takes at least a word: a count beyond the bytes left is a damaged node.
    if (static_cast<size_t>(count) * 2 > r.left) return false;
    for (int i = 0; i < count; ++i) {
        uint16_t w;
        if (!r.Word(&w)) return false;
        if (w == kItemSeparator) {
            tree->nodes[index].items.push_back({MenuDescItem::Separator, 0});
        } else if (w == kItemSubmenu) {
            // The root is depth 0, so a submenu at depth 8 is still read and one at depth 9
            // refuses the whole description.
            if (depth + 1 > kMenuDescMaxDepth) return false;
            // The vector already holds the root: with a header count of 7, sizes 1 to 7 pass and
            // an eighth child is refused.
            if (static_cast<int>(tree->nodes.size()) > tree->nodeCount) return false;
            int child = static_cast<int>(tree->nodes.size());
            tree->nodes.emplace_back();
            if (!ReadNode(r, depth + 1, tree, child)) return false;
            tree->nodes[index].items.push_back({MenuDescItem::Submenu, child});
        } else if (w & kItemCommandBit) {
            // The low 15 bits are the id: 0x8016 gives command 22. An id above the highest known
            // one is counted as unknown and the rest is still read.
            int id = w & 0x7FFF;
            if (id > kMenuDescMaxCommandId) {
                ++tree->unknownEntries;
                continue;
            }
            tree->nodes[index].items.push_back({MenuDescItem::Command, id});
        } else {
            // Bit 13 and every other word: no meaning is settled, so nothing is made of it.
            ++tree->unknownEntries;
        }
    }
    (void)size;
    return true;
}

void Put(std::vector<uint8_t>& out, uint16_t w) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>(w >> 8));
}

// Leaves out the node it is given, as the header's count leaves out the root.
int CountNodes(const MenuDescSpec& s) {
    int n = 0;
    for (const auto& c : s.children)
        n += 1 + CountNodes(c);
    return n;
}

// Writes what ReadNode reads. The size word is put down as 0 and filled in at the end, because it
// includes the nested children, whose length isn't known before they are written.
void EncodeNode(std::vector<uint8_t>& out, const MenuDescSpec& s) {
    size_t start = out.size();
    Put(out, 0);
    Put(out, static_cast<uint16_t>(s.items.size()));
    Put(out, 0);
    Put(out, 0);
    for (char c : s.name)
        out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
    if (s.name.size() % 2 == 0) out.push_back(0);
    for (int t : s.tags) {
        Put(out, static_cast<uint16_t>(t));
        // A tag with data gets a zero byte count, which the reader needs in order to find the next
        // tag.
        if (t >= 256) Put(out, 0);
    }
    Put(out, 0);
    size_t child = 0;
    for (int it : s.items) {
        if (it == -1) {
            Put(out, 0);
        } else if (it == -2) {
            Put(out, 1);
            // Children are used up in the order of the -2 items, so the two lists must agree in
            // order and number.
            if (child < s.children.size()) EncodeNode(out, s.children[child++]);
        } else if (it >= 0x10000) {
            // Lets a raw word through unchecked: 0x12000 writes 0x2000, which the reader counts as
            // unknown.
            Put(out, static_cast<uint16_t>(it - 0x10000));
        } else {
            Put(out, static_cast<uint16_t>(0x8000 | it));
        }
    }
    uint16_t size = static_cast<uint16_t>(out.size() - start);
    out[start] = static_cast<uint8_t>(size & 0xFF);
    out[start + 1] = static_cast<uint8_t>(size >> 8);
}

} // namespace

// The result is cleared first, even for null data, so nothing of an earlier parse survives. Bytes
// after the check word are not looked at.
int MenuDescParse(const void* data, size_t length, MenuDescTree* out) {
    *out = MenuDescTree{};
    if (!data) return MenuDescBad;
    Reader r{static_cast<const uint8_t*>(data), length};
    uint16_t ignored, n, reserve;
    if (!r.Word(&ignored) || !r.Word(&n) || !r.Word(&reserve)) return MenuDescBad;
    out->nodeCount = n;
    out->reserve = reserve;
    out->nodes.emplace_back();
    if (!ReadNode(r, 0, out, 0)) {
        *out = MenuDescTree{};
        return MenuDescBad;
    }
    uint16_t check;
    // The sum is cut to 16 bits as the encoder cuts it. The built-in menus have 11 nodes below the
    // root and reserve 146, so their check word is 157.
    if (!r.Word(&check) || check != static_cast<uint16_t>(n + reserve)) {
        *out = MenuDescTree{};
        return MenuDescBad;
    }
    return out->unknownEntries ? MenuDescUnknownEntries : MenuDescOk;
}

// A nonzero checkAdjust shifts the check word away from the sum, giving a description that the
// parser refuses.
std::vector<uint8_t> MenuDescEncode(const MenuDescSpec& root, int reserve, int checkAdjust) {
    std::vector<uint8_t> out;
    int n = CountNodes(root);
    Put(out, 0);
    Put(out, static_cast<uint16_t>(n));
    Put(out, static_cast<uint16_t>(reserve));
    EncodeNode(out, root);
    Put(out, static_cast<uint16_t>(n + reserve + checkAdjust));
    return out;
}

const std::vector<uint8_t>& MenuDescBuiltin() {
    // Encoded on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<uint8_t> bytes = [] {
        constexpr int S = -1, N = -2;
        MenuDescSpec file{"File", {1}, {22, 16, S, 17, 18, 89, S, 94, S, 95, 96, 97, S, 15}, {}};
        MenuDescSpec buttons{"Action Buttons", {9}, {49, 50, 51, 90, S, 52, 53}, {}};
        MenuDescSpec edit{
            "Edit",
            {2},
            {23, 24, S, 98, 99, 100, 101, S, N, S, 46, 47, 48, S, 25, 107, S, 75, S, 74},
            {buttons}};
        MenuDescSpec width{"Line Width", {14}, {81, 82, 83}, {}};
        MenuDescSpec color{"Color", {20, 260}, {S, 91, 106}, {}};
        MenuDescSpec display{
            "Display",
            {3},
            {N, N, 87, S, 20, 21, S, 67, 115, S, 27, 65, S, 26, 28, 29, 66, S, 108, 92, 76},
            {width, color}};
        MenuDescSpec construct{
            "Construct", {4}, {0, 1, 2, S, 3, 64, 63, 4, 5, 6, S, 7, 8, 102, 103, S, 9, S, 19}, {}};
        MenuDescSpec transform{
            "Transform", {5}, {68, 69, 70, 71, 73, 72, S, 10, 11, 12, 13, S, 105}, {}};
        MenuDescSpec measure{
            "Measure",
            {6},
            {32, 33, 34, 35, 36, 37, 38, 39, 41, 42, S, 43, S, 44, 77, 78, 109, 110, 45},
            {}};
        MenuDescSpec form{"Graph Form", {10}, {60, 61, 62}, {}};
        MenuDescSpec graph{
            "Graph",
            {7},
            {54, 55, N, S, 56, 57, S, 58, S, 111, S, 93, 59, S, 104, S, 112, 113, 114},
            {form}};
        MenuDescSpec root{"?",
                          {},
                          {N, N, N, N, N, N, N},
                          {file, edit, display, construct, transform, measure, graph}};
        return MenuDescEncode(root, 146);
    }();
    return bytes;
}
