/*
 * Builds the About pages from string resources, places them and scrolls them upward in a cycle.
 * One static state owns the single parsed page, so a page is freed before its successor is built.
 * AboutCreate comes first; after that a paint places the page, ticks move it, and a later paint
 * replaces it once it has left the band. AboutFree ends the cycle and resets the state.
 */
#include "engine/interaction/about_box.h"

#include "engine/core/port.h"
#include "engine/core/sketch_stream.h"
#include "engine/mfs/mfs_layout.h"
#include "engine/mfs/mfs_markup.h"
#include "engine/mfs/mfs_tree.h"

#include <cstring>
#include <string>

namespace {
constexpr int kAboutList = 5;
constexpr int kVersionLineItem = 9;

struct AboutState {
    MfsNode* page = nullptr;
    int32_t y = kAboutNotPlaced;
    int next = 0; // index of the next page to build
    int shown = -1;
    bool exists = false;
};
AboutState gAbout;

// The buffer has one byte beyond size for the terminator; the text is then cut at the first zero
// byte.
std::string Item(int item, int size) {
    std::string text(size_t(size) + 1, '\0');
    PortLoadListStringN(kAboutList, item, text.data(), size + 1);
    text.resize(std::strlen(text.c_str()));
    return text;
}

MfsNode* TextNode(MfsNode* parent, const char* text) {
    MfsNode* node = MfsNodeNew(MfsKindText, parent, 0);
    if (node && !MfsTextSetCString(node, text)) {
        MfsNodeFree(node);
        return nullptr;
    }
    return node;
}

// The version line is parsed through here too, so its own text may contain placeholders.
int Parse(MfsNode** tree, const std::string& text) {
    MfsParseContext context{};
    context.placeholder = AboutPlaceholder;
    return MfsParseN(tree, text.data(), text.size(), &context);
}
} // namespace

const char* AboutVersionText() { return "4.0"; }

int AboutPlaceholder(MfsNode** node, const char* key, int keyLength, MfsNode* parent,
                     MfsParseContext*) {
    // Only the first character of the key counts; an empty key becomes -1 and fails as a syntax
    // error.
    const int code = keyLength > 0 ? key[0] - '0' : -1;
    switch (code) {
    case 1: {
        MfsNode* line = nullptr;
        const int r = Parse(&line, Item(kVersionLineItem, 256));
        if (r > MfsParsePartial) {
            // A version line that cannot be parsed is left out, and the page around it still
            // succeeds.
            MfsNodeFree(line);
            *node = nullptr;
            return MfsParseOk;
        }
        // Nodes join their parent as they are made; the parsed line is linked here.
        if (line && parent) MfsAppendChild(parent, line);
        *node = line;
        return MfsParseOk;
    }
    case 2:
        *node = TextNode(parent, kSketchBuildTag);
        return *node ? MfsParseOk : MfsParseNoMemory;
    case 3:
        *node = TextNode(parent, AboutVersionText());
        return *node ? MfsParseOk : MfsParseNoMemory;
    default:
        return MfsParseSyntax;
    }
}

MfsNode* AboutBuildPage(int k) {
    if (k < 0 || k >= kAboutPageCount) return nullptr;
    // Two list items form one page: page 3 joins items 6 and 7 before parsing.
    const std::string text = Item(2 * k, 512) + Item(2 * k + 1, 256);
    MfsNode* tree = nullptr;
    const int r = Parse(&tree, text);
    if (r > MfsParsePartial) {
        MfsNodeFree(tree);
        return nullptr;
    }
    return tree;
}

bool AboutCreate() {
    AboutFree();
    gAbout.page = AboutBuildPage(0);
    gAbout.y = kAboutNotPlaced;
    gAbout.next = 1;
    gAbout.shown = gAbout.page ? 0 : -1;
    gAbout.exists = true;
    return gAbout.page != nullptr;
}

void AboutPaintStep(MfsPort* port, int rightX, int top, int bottom) {
    MfsNode* page = gAbout.page;
    if (!page) return;
    if (page->dirty) MfsMeasure(page, port);
    const int height = page->box.ascent + page->box.descent;
    // The baseline is the centred top edge plus the ascent. With a band of 0..100, height 40 and
    // ascent 30 it is 30 + 30 = 60.
    if (gAbout.y == kAboutNotPlaced)
        gAbout.y = top + (bottom - height - top) / 2 + page->box.ascent;
    port->penX = int16_t(rightX - page->x - page->box.width);
    port->penY = int16_t(gAbout.y);
    MfsDraw(page, port);
    // This is the page's bottom edge: baseline minus ascent gives the top, and the height is
    // added.
    if (gAbout.y - page->box.ascent + height < top) {
        // Scrolled out: the next page enters from below the band.
        MfsNodeFree(page);
        // After the last page next equals the page count, so the cycle returns to page 0.
        const int k = gAbout.next > kAboutPageCount - 1 ? 0 : gAbout.next;
        gAbout.next = k + 1;
        gAbout.page = AboutBuildPage(k);
        gAbout.shown = gAbout.page ? k : -1;
        gAbout.y = bottom + 1;
    }
}

void AboutTick() {
    // An unplaced page must keep the exact marker value, or the next paint would not centre it.
    if (gAbout.page && gAbout.y != kAboutNotPlaced) --gAbout.y;
}

void AboutFree() {
    MfsNodeFree(gAbout.page);
    gAbout = AboutState{};
}

int AboutShownPage() { return gAbout.page ? gAbout.shown : -1; }
int32_t AboutBaseline() { return gAbout.y; }
