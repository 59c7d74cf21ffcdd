/*
 * Connects the engine's menu requests to the shell and fills the font submenu. Filling walks the
 * installed fonts from entry 1, gives each family an action with its own id, and remembers the
 * menu until it is forgotten or destroyed. The enabled state of fonts and the arc interior choice
 * are kept here as plain values for others to set and read.
 */
#include "platform/qt/port_menus.h"

#include "engine/core/port.h"
#include "engine/interaction/commands/handlers.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/shell_interface.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <vector>

namespace {
QPointer<QMenu> gFontMenu;
QPointer<QMenu> gFontParent;
int gFontPosition = -1;
bool gFontsEnabled = false;
int gArcChoice = 1;
} // namespace

void PortUpdateMenuItem(int item, bool withText) { PortShellOf().UpdateMenuItem(item, withText); }
void PortStatusRefreshDeferred(int now) { PortShellOf().StatusRefreshDeferred(now != 0); }
void PortSyncMotionButton(int control, int state, const char* rangeText) {
    PortShellOf().SyncMotionButton(control, state, rangeText);
}
bool PortMotionControllerVisible() { return PortShellOf().MotionControllerVisible(); }
void PortShowMotionController(int show) { PortShellOf().ShowMotionController(show); }
bool PortCurrentDocumentWritable() { return PortShellOf().CurrentDocumentWritable(); }

// Entry 0, the default dialog face, is there in any case, so more than one entry means that an
// installed family was found. The first call also fills the list.
bool FontListBuild() { return PortFontCount() > 1; }

void FontListFree() {}

// Actions are appended without clearing the menu, so filling the same menu twice would list each
// family twice under the same ids. A null menu changes nothing, not even the remembered one.
void FontMenuFill(QMenu* menu, QMenu* parent, int position) {
    if (!menu) return;
    const int n = PortFontCount();
    std::vector<char> record;
    // Entry 1 gets id 32900 and font id 2; families after the thousandth are left out, which keeps
    // ids below 33900.
    for (int entry = 1, id = kFontMenuFirstId;
         entry < n && id < kFontMenuFirstId + kFontMenuMaxItems; ++entry, ++id) {
        // A record is {u16 flags, face name, NUL}; the font id of entry k is k + 1.
        record.assign(FontGetInfo(nullptr, entry + 1) + 2, 0);
        FontGetInfo(record.data(), entry + 1);
        QString face = KrvToQString(record.data() + 2);
        // Families are shown as they are named, an ampersand included.
        QAction* a = menu->addAction(face.replace('&', "&&"));
        a->setData(id);
        a->setCheckable(true);
    }
    gFontMenu = menu;
    gFontParent = parent;
    gFontPosition = position;
}

QMenu* FontMenu() { return gFontMenu; }

void FontMenuForget(QMenu* menu) {
    // Another menu may have been filled since, and that one must stay remembered.
    if (gFontMenu == menu) gFontMenu = nullptr;
}

void FontListSetEnabled(bool enabled) { gFontsEnabled = enabled; }
bool FontListEnabled() { return gFontsEnabled; }

// Any nonzero choice is stored as 1, the sector; 0 is the segment.
void PortSetArcInteriorChoice(int choice) { gArcChoice = choice ? 1 : 0; }
int PortArcInteriorChoice() { return gArcChoice; }

void PortCmdArcInterior(int32_t) {
    constexpr int kRecipeSector = 123, kRecipeSegment = 126;
    CmdConstructByRecipe(gArcChoice ? kRecipeSector : kRecipeSegment);
}
