#pragma once
// The About box's text: four formatted-text pages from string list 5, with the version and
// build filled in, shown centred first and then scrolled upward one page after another.
#include <cstdint>

struct MfsNode;
struct MfsPort;
struct MfsParseContext;

// Not placed yet: the next paint centres the page in its band.
constexpr int32_t kAboutNotPlaced = -32767;
constexpr int kAboutPageCount = 4;

// Resolves the placeholders of the About texts: 1 the version line, 2 the build tag, 3 the
// version text; other codes fail the parse (3).
int AboutPlaceholder(MfsNode** node, const char* key, int keyLength, MfsNode* parent,
                     MfsParseContext* context);
// Page k parsed (none for k >= 4 or a failed parse).
MfsNode* AboutBuildPage(int k);
// Builds page 0; whether it was built.
bool AboutCreate();
// Draws the current page right-aligned at rightX in the band top..bottom and moves on to the
// next page once the current one has scrolled out above the band.
void AboutPaintStep(MfsPort* port, int rightX, int top, int bottom);
// Moves the current page up by one pixel (once it is placed).
void AboutTick();
// Frees the current page.
void AboutFree();

// The state, for the window and for checks.
int AboutShownPage(); // index of the page shown, -1 for none
int32_t AboutBaseline();
const char* AboutVersionText();
